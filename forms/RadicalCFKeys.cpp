/*
 * Handles the document window's keys, help and lookups. FormKeyDown sends F1 to the help, F2-F4
 * and F11 to the virtual handlers and Ctrl+Alt+V to opening the module file; FormKeyPress turns
 * Enter outside grids into a move to the next control. Lookup events posted to the form reach the
 * same handlers. LookupFields writes the lookup service's rows into fields, and the combo box
 * conversation runs KeyF2 with LookupStateValue set to 1 or 2 so the handler can tell whether to
 * supply LookupParam or read LookupReturnValue.
 */
#include "forms/RadicalCF.h"

#include "controls/F2LookupEvent.h"
#include "controls/FDBGrid.h"
#include "forms/BoundControls.h"
#include "forms/CommandRunner.h"
#include "language/CodeConverter.h"
#include "platform/automation/AutomationObject.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ControlType.h"
#include "platform/dataset/ForcedAssignment.h"
#include "platform/os/System.h"
#include "platform/widgets/DataSetTableModel.h"
#include "runtime/LogFile.h"
#include "server/Brokers.h"

#include <QApplication>
#include <QLineEdit>

namespace qrv {

namespace {

// Characters 3-5 of a field name whose third character is a digit ("TC005" → "005"); empty otherwise.
QString fieldHelpPart(const QString& fieldName)
{
    if (fieldName.size() < 3 || !fieldName.at(2).isDigit())
        return {};
    // "TC5" gives just "5", since mid stops at the end of the name.
    return fieldName.mid(2, 3);
}

dataset::Field* selectedGridField(TFDBGrid* grid)
{
    // Only the current column picks the field; the row does not matter.
    return grid->Model()->FieldAt(grid->currentIndex().column());
}

} // namespace

QString TfrmRadical::HelpBase(const QString& programId)
{
    if (programId.size() < 4)
        return {};
    const QChar kind = programId.at(3).toUpper();
    QString digit;
    if (kind == QLatin1Char('I') || kind == QLatin1Char('Q'))
        digit = QStringLiteral("1");
    else if (kind == QLatin1Char('A'))
        digit = QStringLiteral("6");
    else if (kind == QLatin1Char('M'))
        digit = QStringLiteral("8");
    else
        return {};
    return digit + (kind == QLatin1Char('I') ? QStringLiteral("4") : QStringLiteral("1")) + programId.right(2);
}

QString TfrmRadical::GetHelpKey(const QString& base) const
{
    const QString fallback = base + QStringLiteral("0000");
    QWidget* control = QApplication::focusWidget();
    // The fallback is used when this window is not active or the focus is in another window.
    if (!isActiveWindow() || !control || control->window() != this)
        return fallback;
    // A control's own HelpContext, other than "0", wins over the field-based keys.
    if (const QString context = control->property("HelpContext").toString();
        !context.isEmpty() && context != QLatin1String("0"))
        return context;
    // In a grid, a field of the main dataset "cdsMain" gives base + 2 + field part, e.g. base
    // "8142" and field "TC005" give "81422005"; any other grid column gives the fallback.
    if (TFDBGrid* grid = GridOf(control)) {
        const dataset::Field* field = selectedGridField(grid);
        const dataset::ClientDataSet* dataSet = grid->DataSet();
        if (field && dataSet && dataSet->objectName() == QLatin1String("cdsMain"))
            if (const QString part = fieldHelpPart(field->FieldName()); !part.isEmpty())
                return base + QLatin1Char('2') + part;
        return fallback;
    }
    // A control bound to a main-dataset field uses 1 instead, e.g. "81421005".
    if (const dataset::Field* field = BoundField(control))
        if (field->DataSet() && field->DataSet()->objectName() == QLatin1String("cdsMain"))
            if (const QString part = fieldHelpPart(field->FieldName()); !part.isEmpty())
                return base + QLatin1Char('1') + part;
    return fallback;
}

void TfrmRadical::ShowHelp()
{
    const QString program = GetProgramID();
    const QString base = HelpBase(program);
    // Programs without a help book ignore F1.
    if (base.isEmpty())
        return;
    // The help call gets the first three letters of the program code and the help key.
    OleCall(Brokers()->WorkCenter, QStringLiteral("CallHelp"), {VarArrayOf({program.left(3), GetHelpKey(base)})});
}

bool TfrmRadical::RootKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    QWidget* control = QApplication::focusWidget();
    switch (key) {
    // The function keys report handled, but the key stays non-zero unless the handler clears it,
    // so the key filter still lets the control see it.
    case Qt::Key_F1: ShowHelp(); return true;
    case Qt::Key_F2:
        // Pressing F2 always starts a plain lookup, state 0, unlike the combo box conversation.
        LookupStateValue = 0;
        KeyF2(key, control);
        return true;
    case Qt::Key_F3: KeyF3(key, control); return true;
    case Qt::Key_F4: KeyF4(key, control); return true;
    case Qt::Key_F11: KeyF11(key, control); return true;
    case Qt::Key_V:
        if (modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier)) {
            // Ctrl+Alt+V opens the module file through the system and is consumed; V without both
            // modifiers passes on.
            os::ShellOpen(ModuleFileName);
            key = 0;
            return true;
        }
        return false;
    default: return false;
    }
}

void TfrmRadical::FormKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    // RootKeyDown's answer is not needed here: the key value alone decides in the key filter.
    RootKeyDown(key, modifiers);
}

void TfrmRadical::FormKeyPress(QChar& key)
{
    if (key != QLatin1Char('\r'))
        return;
    // In a grid Enter is the grid's own key.
    QWidget* control = QApplication::focusWidget();
    // Enter in a grid, or with nothing focused, stays unconsumed.
    if (control && !GridOf(control)) {
        focusNextChild();
        // The null character consumes Enter, so the control does not see it.
        key = QChar();
    }
}

