/*
 * Holds the row tree that a dataset and its nested datasets share: root_ plus nested tables made
 * per row on demand, and one ChangeLog for all of them. InsertRow, ModifyRow and DeleteRow change
 * a table, log one entry and notify the observers. undo reverses a single entry, and UndoLast,
 * RollbackTo, RollbackUnder, CancelAll and RevertRow choose which entries to reverse. MergeAll,
 * MergeRows and DropUnsent accept changes and free rows. The store owns rows through raw pointers
 * and deletes them itself; observers are called over a copy of observers_, so one may attach or
 * detach during a call.
 */
#include "platform/dataset/DataStore.h"

#include "platform/dataset/StoreObserver.h"

#include <algorithm>

namespace qrv::dataset {

StoreObserver::~StoreObserver() = default;

DataStore::DataStore(std::shared_ptr<const Schema> schema) : schema_(std::move(schema))
{
    root_.schema = schema_.get();
}

DataStore::~DataStore() = default;

// Ids count up from 1 and are never handed out twice by this store; the table argument is not used
// and the row is not placed anywhere.
Row* DataStore::CreateRow(RowTable* ownerTable)
{
    (void)ownerTable;
    auto* row = new Row;
    row->id = nextId_++;
    return row;
}

RowTable& DataStore::NestedTable(Row* row, RowTable* rowTable, std::size_t k)
{
    // The array is sized by the table schema's nested column count, and each nested table takes
    // its schema from its own column; k must stay below that count.
    if (!row->nested) {
        const Schema* schema = rowTable->schema;
        const std::size_t n = schema->nestedColumns.size();
        row->nested = std::make_unique<RowTable[]>(n);
        for (std::size_t i = 0; i < n; ++i) {
            RowTable& t = row->nested[i];
            t.schema = schema->columns[size_t(schema->nestedColumns[i])].nested.get();
            t.owner = row;
            t.ownerTable = rowTable;
        }
    }
    return row->nested[k];
}

// Only tells the observers; the rows were already placed by AppendFetched, which logs nothing.
void DataStore::AnnounceAppended(RowTable& table)
{
    for (StoreObserver* o : std::vector<StoreObserver*>(observers_))
        o->RowsAppended(table);
}

void DataStore::InsertRow(RowTable& table, std::size_t index, Row* row, std::optional<quint64> logMark)
{
    // The index is clamped, so index 10 in a table of 3 rows appends the row at position 3.
    row->flags |= Row::Inserted;
    index = std::min(index, table.rows.size());
    table.rows.insert(table.rows.begin() + std::ptrdiff_t(index), row);
    LogEntry e;
    e.kind = LogEntry::Kind::Insert;
    e.table = &table;
    e.row = row;
    // With a mark, the entry goes into the log through InsertAtMark instead of at its end.
    if (logMark)
        log_.InsertAtMark(*logMark, std::move(e));
    else
        log_.Append(std::move(e));
    for (StoreObserver* o : std::vector<StoreObserver*>(observers_))
        o->RowInserted(table, row);
}

void DataStore::ModifyRow(RowTable& table, Row* row, PackedRow values)
{
    LogEntry e;
    e.kind = LogEntry::Kind::Modify;
    e.table = &table;
    e.row = row;
    // The entry keeps the previous changed values so undo can restore them; original is left
    // alone.
    e.before = std::move(row->changed);
    row->changed = std::move(values);
    log_.Append(std::move(e));
    for (StoreObserver* o : std::vector<StoreObserver*>(observers_))
        o->RowChanged(table, row);
}

void DataStore::DeleteRow(RowTable& table, Row* row, std::size_t indexHint)
{
    // A row not found in the table is ignored and nothing is logged.
    const std::ptrdiff_t index = table.IndexOf(row, indexHint);
    if (index < 0)
        return;
    // Observers are told before the erase, while the index still names the row.
    for (StoreObserver* o : std::vector<StoreObserver*>(observers_))
        o->RowRemoved(table, row, std::size_t(index));
    table.rows.erase(table.rows.begin() + index);
    row->flags |= Row::Deleted;
    // The row is kept in the deleted list, not freed, and its index is logged so undo can put it
    // back there.
    table.deleted.push_back(row);
    LogEntry e;
    e.kind = LogEntry::Kind::Delete;
    e.table = &table;
    e.row = row;
    e.index = std::size_t(index);
    log_.Append(std::move(e));
}

// Frees a row that undo takes out after an insert. Entries of tables under the row and of the row
// itself leave the log before the row is deleted, so no entry points at freed memory. The row
// comes out of rows, with observers told, or else out of the deleted list.
void DataStore::freeRow(RowTable& table, Row* row)
{
    dropEntriesUnder(row);
    log_.RemoveIf([row](const LogEntry& e) { return e.row == row; });
    const std::ptrdiff_t index = table.IndexOf(row);
    if (index >= 0) {
        for (StoreObserver* o : std::vector<StoreObserver*>(observers_))
            o->RowRemoved(table, row, std::size_t(index));
        table.rows.erase(table.rows.begin() + index);
    } else {
        table.deleted.erase(std::remove(table.deleted.begin(), table.deleted.end(), row), table.deleted.end());
    }
    delete row;
}

void DataStore::dropEntriesUnder(const Row* row)
{
    log_.RemoveIf([row](const LogEntry& e) { return e.table && e.table->IsUnder(row); });
}

void DataStore::undo(LogEntry e)
{
    RowTable& table = *e.table;
    Row* row = e.row;
    switch (e.kind) {
    // Undoing an insert deletes the row, so the entry's row pointer is dangling afterwards.
    case LogEntry::Kind::Insert: freeRow(table, row); break;
    case LogEntry::Kind::Modify:
        row->changed = std::move(e.before);
        for (StoreObserver* o : std::vector<StoreObserver*>(observers_))
            o->RowChanged(table, row);
        break;
    case LogEntry::Kind::Delete: {
        table.deleted.erase(std::remove(table.deleted.begin(), table.deleted.end(), row), table.deleted.end());
        row->flags &= quint8(~Row::Deleted);
        // The logged index is clamped to the current size, in case rows were removed since the
        // delete.
        const std::size_t index = std::min(e.index, table.rows.size());
        table.rows.insert(table.rows.begin() + std::ptrdiff_t(index), row);
        for (StoreObserver* o : std::vector<StoreObserver*>(observers_))
            o->RowInserted(table, row);
        break;
    }
    }
}

bool DataStore::UndoLast(Row** row)
{
    if (log_.Empty())
        return false;
    LogEntry e = log_.TakeLast();
    // For an insert the row is freed by undo, so the caller gets null.
    Row* r = e.kind == LogEntry::Kind::Insert ? nullptr : e.row;
    undo(std::move(e));
    if (row)
        *row = r;
    return true;
}

void DataStore::RollbackTo(quint64 mark)
{
    // Entries are undone newest first while their sequence number is at or past the mark.
    while (!log_.Empty() && log_.Last().seq >= mark)
        undo(log_.TakeLast());
}

void DataStore::RollbackUnder(quint64 mark, const Row* row)
{
    auto& entries = log_.Entries();
    for (std::size_t i = entries.size(); i-- > 0;) {
        // Undoing an insert can pull more entries out of the log, so an index past the new end is
        // skipped.
        if (i >= entries.size())
            continue;
        // The walk stops at the first entry older than the mark; entries not under the row stay in
        // the log.
        if (entries[i].seq < mark)
            break;
        if (entries[i].table && entries[i].table->IsUnder(row))
            undo(log_.TakeAt(i));
    }
}

void DataStore::CancelAll()
{
    while (!log_.Empty())
        undo(log_.TakeLast());
}

void DataStore::mergeTable(RowTable& table)
{
    // Deleted rows are freed outright. Each surviving row's changed values become its original, it
    // loses the Inserted flag, and its nested tables are merged the same way.
    for (Row* r : table.deleted)
        delete r;
    table.deleted.clear();
    const std::size_t n = table.schema ? table.schema->nestedColumns.size() : 0;
    for (Row* r : table.rows) {
        if (r->changed) {
            r->original = std::move(r->changed);
        }
        r->flags &= quint8(~Row::Inserted);
        if (r->nested)
            for (std::size_t k = 0; k < n; ++k)
                mergeTable(r->nested[k]);
    }
}

void DataStore::MergeAll()
{
    // The log is cleared first, so nothing in it can point at the rows about to be freed.
    log_.Clear();
    mergeTable(root_);
}

void DataStore::MergeRows(const std::vector<Located>& rows)
{
    QSet<const Row*> forgotten;
    forgotten.reserve(qsizetype(rows.size()));
    std::vector<Located> freed;
    for (const Located& l : rows) {
        Row* row = l.row;
        forgotten.insert(row);
        // Deleted rows are collected to be freed; every other row has its changes accepted in
        // place.
        if (row->IsDeleted()) {
            freed.push_back(l);
            continue;
        }
        if (row->changed)
            row->original = std::move(row->changed);
        row->flags &= quint8(~Row::Inserted);
    }
    forgetAndFree(forgotten, freed);
}

void DataStore::forgetAndFree(const QSet<const Row*>& forgotten, const std::vector<Located>& freed)
{
    QSet<const Row*> gone;
    gone.reserve(qsizetype(freed.size()));
    for (const Located& l : freed)
        gone.insert(l.row);
    // Walks up the owner chain; true when any table above t belongs to a freed row.
    const auto underGone = [&gone](const RowTable* t) {
        for (; t; t = t->ownerTable)
            if (t->owner && gone.contains(t->owner))
                return true;
        return false;
    };
    if (!forgotten.isEmpty() || !gone.isEmpty())
        log_.RemoveIf([&](const LogEntry& e) {
            return forgotten.contains(e.row) || gone.contains(e.row) || (!gone.isEmpty() && underGone(e.table));
        });
    // A row under another freed row goes with that row's nested tables.
    std::vector<Located> tops;
    QSet<RowTable*> tables;
    // Only freed rows not under another freed row are deleted here. For example, if row A and its
    // nested row B are both freed, B's table is owned by A, so only A is deleted here.
    for (const Located& l : freed)
        if (!underGone(l.table)) {
            tops.push_back(l);
            tables.insert(l.table);
        }
    for (RowTable* t : tables)
        t->deleted.erase(
            std::remove_if(t->deleted.begin(), t->deleted.end(), [&gone](const Row* r) { return gone.contains(r); }),
            t->deleted.end());
    for (const Located& l : tops)
        delete l.row;
}

void DataStore::DropUnsent()
{
    std::vector<Located> unsent;
    std::vector<RowTable*> pending{&root_};
    while (!pending.empty()) {
        RowTable* t = pending.back();
        pending.pop_back();
        // A row both inserted and deleted is collected without visiting its nested tables, since
        // freeing it frees them.
        for (auto* list : {&t->rows, &t->deleted})
            for (Row* r : *list) {
                // Freeing such a row frees what lies under it.
                if (r->IsDeleted() && r->IsInserted())
                    unsent.push_back(Located{t, r});
                else if (r->nested && t->schema)
                    for (std::size_t k = 0; k < t->schema->nestedColumns.size(); ++k)
                        pending.push_back(&r->nested[k]);
            }
    }
    forgetAndFree({}, unsent);
}

void DataStore::RevertRow(RowTable& table, Row* row)
{
    (void)table;
    auto& entries = log_.Entries();
    // Walks the log backwards, undoing every entry of the row. It stops after undoing an insert,
    // because that frees the row.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].row != row)
            continue;
        const bool insert = entries[i].kind == LogEntry::Kind::Insert;
        undo(log_.TakeAt(i));
        if (insert)
            return;
        // Keeps i in range if undo left the log shorter than expected.
        i = std::min(i, entries.size());
    }
}

