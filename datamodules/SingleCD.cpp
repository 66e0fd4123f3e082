/*
 * Adds to the base data module the behaviour of a document kept in one head table, cdsMain. The
 * constructor creates the spreadsheet automation object and routes cdsMain's reconcile-error,
 * before-open and after-scroll events to member handlers. The key field list drives the
 * auto-numbering field, the key condition text, KeyValues and the lookup of a row's colour in
 * cdsMainColor. Steps that involve the form go through Owner(), which is null without Brokers, and
 * return early when there is no form.
 */
#include "datamodules/SingleCD.h"

#include "export/OleExcel.h"
#include "language/CodeConverter.h"
#include "language/LanguageResources.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ControlType.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DisabledControls.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/os/System.h"
#include "runtime/LogFile.h"
#include "runtime/OwnerForm.h"
#include "server/Brokers.h"

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::Field;
using dataset::FieldKind;
using dataset::FieldType;

namespace {

// The column names of a key list, without a table part.
QStringList KeyColumns(const QString& keys)
{
    // Drops the table part and empty entries: "T.COMPANY, DOCNO," gives COMPANY and DOCNO.
    QStringList names;
    for (const QString& key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.append(key.trimmed().section(QLatin1Char('.'), -1));
    return names;
}

bool IsText(FieldType type)
{
    return type == FieldType::String || type == FieldType::FixedChar || type == FieldType::WideString ||
           type == FieldType::Memo;
}

QString Quoted(QString text)
{
    // Makes a quoted literal with inner quotes doubled: O'Neil becomes 'O''Neil'.
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace

TdmSingle::TdmSingle(QObject* owner) : TdmBase(owner)
{
    setObjectName(QStringLiteral("dmSingle"));
    OLEExcel1 = new TOLEExcel(this);
    OLEExcel1->setObjectName(QStringLiteral("OLEExcel1"));
    OLEExcel1->SetAutoCloseExcel(true);
    OLEExcel1->SetExceptRaise(true);
    OLEExcel1->SetVisible(false);
    OLEExcel1->SetThousandSign(QStringLiteral(","));
    OLEExcel1->SetUICodePage(QStringLiteral("950"));
    OpenDocument = [](const QString& path) { return os::ShellOpen(path); };

    cdsMain->OnReconcileError = [this](ClientDataSet& ds, const dataset::ReconcileError& error,
                                       dataset::UpdateKind kind, dataset::ReconcileAction& action) {
        cdsMainReconcileError(ds, error, kind, action);
    };
    cdsMain->BeforeOpen = [this](ClientDataSet& ds) { cdsMainBeforeOpen(ds); };
    cdsMain->AfterScroll = [this](ClientDataSet& ds) { cdsMainAfterScroll(ds); };
}

TdmSingle::~TdmSingle() = default;

TOwnerForm* TdmSingle::Owner() const
{
    return Brokers ? Brokers->Owner : nullptr;
}

bool TdmSingle::Editing(const ClientDataSet& dataSet)
{
    return dataSet.State() == DataSetState::Edit || dataSet.State() == DataSetState::Insert;
}

QString TdmSingle::ResText(const char* key, const char* defaultText) const
{
    QString text;
    GetResText(QStringLiteral("TdmSingle"), QString::fromLatin1(key), &text, true, QString::fromUtf8(defaultText),
               Brokers ? Brokers->Converter : nullptr);
    return text;
}

QString TdmSingle::ToDisplay(const QString& text) const
{
    const TCodeConverter* converter = Brokers ? Brokers->Converter : nullptr;
    // Without a converter the text is shown as received.
    return converter ? VarToStr(converter->ConvertDataToUi(text)) : text;
}

void TdmSingle::ShowError(const QString& text)
{
    const TOwnerForm* form = Owner();
    dialogs::ShowError(text, form ? form->FormCaption() : QString());
}

void TdmSingle::SetKeyFields(const QString& keyFields)
{
    TdmBase::SetKeyFields(keyFields);
    // Counts non-empty comma entries, so "A,B," gives 2.
    keyFieldCount_ = int(KeyFields().split(QLatin1Char(','), Qt::SkipEmptyParts).size());
    // A numbering switched on before any key was known is switched off and on again, since
    // SetAutoNumber returns at once when the flag does not change; this picks the numbering field
    // from the new keys.
    if (autoNumber_ && autoNumberField_.isEmpty()) {
        autoNumber_ = false;
        SetAutoNumber(true);
    }
}

// The numbering field is the last key column, e.g. DOCNO for keys "T.COMPANY,T.DOCNO"; with no
// keys the flag stays on with no field until SetKeyFields is called.
void TdmSingle::SetAutoNumber(bool on)
{
    if (on == autoNumber_)
        return;
    autoNumber_ = on;
    autoNumberField_.clear();
    const QStringList keys = KeyColumns(KeyFields());
    if (!on || keys.isEmpty())
        return;
    autoNumberField_ = keys.last();
    // The server gives the number on save; the user need not type one.
    if (Field* field = cdsMain->FindField(autoNumberField_))
        field->SetRequired(false);
}

bool TdmSingle::KeyCondition(QString& condition) const
{
    condition.clear();
    // Only a browsed record gives a condition; while editing or inserting the result is empty and
    // false.
    if (cdsMain->State() != DataSetState::Browse)
        return false;
    const TOwnerForm* form = Owner();
    const bool adding = form && form->EditMode() == TEditMode::Add;
    QStringList terms;
    for (const QString& key : KeyColumns(KeyFields())) {
        const Field* field = cdsMain->FindField(key);
        if (!field)
            continue;
        QString value;
        // On an add with numbering, the numbering key takes the form's pending document number,
        // always quoted, instead of the record's value.
        if (adding && autoNumber_ && key.compare(autoNumberField_, Qt::CaseInsensitive) == 0)
            value = Quoted(form->PendingDocumentNumber());
        else
            value = IsText(field->DataType()) ? Quoted(field->AsString()) : field->AsString();
        const QString column = MainTable.isEmpty() ? key : MainTable + QLatin1Char('.') + key;
        terms.append(column + QStringLiteral(" = ") + value);
    }
    // With MainTable ORD and keys COMPANY (text, value A) and DOCNO (number, 12) this gives
    // "ORD.COMPANY = 'A' and ORD.DOCNO = 12"; keys not found in cdsMain are left out, and none
    // found means false.
    condition = terms.join(QStringLiteral(" and "));
    return !condition.isEmpty();
}

void TdmSingle::KeyValuesToArray()
{
    // Index 0 stays empty; keys past the tenth are dropped because the array holds 11 slots, and a
    // key missing from cdsMain gives empty text.
    KeyValues.fill(Variant());
    const QStringList keys = KeyColumns(KeyFields());
    for (int n = 1; n <= keys.size() && n < int(KeyValues.size()); ++n) {
        const Field* field = cdsMain->FindField(keys.at(n - 1));
        KeyValues[size_t(n)] = field ? field->AsString() : QString();
    }
}

bool TdmSingle::ApplyChanges(ClientDataSet& dataSet)
{
    const bool saved = TdmBase::ApplyChanges(dataSet);
    TOwnerForm* form = Owner();
    const bool adding = form && form->EditMode() == TEditMode::Add;
    // Kept values are taken only after a successful add; the colour rows are re-queried whether or
    // not the save succeeded.
    if (adding && saved)
        CaptureKeptValues();
    if (form && form->ManagesColors() && cdsMainColor->Active()) {
        form->RequeryRowColors(adding);
        ApplyRowColor();
    }
    return saved;
}

void TdmSingle::cdsMainReconcileError(ClientDataSet& /*dataSet*/, const dataset::ReconcileError& error,
                                      dataset::UpdateKind /*kind*/, dataset::ReconcileAction& /*action*/)
{
    ShowError(ToDisplay(error.message));
    // The log is for whoever looks later; it must not stand in the way of the user's message.
    try {
        const QString failed = ResText("sFailedSave", "保存失败");
        const QString tag = Brokers ? Brokers->ProgramID : QString();
        // The error's context and previous error code go only to the log, tagged with ProgramID.
        WriteLog(tag, QStringLiteral("Single") + failed + QStringLiteral("Context :") + error.context,
                 QStringLiteral("D"));
        WriteLog(tag,
                 QStringLiteral("Single") + failed + QStringLiteral("PreviousError :") +
                     QString::number(error.previousError),
                 QStringLiteral("D"));
    } catch (const std::exception&) {
    }
}

void TdmSingle::cdsMainBeforeOpen(ClientDataSet& dataSet)
{
    TdmBase::cdsMainBeforeOpen(dataSet);
    // Runs on every open; the MultiSelected field is added only once.
    addMultiSelectField();
    if (TOwnerForm* form = Owner())
        form->RefreshHeadGrid();
}

void TdmSingle::cdsMainAfterScroll(ClientDataSet& dataSet)
{
    const TOwnerForm* form = Owner();
    // Colours are applied here only when the form has no start key text; ApplyRowColor itself
    // returns when there is no form.
    if (!form || form->StartKeyText().isEmpty())
        ApplyRowColor();
    TdmBase::cdsMainAfterScroll(dataSet);
}

void TdmSingle::addMultiSelectField()
{
    if (cdsMain->FindField(QStringLiteral("MultiSelected")))
        return;
    auto* field = new dataset::StringField(cdsMain);
    field->SetFieldName(QStringLiteral("MultiSelected"));
    field->SetSize(1);
    // As an internal calculated, read-only field it is skipped by FindFirstEmptyRequired and by
    // Sortable; index 0 makes it the first column.
    field->SetFieldKind(FieldKind::InternalCalc);
    field->SetIndex(0);
    field->SetReadOnly(true);
    field->SetVisible(multiSelectVisible_);
    const QString codePage = Brokers ? Brokers->ClientCodePage() : QString();
    // The Chinese label is used for client code pages 950 and 936, the English one otherwise.
    field->SetDisplayLabel(codePage == QLatin1String("950") || codePage == QLatin1String("936")
                               ? QStringLiteral("选定")
                               : QStringLiteral("Selected"));
    field->OnGetText = [this](Field& f, QString& text, bool /*displayText*/) {
        const TOwnerForm* form = Owner();
        // No value is stored; each read asks the form whether the row is selected and shows Y or
        // N.
        text = form && f.DataSet() && form->RowSelected(*f.DataSet()) ? QStringLiteral("Y") : QStringLiteral("N");
    };
    QStringList controls = cdsMain->ControlType();
    // Registers the column as a CheckBox control with Y and N.
    controls.append(QStringLiteral("MultiSelected;CheckBox;Y;N"));
    cdsMain->SetControlType(controls);
    multiSelectField_ = field;
}

void TdmSingle::SetMultiSelectVisible(bool visible)
{
    // Stored so that a field created later by addMultiSelectField starts with this visibility.
    multiSelectVisible_ = visible;
    if (multiSelectField_)
        multiSelectField_->SetVisible(visible);
}

void TdmSingle::ApplyRowColor()
{
    TOwnerForm* form = Owner();
    if (!form || !form->ManagesColors())
        return;
    // A row without its colour is only shown plainly.
    try {
        // Colour rows arrive in packets; when fewer colour rows than head rows are loaded, one
        // more packet is fetched per call.
        if (cdsMainColor->Active() && cdsMainColor->RecordCount() < cdsMain->RecordCount())
            cdsMainColor->GetNextPacket();
        // Colours are reset before the search so a row with no match is shown plainly.
        form->ResetRowColors();
        if (!cdsMainColor->Active())
            return;
        const QStringList keys = KeyColumns(KeyFields());
        QVariantList values;
        for (const QString& key : keys) {
            const Field* field = cdsMain->FindField(key);
            values.append(field ? field->AsVariant() : QVariant());
        }
        // A single key is passed to Locate as its bare value, several as a list, with the key
        // names joined by ';'.
        const QVariant located = values.size() == 1 ? values.first() : QVariant(values);
        if (!keys.isEmpty() && cdsMainColor->Locate(keys.join(QLatin1Char(';')), located))
            form->ApplyColorRow(*cdsMainColor);
    } catch (const std::exception&) {
    }
}

bool TdmSingle::Sortable(const Field& field)
{
    switch (field.DataType()) {
    case FieldType::DataSet:
    case FieldType::Blob:
    case FieldType::Memo:
    // Nested datasets, blobs, memos and unknown types cannot be sorted; of the rest only fields of
    // kind Data can.
    case FieldType::Unknown: return false;
    default: break;
    }
    return field.FieldKind() == FieldKind::Data;
}

void TdmSingle::SortBy(const QString& fieldName)
{
    TOwnerForm* form = Owner();
    if (!form || !form->SortByTitleClick())
        return;
    const int before = cdsMain->RecordCount();
    // An empty name returns to DefaultOrder, but only when a column sort is active.
    if (fieldName.isEmpty()) {
        if (!sortField_)
            return;
        sortField_ = nullptr;
        cdsMain->SetIndexFieldNames(DefaultOrder);
    } else {
        Field* field = cdsMain->FindField(fieldName);
        // A column is sorted only while the form browses.
        if (!field || !Sortable(*field) || form->EditMode() != TEditMode::Browse)
            return;
        if (field != sortField_) {
            sortField_ = field;
            cdsMain->SetIndexFieldNames(field->FieldName());
        } else {
            const dataset::IndexDef* current =
                cdsMain->IndexName().isEmpty() ? nullptr : cdsMain->IndexDefs().Find(cdsMain->IndexName());
            // Ascending sorts are set through IndexFieldNames, descending ones through a named
            // index, so a non-empty IndexFieldNames means the current order is ascending.
            const bool ascending = !cdsMain->IndexFieldNames().isEmpty() ||
                                   (current && !current->Options.testFlag(dataset::IndexOption::Descending));
            if (ascending) {
                const QString name = field->FieldName();
                // An older descending index of the same name is dropped first so AddIndex can
                // reuse the name.
                if (cdsMain->IndexDefs().Find(name))
                    cdsMain->DeleteIndex(name);
                cdsMain->AddIndex(name, name, dataset::IndexOption::Descending, name);
                cdsMain->SetIndexName(name);
            } else {
                cdsMain->SetIndexFieldNames(field->FieldName());
            }
        }
    }
    // When the sort left the row count unchanged nothing more happens; otherwise the cursor steps
    // forward and back inside a DisabledControls scope, and a failure there is only logged.
    if (cdsMain->RecordCount() == before)
        return;
    try {
        dataset::DisabledControls quiet(*cdsMain);
        cdsMain->Next();
        cdsMain->Prior();
    } catch (const std::exception& e) {
        WriteLog(Brokers ? Brokers->ProgramID : QString(), QStringLiteral("Single-763:") + QString::fromUtf8(e.what()),
                 QStringLiteral("D"));
    }
}

bool TdmSingle::CheckBodyDataRights()
{
    if (!TdmBase::CheckBodyDataRights())
        return false;
    // Without an H11_KEY server value there is nothing to limit.
    if (!Brokers || Brokers->ServerValue(QStringLiteral("H11_KEY")).isEmpty())
        return true;
    ClientDataSet* second = nullptr;
    for (ClientDataSet* candidate : findChildren<ClientDataSet*>()) {
        const dataset::DataSetField* nested = candidate->DataSetField();
        // The first nested dataset of cdsMain other than cdsBody1 is the one checked; none means
        // allowed.
        if (nested && nested->DataSet() == cdsMain && candidate->objectName() != QLatin1String("cdsBody1")) {
            second = candidate;
            break;
        }
    }
    if (!second)
        return true;
    QString rows;
    // A true result from GetBaseLimitedRows allows the data; otherwise the text returned in rows
    // picks the message: ALL gives 200570, anything else 200571 with its ';'-separated entries put
    // one per line.
    if (GetBaseLimitedRows(second, QStringLiteral("H11"), rows))
        return true;
    if (rows == QLatin1String("ALL"))
        Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("200570"), {});
    else
        Brokers->ShowMsg(
            QStringLiteral("E"), QStringLiteral("200571"),
            {QStringLiteral("\r\n\r\n") + QString(rows).replace(QLatin1Char(';'), QStringLiteral("\r\n"))});
    return false;
}

int TdmSingle::GroupDigitsOf(const QString& fieldName, int defaultDigits)
{
    // Entries read "n=FIELDS"; counts 0 to 10 are tried in order and the first entry whose list
    // contains the name wins. The test is a substring one, so "2=UNITPRICE" also answers for
    // PRICE; e.g. "2=QTY,PRICE" gives 2 for QTY.
    for (int n = 0; n <= 10; ++n) {
        const QString prefix = QString::number(n) + QLatin1Char('=');
        for (const QString& entry : DigitGroups)
            if (entry.startsWith(prefix) && entry.mid(prefix.size()).contains(fieldName))
                return n;
    }
    return defaultDigits;
}

QString TdmSingle::ComboDisplayText(const ClientDataSet& dataSet, TOwnerForm* form, const QString& displayText,
                                    const QString& fieldName)
{
    const dataset::ControlTypeEntry entry = dataset::FindControlType(dataSet.ControlType(), fieldName);
    QStringList items;
    // An empty text is found in no item.
    if (displayText.isEmpty() || !form || entry.kind != dataset::ControlTypeEntry::Kind::CustomEdit ||
        !form->ComboItems(entry.control, items))
        return displayText;
    // Returns the part before the first tab of the first item containing the text: item "01\tCash"
    // and text "Cash" give 01.
    for (const QString& item : items)
        if (item.contains(displayText))
            return item.section(QLatin1Char('\t'), 0, 0);
    return displayText;
}

void TdmSingle::ApplyLocalCurrencyDigits()
{
    const QString company = Brokers ? Brokers->GetSysValue(QStringLiteral("SYS003")) : QString();
    for (TCurrencyDigitType kind : {cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount}) {
        const QString prefix = QStringLiteral("SYS003||") + CurrencyDigitTypeName(kind) + QLatin1Char('=');
        for (const QString& entry : CurrencyDigitFields) {
            // Entries read "SYS003||<type name>=FIELDS"; each matching, non-empty list is
            // formatted with the digits that GetCurrencyDigits gives for the SYS003 value and that
            // type.
            const QString list = entry.mid(prefix.size());
            if (entry.startsWith(prefix) && !list.isEmpty())
                ApplyNumberFormat(list, GetCurrencyDigits(company, kind), true);
        }
    }
}

void TdmSingle::FetchAllRows(ClientDataSet& dataSet)
{
    // Fetches packets until one brings no rows, then returns to the first record.
    while (dataSet.GetNextPacket() > 0) {
    }
    dataSet.First();
}

} // namespace qrv
