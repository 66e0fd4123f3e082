/*
 * Sets up a document window once it has a server connection, and holds the field-list helpers the
 * rest of the form uses. ReadSystemParams runs ApplyRights, SetupForm, AfterConnect and InitForm
 * in that order, and only when the module's AppServer is a dispatch object. Field lists take the
 * form "dataset:field,field;dataset:field". mergeInto and joinSections parse and rebuild that
 * shape for the required fields and the field-rights lists. The layout document is fetched once
 * and cached in doc_. Grid layouts are kept per user under the program ID with 'C' appended.
 */
#include "forms/BaseCF.h"

#include "controls/FDBGrid.h"
#include "datamodules/BaseCD.h"
#include "datamodules/KnlBase.h"
#include "datamodules/SocketConnection.h"
#include "forms/BoundControls.h"
#include "layout/MT_Doc.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/os/System.h"
#include "platform/widgets/NamedProperty.h"
#include "runtime/LibDates.h"
#include "runtime/LibStrs.h"
#include "server/Brokers.h"

#include <QLineEdit>

#include <pugixml.hpp>

namespace qrv {

using dataset::ClientDataSet;

namespace {

// One dataset's fields, in the order they were first added.
struct Section {
    QString dataSet;
    QStringList fields;
};

// "cdsMain:TC005,TC006;cdsBody1:TD003" into its sections; empty dataset or field parts are skipped.
void mergeInto(QList<Section>& sections, const QString& list)
{
    for (const QString& rawSection : list.split(QLatin1Char(';'))) {
        const QString section = rawSection.trimmed();
        const qsizetype colon = section.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString dataSet = section.left(colon).trimmed();
        const QString fieldPart = section.mid(colon + 1).trimmed();
        if (dataSet.isEmpty() || fieldPart.isEmpty())
            continue;
        Section* target = nullptr;
        // Dataset names match case-insensitively and keep the spelling seen first.
        for (Section& existing : sections)
            if (existing.dataSet.compare(dataSet, Qt::CaseInsensitive) == 0)
                target = &existing;
        // New sections go at the end, so sections stay in first-seen order. A section whose fields
        // are all blank stays empty, and joinSections drops it.
        if (!target) {
            sections.append({dataSet, {}});
            target = &sections.last();
        }
        for (const QString& rawField : fieldPart.split(QLatin1Char(','))) {
            const QString field = rawField.trimmed();
            // Field names match case-sensitively, so "A" and "a" are both kept.
            if (!field.isEmpty() && !target->fields.contains(field))
                target->fields.append(field);
        }
    }
}

QString joinSections(const QList<Section>& sections)
{
    QStringList parts;
    for (const Section& section : sections)
        if (!section.fields.isEmpty())
            parts << section.dataSet + QLatin1Char(':') + section.fields.join(QLatin1Char(','));
    return parts.join(QLatin1Char(';'));
}

} // namespace

// Merging "cdsMain:A,B" with "CDSMAIN:B,C;x" gives "cdsMain:A,B,C". The part without a colon is
// dropped.
QString TfrmBase::MergeFieldLists(const QString& held, const QString& added)
{
    QList<Section> sections;
    mergeInto(sections, held);
    mergeInto(sections, added);
    return joinSections(sections);
}

void TfrmBase::SetRequiredFields(const QString& list)
{
    // An identical list returns early. Any other list replaces RequiredFields after being
    // normalised through a merge with nothing.
    if (list == RequiredFields)
        return;
    RequiredFields = MergeFieldLists(QString(), list);
}

void TfrmBase::AddRequiredFields(const QString& list)
{
    RequiredFields = MergeFieldLists(RequiredFields, list);
}

// Asks the server for the user's settings in this section as XML, then reads the child of the root
// element named by key. An empty answer, unparsable XML, a missing element or an exception all
// return defaultValue.
bool TfrmBase::ReadInputSetting(const QString& section, const QString& key, bool defaultValue)
{
    try {
        const Variant answer = Brokers()->CallCounter(
            QStringLiteral("GetUserDefine"),
            VarArrayOf({Brokers()->CompanyID, Brokers()->UserID, Brokers()->ProgramID, section}));
        const QString xml = VarToStr(answer);
        if (xml.isEmpty())
            return defaultValue;
        pugi::xml_document document;
        const QByteArray utf8 = xml.toUtf8();
        if (!document.load_buffer(utf8.constData(), size_t(utf8.size())))
            return defaultValue;
        const pugi::xml_node element = document.document_element().child(key.toUtf8().constData());
        if (!element || element.type() != pugi::node_element)
            return defaultValue;
        // Only the exact text "True" gives true; any other text gives false.
        return QString::fromUtf8(element.text().get()) == QLatin1String("True");
    } catch (const std::exception&) {
        return defaultValue;
    }
}

void TfrmBase::ReadSystemParams()
{
    TfrmRadical::ReadSystemParams();
    TdmBase* dm = BaseModule();
    // Without a dispatch AppServer none of the setup steps runs.
    if (!dm || !VarIsDispatch(dm->AppServer))
        return;
    ApplyRights();
    SetupForm();
    AfterConnect();
    InitForm();
}

// Read-only fields make their controls read-only and unfocusable. Other fields are hidden, and
// their controls lose the DataField binding and are disabled. Both kinds of control get the form's
// window colour as background.
void TfrmBase::applyFieldRights(const QString& list, bool readOnly)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    QList<Section> sections;
    mergeInto(sections, list);
    const QList<QWidget*> controls = findChildren<QWidget*>();
    for (const Section& section : sections) {
        // The dataset is looked up by object name among the module's children; missing datasets
        // and fields are skipped.
        auto* dataSet = dm->findChild<ClientDataSet*>(section.dataSet);
        if (!dataSet)
            continue;
        for (const QString& name : section.fields) {
            dataset::Field* field = dataSet->FindField(name);
            if (!field)
                continue;
            if (readOnly)
                field->SetReadOnly(true);
            else
                field->SetVisible(false);
            // A control matches when its DataField names the field, in any letter case, or when it
            // is bound to the field.
            for (QWidget* control : controls) {
                if (GetStrProp(control, QStringLiteral("DataField")).compare(name, Qt::CaseInsensitive) != 0 &&
                    !(BoundField(control) == field))
                    continue;
                if (readOnly) {
                    SetOrdProp(control, QStringLiteral("ReadOnly"), 1);
                    control->setFocusPolicy(Qt::NoFocus);
                } else {
                    SetStrProp(control, QStringLiteral("DataField"), QString());
                    control->setEnabled(false);
                }
                QPalette palette = control->palette();
                palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
                control->setPalette(palette);
            }
        }
    }
}

