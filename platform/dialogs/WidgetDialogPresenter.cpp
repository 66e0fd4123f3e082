/*
 * Shows a dialog request as a modal QMessageBox on the active window, with one push button per
 * requested button. When the box closes, the button the user clicked is turned back into that
 * button's result code.
 */
#include "platform/dialogs/WidgetDialogPresenter.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>

namespace qrv::dialogs {

namespace {
// Maps each message kind to a box icon, and Custom to no icon. The trailing return covers values
// outside the enumeration.
QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Confirmation: return QMessageBox::Question;
    case MessageKind::Custom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int WidgetDialogPresenter::ShowMessage(const MessageBoxRequest& request)
{
    // The box starts with no buttons because every button comes from the request below.
    QMessageBox box(iconOf(request.kind), request.caption, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    if (!request.fontName.isEmpty()) {
        QFont font = box.font();
        font.setFamily(request.fontName);
        box.setFont(font);
    }
    QList<QPair<QAbstractButton*, int>> results;
    // An empty button list still gives one OK button that returns mrOk, so the box can always be
    // dismissed.
    const QList<MessageButton> buttons =
        request.buttons.isEmpty() ? QList<MessageButton>{StandardButton(mrOk)} : request.buttons;
    for (const MessageButton& b : buttons) {
        // Every button gets ActionRole, so the box attaches no meaning of its own; the result
        // comes only from the pairs kept in results.
        QPushButton* button = box.addButton(b.caption, QMessageBox::ActionRole);
        button->setObjectName(b.name);
        results.append({button, b.result});
        if (b.isDefault)
            box.setDefaultButton(button);
        // A button whose result is mrCancel, or the only button, becomes the escape button, so
        // Escape reports its result. With several cancel buttons, the last one wins.
        if (b.result == mrCancel || buttons.size() == 1)
            box.setEscapeButton(button);
    }
    box.exec();
    for (const auto& [button, result] : results)
        if (box.clickedButton() == button)
            return result;
    // Reached when clickedButton() matches none of the recorded buttons.
    return mrCancel;
}

} // namespace qrv::dialogs
