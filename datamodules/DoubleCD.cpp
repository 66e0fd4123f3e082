/*
 * TdmDouble adds a body dataset, cdsBody1, to the head dataset cdsMain of TdmSingle, with each
 * body line carrying the head's key. The body key columns come from the server value D11_KEY in
 * OpenData, and body key item i pairs with head key item i in copyHeadKey and RefreshBodyKeys, so
 * OpenData has to run before any method that reads bodyKeys_ or sequenceField_. A new line gets
 * the head key (or a placeholder while the head is being inserted), the next sequence number
 * counted over the clone cursor bodyClone_, grid defaults and computed user-defined values. The
 * constructor routes body events to audit stamps, the status-bar line counter and the head's edit
 * state, and cdsMainAfterPost can copy changed head user-defined values down to every line.
 */
#include "datamodules/DoubleCD.h"

#include "datamodules/DataSetEventsDetached.h"
#include "language/LanguageResources.h"
#include "layout/MT_Doc.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DisabledControls.h"
#include "platform/dataset/ForcedAssignment.h"
#include "platform/dialogs/DialogPresenter.h"
#include "runtime/LogFile.h"
#include "runtime/OwnerForm.h"
#include "server/Brokers.h"

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::Field;
using dataset::FieldType;

namespace {

// Written into string key columns of lines added while the head is still in insert.
const QString kPlaceholder = QStringLiteral("~~~~~~~~~~~~~~~~~~~~");

// The column names of a key list: each item trimmed, cut at its first blank, without a table part.
QStringList KeyItems(const QString& keys)
{
    QStringList names;
    // E.g. " a.K1 desc, SEQ" gives "K1" and "SEQ".
    for (const QString& item : keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.append(item.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), -1));
    return names;
}

QString BodyText(const char* key, const char* defaultText, const TBrokers* brokers)
{
    QString text;
    // Looks the key up under the TdmDouble section, with the given text as default.
    GetResText(QStringLiteral("TdmDouble"), QString::fromLatin1(key), &text, true, QString::fromUtf8(defaultText),
               brokers ? brokers->Converter : nullptr);
    return text;
}

} // namespace

TdmDouble::TdmDouble(QObject* owner) : TdmSingle(owner)
{
    setObjectName(QStringLiteral("dmDouble"));
    cdsBody1 = new ClientDataSet(this);
    cdsBody1->setObjectName(QStringLiteral("cdsBody1"));
    cdsBody1->AfterOpen = [this](ClientDataSet& ds) { cdsBody1AfterOpen(ds); };
    cdsBody1->AfterEdit = [this](ClientDataSet& ds) { cdsBody1AfterEdit(ds); };
    cdsBody1->BeforePost = [this](ClientDataSet& ds) { cdsBody1BeforePost(ds); };
    cdsBody1->AfterPost = [this](ClientDataSet& ds) { cdsBody1AfterPost(ds); };
    cdsBody1->AfterDelete = [this](ClientDataSet& ds) { cdsBody1AfterDelete(ds); };
    cdsBody1->AfterScroll = [this](ClientDataSet& ds) { cdsBody1AfterScroll(ds); };
    cdsBody1->OnNewRecord = [this](ClientDataSet& ds) { cdsBody1NewRecord(ds); };
    cdsBody1->OnReconcileError = [this](ClientDataSet& ds, const dataset::ReconcileError& error,
                                        dataset::UpdateKind kind, dataset::ReconcileAction& action) {
        cdsBody1ReconcileError(ds, error, kind, action);
    };
    dsBody1 = new dataset::DataSource(this);
    dsBody1->setObjectName(QStringLiteral("dsBody1"));
    dsBody1->SetDataSet(cdsBody1);
    dsBody1->OnDataChange = [this](dataset::DataSource&, Field*) { dsBody1DataChange(); };
    cdsBodyColor = new ClientDataSet(this);
    cdsBodyColor->setObjectName(QStringLiteral("cdsBodyColor"));
    dsBodyColor = new dataset::DataSource(this);
    dsBodyColor->setObjectName(QStringLiteral("dsBodyColor"));
    dsBodyColor->SetDataSet(cdsBodyColor);
    // Not a child: the module's components are its datasets, and the clone is not one of them.
    bodyClone_ = new ClientDataSet();
    bodyClone_->setObjectName(QStringLiteral("BodyClone"));

    // This assignment replaces any after-post handler cdsMain had before.
    cdsMain->AfterPost = [this](ClientDataSet& ds) { cdsMainAfterPost(ds); };
}

