#pragma once

#include "platform/Export.h"

#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QModelIndex;

namespace qrv {

class DataSetTableModel;

// Keeps a view's current row and its dataset's current record in step: moving the record moves
// the view, and a row chosen in the view becomes the current record. When the dataset refuses
// to leave its record (a post that fails), the view goes back to it.
class QRV_EXPORT DataSetSelectionSync : public QObject {
    Q_OBJECT

public:
    // The view must show the model; the sync lives as a child of the view.
    DataSetSelectionSync(QAbstractItemView* view, DataSetTableModel* model);

private:
    void followDataSet(int row);
    void followView(const QModelIndex& current);

    QPointer<QAbstractItemView> view_;
    QPointer<DataSetTableModel> model_;
    bool moving_ = false;
};

} // namespace qrv
