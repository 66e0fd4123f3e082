#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/GbText.h"

#include <algorithm>

namespace qrv::dataset {

// ---- following the master and the rows other cursors change ----

void ClientDataSet::followMaster(bool events, bool userEvents)
{
    if (!Active())
        return;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        discardEdit();
    ClientDataSet* m = master();
    table_ = m ? m->nestedTableFor(nestedIndex_) : nullptr;
    rebuildOrder();
    const auto& v = view();
    current_ = v.empty() ? nullptr : v.front();
    pos_ = v.empty() ? -1 : 0;
    bof_ = true;
    eof_ = v.empty();
    generation_++;
    if (events)
        dataEvent(DataEvent::DataSetChange);
    for (ClientDataSet* n : nestedDataSets())
        n->followMaster(events, userEvents);
    if (userEvents && AfterScroll)
        AfterScroll(*this);
}

bool ClientDataSet::foreignChange() const
{
    return store_ && store_->initiator != this;
}

void ClientDataSet::followNested(Row* before)
{
    // Within a store notification: controls hear of it only when another cursor made the change,
    // since the one that made it refreshes its own when its operation ends.
    if (before != current_)
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(foreignChange(), false);
    if (foreignChange())
        dataEvent(DataEvent::DataSetChange);
}

// ---- store notifications ----

void ClientDataSet::onRowInserted(RowTable& table, Row* row)
{
    if (&table != table_)
        return;
    generation_++;
    if (order_) {
        placedAt_ = order_->Place(ordered_, row, table.rows);
        ordered_.insert(ordered_.begin() + std::ptrdiff_t(placedAt_), row);
    }
    Row* before = current_;
    syncPos();
    if (view().size() == 1)
        eof_ = bof_ = false;
    followNested(before);
}

void ClientDataSet::onRowRemoved(RowTable& table, Row* row, std::size_t index)
{
    if (table_ && table_->IsUnder(row)) {
        // The rows this cursor shows belong to a record that goes away.
        table_ = nullptr;
        order_.reset();
        ordered_.clear();
        current_ = nullptr;
        pos_ = -1;
        return;
    }
    if (&table != table_)
        return;
    generation_++;
    Row* before = current_;
    // The row is still among the table's rows; it leaves them right after this call.
    std::size_t at = index;
    if (order_) {
        const std::ptrdiff_t found = placeOf(row);
        if (found < 0)
            return;
        at = std::size_t(found);
        ordered_.erase(ordered_.begin() + found);
        if (current_ == row)
            current_ = at < ordered_.size() ? ordered_[at] : (ordered_.empty() ? nullptr : ordered_.back());
    } else if (current_ == row) {
        const auto& rows = table.rows;
        current_ = index + 1 < rows.size() ? rows[index + 1] : (index > 0 ? rows[index - 1] : nullptr);
    }
    // The old place is the first guess of the next search; syncPos confirms it.
    if (!current_)
        bof_ = eof_ = true;
    followNested(before);
}

void ClientDataSet::onRowChanged(RowTable& table, Row* row)
{
    if (&table != table_)
        return;
    generation_++;
    if (order_) {
        if (const std::ptrdiff_t at = placeOf(row); at >= 0)
            ordered_.erase(ordered_.begin() + at);
        ordered_.insert(ordered_.begin() + std::ptrdiff_t(order_->Place(ordered_, row, table.rows)), row);
    }
    syncPos();
    if (foreignChange())
        dataEvent(DataEvent::DataSetChange);
}

void ClientDataSet::onRowsAppended(RowTable& table)
{
    if (&table != table_)
        return;
    generation_++;
    if (order_) {
        ordered_ = table_->rows;
        order_->Sort(ordered_);
    }
    Row* before = current_;
    syncPos();
    followNested(before);
}

void ClientDataSet::onStoreReset()
{
    generation_++;
    if (dataSetField_) {
        ClientDataSet* m = master();
        RowTable* t = m ? m->nestedTableFor(nestedIndex_) : nullptr;
        if (t != table_) {
            followMaster(foreignChange(), false);
            return;
        }
    }
    if (order_ && table_) {
        ordered_ = table_->rows;
        order_->Sort(ordered_);
    }
    Row* before = current_;
    syncPos();
    if (view().empty())
        bof_ = eof_ = true;
    followNested(before);
}

} // namespace qrv::dataset
