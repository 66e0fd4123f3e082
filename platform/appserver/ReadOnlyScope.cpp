#include "platform/appserver/ReadOnlyScope.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/StorageErrors.h"

namespace qrv::appserver {

ReadOnlyScope::ReadOnlyScope(Database& db) : db_(db)
{
    if (db_.TransactionDepth() > 0 || db_.InReadOnlyScope())
        throw Exception(QStringLiteral("A read-only scope cannot be opened inside a transaction"));
    if (db_.Kind() == DbKind::SQLite) {
        db_.control(QStringLiteral("PRAGMA query_only = ON"));
        try {
            db_.control(QStringLiteral("BEGIN"));
        } catch (...) {
            db_.control(QStringLiteral("PRAGMA query_only = OFF"));
            throw;
        }
    } else {
        db_.control(QStringLiteral("START TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    }
    db_.readOnly_ = true;
}

ReadOnlyScope::~ReadOnlyScope()
{
    db_.readOnly_ = false;
    // Nothing was written, so ending the transaction either way is the same; ROLLBACK also ends one
    // that a failed statement left aborted on PostgreSQL. Failures leave an unusable connection, which
    // its owner sees at the next call.
    try {
        db_.control(QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
    db_.releaseFailed();
    db_.transactionEnded();
    if (db_.Kind() == DbKind::SQLite) {
        try {
            db_.control(QStringLiteral("PRAGMA query_only = OFF"));
        } catch (...) {
        }
    }
}

} // namespace qrv::appserver
