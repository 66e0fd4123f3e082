#include "platform/appserver/Transaction.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/StorageErrors.h"

namespace qrv::appserver {

Transaction::Transaction(Database& db) : db_(db)
{
    if (db_.InReadOnlyScope())
        throw StorageError(StorageError::Reason::ReadOnly, QString(),
                           QStringLiteral("A transaction cannot start inside a read-only scope"));
    if (db_.transactionDepth_ == 0) {
        db_.control(db_.Kind() == DbKind::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    } else {
        savepoint_ = QStringLiteral("qrv_sp%1").arg(++db_.savepointCounter_);
        db_.control(QStringLiteral("SAVEPOINT ") + savepoint_);
    }
    ++db_.transactionDepth_;
    active_ = true;
}

Transaction::~Transaction()
{
    if (!active_)
        return;
    try {
        end(false);
    } catch (...) {
        // A destructor must not throw; the connection closes with the transaction undone anyway.
    }
}

void Transaction::Commit()
{
    end(true);
}

void Transaction::Rollback()
{
    end(false);
}

void Transaction::end(bool commit)
{
    if (!active_)
        throw Exception(QStringLiteral("The transaction has already ended"));
    active_ = false;
    --db_.transactionDepth_;
    if (savepoint_.isEmpty()) {
        if (!commit) {
            db_.control(QStringLiteral("ROLLBACK"));
            db_.releaseFailed();
            return;
        }
        try {
            db_.control(QStringLiteral("COMMIT"));
        } catch (const StorageError&) {
            // PostgreSQL has ended the transaction with the failed COMMIT; SQLite keeps it open when a
            // deferred check fails there, so it is undone here.
            if (db_.Kind() == DbKind::SQLite) {
                try {
                    db_.control(QStringLiteral("ROLLBACK"));
                } catch (const StorageError&) {
                }
            }
            db_.releaseFailed();
            throw;
        }
        db_.releaseFailed();
        return;
    }
    if (!commit)
        db_.control(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint_);
    db_.control(QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
    if (!commit)
        db_.releaseFailed();
}

} // namespace qrv::appserver