void TfrmBase::SetupForm()
{
    // Powers 34 makes list 1 read-only. Without 34 and without 32 list 1 is hidden, and with 32
    // alone it is left as is. List 2 follows 35 and 33 the same way.
    if (Powers.Contains(34))
        applyFieldRights(RightsFieldList1, true);
    else if (!Powers.Contains(32))
        applyFieldRights(RightsFieldList1, false);
    if (Powers.Contains(35))
        applyFieldRights(RightsFieldList2, true);
    else if (!Powers.Contains(33))
        applyFieldRights(RightsFieldList2, false);
    const QString sys024 = Brokers()->GetSysValue(QStringLiteral("SYS024"));
    // SYS024 "1" hides both system lists, "3" only the first and "2" only the second.
    if (sys024 == QLatin1String("1") || sys024 == QLatin1String("3"))
        applyFieldRights(SysFieldList1, false);
    if (sys024 == QLatin1String("1") || sys024 == QLatin1String("2"))
        applyFieldRights(SysFieldList2, false);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString hint = child->toolTip();
        // A hint with no short part gets a blank one, so only its long part shows in the status bar.
        if (!hint.isEmpty() && hint.section(QLatin1Char('|'), 0, 0).trimmed().isEmpty())
            child->setToolTip(QLatin1Char(' ') + hint);
    }
    if (TdmBase* dm = BaseModule())
        dm->LoadNumberFieldsSetting();
    // Both settings default to true when the server has none.
    FocusFirstPage = ReadInputSetting(QStringLiteral("InputSettings001"), QStringLiteral("IsFocusPageOne"), true);
    KeepOnAdd = ReadInputSetting(QStringLiteral("InputSettings002"), QStringLiteral("IsKeepOnAdd"), true);
}

void TfrmBase::AfterConnect()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    // Audit fields start hidden, to match miManager being unchecked.
    dm->SetAuditFieldsVisible(false);
    for (dataset::DataSource* source : dm->findChildren<dataset::DataSource*>())
        RebindDataSource(source);
    ShowModeText(1);
    // Fills the record position panel and, under per-record rights, the record flags.
    RecordScrolled(*dm->cdsMain);
    // Panel 4 shows the connection as "address - port".
    SetStatusText(4, dm->MIDAS->Address() + QStringLiteral(" - ") + QString::number(dm->MIDAS->Port()));
}

void TfrmBase::InitForm()
{
    // Start action 10 skips the document description and so its required fields.
    if (StartAction != 10)
        ReadDocumentDescription();
    LoadGridLayouts();
    // Numeric field definitions are loaded for each of the four table names taken from
    // ServerValue.
    if (TdmBase* dm = BaseModule())
        for (const char* name : {"M11_TABLE", "D11_TABLE", "H11_TABLE", "F11_TABLE"})
            dm->LoadNumericFieldDefs(Brokers()->ServerValue(QString::fromLatin1(name)));
}

