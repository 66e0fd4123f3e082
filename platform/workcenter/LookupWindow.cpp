/*
 * Builds a modal lookup dialog from a Content, making each source row one read-only row of a
 * standard item model, shown through a sort/filter proxy that follows the filter edit. The first
 * cell of every row stores that row's index in content_.rows, so a pick maps a visible row back to
 * the original values rather than to the displayed texts. Key presses in the filter edit and in
 * the grid pass through eventFilter, which sends Enter to pick, Space to ticking, and arrow keys
 * from the edit to the grid. pick fills chosen_ and accepts, and Execute turns the dialog result
 * into mrOk or mrCancel.
 */
#include "platform/workcenter/LookupWindow.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace qrv::workcenter {

namespace {
// Role on a row's first item holding its index into content_.rows, kept apart from the display
// text so that a cell showing "code:meaning" still leads back to the raw row.
constexpr int kRowRole = Qt::UserRole + 1;
}

LookupWindow::LookupWindow(Content content, QWidget* parent)
    : QDialog(parent), content_(std::move(content)), model_(new QStandardItemModel(this)),
      proxy_(new QSortFilterProxyModel(this)), filterEdit_(new QLineEdit(this)), grid_(new QTableView(this)),
      countLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("F2GetData"));
    setWindowTitle(content_.title.isEmpty() ? QStringLiteral("查询") : content_.title);
    resize(640, 420);

    const qsizetype columnCount = content_.columns.size();
    QStringList headers;
    // A caption that is missing or empty falls back to the column name; captions {"编号", ""} over
    // columns {ID, NAME, QTY} give the headers 编号, NAME and QTY.
    for (qsizetype c = 0; c < columnCount; ++c)
        headers.append(c < content_.captions.size() && !content_.captions[c].isEmpty() ? content_.captions[c]
                                                                                       : content_.columns[c]);
    model_->setColumnCount(int(columnCount));
    model_->setHorizontalHeaderLabels(headers);
    // One pointer per column into content_.valueTexts, or null when the column has no value texts,
    // so the upper-case lookup happens once per column instead of once per cell.
    QList<const QHash<QString, QString>*> meanings;
    for (qsizetype c = 0; c < columnCount; ++c) {
        const auto found = content_.valueTexts.constFind(content_.columns[c].toUpper());
        meanings.append(found == content_.valueTexts.constEnd() ? nullptr : &found.value());
    }
    // A row shorter than the column list is padded with Empty values, which show as blank cells.
    for (qsizetype r = 0; r < content_.rows.size(); ++r) {
        QList<QStandardItem*> items;
        const QVariantList& row = content_.rows[r];
        for (qsizetype c = 0; c < columnCount; ++c) {
            // Fixed-width columns arrive padded with blanks, which would only get in the filter's way.
            const Variant value = c < row.size() ? row[c] : Variant();
            QString text = VarToStr(value).trimmed();
            // A code is shown with its meaning, as the module's own combo boxes show it.
            if (meanings[c] && meanings[c]->contains(text))
                text += QLatin1Char(':') + meanings[c]->value(text);
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            // Only int, long long and double values align right; a number that arrives as text
            // keeps the left alignment.
            const int type = value.metaType().id();
            if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items.append(item);
        }
        // With no columns a row has no items, so it is skipped; items[0] below needs at least one.
        if (items.isEmpty())
            continue;
        items[0]->setData(int(r), kRowRole);
        // In multi-select mode the tick box sits on the first cell, which is the cell updateCount
        // and pick read.
        if (content_.multiSelect) {
            items[0]->setCheckable(true);
            items[0]->setCheckState(Qt::Unchecked);
        }
        model_->appendRow(items);
    }

    proxy_->setSourceModel(model_);
    // Column -1 makes the fixed-string filter match against every column.
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);

    filterEdit_->setObjectName(QStringLiteral("edFilter"));
    filterEdit_->setPlaceholderText(QStringLiteral("筛选：输入任一栏位的内容"));
    filterEdit_->setClearButtonEnabled(true);
    // The event filter lets eventFilter see keys typed in the edit before the edit handles them.
    filterEdit_->installEventFilter(this);

    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setModel(proxy_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setAlternatingRowColors(true);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last column takes what the others leave, so a short list does not end in a white band.
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->installEventFilter(this);
    // The clicked row becomes current before pick, so in single-select mode it is the row taken;
    // in multi-select mode any ticked rows still take precedence.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        grid_->setCurrentIndex(index);
        pick();
    });

    countLabel_->setObjectName(QStringLiteral("lblCount"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // OK goes through pick rather than accept, so the window stays open when there is no current
    // row.
    connect(buttons, &QDialogButtonBox::accepted, this, &LookupWindow::pick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("筛选(&F)："), this);
    filterLabel->setBuddy(filterEdit_);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filterEdit_, 1);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(countLabel_, 1);
    bottomRow->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottomRow);

    connect(filterEdit_, &QLineEdit::textChanged, this, &LookupWindow::applyFilter);
    // Ticking a box changes an item, so the ticked count in the label stays current.
    connect(model_, &QStandardItemModel::itemChanged, this, &LookupWindow::updateCount);
    filterEdit_->setText(content_.filter);
    // The explicit call sets the first row current and fills the count even when setText emits no
    // change, as with an empty initial filter.
    applyFilter(content_.filter);
    grid_->resizeColumnsToContents();
    // Content-sized columns leave the texts touching the grid lines.
    for (int c = 0; c < model_->columnCount(); ++c)
        grid_->setColumnWidth(c, grid_->columnWidth(c) + 12);
    filterEdit_->setFocus();
}

