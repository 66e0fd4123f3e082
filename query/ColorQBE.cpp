/*
 * A dialog that lists the browse grid's conditions as check boxes in their own colours, below a
 * master switch for colour management. EditConditions rebuilds the boxes on each call, because the
 * dialog object is reused, and runs the dialog modally. Only on OK does it write each box back
 * into its condition's Enabled and the switch into managed. A changed switch is also stored as a
 * user setting through the counter broker.
 */
#include "query/ColorQBE.h"

#include "platform/dialogs/DialogPresenter.h"
#include "server/Brokers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Vertical pitch of the condition boxes: box i sits at y = 8 + 20 × i and is 18 high, so the third
// box (i = 2) spans y 48 to 66; the panel has no layout, so nothing else places them.
constexpr int kBoxStep = 20;

} // namespace

TColorQBEForm::TColorQBEForm(QWidget* owner) : TfrmQvDialog(owner)
{
    setObjectName(QStringLiteral("ColorQBEForm"));
    SetCaption(text("颜色筛选"));
    resize(300, 260);
    auto* layout = new QVBoxLayout(this);
    pnlHead = new QWidget(this);
    pnlHead->setObjectName(QStringLiteral("pnlHead"));
    auto* head = new QHBoxLayout(pnlHead);
    head->setContentsMargins(8, 4, 8, 4);
    chkColorManage = new QCheckBox(text("启用颜色管理"), pnlHead);
    chkColorManage->setObjectName(QStringLiteral("chkColorManage"));
    head->addWidget(chkColorManage);
    layout->addWidget(pnlHead);
    pnlColor = new QWidget(this);
    pnlColor->setObjectName(QStringLiteral("pnlColor"));
    layout->addWidget(pnlColor, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(text("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(text("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(chkColorManage, &QCheckBox::toggled, this, [this](bool on) { manageToggled(on); });
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(dialogs::mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(dialogs::mrCancel); });
}

void TColorQBEForm::manageToggled(bool on)
{
    // Turning management off disables the panel and unchecks every condition, so pressing OK with
    // the switch off saves every condition as disabled.
    pnlColor->setEnabled(on);
    if (!on)
        for (QCheckBox* box : boxes_)
            box->setChecked(false);
}

bool TColorQBEForm::EditConditions(bool& managed, std::vector<TColorCondition>& conditions)
{
    // Boxes from an earlier call are deleted first; the new ones follow the order of conditions,
    // which the write-back after OK relies on.
    qDeleteAll(boxes_);
    boxes_.clear();
    for (size_t i = 0; i < conditions.size(); ++i) {
        const TColorCondition& condition = conditions[i];
        auto* box = new QCheckBox(condition.Msg, pnlColor);
        box->setObjectName(QStringLiteral("chkColor%1").arg(i));
        box->setGeometry(12, 8 + int(i) * kBoxStep, 260, kBoxStep - 2);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, condition.BkColor);
        palette.setColor(QPalette::WindowText, condition.ColorX);
        box->setPalette(palette);
        box->setAutoFillBackground(true);
        // The style draws check boxes on the dialog's background unless told otherwise.
        box->setStyleSheet(QStringLiteral("QCheckBox { background-color: %1; color: %2; }")
                               .arg(condition.BkColor.name(), condition.ColorX.name()));
        box->setChecked(condition.Enabled);
        box->show();
        boxes_.append(box);
    }
    chkColorManage->setChecked(managed);
    // Called directly because setChecked emits toggled only when the state changes, and the panel
    // still has to be set when it does not.
    manageToggled(managed);
    // On cancel, neither the conditions nor managed are changed.
    if (ShowModal() != dialogs::mrOk)
        return false;
    for (size_t i = 0; i < conditions.size(); ++i)
        conditions[i].Enabled = boxes_.at(qsizetype(i))->isChecked();
    const bool chosen = chkColorManage->isChecked();
    if (chosen != managed && Brokers) {
        // The switch holds for every program of the user; a failed write only loses the choice for next time.
        try {
            Brokers->CallCounter(
                QStringLiteral("SetUserDefine"),
                VarArrayOf({Brokers->CompanyID, Brokers->UserID, QStringLiteral("********************"),
                            QStringLiteral("InputSettings003/IsColorManage"),
                            chosen ? QStringLiteral("True") : QStringLiteral("False")}));
        } catch (const std::exception&) {
        }
    }
    // managed follows the dialog even when storing the setting failed.
    managed = chosen;
    return true;
}

} // namespace qrv
