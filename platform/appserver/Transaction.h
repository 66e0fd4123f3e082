#pragma once

#include "platform/Export.h"

#include <QString>

#include <mutex>

namespace qrv::appserver {

class Database;

// A unit of work that commits only when told to and rolls back on every other path, exceptions
// included. The outermost scope is a transaction (on SQLite taken with the write lock at once, so two
// writers queue instead of failing half-way); a scope inside another is a savepoint, so a part can
// be undone while the rest goes on.
class QRV_EXPORT Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Raises StorageError when the engine refuses (a deferred reference check fails at the outermost
    // commit); the transaction is rolled back then.
    void Commit();
    void Rollback();
    bool IsActive() const { return active_; }

private:
    void end(bool commit);

    Database& db_;
    QString savepoint_; // empty for the outermost scope
    // SQLite: this process's writers of one database file take turns here rather than in SQLite's busy loop.
    std::unique_lock<std::timed_mutex> writer_;
    bool active_ = false;
};

} // namespace qrv::appserver
