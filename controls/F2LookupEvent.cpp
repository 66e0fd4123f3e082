#include "controls/F2LookupEvent.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

namespace qrv {

TF2LookupEvent::TF2LookupEvent(QWidget* control, int key) : QEvent(EventType()), control_(control), key_(key) {}

QEvent::Type TF2LookupEvent::EventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType(QEvent::User + 0x40A));
    return type;
}

namespace {

// A read-only edit takes no lookup result, so it does not take the focus for one either.
bool canTakeFocus(const QWidget* control)
{
    if (!control->isEnabled() || !control->isVisible() || control->focusPolicy() == Qt::NoFocus)
        return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return !edit->isReadOnly();
    return true;
}

} // namespace

bool RequestF2Lookup(QWidget* control)
{
    if (!control || !canTakeFocus(control))
        return false;
    control->setFocus(Qt::OtherFocusReason);
    // Offscreen and inactive windows do not move the focus; the window's focus widget is what counts.
    if (control->window()->focusWidget() != control)
        return false;
    TF2LookupEvent event(control);
    QApplication::sendEvent(control->window(), &event);
    return true;
}

} // namespace qrv