TdmDouble::~TdmDouble()
{
    // The clone has no parent, so it is closed and deleted here.
    bodyClone_->Close();
    delete bodyClone_;
}

QString TdmDouble::SequenceField() const
{
    return sequenceField_;
}

bool TdmDouble::OpenData()
{
    TdmSingle::OpenData();
    // Without a broker the body has no key columns, so key copying, sequencing and the default
    // order all find nothing.
    bodyKeys_ = Brokers ? Brokers->ServerValue(QStringLiteral("D11_KEY")) : QString();
    const QStringList items = KeyItems(bodyKeys_);
    // The last body key item is numbered automatically only when AutoSequence is on.
    sequenceField_ = AutoSequence && !items.isEmpty() ? items.last() : QString();
    // Captured only the first time, so a reopen keeps the order the body was first given.
    if (SavedBodyOrder.isEmpty()) {
        if (!cdsBody1->IndexName().isEmpty())
            SavedBodyOrder = QStringLiteral("IndexName=") + cdsBody1->IndexName();
        else if (!cdsBody1->IndexFieldNames().isEmpty())
            SavedBodyOrder = QStringLiteral("IndexFieldNames=") + cdsBody1->IndexFieldNames();
    }
    cdsBody1->Open();
    // Without the body's colour conditions the lines are shown plainly.
    try {
        if (auto* colours =
                dynamic_cast<dataset::DataSetField*>(cdsMainColor->FindField(QStringLiteral("qryBodyColor")))) {
            cdsBodyColor->Close();
            cdsBodyColor->SetDataSetField(colours);
            cdsBodyColor->Open();
        }
    } catch (const std::exception&) {
    }
    SetAuditLabels(*cdsBody1);
    // The result is the body's open state; the head's result is not used.
    return cdsBody1->Active();
}

// Head keys "H1,H2", body keys "B1,B2,B3" and numbering field "H2" give "B2,H2"; a numbering field
// not among the head keys gives ",H2".
QString TdmDouble::AutoNumberKeyText() const
{
    const QString numbering = AutoNumberField();
    const QStringList head = KeyItems(KeyFields());
    const QStringList body = KeyItems(bodyKeys_);
    const qsizetype at = head.indexOf(numbering);
    return (at >= 0 && at < body.size() ? body.at(at) : QString()) + QLatin1Char(',') + numbering;
}

void TdmDouble::SetAuditFieldsVisible(bool visible)
{
    TdmSingle::SetAuditFieldsVisible(visible);
    ShowAuditFields(*cdsBody1, visible);
}

void TdmDouble::copyHeadKey()
{
    const QStringList head = KeyItems(KeyFields());
    const QStringList body = KeyItems(bodyKeys_);
    // Pairs stop at the shorter key list; the body is put into edit only from browse.
    for (qsizetype i = 0; i < head.size() && i < body.size(); ++i) {
        const Field* from = cdsMain->FindField(head.at(i));
        Field* to = cdsBody1->FindField(body.at(i));
        if (!from || !to)
            continue;
        if (cdsBody1->State() == DataSetState::Browse)
            cdsBody1->Edit();
        to->SetAsVariant(from->AsVariant());
    }
}

