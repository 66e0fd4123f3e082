#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace qrv {

// The saved schemes' list seen as a table for the detail view: the name (editable, as in the list) and the
// date the scheme was saved, kept under DateRole of the list's items.
class TSchemeDetailModel : public QAbstractTableModel {
public:
    static constexpr int DateRole = Qt::UserRole + 1;

    TSchemeDetailModel(QAbstractItemModel* list, QObject* parent);

    void SetHeaders(const QString& name, const QString& date);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QModelIndex source(int row) const;
    QPointer<QAbstractItemModel> list_;
    QString headers_[2];
};

} // namespace qrv
