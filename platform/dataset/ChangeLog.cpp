/*
 * Keeps the undo steps in a vector ordered by sequence number: Append numbers each entry with the
 * next free number, InsertAtMark slots an entry in front of the steps made since a mark, and the
 * Take and RemoveIf calls pull entries out.
 */
#include "platform/dataset/ChangeLog.h"

#include <algorithm>

namespace qrv::dataset {

void ChangeLog::Append(LogEntry entry)
{
    entry.seq = nextSeq_++;
    entries_.push_back(std::move(entry));
}

void ChangeLog::InsertAtMark(quint64 mark, LogEntry entry)
{
    // Sequence numbers never fall along the log; most posts land at its end.
    auto at = entries_.end();
    if (!entries_.empty() && entries_.back().seq >= mark)
        at = std::lower_bound(entries_.begin(), entries_.end(), mark,
                              [](const LogEntry& e, quint64 m) { return e.seq < m; });
    // Inside the log the entry takes the mark itself, so it sorts before the later steps; at the
    // end it takes a fresh number. E.g. steps 3, 4, 5 and mark 4: it lands before step 4 and is
    // numbered 4 too.
    entry.seq = at == entries_.end() ? nextSeq_++ : mark;
    entries_.insert(at, std::move(entry));
}

LogEntry ChangeLog::TakeLast()
{
    // The log must not be empty.
    LogEntry e = std::move(entries_.back());
    entries_.pop_back();
    return e;
}

LogEntry ChangeLog::TakeAt(std::size_t i)
{
    // i must be below Count().
    LogEntry e = std::move(entries_[i]);
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    return e;
}

void ChangeLog::RemoveIf(const std::function<bool(const LogEntry&)>& predicate)
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), predicate), entries_.end());
}

} // namespace qrv::dataset