void TdmDouble::InitBodyRecord()
{
    if (cdsMain->State() == DataSetState::Insert) {
        // The head's key is not final before it is saved.
        const QStringList body = KeyItems(bodyKeys_);
        // The last body key item is left out, so only columns standing for the head's key are
        // filled.
        for (qsizetype i = 0; i + 1 < body.size(); ++i) {
            Field* field = cdsBody1->FindField(body.at(i));
            if (field && field->DataType() == FieldType::String)
                dataset::ForcedAssignment::Assign(field, kPlaceholder, false);
        }
    } else {
        copyHeadKey();
    }
    // Forced into the sequence field even when it is read-only.
    if (!sequenceField_.isEmpty())
        dataset::ForcedAssignment::Assign(cdsBody1->FindField(sequenceField_), NextSequenceNumber(), true);
    if (TOwnerForm* form = Owner()) {
        TMT_Doc* document = form->LayoutDocument();
        TLayoutGrid* grid = form->BodyLayoutGrid();
        if (document && grid)
            document->ApplyGridDefaults(*grid);
    }
    if (!Brokers)
        return;
    // One error message for the whole set of failing user-defined values.
    bool told = false;
    for (const TUdfDefinition& definition :
         LoadUDFDefinitions(Brokers->ProgramID, QStringLiteral("Z01D"), QStringLiteral("ALL"))) {
        Field* field = cdsBody1->FindField(definition.FieldName);
        QString value;
        if (!field || !ComputeUdfValue(definition, *cdsBody1, cdsMain, value))
            continue;
        try {
            dataset::ForcedAssignment::Assign(field, value, true);
        } catch (const std::exception&) {
            if (!told)
                ShowUdfError(*field);
            told = true;
        }
    }
}

QString TdmDouble::NextSequenceNumber()
{
    const Field* field = cdsBody1->FindField(sequenceField_);
    int highest = 0;
    // The highest integer value over every clone row, plus one; non-numeric values are ignored and
    // an inactive clone starts at 1.
    if (bodyClone_->Active() && field) {
        const Field* number = bodyClone_->FindField(sequenceField_);
        for (bodyClone_->First(); number && !bodyClone_->Eof(); bodyClone_->Next()) {
            bool ok = false;
            const int value = number->AsString().trimmed().toInt(&ok);
            if (ok && value > highest)
                highest = value;
        }
    }
    // Zero-padded to the field size: size 4 and highest 12 give "0013"; a missing field gives "1".
    return QString::asprintf("%.*d", field ? field->Size() : 0, highest + 1);
}

void TdmDouble::PutHeadInEdit()
{
    if (cdsMain->State() == DataSetState::Browse)
        cdsMain->Edit();
}

void TdmDouble::RefreshBodyKeys()
{
    // An empty body returns before its order or source state is touched.
    if (cdsBody1->IsEmpty())
        return;
    dataset::DisabledControls quiet(*cdsBody1);
    const QString indexName = cdsBody1->IndexName();
    const QString indexFields = cdsBody1->IndexFieldNames();
    const bool sourceEnabled = dsBody1->Enabled();
    {
        // The program's own walk: the lines are not the user's edits.
        DataSetEventsDetached detached(*cdsBody1);
        // Ordering by FLAG while key columns are rewritten stops the edited lines from moving in
        // the index during the walk.
        cdsBody1->SetIndexFieldNames(QStringLiteral("FLAG"));
        // Counted before the walk, so the loop visits at most that many lines.
        const int lines = cdsBody1->RecordCount();
        cdsBody1->First();
        // Every line once, however a refused line leaves the cursor.
        for (int line = 0; line < lines && !cdsBody1->Eof(); ++line) {
            try {
                cdsBody1->Edit();
                copyHeadKey();
                cdsBody1->Post();
            } catch (const std::exception&) {
                // A refused line is cancelled and the walk goes on with the next.
                cdsBody1->Cancel();
            }
            cdsBody1->Next();
        }
    }
    // A named index takes precedence over field-name ordering when restoring.
    if (!indexName.isEmpty())
        cdsBody1->SetIndexName(indexName);
    else
        cdsBody1->SetIndexFieldNames(indexFields);
    // The data source's enabled state is put back as it was before the walk.
    dsBody1->SetEnabled(sourceEnabled);
}

