/*
 * Lists the given phrases, with each item storing its index in phrases_ under Qt::UserRole, and
 * makes the phrase equal to the field's text current at the start. Typing in the filter edit hides
 * items that do not contain the trimmed text, ignoring case. When the current item becomes hidden,
 * the current moves to the first item still shown. OK, Enter and a double click all go through
 * pick, which reads the current visible item's stored index into chosen_ and accepts. Execute maps
 * the dialog result to mrOk or mrCancel.
 */
#include "platform/workcenter/PhrasePicker.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv::workcenter {

PhrasePicker::PhrasePicker(QStringList phrases, const QString& current, QWidget* parent)
    : QDialog(parent), phrases_(std::move(phrases)), filterEdit_(new QLineEdit(this)), list_(new QListWidget(this))
{
    setObjectName(QStringLiteral("GetPhrase2"));
    setWindowTitle(QStringLiteral("常用短语"));
    resize(420, 360);

    filterEdit_->setObjectName(QStringLiteral("edFilter"));
    filterEdit_->setPlaceholderText(QStringLiteral("筛选"));
    filterEdit_->setClearButtonEnabled(true);
    filterEdit_->installEventFilter(this);
    list_->setObjectName(QStringLiteral("lstPhrases"));
    list_->installEventFilter(this);
    for (int i = 0; i < phrases_.size(); ++i) {
        auto* item = new QListWidgetItem(phrases_[i], list_);
        item->setData(Qt::UserRole, i);
    }
    // indexOf finds the first exact match; with no match it gives -1 and row 0 starts as current,
    // and an empty list leaves no current item, so pick does nothing.
    const int start = int(phrases_.indexOf(current));
    list_->setCurrentRow(start >= 0 ? start : 0);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        list_->setCurrentItem(item);
        pick();
    });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PhrasePicker::pick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* filterRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("筛选(&F)："), this);
    label->setBuddy(filterEdit_);
    filterRow->addWidget(label);
    filterRow->addWidget(filterEdit_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);

    connect(filterEdit_, &QLineEdit::textChanged, this, &PhrasePicker::applyFilter);
    filterEdit_->setFocus();
}

int PhrasePicker::Execute()
{
    return exec() == QDialog::Accepted ? dialogs::mrOk : dialogs::mrCancel;
}

int PhrasePicker::VisibleCount() const
{
    // Counts the items the last filter left unhidden.
    int count = 0;
    for (int i = 0; i < list_->count(); ++i)
        count += list_->item(i)->isHidden() ? 0 : 1;
    return count;
}

void PhrasePicker::applyFilter(const QString& text)
{
    const QString wanted = text.trimmed();
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // An empty filter is contained in every text, so clearing the edit shows every phrase
        // again.
        const bool shown = item->text().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    // A current item that is still shown is kept; otherwise the current becomes the first shown
    // item, or none when the filter hides every phrase.
    if (!list_->currentItem() || list_->currentItem()->isHidden())
        list_->setCurrentItem(first);
}

void PhrasePicker::pick()
{
    QListWidgetItem* item = list_->currentItem();
    // With no current item, or a hidden one, the window stays open.
    if (!item || item->isHidden())
        return;
    chosen_ = item->data(Qt::UserRole).toInt();
    accept();
}

bool PhrasePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter picks from either the edit or the list and is consumed, so the dialog does not
        // handle it a second time.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pick();
            return true;
        }
        // Up and Down typed in the edit are copied to the list so focus stays in the filter while
        // the current phrase moves.
        if (watched == filterEdit_ && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(list_, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qrv::workcenter
