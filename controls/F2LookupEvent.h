#pragma once

#include <QEvent>
#include <QPointer>

class QWidget;

namespace qrv {

// The message a control sends to the window that owns it, so that the window runs its function-key
// command for that control: F2 the lookup (the suite's window message 0x40A), F3, F4 and F11 the
// messages 0x40B to 0x40D.
class TF2LookupEvent : public QEvent {
public:
    explicit TF2LookupEvent(QWidget* control, int key = Qt::Key_F2);
    static QEvent::Type EventType();
    QWidget* Control() const { return control_; }
    int Key() const { return key_; }

private:
    QPointer<QWidget> control_;
    int key_;
};

// Gives the control the focus when it can take it and, when it then has it, sends the lookup
// message to its window. False when nothing was sent.
bool RequestF2Lookup(QWidget* control);

} // namespace qrv