// Always returns false, so a caller can return its result directly; "ALL" gets one message, a list
// is shown with each ';' item on its own line.
bool TdmDouble::rightsRefused(const QString& rows, const char* allCode, const char* listCode)
{
    if (rows == QLatin1String("ALL"))
        Brokers->ShowMsg(QStringLiteral("E"), QString::fromLatin1(allCode), {});
    else
        Brokers->ShowMsg(
            QStringLiteral("E"), QString::fromLatin1(listCode),
            {QStringLiteral("\r\n\r\n") + QString(rows).replace(QLatin1Char(';'), QStringLiteral("\r\n"))});
    return false;
}

bool TdmDouble::CheckBodyDataRights()
{
    if (!TdmSingle::CheckBodyDataRights())
        return false;
    QString rows;
    if (!GetBaseLimitedRows(cdsBody1, QStringLiteral("D11"), rows))
        return rightsRefused(rows, "200572", "200573");
    // Without an F11_KEY server value no sub-body check is made.
    if (!Brokers || Brokers->ServerValue(QStringLiteral("F11_KEY")).isEmpty())
        return true;
    ClientDataSet* subBody = nullptr;
    // The sub-body is the first child dataset nested in a field of cdsBody1.
    for (ClientDataSet* candidate : findChildren<ClientDataSet*>()) {
        const dataset::DataSetField* nested = candidate->DataSetField();
        if (nested && nested->DataSet() == cdsBody1) {
            subBody = candidate;
            break;
        }
    }
    if (!subBody || cdsBody1->IsEmpty())
        return true;
    bool allowed = true;
    {
        dataset::DisabledControls quiet(*cdsBody1);
        const dataset::Bookmark place = cdsBody1->GetBookmark();
        for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
            // Checked once per body line; the first refusal stops the walk and leaves its rows for
            // the message.
            if (!GetBaseLimitedRows(subBody, QStringLiteral("F11"), rows)) {
                allowed = false;
                break;
            }
        }
        // The cursor goes back to where it was, if that line still exists.
        if (cdsBody1->BookmarkValid(place))
            cdsBody1->GotoBookmark(place);
    }
    return allowed || rightsRefused(rows, "200574", "200575");
}

bool TdmDouble::RestoreBodyOrder()
{
    if (SavedBodyOrder.startsWith(QLatin1String("IndexName"))) {
        cdsBody1->SetIndexName(SavedBodyOrder.section(QLatin1Char('='), 1));
    } else if (SavedBodyOrder.startsWith(QLatin1String("IndexFieldNames"))) {
        cdsBody1->SetIndexFieldNames(SavedBodyOrder.section(QLatin1Char('='), 1));
    } else {
        // With no saved order the body sorts on the key column after the head key columns: two
        // head items and body "B1,B2,B3" give "B3".
        cdsBody1->SetIndexName(QString());
        const QStringList body = KeyItems(bodyKeys_);
        const qsizetype at = KeyItems(KeyFields()).size();
        cdsBody1->SetIndexFieldNames(at < body.size() ? body.at(at) : QString());
    }
    // Forgetting the sort field makes the next title click start with ascending order again.
    bodySortField_ = nullptr;
    return true;
}

