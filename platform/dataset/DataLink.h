#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataEvent.h"

#include <QPointer>

namespace qrv::dataset {

class ClientDataSet;
class DataSource;
class Field;

// What a control holds to follow a dataset through a data source: it is told when the dataset
// opens or closes, moves, changes or starts and ends editing, and is asked to write its pending
// value before a post.
class QRV_EXPORT DataLink {
public:
    DataLink();
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    dataset::DataSource* DataSource() const;
    void SetDataSource(dataset::DataSource* source);
    ClientDataSet* DataSet() const;
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // Puts the dataset into edit (when the data source allows) and answers whether it is edited.
    bool Edit();
    // Asks the control to write its pending value now.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance);
    virtual void RecordChanged(Field* field);
    virtual void LayoutChanged() { DataSetChanged(); }
    // Row by row changes (positions among the rows shown); by default a change of all rows.
    virtual void RowInserted(int /*row*/) { DataSetChanged(); }
    virtual void RowRemoved(int /*row*/) { DataSetChanged(); }
    virtual void RowChanged(int /*row*/) { DataSetChanged(); }
    virtual void RowsAppended(int /*first*/) { DataSetChanged(); }
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void FocusControl(Field* field);

private:
    friend class dataset::DataSource;
    void dataEvent(DataEvent event, Field* field, int info);
    void updateState();
    void dataSourceDestroyed();

    QPointer<QObject> dataSource_;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

} // namespace qrv::dataset