bool TfrmRadical::event(QEvent* event)
{
    // Only the lookup event type is taken here; every other event goes to the base form.
    if (event->type() != TF2LookupEvent::EventType())
        return TModuleForm::event(event);
    auto* message = static_cast<TF2LookupEvent*>(event);
    int key = message->Key();
    QWidget* control = message->Control();
    // Handler errors go through RunCommand, keys other than the four are ignored, and the event
    // counts as handled either way.
    RunCommand(objectName(), [&] {
        switch (key) {
        case Qt::Key_F2:
            LookupStateValue = 0;
            KeyF2(key, control);
            break;
        case Qt::Key_F3: KeyF3(key, control); break;
        case Qt::Key_F4: KeyF4(key, control); break;
        case Qt::Key_F11: KeyF11(key, control); break;
        default: break;
        }
    });
    return true;
}

void TfrmRadical::LookupField(dataset::Field& field, const QString& table, const Variant& values, const QString& kind)
{
    LookupFields(field, QString(), false, false, values, kind, table);
}

void TfrmRadical::LookupFields(dataset::Field& field, const QString& targets, bool flag1, bool flag2,
                               const Variant& values, const QString& kind, const QString& table)
{
    try {
        // Targets is a comma list of field names; a blank list means the field itself.
        QStringList names = targets.split(QLatin1Char(','));
        if (targets.trimmed().isEmpty())
            names = {field.FieldName()};
        QLineEdit* edit = nullptr;
        QString text;
        // The search text is the focused line edit's text when it is in this window, else the
        // field's text; for float fields the edit's commas are removed first, so "1,234.5" becomes
        // "1234.5".
        if (isActiveWindow())
            edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (edit && edit->window() == this) {
            text = edit->text();
            if (field.Storage() == dataset::StorageKind::Float)
                text.remove(QLatin1Char(','));
        } else {
            edit = nullptr;
            text = field.Text();
        }
        const Variant answer =
            Brokers()->OpenLookup(table, kind, values, flag2, text, WindowHandle(), flag1, {}, {}, {});
        // An answer that is not an array leaves every field untouched.
        if (!VarIsArray(answer))
            return;
        const QVariantList rows = answer.toList();
        dataset::ClientDataSet* dataSet = field.DataSet();
        // Each row is a list whose value i goes to target name i; a row shorter than the names
        // gives a null value, and a name the dataset lacks is skipped.
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QVariantList row = rows.at(r).toList();
            for (qsizetype i = 0; i < names.size(); ++i) {
                dataset::Field* target = dataSet ? dataSet->FindField(names.at(i).trimmed()) : nullptr;
                if (!target)
                    continue;
                const QString value = VarToStr(row.value(i));
                // Only the first written value goes into the focused edit, which then selects it.
                if (edit) {
                    edit->setText(value);
                    edit->selectAll();
                    edit = nullptr;
                }
                const dataset::ControlTypeEntry entry =
                    dataset::FindControlType(dataSet->ControlType(), target->FieldName());
                // A field shown through a custom edit also gets the text on that named line edit.
                if (entry.kind == dataset::ControlTypeEntry::Kind::CustomEdit)
                    if (auto* custom = findChild<QLineEdit*>(entry.control))
                        custom->setText(value);
                dataset::ForcedAssignment::Assign(target, value, true);
            }
            // Between rows the record is posted and a new one appended, so three rows fill the
            // current record and two new ones; the last row stays unposted.
            if (rows.size() > 1 && dataSet && r + 1 < rows.size()) {
                dataSet->Post();
                dataSet->Append();
            }
        }
    } catch (const std::exception& e) {
        // The error is logged and thrown on to the caller.
        WriteLog(QStringLiteral("Class RadicalCF-461"), QString::fromUtf8(e.what()), QStringLiteral("D"));
        throw;
    }
}

void TfrmRadical::PickPhrase(dataset::Field& field)
{
    QString text = field.Text();
    // The broker edits the text in place; an empty answer leaves the field alone.
    Brokers()->GetPhrase(text);
    if (!text.isEmpty())
        field.SetAsString(text);
}

namespace {

// The lookup state goes back to normal however the form's lookup logic ends.
struct LookupStateScope {
    quint8& state;
    LookupStateScope(quint8& s, quint8 value) : state(s) { state = value; }
    // The reset happens in the destructor, so an exception from KeyF2 still leaves state 0.
    ~LookupStateScope() { state = 0; }
};

} // namespace

void TfrmRadical::GetBaseClassParam(QObject* sender, Variant& params)
{
    // State 1 tells KeyF2 to fill LookupParam, which starts empty.
    const LookupStateScope scope(LookupStateValue, 1);
    LookupParam = Variant();
    int key = Qt::Key_F2;
    KeyF2(key, qobject_cast<QWidget*>(sender));
    // Eight values go back: the parameter, date kind and separator, whether 32 or 34 and whether
    // 33 or 35 is granted, false, the caption and the client code page.
    params = VarArrayOf({LookupParam, DateKind, DateSeparator, Powers.Contains(32) || Powers.Contains(34),
                         Powers.Contains(33) || Powers.Contains(35), false, Caption(), Brokers()->ClientCodePage()});
}

void TfrmRadical::SetReturn(QObject* sender, const Variant& result)
{
    // State 2 with the result already in LookupReturnValue lets KeyF2 take the combo's answer.
    const LookupStateScope scope(LookupStateValue, 2);
    LookupReturnValue = result;
    int key = Qt::Key_F2;
    KeyF2(key, qobject_cast<QWidget*>(sender));
}

} // namespace qrv
