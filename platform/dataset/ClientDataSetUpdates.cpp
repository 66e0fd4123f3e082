/*
 * Manages the change log of a dataset and its exchange with a provider: counting, cancelling,
 * merging and undoing logged changes, fetching further packets of rows, and sending the delta with
 * reconcile of refused rows. Each operation that alters the store runs the store call inside a
 * DataStore::Initiating scope naming this dataset, so store notifications can tell the cursor that
 * started the change from the others. After the scope ends the cursor re-syncs its position, sets
 * bof and eof from the view, and makes nested datasets follow when the current row moved. It then
 * fires DataSetChange itself.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/DeltaBuilder.h"
#include "platform/dataset/PacketLoader.h"
#include "platform/dataset/Provider.h"

#include <QSet>

#include <exception>

namespace qrv::dataset {

namespace {

// Maps a logged row status to the kind of update the reconcile handler is told; any status other
// than Inserted or Deleted counts as Modify.
UpdateKind kindOf(UpdateStatus status)
{
    switch (status) {
    case UpdateStatus::Inserted: return UpdateKind::Insert;
    case UpdateStatus::Deleted: return UpdateKind::Delete;
    default: return UpdateKind::Modify;
    }
}

} // namespace

// ---- change log ----

int ClientDataSet::ChangeCount() const
{
    return store_ ? store_->ChangeCount() : 0;
}

UpdateStatus ClientDataSet::UpdateStatus() const
{
    // A record being inserted is reported as Inserted before any stored row is read.
    if (state_ == DataSetState::Insert)
        return UpdateStatus::Inserted;
    const ReadTarget t = readTarget();
    return t.row ? t.row->Status() : UpdateStatus::Unmodified;
}

void ClientDataSet::CancelUpdates()
{
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    // The current row is kept so that, after the log is reset, nested datasets are refreshed only
    // when the cursor ended on another row.
    Row* before = current_;
    {
        // The scope makes foreignChange false for this cursor, so its own store notifications fire
        // no DataSetChange; this method fires it once after syncPos instead.
        DataStore::Initiating initiating(store_.get(), this);
        store_->CancelAll();
        store_->AnnounceReset();
    }
    syncPos();
    if (before != current_)
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(true, true);
    dataEvent(DataEvent::DataSetChange);
}

void ClientDataSet::MergeChangeLog()
{
    checkActive();
    {
        DataStore::Initiating initiating(store_.get(), this);
        store_->MergeAll();
        store_->AnnounceReset();
    }
    dataEvent(DataEvent::DataSetChange);
}

bool ClientDataSet::UndoLastChange(bool followChange)
{
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    Row* before = current_;
    Row* row = nullptr;
    {
        DataStore::Initiating initiating(store_.get(), this);
        // With nothing to undo it returns false straight away, firing no events.
        if (!store_->UndoLast(&row))
            return false;
    }
    // The cursor moves to the undone row only when that row is among the rows this cursor shows.
    if (followChange && row) {
        const auto& v = view();
        if (std::find(v.begin(), v.end(), row) != v.end())
            setCurrent(row);
    }
    syncPos();
    bof_ = eof_ = view().empty();
    if (before != current_)
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(true, true);
    dataEvent(DataEvent::DataSetChange);
    return true;
}

void ClientDataSet::RevertRecord()
{
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    // syncPos re-locates the current row first; with no current row there is nothing to revert.
    syncPos();
    if (!current_)
        return;
    Row* before = current_;
    {
        DataStore::Initiating initiating(store_.get(), this);
        store_->RevertRow(*table_, current_);
    }
    syncPos();
    bof_ = eof_ = view().empty();
    if (before != current_)
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(true, true);
    dataEvent(DataEvent::DataSetChange);
}

Delta ClientDataSet::DeltaPacket() const
{
    if (!store_)
        return Delta();
    // A null second argument builds the delta without collecting the list of sent rows.
    return DeltaBuilder::Build(*store_, nullptr);
}

// ---- packets ----

int ClientDataSet::fetchPacket()
{
    // A store without a provider is marked as having no more rows, so later calls stop at once.
    if (!store_ || !store_->moreRows)
        return 0;
    Provider* p = store_->provider;
    if (!p) {
        store_->moreRows = false;
        return 0;
    }
    RecordsRequest request;
    // A packetRecords_ of zero or below asks for all remaining rows with -1.
    request.count = packetRecords_ > 0 ? packetRecords_ : -1;
    request.reset = false;
    request.metadata = false;
    const Packet packet = p->GetRecords(request);
    const QString source = QStringLiteral("provider \"%1\"").arg(providerName_);
    // A packet with no field list passes; otherwise its fields must equal the current schema's, or
    // the packet is refused before any row is appended.
    if (!packet.fields.empty() && !(Schema::FromFields(packet.fields)->ToFields() == schema_->ToFields()))
        throw DatabaseError(
            QStringLiteral("Malformed data packet from %1: its fields differ from those of the first packet")
                .arg(source));
    int added = 0;
    // Where the appended rows start among those shown: with 50 rows shown, the RowsAppended event
    // carries 50.
    const int first = ViewCount();
    {
        DataStore::Initiating initiating(store_.get(), this);
        added = PacketLoader::AppendPacket(*store_, store_->Root(), packet, source);
        store_->moreRows = packet.more;
        if (added > 0)
            store_->AnnounceAppended(store_->Root());
    }
    // In an order of its own the new rows land anywhere among the old ones.
    if (added > 0)
        dataEvent(order_ ? DataEvent::DataSetChange : DataEvent::RowsAppended, nullptr, first);
    return added;
}

void ClientDataSet::fetchAll()
{
    // A nested dataset gets its rows through its master, so it fetches nothing itself.
    if (dataSetField_ || !store_)
        return;
    // The loop stops when the provider reports no more rows or a packet adds none, so an empty
    // packet that still claims more cannot make it spin.
    while (store_->moreRows && fetchPacket() > 0) {
    }
}

int ClientDataSet::GetNextPacket()
{
    checkActive();
    if (dataSetField_)
        return 0;
    const int added = fetchPacket();
    if (added > 0) {
        // The cursor no longer stands at the end of the data.
        eof_ = false;
    }
    return added;
}

bool ClientDataSet::MoreRows() const
{
    return Active() && !dataSetField_ && store_ && store_->moreRows;
}

QVariant ClientDataSet::DataRequest(const QVariant& data)
{
    // A nested dataset forwards the request to the root dataset's provider.
    if (dataSetField_)
        return rootDataSet()->DataRequest(data);
    return requireProvider()->DataRequest(data);
}

// ---- apply and reconcile ----

ClientDataSet* ClientDataSet::reconcileHandler(const std::vector<int>& path)
{
    // Walks the path down from this dataset: at each level it looks for the DataSetField whose
    // schema column has nestedIndex k, and steps into that field's nested dataset. The deepest
    // dataset on the path that has OnReconcileError wins. The walk stops at the first level with
    // no match, and when no dataset on the path has a handler it returns this dataset.
    ClientDataSet* ds = this;
    ClientDataSet* handler = OnReconcileError ? this : nullptr;
    for (const int k : path) {
        ClientDataSet* next = nullptr;
        for (Field* f : ds->fields_) {
            auto* dsf = qobject_cast<dataset::DataSetField*>(f);
            if (!dsf || dsf->column_ < 0 || !ds->schema_)
                continue;
            if (ds->schema_->columns[size_t(dsf->column_)].nestedIndex == k) {
                next = dsf->NestedDataSet();
                break;
            }
        }
        if (!next)
            break;
        ds = next;
        if (ds->OnReconcileError)
            handler = ds;
    }
    return handler ? handler : this;
}

int ClientDataSet::ApplyUpdates(int maxErrors)
{
    ClientDataSet* root = rootDataSet();
    // Only the root applies, so the changes of the whole nested tree go out as one delta.
    if (root != this)
        return root->ApplyUpdates(maxErrors);
    checkActive();
    CheckBrowseMode();
    Provider* p = requireProvider();
    if (store_->ChangeCount() == 0)
        return 0;
    std::vector<DeltaBuilder::Sent> sent;
    const Delta delta = DeltaBuilder::Build(*store_, &sent);
    if (delta.rows.empty()) {
        // Only rows added and removed again are left: nothing to send, nothing to keep.
        DataStore::Initiating initiating(store_.get(), this);
        store_->DropUnsent();
        return 0;
    }
    // A failing call leaves every change in the log for the next attempt.
    const ApplyResult result = p->ApplyUpdates(delta, maxErrors);

    // Errors are matched to their sent row by id to find its path and status; an error for an id
    // that was not sent is only marked refused and gets no handler.
    QHash<quint32, const DeltaBuilder::Sent*> sentById;
    for (const DeltaBuilder::Sent& s : sent)
        sentById.insert(s.rowId, &s);
    QSet<quint32> refused;
    QSet<quint32> merged;
    std::exception_ptr failure;
    bool aborted = false;
    Row* before = current_;
    {
        DataStore::Initiating initiating(store_.get(), this);
        for (const ReconcileError& e : result.errors) {
            refused.insert(e.rowId);
            const auto it = sentById.constFind(e.rowId);
            if (it == sentById.constEnd())
                continue;
            ReconcileAction action = ReconcileAction::Skip;
            // After an Abort or a handler that threw, the remaining errors get no handler and
            // count as Skip. The first exception is kept and rethrown only after the log has been
            // merged and the events have fired.
            if (!aborted && !failure) {
                ClientDataSet* h = reconcileHandler((*it)->path);
                if (h->OnReconcileError) {
                    try {
                        h->OnReconcileError(*h, e, kindOf((*it)->status), action);
                    } catch (...) {
                        failure = std::current_exception();
                        action = ReconcileAction::Skip;
                    }
                }
            }
            switch (action) {
            case ReconcileAction::Abort: aborted = true; break;
            case ReconcileAction::Merge: merged.insert(e.rowId); break;
            // Cancel reverts the refused row at once, in whichever table FindRow finds it.
            case ReconcileAction::Cancel: {
                RowTable* t = nullptr;
                if (Row* r = store_->FindRow(e.rowId, &t))
                    store_->RevertRow(*t, r);
                break;
            }
            case ReconcileAction::Skip:
            case ReconcileAction::Correct: break;
            }
        }
        // Rows nested under a row come before it, so a deleted row is freed after its children.
        const QHash<quint32, DataStore::Located> rows = store_->IndexRows();
        std::vector<DataStore::Located> stored;
        stored.reserve(sent.size());
        for (const DeltaBuilder::Sent& s : sent) {
            // A sent row is merged into the base data when the provider committed and did not
            // refuse it, or when a handler chose Merge. For example, with a commit where row 7 was
            // refused and skipped, row 7 stays in the log. Unmodified entries and rows that have
            // left the store are passed over.
            const bool accepted = result.committed && !refused.contains(s.rowId);
            if (!accepted && !merged.contains(s.rowId))
                continue;
            if (s.status == UpdateStatus::Unmodified)
                continue;
            const auto it = rows.constFind(s.rowId);
            if (it == rows.constEnd())
                continue;
            stored.push_back(*it);
        }
        store_->MergeRows(stored);
        // Unsent rows are dropped only on a commit.
        if (result.committed)
            store_->DropUnsent();
        store_->AnnounceReset();
    }
    syncPos();
    bof_ = eof_ = view().empty();
    if (before != current_)
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(true, true);
    dataEvent(DataEvent::DataSetChange);
    if (failure)
        std::rethrow_exception(failure);
    // Returns how many errors the provider reported, whatever action each of them got.
    return int(result.errors.size());
}

} // namespace qrv::dataset