void TdmDouble::SortBodyBy(const QString& fieldName)
{
    TOwnerForm* form = Owner();
    // Sorting only works when the form allows sorting by title click and the body is open.
    if (!form || !form->SortByTitleClick() || !cdsBody1->Active())
        return;
    const int before = cdsBody1->RecordCount();
    if (fieldName.isEmpty()) {
        if (!bodySortField_)
            return;
        bodySortField_ = nullptr;
        cdsBody1->SetIndexName(QString());
        cdsBody1->SetIndexFieldNames(DefaultBodyOrder);
    } else {
        Field* field = cdsBody1->FindField(fieldName);
        // A column can be sorted only while the form is in browse and the field is sortable.
        if (!field || !Sortable(*field) || form->EditMode() != TEditMode::Browse)
            return;
        // Repeated clicks on one column cycle: ascending by field names, then a descending index
        // named after the field, rebuilt each time, then ascending again.
        if (field != bodySortField_) {
            bodySortField_ = field;
            cdsBody1->SetIndexName(QString());
            cdsBody1->SetIndexFieldNames(field->FieldName());
        } else if (cdsBody1->IndexName().isEmpty()) {
            const QString name = field->FieldName();
            if (cdsBody1->IndexDefs().Find(name))
                cdsBody1->DeleteIndex(name);
            cdsBody1->AddIndex(name, name, dataset::IndexOption::Descending, name);
            cdsBody1->SetIndexName(name);
        } else {
            cdsBody1->SetIndexName(QString());
            cdsBody1->SetIndexFieldNames(field->FieldName());
        }
    }
    // Nothing more happens when the row count did not change.
    if (cdsBody1->RecordCount() == before)
        return;
    try {
        {
            dataset::DisabledControls quiet(*cdsMain);
            // With controls disabled the head steps one record and back, the other way round at
            // the last record, before the form is told the body changed; failures are only logged.
            if (cdsMain->MoveBy(1) == 1)
                cdsMain->MoveBy(-1);
            else if (cdsMain->MoveBy(-1) == -1)
                cdsMain->MoveBy(1);
        }
        form->BodyChanged();
    } catch (const std::exception& e) {
        WriteLog(Brokers ? Brokers->ProgramID : QString(),
                 QStringLiteral("DoubleCD-1025:") + QString::fromUtf8(e.what()), QStringLiteral("D"));
    }
}

void TdmDouble::ShowBodyCounter(TOwnerForm& form)
{
    form.SetStatusText(2, BodyText("sBodyRecCount", "单身笔数", Brokers));
    const bool adding = cdsBody1->Active() && cdsBody1->State() == dataset::DataSetState::Insert;
    // A line being inserted is counted and shown as the current one: five lines while adding give
    // "6/6".
    const int lines = (cdsBody1->Active() ? cdsBody1->RecordCount() : 0) + (adding ? 1 : 0);
    const int line = adding ? lines : cdsBody1->Active() ? cdsBody1->RecNo() : 0;
    form.SetStatusText(3, lines > 0 && line > 0 ? QString::number(line) + QLatin1Char('/') + QString::number(lines)
                                                : QStringLiteral("0/0"));
}

void TdmDouble::cdsMainAfterScroll(ClientDataSet& dataSet)
{
    TdmSingle::cdsMainAfterScroll(dataSet);
    TOwnerForm* form = Owner();
    if (!form)
        return;
    // The browse page counts head records against TotalRecordCount; the body page counts body
    // lines.
    if (form->BrowsePageShown()) {
        form->SetStatusText(2, BodyText("sHeadRecCount", "单头笔数", Brokers));
        const int record = cdsMain->RecNo();
        form->SetStatusText(
            3, record > 0 && TotalRecordCount > 0
                   ? ToDisplay(QString::number(record) + QLatin1Char('/') + QString::number(TotalRecordCount))
                   : QStringLiteral("0/0"));
    } else if (form->BodyPageVisible()) {
        ShowBodyCounter(*form);
    }
}

void TdmDouble::cdsBody1AfterScroll(ClientDataSet& /*dataSet*/)
{
    TOwnerForm* form = Owner();
    if (form && form->BodyPageVisible() && !form->BrowsePageShown())
        ShowBodyCounter(*form);
}

void TdmDouble::cdsBody1AfterOpen(ClientDataSet& dataSet)
{
    bodyClone_->Close();
    // Re-cloned on every body open, so NextSequenceNumber reads the lines now loaded.
    bodyClone_->CloneCursor(&dataSet, true);
}

void TdmDouble::cdsBody1AfterEdit(ClientDataSet& dataSet)
{
    StampAudit(dataSet);
}

void TdmDouble::cdsBody1BeforePost(ClientDataSet& dataSet)
{
    TOwnerForm* form = Owner();
    // The form has told the user why.
    if (form && !form->CheckBeforeSave(dataSet))
        Abort();
    // BodyBeforePost runs only after the form's check passes, and its veto is read after it.
    BodyBeforePost();
    if (BodyPostVetoed())
        Abort();
}

void TdmDouble::cdsBody1AfterPost(ClientDataSet& /*dataSet*/)
{
    // A body change puts an already modified head into edit, so the head is saved with the body.
    if (HeadModified)
        PutHeadInEdit();
}

