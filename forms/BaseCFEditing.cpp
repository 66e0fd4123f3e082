/*
 * Carries out the record commands of the document window on the data module's main dataset: add,
 * modify, delete, cancel and close, with the checks and requeries around them. Add and modify set
 * the edit mode before and after the dataset call, while delete and cancel return it to browse.
 * DoCancel and CloseQuery ask the user through server messages and act on the answer. QueryWith is
 * the common path for reopening a dataset with a condition. For the main dataset it also records
 * LastCondition and LastOrder and requeries cdsMainColor.
 */
#include "forms/BaseCF.h"

#include "controls/FDBGrid.h"
#include "datamodules/BaseCD.h"
#include "datamodules/KnlBase.h"
#include "forms/BoundControls.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataLink.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/DataSetTableModel.h"
#include "platform/widgets/NamedProperty.h"
#include "runtime/LogFile.h"
#include "server/Brokers.h"

#include <QApplication>
#include <QTabWidget>

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::FieldType;

namespace {

// Answer values compared with the result of ShowMsg.
constexpr int kOk = 1;
constexpr int kYes = 6;
constexpr int kNo = 7;

// Modify and delete need an open, non-empty dataset in browse state, so neither starts while a
// record is already being edited.
bool browsingWithRows(const ClientDataSet& dataSet)
{
    return dataSet.Active() && dataSet.State() == DataSetState::Browse && !dataSet.IsEmpty();
}

// Numeric field types are written into conditions without quotes.
bool unquoted(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Word ||
           type == FieldType::Float || type == FieldType::BCD;
}

} // namespace

bool TfrmBase::DoAdd()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    dm->ReadToday();
    // 1=2 never holds, so the main dataset reopens empty, ordered by its key fields, before the
    // new row is appended. Because this goes through QueryWith, 1=2 also becomes LastCondition.
    QueryWith(*dm->cdsMain, QStringLiteral("1=2"), dm->KeyFields());
    SetEditMode(2);
    dm->cdsMain->Append();
    // The append's own events may have moved the mode.
    SetEditMode(2);
    return true;
}

bool TfrmBase::DoModify()
{
    TdmBase* dm = BaseModule();
    // The module's rights check comes before the dataset state check.
    if (!dm || !dm->CheckBodyDataRights())
        return false;
    if (!browsingWithRows(*dm->cdsMain))
        return false;
    dm->ReadToday();
    SetEditMode(1);
    dm->cdsMain->Edit();
    SetEditMode(1);
    return true;
}

bool TfrmBase::DoDelete(bool ask)
{
    TdmBase* dm = BaseModule();
    if (!dm || !browsingWithRows(*dm->cdsMain) || !dm->CheckBodyDataRights())
        return false;
    // Passing ask as false skips the confirmation.
    if (ask && Brokers()->ShowMsg(QStringLiteral("C"), QStringLiteral("000001"), {}) != kOk)
        return false;
    bool deleted = true;
    try {
        DeleteWithChildren(*dm->cdsMain, true, true);
        // A positive result is treated as a refused delete and goes to the same handler as a
        // thrown exception: it is logged and the user gets a message.
        if (dm->cdsMain->ApplyUpdates(0) > 0)
            throw Exception(QStringLiteral("the server refused the delete"));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("BaseCF-484"), QString::fromUtf8(e.what()), QStringLiteral("D"));
        Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000007"), {}, 936, false);
        deleted = false;
    }
    // The mode returns to browse whether or not the delete succeeded.
    SetEditMode(0);
    return deleted;
}

bool TfrmBase::DoCancel(bool ask)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    ClientDataSet& main = *dm->cdsMain;
    bool pending = false;
    if (main.State() == DataSetState::Edit || main.State() == DataSetState::Insert) {
        // What the user typed into a control counts, even before the control handed it to its field.
        try {
            main.UpdateRecord();
        } catch (const std::exception&) {
            pending = true;
        }
    }
    // Changes already logged in the dataset or a modified current record also count as pending.
    pending = pending || (main.Active() && (main.ChangeCount() > 0 || main.Modified()));
    if (pending && ask) {
        // The question shown depends on the mode: one for an added record, another for anything
        // else.
        const QString code = EditModeValue == 2 ? QStringLiteral("000004") : QStringLiteral("000002");
        if (Brokers()->ShowMsg(QStringLiteral("C"), code, {}) != kOk) {
            // A record a descendant marked as needing no save is cancelled all the same.
            if (!(EditModeValue == 1 && NoSave && !SaveNeeded()))
                return false;
        }
    }
    if (main.Active()) {
        // Cancel drops the current edit and CancelUpdates drops the logged changes, so nothing
        // pending remains.
        main.Cancel();
        main.CancelUpdates();
    }
    SetEditMode(0);
    if (CloseDataOnCancel) {
        main.Close();
    }
    return true;
}

bool TfrmBase::DoExit()
{
    return true;
}

// In browse mode the form closes at once. Otherwise a Yes answer saves and closes only if DoSave
// succeeds, which the base DoSave never does. No cancels without asking again, and any other
// answer keeps the form open.
bool TfrmBase::CloseQuery()
{
    if (!TfrmRadical::CloseQuery())
        return false;
    if (EditModeValue == 0)
        return true;
    const QString code = EditModeValue == 1 ? QStringLiteral("000002") : QStringLiteral("000001");
    const int answer = Brokers()->ShowMsg(QStringLiteral("D"), code, {});
    if (answer == kYes)
        return DoSave();
    if (answer == kNo)
        return DoCancel(false);
    return false;
}

