#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace qrv {

enum class TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// The caption label a control carries beside it, and the other parts that follow the control
// (a lookup button): they share its parent, its enabled state and its visibility, and are placed
// again whenever the control moves or is resized. Lives as a child of the control.
class TBoundLabel : public QObject {
    Q_OBJECT

public:
    explicit TBoundLabel(QWidget* control);
    ~TBoundLabel() override;

    // Null once the label was freed.
    QLabel* Label() const;
    QString Caption() const;
    void SetCaption(const QString& caption);
    TLabelPosition Position() const { return position_; }
    void SetPosition(TLabelPosition position);
    int Spacing() const { return spacing_; }
    // Negative spacings are ignored.
    void SetSpacing(int spacing);

    // A part that follows the control; place gives its geometry from the control's.
    void AddFollower(QWidget* part, std::function<QRect(const QRect& control)> place);
    // Places the label and the followers again.
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Follower {
        QPointer<QWidget> part;
        std::function<QRect(const QRect&)> place;
    };
    QRect labelGeometry(const QRect& control) const;

    QWidget* control_;
    QPointer<QLabel> label_;
    TLabelPosition position_ = TLabelPosition::lpLeft;
    int spacing_ = 4;
    std::vector<Follower> followers_;
};

// A control that carries a caption label; the named-property adapter reaches Caption,
// LabelPosition and LabelSpacing through it.
class TLabelledControl {
public:
    virtual ~TLabelledControl() = default;
    virtual TBoundLabel& BoundLabel() = 0;
};

} // namespace qrv
