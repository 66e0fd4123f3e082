/*
 * Implements a dialog window that, once built, takes its brokers, date settings and caption from a
 * TfrmRadical parent and translates its components. Each time it is shown, it re-shows the mapped
 * text of its data combo boxes when the converter's display or data kind is not 0. F2, F3 and F4
 * go to overridable handlers, which by default only focus the control. Enter moves to the next
 * control except in memos and grids. F2 lookup events sent to the dialog take the same
 * function-key path inside RunCommand.
 */
#include "forms/QvDialog.h"

#include "controls/F2LookupEvent.h"
#include "controls/QvcEdit.h"
#include "forms/BoundControls.h"
#include "forms/CommandRunner.h"
#include "forms/RadicalCF.h"
#include "language/CodeConverter.h"
#include "platform/widgets/NamedProperty.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <exception>

namespace qrv {

namespace {

void focusControl(QWidget* control)
{
    // Disabled, hidden or unfocusable controls are left alone, so the key does nothing.
    if (control && control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
}

// Enter belongs to the control itself in a memo (a new line) and in a grid.
bool keepsEnter(QWidget* control)
{
    // When GridOf finds a grid for the control, Enter is left to it.
    if (GridOf(control))
        return true;
    return qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QTextEdit*>(control);
}

} // namespace

TfrmQvDialog::TfrmQvDialog(QWidget* owner) : TQvForm(owner) {}

TfrmRadical* TfrmQvDialog::OwnerForm() const
{
    // Null without a TfrmRadical parent; DoCreate then copies nothing from an owner.
    return qobject_cast<TfrmRadical*>(parentWidget());
}

void TfrmQvDialog::DoCreate()
{
    TQvForm::DoCreate();
    if (TfrmRadical* owner = OwnerForm()) {
        Brokers = owner->Brokers();
        DateKind = owner->DateKind;
        DateSeparator = owner->DateSeparator;
    }
    QvConverter->TranslateComponents(this);
    // Set after TranslateComponents, so the owner's caption is the one shown, whatever translation
    // did.
    if (TfrmRadical* owner = OwnerForm())
        SetCaption(owner->Caption());
}

void TfrmQvDialog::DoShow()
{
    TQvForm::DoShow();
    if (QvConverter->DisplayKind() != 0 || QvConverter->DataKind() != 0)
        redisplayMappedCombos();
}

void TfrmQvDialog::redisplayMappedCombos()
{
    const QList<QObject*> components = OwnedComponents(this);
    // The first component is the dialog's code converter.
    for (qsizetype i = 1; i < components.size(); ++i) {
        auto* combo = qobject_cast<TQvDBComboBox*>(components.at(i));
        if (!combo || !combo->Field() || combo->currentIndex() < 0)
            continue;
        try {
            // The shown text is the item's first tab-separated part: "Name\tCode" shows "Name".
            const QString item = combo->MappedItems().value(combo->currentIndex());
            const QString shown = item.section(QLatin1Char('\t'), 0, 0);
            // An editable box shows it as edit text; otherwise the current item's own text is
            // replaced.
            if (combo->isEditable())
                combo->setEditText(shown);
            else
                combo->setItemText(combo->currentIndex(), shown);
        } catch (const std::exception&) {
            // One box that cannot show its item leaves the others as they are.
        }
    }
}

void TfrmQvDialog::KeyF2(int& /*key*/, QWidget* control)
{
    focusControl(control);
}

void TfrmQvDialog::KeyF3(int& /*key*/, QWidget* control)
{
    focusControl(control);
}

void TfrmQvDialog::KeyF4(int& /*key*/, QWidget* control)
{
    focusControl(control);
}

// True for F2 to F4 only, so FormKeyDown stops there and other keys go on to the Enter check.
bool TfrmQvDialog::functionKey(int& key, QWidget* control)
{
    switch (key) {
    case Qt::Key_F2: KeyF2(key, control); return true;
    case Qt::Key_F3: KeyF3(key, control); return true;
    case Qt::Key_F4: KeyF4(key, control); return true;
    default: return false;
    }
}

void TfrmQvDialog::FormKeyDown(int& key, Qt::KeyboardModifiers /*modifiers*/)
{
    QWidget* control = QApplication::focusWidget();
    if (functionKey(key, control))
        return;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && control && !keepsEnter(control)) {
        focusNextChild();
        // Setting key to 0 tells the caller the key was consumed.
        key = 0;
    }
}

bool TfrmQvDialog::event(QEvent* event)
{
    if (event->type() != TF2LookupEvent::EventType())
        return TQvForm::event(event);
    auto* message = static_cast<TF2LookupEvent*>(event);
    // A local copy, since the handlers take the key by reference.
    int key = message->Key();
    RunCommand(objectName(), [&] { functionKey(key, message->Control()); });
    return true;
}

} // namespace qrv