TMT_Doc& TfrmBase::MT_Doc()
{
    // Later calls reuse the cached document.
    if (doc_)
        return *doc_;
    QString text;
    // Without a dispatch AppServer the document is built from empty text.
    if (TdmBase* dm = BaseModule(); dm && VarIsDispatch(dm->AppServer))
        text = VarToStr(SafeVariantToWide(
            OleCall(dm->AppServer, QStringLiteral("GetFormat"), {Brokers()->CompanyID, Brokers()->ProgramID}), 936));
    doc_ = TMT_Doc::FromServerText(text);
    doc_->SetConverter(QvConverter);
    return *doc_;
}

void TfrmBase::ReadDocumentDescription()
{
    TMT_Doc& doc = MT_Doc();
    doc.ApplyToForm(this);
    // Components marked Required '-1' in the document are added as required fields of cdsMain.
    const QString ids = doc.ListIds(QStringLiteral("Components/*[Required='-1']"));
    if (!ids.isEmpty())
        AddRequiredFields(QStringLiteral("cdsMain:") + ids);
}

void TfrmBase::SaveGridLayouts()
{
    if (TdmBase* dm = BaseModule())
        for (const ClientDataSet* dataSet : dm->findChildren<ClientDataSet*>())
            if (dataSet->Active())
                SaveGridLayout(Brokers()->UserID, Brokers()->ProgramID + QLatin1Char('C'), *dataSet);
}

void TfrmBase::LoadGridLayouts()
{
    if (TdmBase* dm = BaseModule())
        for (ClientDataSet* dataSet : dm->findChildren<ClientDataSet*>())
            LoadGridLayout(Brokers()->UserID, Brokers()->ProgramID + QLatin1Char('C'), *dataSet);
}

// With "/" as separator, a text of "  /  /  " becomes blank. The field is then cleared, but only
// when it is bound, writable, not already null, and uses the module's date edit mask.
void TfrmBase::DateFieldDBComboDlgExit(QWidget* control)
{
    auto* edit = qobject_cast<QLineEdit*>(control);
    if (!edit)
        return;
    QString text = edit->text();
    if (!DateSeparator.isEmpty())
        text.remove(DateSeparator);
    dataset::Field* field = BoundField(control);
    TdmBase* dm = BaseModule();
    if (!text.trimmed().isEmpty() || !field || !dm || field->ReadOnly() || field->IsNull())
        return;
    if (field->EditMask() == DateEditMask(dm->DateKind, dm->DateSeparator))
        field->Clear();
}

// Uses only the first section and its first field. "cdsMain:A,B;x" reads field A of cdsMain.
bool TfrmBase::ViewDocument()
{
    TdmBase* dm = BaseModule();
    if (!dm || ItemDocumentField.isEmpty())
        return false;
    const QString section = ItemDocumentField.section(QLatin1Char(';'), 0, 0);
    auto* dataSet = dm->findChild<ClientDataSet*>(section.section(QLatin1Char(':'), 0, 0).trimmed());
    dataset::Field* field =
        dataSet ? dataSet->FindField(section.section(QLatin1Char(':'), 1, 1).section(QLatin1Char(','), 0, 0).trimmed())
                : nullptr;
    if (!field)
        return false;
    Variant result;
    // ItemLookup chooses which of two server checks looks up the field's value. The first value in
    // the result must not be empty.
    const bool found = ItemLookup ? Brokers()->CheckValue(QStringLiteral("INVMB"), QStringLiteral("12"), result,
                                                          VarArrayOf({field->AsString()}))
                                  : Brokers()->CheckValue(QStringLiteral("CMSMV"), QStringLiteral("07"), result,
                                                          VarArrayOf({field->AsString()}));
    const QVariantList values = result.toList();
    if (!found || values.isEmpty() || VarToStr(values.value(0)).isEmpty())
        return false;
    const Variant dms = CreateOleObject(QStringLiteral("DarU.DMSClass1"));
    QVariantList args{VarArrayOf({Brokers()->UserID, QStringLiteral("R"), values.value(0), values.value(1), QString()}),
                      Variant()};
    // A negative answer from CheckOut fails the view.
    const int answer = VarToInt(OleCall(dms, QStringLiteral("CheckOut"), args));
    if (answer < 0)
        return false;
    // The second argument is read back after the call, and its first element is opened through the
    // shell. An empty result gives false.
    const QVariantList output = args.value(1).toList();
    return !output.isEmpty() && os::ShellOpen(VarToStr(output.value(0)));
}

} // namespace qrv
