/*
 * Modal grid of special characters. Each character of kCharacters becomes one list item, and a
 * label shows the current item's code point. Activating an item or pressing OK stores its text in
 * chosen_ and accepts. Cancel rejects and leaves chosen_ empty.
 */
#include "platform/workcenter/CharacterPicker.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv::workcenter {

namespace {
// Grouped so that related signs sit next to each other in the grid.
const char16_t kCharacters[] = u"±×÷≤≥≠≈∞√∑％‰°℃′″"
                               u"¥￥$€£¢"
                               u"§№※★☆○●◎□■△▲◇◆✓✕"
                               u"←→↑↓↔"
                               u"①②③④⑤⑥⑦⑧⑨⑩㈠㈡㈢㈣㈤"
                               u"ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ"
                               u"αβγδελμπσΩ"
                               u"〔〕【】《》「」『』…—·";
} // namespace

CharacterPicker::CharacterPicker(QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)), codeLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("ShowCharaters"));
    setWindowTitle(QStringLiteral("特殊字符"));
    resize(460, 320);

    list_->setObjectName(QStringLiteral("lstCharacters"));
    list_->setViewMode(QListView::IconMode);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(true);
    QFont big = list_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    list_->setFont(big);
    // Each cell is twice the height of the enlarged font, and uniform item sizes keep every cell
    // the same.
    const int cell = list_->fontMetrics().height() * 2;
    list_->setGridSize(QSize(cell, cell));
    for (const QChar c : QString::fromUtf16(kCharacters)) {
        auto* item = new QListWidgetItem(QString(c), list_);
        item->setTextAlignment(Qt::AlignCenter);
        // Full-width signs are twice as wide as the first item, which would set every cell's size.
        item->setSizeHint(QSize(cell - 4, cell - 4));
    }
    list_->setCurrentRow(0);
    connect(list_, &QListWidget::itemActivated, this, &CharacterPicker::take);
    connect(list_, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // The code is the character's UTF-16 value in hexadecimal, padded to four digits and
        // upper-cased: × (0xD7) shows as U+00D7.
        codeLabel_->setText(text.isEmpty()
                                ? QString()
                                : QStringLiteral("U+%1").arg(text.at(0).unicode(), 4, 16, QLatin1Char('0')).toUpper());
    });
    codeLabel_->setObjectName(QStringLiteral("lblCode"));
    // currentTextChanged was connected after setCurrentRow(0), so the first item's code is written
    // here by hand. It must change along with the first entry of kCharacters.
    codeLabel_->setText(QStringLiteral("U+00B1"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    // Auto-default is turned off on both buttons, so that Enter pressed in the list goes to the
    // list, whose itemActivated takes the current character.
    ok->setAutoDefault(false);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CharacterPicker::take);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(codeLabel_, 1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);
    list_->setFocus();
}

int CharacterPicker::Execute()
{
    return exec() == QDialog::Accepted ? dialogs::mrOk : dialogs::mrCancel;
}

void CharacterPicker::take()
{
    // Without a current item nothing is taken and the dialog stays open.
    if (!list_->currentItem())
        return;
    chosen_ = list_->currentItem()->text();
    accept();
}

} // namespace qrv::workcenter
