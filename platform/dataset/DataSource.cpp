/*
 * Sits between one ClientDataSet and a list of DataLinks. The dataset registers the source through
 * addDataSource and removeDataSource and feeds it events through dataEvent. dataEvent relays each
 * event to every link, then to the OnDataChange or OnUpdateData callback. state_ is the dataset's
 * state as the links see it; updateState recomputes it and tells the links and OnStateChange only
 * when it differs from before.
 */
#include "platform/dataset/DataSource.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataLink.h"

namespace qrv::dataset {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

// Links are told from a copy of the list, so links_ may change during the loop without breaking
// it.
DataSource::~DataSource()
{
    if (dataSet_)
        dataSet_->removeDataSource(this);
    const QList<DataLink*> links = links_;
    for (DataLink* link : links)
        link->dataSourceDestroyed();
}

// Setting the same dataset again does nothing; a DataSetChange goes out only when the new state is
// not inactive.
void DataSource::SetDataSet(ClientDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->removeDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addDataSource(this);
    updateState();
    if (state_ != DataSetState::Inactive)
        dataEvent(DataEvent::DataSetChange, nullptr, 0);
}

// The dataset is going away, so the source does not unregister from it and only drops to inactive.
void DataSource::datasetDestroyed()
{
    dataSet_ = nullptr;
    updateState();
}

void DataSource::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    updateState();
    if (state_ != DataSetState::Inactive)
        dataEvent(DataEvent::DataSetChange, nullptr, 0);
}

// Uses the state the links see, so a disabled source or one without a dataset never starts an
// edit.
void DataSource::Edit()
{
    if (autoEdit_ && state_ == DataSetState::Browse && dataSet_)
        dataSet_->Edit();
}

void DataSource::updateState()
{
    // CalcFields is shown as Browse, so an enabled source over a dataset computing fields reports
    // Browse to its links.
    const DataSetState state =
        enabled_ && dataSet_
            ? (dataSet_->State() == DataSetState::CalcFields ? DataSetState::Browse : dataSet_->State())
            : DataSetState::Inactive;
    if (state == state_)
        return;
    state_ = state;
    const QList<DataLink*> links = links_;
    for (DataLink* link : links)
        link->dataEvent(DataEvent::UpdateState, nullptr, 0);
    if (OnStateChange)
        OnStateChange(*this);
}

void DataSource::dataEvent(DataEvent event, Field* field, int info)
{
    // UpdateState is not relayed as is; links hear of it only through updateState, and only when
    // the state actually changed.
    if (event == DataEvent::UpdateState) {
        updateState();
        return;
    }
    // An inactive source swallows every other event, for links and callbacks alike.
    if (state_ == DataSetState::Inactive)
        return;
    const QList<DataLink*> links = links_;
    for (DataLink* link : links)
        link->dataEvent(event, field, info);
    // Links hear of the event before the callbacks run; only FieldChange hands the callback a
    // field.
    switch (event) {
    case DataEvent::FieldChange:
        if (OnDataChange)
            OnDataChange(*this, field);
        break;
    case DataEvent::RecordChange:
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
    case DataEvent::LayoutChange:
    case DataEvent::RowInserted:
    case DataEvent::RowRemoved:
    case DataEvent::RowChanged:
    case DataEvent::RowsAppended:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        break;
    case DataEvent::UpdateRecord:
        if (OnUpdateData)
            OnUpdateData(*this);
        break;
    default: break;
    }
}

void DataSource::addLink(DataLink* link)
{
    // A link added twice is kept once.
    if (!links_.contains(link))
        links_.append(link);
}

void DataSource::removeLink(DataLink* link)
{
    links_.removeAll(link);
}

} // namespace qrv::dataset