bool DataStore::HasPendingChanges(const Row* row) const
{
    // Any status other than Unmodified counts at once.
    if (row->Status() != UpdateStatus::Unmodified)
        return true;
    if (!row->nested)
        return false;
    // Every nested table of a row has the row's own table as owner table, whose schema counts them.
    const std::size_t n = row->nested[0].ownerTable->schema->nestedColumns.size();
    for (std::size_t k = 0; k < n; ++k) {
        const RowTable& t = row->nested[k];
        for (const Row* d : t.deleted)
            if (!d->IsInserted())
                return true;
        for (const Row* r : t.rows)
            if (HasPendingChanges(r))
                return true;
    }
    return false;
}

Row* DataStore::FindRow(quint32 id, RowTable** table)
{
    // Depth-first over rows and deleted rows alike; the first row with the id wins, and table
    // receives its table when not null.
    std::vector<RowTable*> pending{&root_};
    while (!pending.empty()) {
        RowTable* t = pending.back();
        pending.pop_back();
        for (auto* list : {&t->rows, &t->deleted})
            for (Row* r : *list) {
                if (r->id == id) {
                    if (table)
                        *table = t;
                    return r;
                }
                if (r->nested && t->schema)
                    for (std::size_t k = 0; k < t->schema->nestedColumns.size(); ++k)
                        pending.push_back(&r->nested[k]);
            }
    }
    return nullptr;
}

QHash<quint32, DataStore::Located> DataStore::IndexRows()
{
    QHash<quint32, Located> index;
    std::vector<RowTable*> pending{&root_};
    while (!pending.empty()) {
        RowTable* t = pending.back();
        pending.pop_back();
        for (auto* list : {&t->rows, &t->deleted})
            for (Row* r : *list) {
                // Uses the same walk as FindRow; if two rows shared an id, the later one visited
                // would replace the earlier.
                index.insert(r->id, Located{t, r});
                if (r->nested && t->schema)
                    for (std::size_t k = 0; k < t->schema->nestedColumns.size(); ++k)
                        pending.push_back(&r->nested[k]);
            }
    }
    return index;
}

void DataStore::Attach(StoreObserver* observer)
{
    // Attaching the same observer twice keeps it once.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void DataStore::Detach(StoreObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void DataStore::AnnounceReset()
{
    for (StoreObserver* o : std::vector<StoreObserver*>(observers_))
        o->StoreReset();
}

} // namespace qrv::dataset
