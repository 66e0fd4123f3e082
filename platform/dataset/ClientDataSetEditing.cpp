/*
 * Moves a ClientDataSet into and out of the Edit and Insert states and writes records to the
 * shared DataStore. `Edit` decodes the current row into the buffer `editValues_`.
 * `Insert`/`Append` create `pendingRow_` with a null buffer and remember its table place
 * `insertIndex_` and view place `insertViewPos_`. `Post` encodes the buffer and inserts or
 * modifies the row; `Cancel` and `discardEdit` roll back store log steps recorded after
 * `editMark_`. Nested datasets are settled or discarded before their master. A master is put into
 * Edit before a nested row changes and marked modified after.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DatabaseError.h"

namespace qrv::dataset {

// With no master there is nothing to check; a closed master throws.
void ClientDataSet::checkParentState()
{
    ClientDataSet* m = master();
    if (!m)
        return;
    if (!m->Active())
        throw DatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m->objectName()));
    // Changing nested rows changes the master's record, which must be edited for it.
    if (m->State() == DataSetState::Browse)
        m->Edit();
}

// Walks up the master chain, marking each master that is editing or inserting, and stops at the
// first one that is not.
void ClientDataSet::markMasterModified()
{
    if (ClientDataSet* m = master())
        if (m->state_ == DataSetState::Edit || m->state_ == DataSetState::Insert) {
            m->modified_ = true;
            m->markMasterModified();
        }
}

// Drops the edit or insert without events. Nested datasets go first, then log steps after
// `editMark_` made under the record are rolled back.
void ClientDataSet::discardEdit()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    DataStore::Initiating initiating(store_.get(), this);
    for (ClientDataSet* n : nestedDataSets())
        n->discardEdit();
    const bool inserting = state_ == DataSetState::Insert;
    const Row* under = inserting ? pendingRow_.get() : current_;
    if (under && store_)
        store_->RollbackUnder(editMark_, under);
    editValues_.clear();
    modified_ = false;
    generation_++;
    setState(DataSetState::Browse);
    if (inserting) {
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(false, false);
        // Nested datasets re-follow before the pending row they may point into is freed.
        pendingRow_.reset();
    }
}

void ClientDataSet::Append()
{
    beginInsert(true);
}

void ClientDataSet::Insert()
{
    beginInsert(false);
}

// Hook order: `BeforeInsert`, master put into Edit, `BeforeScroll`. `Insert` places the new row
// before the current one: with no order and `pos_` 2, `insertIndex_` is the current row's table
// index and `insertViewPos_` 2. An append, or no current row or one not found in the table, goes
// after the last row.
void ClientDataSet::beginInsert(bool append)
{
    checkActive();
    CheckBrowseMode();
    if (!CanModify())
        throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    if (BeforeInsert)
        BeforeInsert(*this);
    checkParentState();
    if (BeforeScroll)
        BeforeScroll(*this);
    if (!table_)
        throw DatabaseError(QStringLiteral("%1: The master dataset has no current record").arg(objectName()));
    syncPos();
    pendingRow_.reset(store_->CreateRow(table_));
    // An append needs no place; without an order of its own the view is the table.
    const std::ptrdiff_t at = append || !current_ ? -1
                              : order_            ? table_->IndexOf(current_)
                                                  : table_->IndexOf(current_, std::size_t(pos_));
    if (append || at < 0) {
        insertIndex_ = table_->rows.size();
        insertViewPos_ = int(view().size());
    } else {
        insertIndex_ = std::size_t(at);
        insertViewPos_ = qMax(pos_, 0);
    }
    // Nulls in the buffer the last record left: typing a document must not allocate one per line.
    editValues_.fill(VarNull(), schema_->Count());
    // Log mark so that a cancel undoes only the steps taken during this record, including those of
    // nested rows.
    editMark_ = store_->LogMark();
    modified_ = false;
    generation_++;
    bof_ = eof_ = false;
    setState(DataSetState::Insert);
    for (ClientDataSet* n : nestedDataSets())
        n->followMaster(true, true);
    // If `OnNewRecord` throws, the insert is discarded and nested datasets and the ends are reset
    // before the exception goes on.
    try {
        if (OnNewRecord)
            OnNewRecord(*this);
    } catch (...) {
        discardEdit();
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(true, true);
        eof_ = view().empty();
        bof_ = view().empty();
        dataEvent(DataEvent::DataSetChange);
        throw;
    }
    // A record holding only its defaults is not a change: leaving it drops it.
    modified_ = false;
    dataEvent(DataEvent::RowInserted, nullptr, insertViewPos_);
    if (AfterInsert)
        AfterInsert(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

void ClientDataSet::Edit()
{
    checkActive();
    // Already editing or inserting: nothing happens. An empty view turns into an insert.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    if (view().empty()) {
        Insert();
        return;
    }
    if (!CanModify())
        throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    if (BeforeEdit)
        BeforeEdit(*this);
    checkParentState();
    syncPos();
    editValues_ = RowCodec::DecodeAll(*schema_, current_->Values());
    editMark_ = store_->LogMark();
    modified_ = false;
    generation_++;
    setState(DataSetState::Edit);
    dataEvent(DataEvent::RecordChange);
    if (AfterEdit)
        AfterEdit(*this);
}

void ClientDataSet::UpdateRecord()
{
    checkActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
    dataEvent(DataEvent::UpdateRecord);
}

// Skips fields that are not data fields, not required, have no stored column or are nested. The
// first required field holding null or empty gets focus and throws, leaving the record in its edit
// state.
void ClientDataSet::checkRequiredFields()
{
    for (Field* f : fields_) {
        if (f->FieldKind() != FieldKind::Data || !f->Required() || f->column_ < 0 ||
            f->Storage() == StorageKind::Nested)
            continue;
        if (VarIsEmptyOrNull(editValues_.value(f->column_))) {
            f->FocusControl();
            throw DatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
        }
    }
}

// Nested datasets are settled first. A failing required check throws before anything is written.
void ClientDataSet::Post()
{
    UpdateRecord();
    for (ClientDataSet* n : nestedDataSets())
        n->CheckBrowseMode();
    dataEvent(DataEvent::CheckBrowseMode);
    if (BeforePost)
        BeforePost(*this);
    checkRequiredFields();
    PackedRow packed = RowEncoder::Encode(*schema_, editValues_);
    const int from = ViewIndex();
    {
        DataStore::Initiating initiating(store_.get(), this);
        if (state_ == DataSetState::Insert) {
            // Ownership of the pending row passes to the table through the store.
            Row* row = pendingRow_.release();
            row->changed = std::move(packed);
            state_ = DataSetState::Browse;
            // The record goes before the steps of its nested rows, so that undoing them runs first.
            store_->InsertRow(*table_, insertIndex_, row, editMark_);
            current_ = row;
            // Without an order the table index is the view index, clamped to the last row.
            pos_ = int(order_ ? placedAt_ : std::min(insertIndex_, table_->rows.size() - 1));
            syncPos();
        } else {
            state_ = DataSetState::Browse;
            syncPos();
            // An unchanged record is not written, so it adds no log step.
            if (!RowCodec::Equal(packed.data(), current_->Values(), schema_->Count()))
                store_->ModifyRow(*table_, current_, std::move(packed));
            syncPos();
        }
    }
    editValues_.clear();
    modified_ = false;
    generation_++;
    bof_ = eof_ = false;
    markMasterModified();
    dataEvent(DataEvent::UpdateState);
    // A record the order moved elsewhere changes the rows between its two places.
    const int to = ViewIndex();
    // Same place before and after: only that row is redrawn.
    if (from == to)
        dataEvent(DataEvent::RowChanged, nullptr, to);
    else
        dataEvent(DataEvent::DataSetChange);
    if (AfterPost)
        AfterPost(*this);
}

// Nested datasets cancel first. Only cancelling an insert counts as a scroll, since it returns to
// a stored row.
void ClientDataSet::Cancel()
{
    checkActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    for (ClientDataSet* n : nestedDataSets())
        n->Cancel();
    dataEvent(DataEvent::CheckBrowseMode);
    if (BeforeCancel)
        BeforeCancel(*this);
    const bool inserting = state_ == DataSetState::Insert;
    const int at = ViewIndex();
    // Leaving a record being inserted moves back to a stored one; leaving an edit stays put.
    const bool scrolls = inserting;
    if (scrolls && BeforeScroll)
        BeforeScroll(*this);
    discardEdit();
    syncPos();
    bof_ = eof_ = view().empty();
    for (ClientDataSet* n : nestedDataSets())
        n->followMaster(true, true);
    // Sent with the place the record had before it was dropped.
    dataEvent(inserting ? DataEvent::RowRemoved : DataEvent::RowChanged, nullptr, at);
    if (AfterCancel)
        AfterCancel(*this);
    if (scrolls && AfterScroll)
        AfterScroll(*this);
}

// Cancelling a pending insert stands in for deleting it. An empty view or a read-only dataset
// throws.
void ClientDataSet::Delete()
{
    checkActive();
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (view().empty())
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    if (!CanModify())
        throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    dataEvent(DataEvent::CheckBrowseMode);
    if (BeforeDelete)
        BeforeDelete(*this);
    checkParentState();
    if (BeforeScroll)
        BeforeScroll(*this);
    for (ClientDataSet* n : nestedDataSets())
        n->discardEdit();
    if (state_ == DataSetState::Edit) {
        // The field edits go with the record; changes of its nested rows stay in the log.
        editValues_.clear();
        modified_ = false;
        state_ = DataSetState::Browse;
    }
    syncPos();
    Row* before = current_;
    const int at = pos_;
    {
        DataStore::Initiating initiating(store_.get(), this);
        // `pos_` is a table index only without an order, so with one no position hint is passed.
        store_->DeleteRow(*table_, current_, order_ ? std::size_t(-1) : std::size_t(pos_));
    }
    syncPos();
    bof_ = eof_ = view().empty();
    markMasterModified();
    if (current_ != before)
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(true, true);
    dataEvent(DataEvent::UpdateState);
    dataEvent(DataEvent::RowRemoved, nullptr, at);
    if (AfterDelete)
        AfterDelete(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

// Nested datasets first. An edit or insert with no changes is cancelled rather than posted, which
// drops an untouched new record.
void ClientDataSet::CheckBrowseMode()
{
    checkActive();
    for (ClientDataSet* n : nestedDataSets())
        n->CheckBrowseMode();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    }
}

// Values match `fields_` by position. Extra values, non-data fields and nested fields are skipped.
// A failing `Post` leaves the new record pending.
void ClientDataSet::AppendRecord(const QVariantList& values)
{
    Append();
    for (int i = 0; i < values.size() && i < fields_.size(); ++i)
        if (fields_[i]->FieldKind() == FieldKind::Data && fields_[i]->Storage() != StorageKind::Nested)
            fields_[i]->SetAsVariant(values[i]);
    Post();
}

void ClientDataSet::InsertRecord(const QVariantList& values)
{
    Insert();
    for (int i = 0; i < values.size() && i < fields_.size(); ++i)
        if (fields_[i]->FieldKind() == FieldKind::Data && fields_[i]->Storage() != StorageKind::Nested)
            fields_[i]->SetAsVariant(values[i]);
    Post();
}

} // namespace qrv::dataset
