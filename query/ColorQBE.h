#pragma once

#include "forms/QvDialog.h"
#include "query/ColorComponents.h"

#include <vector>

class QCheckBox;
class QPushButton;

namespace qrv {

// "颜色筛选": the user switches colour management on or off and picks the conditions the colour filter selects.
class TColorQBEForm : public TfrmQvDialog {
    Q_OBJECT
public:
    explicit TColorQBEForm(QWidget* owner = nullptr);

    QWidget* pnlHead = nullptr;
    QCheckBox* chkColorManage = nullptr;
    QWidget* pnlColor = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

    // Shows the conditions with their enabled flags; on OK the flags take the boxes' states and managed the
    // switch's, which the server keeps for every program of the user when it changed.
    bool EditConditions(bool& managed, std::vector<TColorCondition>& conditions);

private:
    void manageToggled(bool on);
    QList<QCheckBox*> boxes_;
};

} // namespace qrv
