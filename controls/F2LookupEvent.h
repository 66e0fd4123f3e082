#pragma once

#include <QEvent>
#include <QPointer>

class QWidget;

namespace qrv {

// The message a lookup button sends to the window that owns an edit, so that the window runs its
// F2 lookup for that edit (the suite's window message 0x40A).
class TF2LookupEvent : public QEvent {
public:
    explicit TF2LookupEvent(QWidget* control);
    static QEvent::Type EventType();
    QWidget* Control() const { return control_; }

private:
    QPointer<QWidget> control_;
};

// Gives the control the focus when it can take it and, when it then has it, sends the lookup
// message to its window. False when nothing was sent.
bool RequestF2Lookup(QWidget* control);

} // namespace qrv
