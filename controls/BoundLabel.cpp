/*
 * Keeps a caption label and other follower widgets beside a control. The object is a child of the
 * control and filters its events, mirroring moves, resizes, reparenting, enabling, showing and
 * hiding onto every follower still alive. The label is itself the first follower, placed by
 * labelGeometry from position_ and spacing_. Place recomputes every follower's geometry from the
 * control's, and the setters call it after changing what it depends on.
 */
#include "controls/BoundLabel.h"

#include <QEvent>
#include <QLabel>

namespace qrv {

TBoundLabel::TBoundLabel(QWidget* control) : QObject(control), control_(control)
{
    // The label is a sibling of the control, so its geometry is in the same coordinates as the
    // control's and it can lie outside the control's rectangle.
    label_ = new QLabel(control->parentWidget());
    label_->setObjectName(QStringLiteral("EditLabel"));
    label_->setBuddy(control);
    // As the first follower, the label is placed by Place like any other part.
    AddFollower(label_, [this](const QRect& r) { return labelGeometry(r); });
    control->installEventFilter(this);
}

// Deletes every follower still alive, the label included; a part already destroyed elsewhere has a
// null QPointer, and deleting null does nothing.
TBoundLabel::~TBoundLabel()
{
    for (const Follower& f : followers_)
        delete f.part.data();
}

QLabel* TBoundLabel::Label() const
{
    return label_;
}

QString TBoundLabel::Caption() const
{
    return label_ ? label_->text() : QString();
}

void TBoundLabel::SetCaption(const QString& caption)
{
    if (!label_)
        return;
    label_->setText(caption);
    // adjustSize comes first so labelGeometry uses the size of the new text.
    label_->adjustSize();
    Place();
}

void TBoundLabel::SetPosition(TLabelPosition position)
{
    position_ = position;
    Place();
}

void TBoundLabel::SetSpacing(int spacing)
{
    if (spacing < 0)
        return;
    spacing_ = spacing;
    Place();
}

void TBoundLabel::AddFollower(QWidget* part, std::function<QRect(const QRect& control)> place)
{
    followers_.push_back({part, std::move(place)});
    // A new part takes the control's enabled state at once, since later changes arrive only
    // through EnabledChange.
    part->setEnabled(control_->isEnabled());
    Place();
}

void TBoundLabel::Place()
{
    const QRect r = control_->geometry();
    for (const Follower& f : followers_)
        if (f.part)
            f.part->setGeometry(f.place(r));
}

// Left and right positions centre the label vertically on the control; above and below align left
// edges. Example: control at (100,50), size 80x20, label 40x14, spacing 4 and lpLeft give the
// label's top-left at (56,53).
QRect TBoundLabel::labelGeometry(const QRect& r) const
{
    const QSize size = label_->size();
    switch (position_) {
    case TLabelPosition::lpAbove: return QRect(QPoint(r.left(), r.top() - size.height() - spacing_), size);
    case TLabelPosition::lpBelow: return QRect(QPoint(r.left(), r.top() + r.height() + spacing_), size);
    case TLabelPosition::lpLeft:
        return QRect(QPoint(r.left() - spacing_ - size.width(), r.top() + (r.height() - size.height()) / 2), size);
    case TLabelPosition::lpRight:
        return QRect(QPoint(r.left() + r.width() + spacing_, r.top() + (r.height() - size.height()) / 2), size);
    }
    return QRect();
}

bool TBoundLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != control_)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize: Place(); break;
    // Followers move to the control's new parent so they stay its siblings and share its
    // coordinates.
    case QEvent::ParentChange:
        for (const Follower& f : followers_)
            if (f.part)
                f.part->setParent(control_->parentWidget());
        Place();
        break;
    case QEvent::EnabledChange:
        for (const Follower& f : followers_)
            if (f.part)
                f.part->setEnabled(control_->isEnabled());
        break;
    // isHidden reflects the control's own hidden flag, not whether an ancestor is hidden.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        for (const Follower& f : followers_)
            if (f.part)
                f.part->setVisible(!control_->isHidden());
        break;
    default: break;
    }
    // Always false, so the control still receives every event.
    return false;
}

} // namespace qrv
