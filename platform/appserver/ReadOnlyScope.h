#pragma once

#include "platform/Export.h"

namespace qrv::appserver {

class Database;

// Runs the reads inside it as a read-only transaction at the database level, so that no text from a
// client can write even if it slipped past the checks: SQLite sets "PRAGMA query_only" on the
// connection, PostgreSQL starts the transaction READ ONLY (REPEATABLE READ, so a packet and its
// nested rows come from one snapshot). It must not be opened inside a Transaction.
class QRV_EXPORT ReadOnlyScope {
public:
    explicit ReadOnlyScope(Database& db);
    ~ReadOnlyScope();
    ReadOnlyScope(const ReadOnlyScope&) = delete;
    ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;

private:
    Database& db_;
};

} // namespace qrv::appserver
