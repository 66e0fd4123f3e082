/*
 * Ties a lookup button to one edit. SetF2Control moves the event filter from the old edit to the
 * new one. The filter re-aligns the button whenever the watched edit moves or resizes, and a click
 * sends an F2 lookup request for the edit while it is enabled.
 */
#include "controls/F2Button.h"

#include "controls/ControlErrors.h"
#include "controls/F2LookupEvent.h"

#include <QEvent>

namespace qrv {

TF2Button::TF2Button(QWidget* parent) : TGSpeedButton(parent)
{
    SetGlyphIndex(8);
    connect(this, &QToolButton::clicked, this, &TF2Button::clicked);
}

bool TF2Button::SetF2Control(QWidget* control)
{
    if (control == control_)
        return true;
    // Only the direct children of the same parent are checked, and clearing the edit with null is
    // never refused.
    if (control && parentWidget()) {
        for (TF2Button* other : parentWidget()->findChildren<TF2Button*>(QString(), Qt::FindDirectChildrenOnly))
            if (other != this && other->F2Control() == control) {
                ShowControlError(QStringLiteral("不能同时有两个 F2Button 指到同一个 Edit."));
                return false;
            }
    }
    if (control_)
        control_->removeEventFilter(this);
    control_ = control;
    if (control_)
        control_->installEventFilter(this);
    align();
    return true;
}

void TF2Button::SetGap(int gap)
{
    gap_ = quint8(gap);
    align();
}

void TF2Button::SetAutoAlign(bool autoAlign)
{
    autoAlign_ = autoAlign;
    align();
}

bool TF2Button::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == control_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        align();
    return TGSpeedButton::eventFilter(watched, event);
}

void TF2Button::clicked()
{
    if (control_ && control_->isEnabled())
        RequestF2Lookup(control_);
}

void TF2Button::align()
{
    if (!autoAlign_ || !control_)
        return;
    const QRect r = control_->geometry();
    // Example: an edit from x 10 to 109 at y 20, 21 high, with gap 2 puts a 21 by 21 button at x
    // 112, y 20.
    setGeometry(r.right() + 1 + gap_, r.top(), r.height(), r.height());
}

} // namespace qrv