int LookupWindow::Execute()
{
    return exec() == QDialog::Accepted ? dialogs::mrOk : dialogs::mrCancel;
}

int LookupWindow::VisibleRowCount() const
{
    return proxy_->rowCount();
}

void LookupWindow::SetRowChecked(int visibleRow, bool checked)
{
    // The row is a proxy (visible) row and is mapped to its source item; calls in single-select
    // mode or out of range are ignored.
    if (!content_.multiSelect || visibleRow < 0 || visibleRow >= proxy_->rowCount())
        return;
    QStandardItem* item = model_->itemFromIndex(proxy_->mapToSource(proxy_->index(visibleRow, 0)));
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void LookupWindow::applyFilter(const QString& text)
{
    // The trimmed text is used, so blanks typed around a value do not hide every row.
    proxy_->setFilterFixedString(text.trimmed());
    // Enter right after typing should pick the first row that is left.
    if (proxy_->rowCount() > 0)
        grid_->setCurrentIndex(proxy_->index(0, 0));
    updateCount();
}

void LookupWindow::updateCount()
{
    // With 50 rows and 3 let through by the filter, this reads "显示 3 / 50 笔"; when every row
    // passes, it reads "共 50 笔".
    QString text = proxy_->rowCount() == model_->rowCount()
                       ? QStringLiteral("共 %1 笔").arg(model_->rowCount())
                       : QStringLiteral("显示 %1 / %2 笔").arg(proxy_->rowCount()).arg(model_->rowCount());
    if (content_.multiSelect) {
        int ticked = 0;
        // Ticks are counted over all source rows, including rows the filter currently hides.
        for (int r = 0; r < model_->rowCount(); ++r)
            ticked += model_->item(r, 0)->checkState() == Qt::Checked ? 1 : 0;
        text += QStringLiteral("，已勾选 %1 笔（空格键勾选）").arg(ticked);
    }
    countLabel_->setText(text);
}

void LookupWindow::toggleCurrent()
{
    const QModelIndex current = grid_->currentIndex();
    if (!content_.multiSelect || !current.isValid())
        return;
    // Whichever column is current, the tick toggled is the one on the row's first cell.
    QStandardItem* item = model_->itemFromIndex(proxy_->mapToSource(proxy_->index(current.row(), 0)));
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void LookupWindow::pick()
{
    // Ticked rows are gathered in source order, hidden ones included; ticks on source rows 5 and 2
    // give chosen_ = rows[2], rows[5].
    QList<int> picked;
    if (content_.multiSelect)
        for (int r = 0; r < model_->rowCount(); ++r)
            if (model_->item(r, 0)->checkState() == Qt::Checked)
                picked.append(model_->item(r, 0)->data(kRowRole).toInt());
    if (picked.isEmpty()) {
        const QModelIndex current = grid_->currentIndex();
        if (!current.isValid())
            return; // nothing to pick: the window stays open
        // The proxy index reads kRowRole through to the source item, so the stored index is
        // unaffected by filtering.
        picked.append(proxy_->index(current.row(), 0).data(kRowRole).toInt());
    }
    chosen_.clear();
    for (int r : picked)
        chosen_.append(content_.rows[r]);
    accept();
}

bool LookupWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    // Enter picks from either the edit or the grid and is consumed, so the dialog does not handle
    // it a second time.
    case Qt::Key_Enter: pick(); return true;
    case Qt::Key_Space:
        // Space toggles a tick only in the grid in multi-select mode; in the edit it still types a
        // space.
        if (watched == grid_ && content_.multiSelect) {
            toggleCurrent();
            return true;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The focus stays in the filter while the arrows move through the rows.
        if (watched == filterEdit_) {
            // A copy of the key is sent to the grid, which moves the current row there while focus
            // stays in the edit.
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(grid_, &copy);
            return true;
        }
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qrv::workcenter
