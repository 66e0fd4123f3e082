#pragma once

#include "platform/Export.h"
#include "platform/dataset/RowTable.h"

#include <functional>
#include <vector>

namespace qrv::dataset {

// One undoable step: a row inserted, modified (with the values it had before) or deleted
// (with the position it had).
struct QRV_EXPORT LogEntry {
    enum class Kind : quint8 { Insert, Modify, Delete };

    Kind kind = Kind::Modify;
    RowTable* table = nullptr;
    Row* row = nullptr;
    PackedRow before;
    std::size_t index = 0;
    quint64 seq = 0;
};

// The steps in the order they happened. A mark is the sequence number of the next step, so
// that an edit can take back exactly the steps made since it began.
class QRV_EXPORT ChangeLog {
public:
    int Count() const { return int(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    quint64 Mark() const { return nextSeq_; }

    void Append(LogEntry entry);
    // Places the entry before every step made since the mark: a head posted after its nested
    // rows were inserted must be undone after them.
    void InsertAtMark(quint64 mark, LogEntry entry);
    LogEntry& Last() { return entries_.back(); }
    LogEntry TakeLast();
    LogEntry TakeAt(std::size_t i);
    void RemoveIf(const std::function<bool(const LogEntry&)>& predicate);
    void Clear() { entries_.clear(); }
    std::vector<LogEntry>& Entries() { return entries_; }
    const std::vector<LogEntry>& Entries() const { return entries_; }

private:
    std::vector<LogEntry> entries_;
    quint64 nextSeq_ = 1;
};

} // namespace qrv::dataset
