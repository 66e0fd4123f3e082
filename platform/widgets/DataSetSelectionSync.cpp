/*
 * Ties a view's selection model to a DataSetTableModel in both directions. The model's
 * CurrentRowChanged drives followDataSet, which moves the view's current index. The view's
 * currentRowChanged drives followView, which asks the model to move the record. The moving_ flag
 * marks changes the sync makes itself, so they are not sent back to the model as user choices.
 */
#include "platform/widgets/DataSetSelectionSync.h"

#include "platform/widgets/DataSetTableModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace qrv {

DataSetSelectionSync::DataSetSelectionSync(QAbstractItemView* view, DataSetTableModel* model)
    : QObject(view), view_(view), model_(model)
{
    connect(model, &DataSetTableModel::CurrentRowChanged, this, &DataSetSelectionSync::followDataSet);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { followView(current); });
    // Puts the view on the record already current when the sync is made, before any notice
    // arrives.
    followDataSet(model->CurrentRow());
}

void DataSetSelectionSync::followDataSet(int row)
{
    if (!view_ || !model_ || !view_->selectionModel())
        return;
    const QModelIndex now = view_->currentIndex();
    // A negative row clears the view's current index; a model with no columns has no index to
    // point at, so nothing changes.
    if (row < 0 || model_->columnCount() == 0) {
        if (now.isValid() && row < 0) {
            moving_ = true;
            view_->selectionModel()->clearCurrentIndex();
            moving_ = false;
        }
        return;
    }
    // Already on the row: the column is left as the user had it.
    if (now.isValid() && now.row() == row)
        return;
    moving_ = true;
    // Keeps the column the user was in, or the first when nothing was current.
    const int column = now.isValid() ? now.column() : 0;
    view_->selectionModel()->setCurrentIndex(model_->index(row, column),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    moving_ = false;
}

void DataSetSelectionSync::followView(const QModelIndex& current)
{
    // Rows the model itself moves (inserted, removed, reset) are followed when it is done.
    if (moving_ || !model_ || model_->Updating() || !current.isValid())
        return;
    if (current.row() == model_->CurrentRow())
        return;
    // When the dataset refuses the move, the view is put back on the row the model still reports
    // as current.
    if (!model_->MoveToRow(current.row()))
        followDataSet(model_->CurrentRow());
}

} // namespace qrv