void TdmDouble::cdsBody1AfterDelete(ClientDataSet& /*dataSet*/)
{
    if (HeadModified)
        PutHeadInEdit();
}

void TdmDouble::cdsBody1NewRecord(ClientDataSet& dataSet)
{
    // A body line cannot be added unless the head is being edited.
    if (!Editing(*cdsMain))
        Abort();
    StampAudit(dataSet);
    InitBodyRecord();
    StampAudit(dataSet);
    if (TOwnerForm* form = Owner())
        form->FocusFirstBodyColumn();
}

void TdmDouble::dsBody1DataChange()
{
    if (TOwnerForm* form = Owner())
        form->BodyChanged();
}

void TdmDouble::cdsBody1ReconcileError(ClientDataSet& /*dataSet*/, const dataset::ReconcileError& error,
                                       dataset::UpdateKind /*kind*/, dataset::ReconcileAction& /*action*/)
{
    dialogs::ShowError(ToDisplay(error.message), BodyText("sSaveError", "保存错误", Brokers));
    // The log is for whoever looks later; it must not stand in the way of the user's message.
    try {
        const QString category = ResText("sFailedSave", "保存失败");
        WriteLog(category, QStringLiteral("Context :") + error.context, QStringLiteral("D"));
        WriteLog(category, QStringLiteral("PreviousError :") + QString::number(error.previousError),
                 QStringLiteral("D"));
    } catch (const std::exception&) {
    }
}

// The head's user-defined-changed flag is cleared on every path, including a rethrown failure.
void TdmDouble::cdsMainAfterPost(ClientDataSet& /*dataSet*/)
{
    TOwnerForm* form = Owner();
    if (!form || !Brokers)
        return;
    if (form->HeadUdfChanged() && !form->UdfFieldsToPropagate().isEmpty() && cdsBody1->Active() &&
        !cdsBody1->IsEmpty()) {
        try {
            // The user's confirmation is required before the lines are rewritten.
            if (Brokers->ShowMsg(QStringLiteral("W"), QStringLiteral("200399"), {}, 936, false) == dialogs::mrOk)
                propagateUdfValues(*form);
        } catch (...) {
            form->ClearHeadUdfChanged();
            throw;
        }
    }
    form->ClearHeadUdfChanged();
}

void TdmDouble::propagateUdfValues(TOwnerForm& form)
{
    const QStringList wanted = form.UdfFieldsToPropagate();
    QList<TUdfDefinition> definitions;
    // Only definitions of fields the form asks for and the body has are kept.
    for (const TUdfDefinition& definition :
         LoadUDFDefinitions(Brokers->ProgramID, QStringLiteral("Z01D"), QStringLiteral("ALL")))
        if (wanted.contains(definition.FieldName, Qt::CaseInsensitive) && cdsBody1->FindField(definition.FieldName))
            definitions.append(definition);
    if (definitions.isEmpty())
        return;
    dataset::DisabledControls quiet(*cdsBody1);
    const dataset::Bookmark place = cdsBody1->GetBookmark();
    bool told = false;
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        for (const TUdfDefinition& definition : definitions) {
            Field* field = cdsBody1->FindField(definition.FieldName);
            QString value;
            // A line whose computed value already matches is not edited.
            if (!ComputeUdfValue(definition, *cdsBody1, cdsMain, value) || field->AsString() == value)
                continue;
            try {
                if (cdsBody1->State() == DataSetState::Browse)
                    cdsBody1->Edit();
                dataset::ForcedAssignment::Assign(field, value, true);
            } catch (const std::exception&) {
                if (!told)
                    Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("000032"),
                                     {QStringLiteral("自定义栏位(") + field->DisplayName() +
                                      QStringLiteral(")赋值错误，可能是类型不匹配！！")});
                told = true;
            }
        }
        // Each changed line is posted before moving on; the original cursor position is restored
        // after the walk.
        if (Editing(*cdsBody1))
            cdsBody1->Post();
    }
    if (cdsBody1->BookmarkValid(place))
        cdsBody1->GotoBookmark(place);
}

} // namespace qrv
