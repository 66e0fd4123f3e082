#pragma once

#include "platform/Export.h"
#include "platform/dataset/ControlType.h"
#include "platform/widgets/CellPainter.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace qrv::dataset {
class ClientDataSet;
class DataSource;
class Field;
} // namespace qrv::dataset

namespace qrv {

// The rows of a dataset as a Qt table, read through a data link: rows are the records shown in
// the dataset's order, columns its visible fields by Index. The model holds no values; it
// follows the dataset's row-by-row notices with the matching Qt signals.
class QRV_EXPORT DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DataSetTableModel(QObject* parent = nullptr);
    ~DataSetTableModel() override;

    dataset::DataSource* DataSource() const;
    void SetDataSource(dataset::DataSource* source);
    dataset::ClientDataSet* DataSet() const;

    dataset::Field* FieldAt(int column) const;
    int ColumnOf(const dataset::Field* field) const;
    // How the dataset's control-type list shows the column's field.
    dataset::ControlTypeEntry ControlTypeAt(int column) const;
    // The row of the current record, -1 when there is none.
    int CurrentRow() const;
    // Makes the record at row current, leaving a pending edit first. False when the dataset
    // refused (the error was reported) or the row is gone.
    bool MoveToRow(int row);
    // True while the model passes a change of the dataset on to its views.
    bool Updating() const { return updating_ > 0; }

    // Column widths: DisplayWidth characters of this font.
    void SetFont(const QFont& font) { font_ = font; }
    // The colour chain, asked in order; a later answer overrides an earlier one.
    void AddPainter(std::shared_ptr<CellPainter> painter);
    void RemovePainter(const CellPainter* painter);
    const std::vector<std::shared_ptr<CellPainter>>& Painters() const { return painters_; }

    // Where a refused edit is told; without one, the dialog presenter shows the message.
    std::function<void(const QString& message)> OnError;
    // A column title's colour and image beyond its text (the window's key fields, its sort marks): the
    // answer for Qt::ForegroundRole or Qt::DecorationRole, or an invalid value for none.
    std::function<QVariant(const dataset::Field& field, int role)> OnTitleAttribute;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The current record moved to row (or the rows around it changed): views follow it.
    void CurrentRowChanged(int row);

private:
    class Link;
    friend class Link;
    struct Pending {
        enum Kind { None, Insert, Remove } kind = None;
        int at = -1;
    };
    class UpdateScope;

    void reset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void rowsAppended(int first);
    void recordChanged();
    void followCurrent();
    int viewRow(int row) const;
    bool inStep() const;
    void report(const QString& message);
    bool guarded(const std::function<void()>& action);

    std::unique_ptr<Link> link_;
    QList<QPointer<dataset::Field>> columns_;
    int count_ = 0;
    int current_ = -1;
    Pending pending_;
    int updating_ = 0;
    QFont font_;
    std::vector<std::shared_ptr<CellPainter>> painters_;
};

} // namespace qrv
