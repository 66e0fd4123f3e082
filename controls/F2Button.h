#pragma once

#include "controls/GSpdBtn.h"

#include <QPointer>

namespace qrv {

// A lookup button beside any edit: a click gives the edit the focus and asks its window for the
// F2 lookup. With AutoAlign it stands square, as high as the edit, Gap pixels right of it.
class TF2Button : public TGSpeedButton {
    Q_OBJECT
    Q_PROPERTY(int Gap READ Gap WRITE SetGap)
    Q_PROPERTY(bool AutoAlign READ AutoAlign WRITE SetAutoAlign)

public:
    explicit TF2Button(QWidget* parent = nullptr);

    QWidget* F2Control() const { return control_; }
    // Refused, with an error box, when another lookup button beside it already serves that edit.
    bool SetF2Control(QWidget* control);
    int Gap() const { return gap_; }
    void SetGap(int gap);
    bool AutoAlign() const { return autoAlign_; }
    void SetAutoAlign(bool autoAlign);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clicked();
    void align();

    QPointer<QWidget> control_;
    quint8 gap_ = 2;
    bool autoAlign_ = true;
};

} // namespace qrv
