#pragma once

#include "platform/Export.h"
#include "platform/dataset/ChangeLog.h"
#include "platform/dataset/RowTable.h"
#include "platform/dataset/Schema.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace qrv::dataset {

class Provider;
class StoreObserver;

// The rows a dataset, its nested datasets and its clones share: the top-level table with every
// nested table under it, and one change log for all of them.
class QRV_EXPORT DataStore {
public:
    explicit DataStore(std::shared_ptr<const Schema> schema);
    ~DataStore();
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    const std::shared_ptr<const Schema>& SchemaPtr() const { return schema_; }
    RowTable& Root() { return root_; }

    // Where further packets come from; null for a dataset created locally.
    Provider* provider = nullptr;
    bool moreRows = false;
    // The cursor whose operation is changing the rows; the others refresh their controls.
    const void* initiator = nullptr;

    // A new row belonging to the given table, not yet in it. Its nested tables are made when
    // first needed, so rows without nested rows pay nothing for them.
    Row* CreateRow(RowTable* ownerTable);
    // The k-th nested table of a row of the given table, made empty when it does not exist yet.
    static RowTable& NestedTable(Row* row, RowTable* rowTable, std::size_t k);
    // Rows read from a packet: appended without a log entry.
    void AppendFetched(RowTable& table, Row* row) { table.rows.push_back(row); }
    void AnnounceAppended(RowTable& table);

    void InsertRow(RowTable& table, std::size_t index, Row* row, std::optional<quint64> logMark = std::nullopt);
    void ModifyRow(RowTable& table, Row* row, PackedRow values);
    // The index hint is where the caller believes the row stands among the table's rows.
    void DeleteRow(RowTable& table, Row* row, std::size_t indexHint = std::size_t(-1));

    int ChangeCount() const { return log_.Count(); }
    quint64 LogMark() const { return log_.Mark(); }
    // Takes back the last step; the row it concerned when it still exists.
    bool UndoLast(Row** row = nullptr);
    void RollbackTo(quint64 mark);
    // Takes back the steps since the mark that concern rows nested under the given row.
    void RollbackUnder(quint64 mark, const Row* row);
    void CancelAll();
    void MergeAll();
    struct Located {
        RowTable* table = nullptr;
        Row* row = nullptr;
    };
    // The provider stored the rows' changes: their values become their originals, deleted rows
    // go with what lies under them, and their steps leave the log in one pass over it.
    void MergeRows(const std::vector<Located>& rows);
    // Rows inserted and deleted again never reach the provider: once an apply has gone through
    // they go, with every step of them and of their nested rows.
    void DropUnsent();
    // The row's pending change is taken back.
    void RevertRow(RowTable& table, Row* row);
    bool HasPendingChanges(const Row* row) const;
    Row* FindRow(quint32 id, RowTable** table);
    // Every row (deleted ones included) by id.
    QHash<quint32, Located> IndexRows();
    const ChangeLog& Log() const { return log_; }

    // Names the cursor making changes for as long as it lives.
    class QRV_EXPORT Initiating {
    public:
        Initiating(DataStore* store, const void* who) : store_(store), previous_(store ? store->initiator : nullptr)
        {
            if (store_)
                store_->initiator = who;
        }
        ~Initiating()
        {
            if (store_)
                store_->initiator = previous_;
        }
        Initiating(const Initiating&) = delete;
        Initiating& operator=(const Initiating&) = delete;

    private:
        DataStore* store_;
        const void* previous_;
    };

    void Attach(StoreObserver* observer);
    void Detach(StoreObserver* observer);
    void AnnounceReset();

private:
    void undo(LogEntry entry);
    void freeRow(RowTable& table, Row* row);
    void dropEntriesUnder(const Row* row);
    // Takes the steps of the forgotten rows and of every row under a freed one out of the log,
    // then frees the deleted rows given.
    void forgetAndFree(const QSet<const Row*>& forgotten, const std::vector<Located>& freed);
    void mergeTable(RowTable& table);

    std::shared_ptr<const Schema> schema_;
    RowTable root_;
    ChangeLog log_;
    quint32 nextId_ = 1;
    std::vector<StoreObserver*> observers_;
};

} // namespace qrv::dataset
