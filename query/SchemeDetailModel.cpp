/*
 * Shows a one-column list model as a two-column table. Column 0 passes every role, flag and edit
 * through to the list, and column 1 shows the item's DateRole value as display text. The
 * constructor forwards the list's change signals so views of this table keep in step, turning row
 * moves into resets. Both columns read the same list item, so there is no second copy to keep in
 * sync.
 */
#include "query/SchemeDetailModel.h"

namespace qrv {

TSchemeDetailModel::TSchemeDetailModel(QAbstractItemModel* list, QObject* parent)
    : QAbstractTableModel(parent), list_(list)
{
    // The list is the only store: every change to it is passed on as it happens.
    connect(list, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(list, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(list, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(list, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(list, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(list, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { emit layoutAboutToBeChanged(); });
    connect(list, &QAbstractItemModel::layoutChanged, this, [this] { emit layoutChanged(); });
    // A move becomes a full reset, so attached views rebuild everything rather than mapping the
    // moved range.
    connect(list, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { beginResetModel(); });
    connect(list, &QAbstractItemModel::rowsMoved, this, [this] { endResetModel(); });
    // A change to list rows marks both columns of those rows, since the date column reads the same
    // item.
    connect(list, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        emit dataChanged(index(from.row(), 0), index(to.row(), 1));
    });
}

void TSchemeDetailModel::SetHeaders(const QString& name, const QString& date)
{
    headers_[0] = name;
    headers_[1] = date;
    // One signal covers both sections.
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

QModelIndex TSchemeDetailModel::source(int row) const
{
    // list_ is guarded, so after the list is deleted this gives an invalid index and the lookups
    // return empty values.
    return list_ ? list_->index(row, 0) : QModelIndex();
}

int TSchemeDetailModel::rowCount(const QModelIndex& parent) const
{
    // Flat table: valid parents have no rows, and a deleted list gives zero rows.
    return parent.isValid() || !list_ ? 0 : list_->rowCount();
}

int TSchemeDetailModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TSchemeDetailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == 0)
        return source(index.row()).data(role);
    // Column 1 answers only the display role; edit, decoration and other roles are empty there.
    if (role == Qt::DisplayRole)
        return source(index.row()).data(DateRole);
    return {};
}

bool TSchemeDetailModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only column 0 is editable, and the value goes to the list under the same role.
    return index.isValid() && index.column() == 0 && list_ && list_->setData(source(index.row()), value, role);
}

Qt::ItemFlags TSchemeDetailModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Column 1, and column 0 once the list is gone, is enabled and selectable but never editable.
    return index.column() == 0 && list_ ? list_->flags(source(index.row())) : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant TSchemeDetailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections 0 and 1 use the texts from SetHeaders; anything else falls back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace qrv