void TfrmBase::FormKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    if (RootKeyDown(key, modifiers))
        return;
    if (key != Qt::Key_Escape)
        return;
    // The key is zeroed so that Escape is not handled anywhere else.
    key = 0;
    if (EditModeValue == 0)
        Close();
    else
        DoCancel(true);
}

// Applies to any control with a published ReadOnly property that is nonzero. The key is zeroed and
// Abort is called after the base handler has run.
void TfrmBase::refuseOnReadOnly(int& key, QWidget* control)
{
    if (control && IsPublishedProp(control, QStringLiteral("ReadOnly")) &&
        GetOrdProp(control, QStringLiteral("ReadOnly")) != 0) {
        key = 0;
        Abort();
    }
}

void TfrmBase::KeyF2(int& key, QWidget* control)
{
    TfrmRadical::KeyF2(key, control);
    refuseOnReadOnly(key, control);
}

void TfrmBase::KeyF3(int& key, QWidget* control)
{
    TfrmRadical::KeyF3(key, control);
    refuseOnReadOnly(key, control);
}

void TfrmBase::KeyF4(int& key, QWidget* control)
{
    TfrmRadical::KeyF4(key, control);
    refuseOnReadOnly(key, control);
}

// Browse mode passes. Otherwise the first required field left empty is named to the user and
// focused, and saving is refused.
bool TfrmBase::CheckBeforeSave(ClientDataSet& dataSet)
{
    if (EditModeValue == 0)
        return true;
    dataset::Field* field = FindFirstEmptyRequired(dataSet, RequiredFields);
    if (!field)
        return true;
    Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000003"), {field->DisplayLabel()}, 936, false);
    focusField(dataSet, *field);
    return false;
}

void TfrmBase::focusField(ClientDataSet& dataSet, dataset::Field& field)
{
    TdmBase* dm = BaseModule();
    if (dm && &dataSet != dm->cdsMain)
        if (TFDBGrid* grid = GridOf(QApplication::focusWidget()); grid && grid->DataSet() == &dataSet) {
            const int column = grid->Model()->ColumnOf(&field);
            if (column >= 0)
                grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), column));
            return;
        }
    // The last visible control bound to the field, brought into view through its tab pages.
    QWidget* control = nullptr;
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    // Searching backwards finds the last visible control bound to the field.
    for (auto it = widgets.crbegin(); it != widgets.crend() && !control; ++it)
        if (BoundField(*it) == &field && (*it)->isVisible())
            control = *it;
    if (!control)
        return;
    // Walks up from the control to the form, making each enclosing visible tab page current so
    // that the control can receive focus.
    for (QWidget* child = control; child && child != this; child = child->parentWidget()) {
        QWidget* parent = child->parentWidget();
        // A page's parent is the tab widget's stack, whose parent is the tab widget.
        auto* tabs = parent ? qobject_cast<QTabWidget*>(parent->parentWidget()) : nullptr;
        if (tabs && tabs->isVisible() && tabs->isEnabled()) {
            const int index = tabs->indexOf(child);
            if (index >= 0 && tabs->isTabVisible(index))
                tabs->setCurrentIndex(index);
        }
    }
    control->setFocus(Qt::OtherFocusReason);
}

void TfrmBase::QueryWith(ClientDataSet& dataSet, const QString& condition, const QString& order)
{
    TdmBase* dm = BaseModule();
    if (dm && &dataSet == dm->cdsMain) {
        LastCondition = condition;
        LastOrder = order;
        // The colour dataset is requeried with the same condition before the main dataset reopens.
        RequeryColors(condition, order);
    }
    ReopenWithCondition(dataSet, condition, order);
    // Whether there are rows to change or delete may have changed.
    UpdateCommandStates();
}

bool TfrmBase::RequeryColors(const QString& condition, const QString& order)
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    try {
        ReopenWithCondition(*dm->cdsMainColor, condition, order);
        ColorsChanged();
        return dm->cdsMainColor->Active();
    } catch (const std::exception&) {
        return false;
    }
}

// Builds the condition from the current record's key values. With key fields "T.K1,K2", an empty
// M11_TABLE, K1 a string holding O'Neil and K2 an integer 5, the condition becomes K1='O''Neil'
// and K2=5. Key fields missing from the dataset are left out.
bool TfrmBase::RequeryColors()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return false;
    try {
        const ClientDataSet& main = *dm->cdsMain;
        const QString table = Brokers()->ServerValue(QStringLiteral("M11_TABLE")).trimmed();
        QStringList terms;
        for (QString column : dm->KeyFields().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            column = column.trimmed();
            // Any qualifier up to the last dot is dropped before the field lookup.
            column = column.mid(column.lastIndexOf(QLatin1Char('.')) + 1);
            const dataset::Field* field = main.FindField(column);
            if (!field)
                continue;
            const QString value = field->AsString();
            QString term = table.isEmpty() ? column : table + QLatin1Char('.') + column;
            term += QLatin1Char('=');
            term += unquoted(field->DataType())
                        ? value
                        : QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QLatin1String("''")) +
                              QLatin1Char('\'');
            terms << term;
        }
        // Replaces LastCondition but keeps LastOrder, and the colour dataset reopens with no
        // order.
        LastCondition = terms.join(QLatin1String(" and "));
        ReopenWithCondition(*dm->cdsMainColor, LastCondition, QString());
        ColorsChanged();
        return dm->cdsMainColor->Active();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qrv
