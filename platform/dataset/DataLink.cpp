/*
 * Connects a DataLink to a DataSource: it joins and leaves the source's links, keeps its active
 * and editing flags derived from the source's state, and passes each DataEvent to the matching
 * virtual hook.
 */
#include "platform/dataset/DataLink.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

namespace qrv::dataset {

DataLink::DataLink() = default;

dataset::DataSource* DataLink::DataSource() const
{
    return static_cast<dataset::DataSource*>(dataSource_.data());
}

DataLink::~DataLink()
{
    // Leaves the source's links so the source does not keep notifying a link that no longer
    // exists.
    if (dataSource_)
        DataSource()->removeLink(this);
}

void DataLink::SetDataSource(dataset::DataSource* source)
{
    if (source == dataSource_)
        return;
    if (dataSource_)
        DataSource()->removeLink(this);
    dataSource_ = source;
    if (dataSource_)
        DataSource()->addLink(this);
    // The flags are recomputed after every switch, so a link moved to an inactive source hears
    // ActiveChanged.
    updateState();
}

void DataLink::dataSourceDestroyed()
{
    // Called by the source when it goes away; the pointer is cleared first so that updateState
    // reads Inactive.
    dataSource_ = nullptr;
    updateState();
}

ClientDataSet* DataLink::DataSet() const
{
    return dataSource_ ? DataSource()->DataSet() : nullptr;
}

void DataLink::SetReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    updateState();
}

bool DataLink::Edit()
{
    if (!readOnly_ && dataSource_)
        DataSource()->Edit();
    return editing_;
}

void DataLink::UpdateRecord()
{
    updating_ = true;
    // The guard clears updating_ even if UpdateData throws. While it is set, RecordChange and
    // FieldChange are not echoed back to the control that is writing its value.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{updating_};
    UpdateData();
}

void DataLink::DataSetScrolled(int)
{
    DataSetChanged();
}

void DataLink::RecordChanged(Field*) {}

void DataLink::FocusControl(Field*) {}

void DataLink::updateState()
{
    const DataSetState state = dataSource_ ? DataSource()->State() : DataSetState::Inactive;
    const bool active = state != DataSetState::Inactive;
    const bool editing = !readOnly_ && (state == DataSetState::Edit || state == DataSetState::Insert);
    // A change of activity reports only ActiveChanged and sets editing without a call;
    // EditingChanged fires only while activity is unchanged.
    if (active != active_) {
        active_ = active;
        editing_ = editing;
        ActiveChanged();
        return;
    }
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

void DataLink::dataEvent(DataEvent event, Field* field, int info)
{
    switch (event) {
    case DataEvent::UpdateState: updateState(); break;
    case DataEvent::DataSetChange: DataSetChanged(); break;
    case DataEvent::DataSetScroll: DataSetScrolled(info); break;
    case DataEvent::LayoutChange: LayoutChanged(); break;
    case DataEvent::RecordChange:
    case DataEvent::FieldChange:
        if (!updating_)
            RecordChanged(field);
        break;
    case DataEvent::UpdateRecord: UpdateRecord(); break;
    case DataEvent::CheckBrowseMode: CheckBrowseMode(); break;
    case DataEvent::FocusControl: FocusControl(field); break;
    case DataEvent::RowInserted: RowInserted(info); break;
    case DataEvent::RowRemoved: RowRemoved(info); break;
    case DataEvent::RowChanged: RowChanged(info); break;
    case DataEvent::RowsAppended: RowsAppended(info); break;
    }
}

} // namespace qrv::dataset
