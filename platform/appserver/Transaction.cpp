#include "platform/appserver/Transaction.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/StorageErrors.h"

#include <QSqlDatabase>

#include <chrono>
#include <map>
#include <memory>

namespace qrv::appserver {

namespace {

// SQLite lets one writer in at a time and makes the others retry after growing sleeps, so under load some
// writers keep losing. Writers of this process queue on a lock of their own first, woken as soon as it is
// free; the engine's lock still guards against other processes.
constexpr auto kWriterWait = std::chrono::seconds(30);

std::timed_mutex& WriterLock(const QString& file)
{
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<std::timed_mutex>> locks;
    const std::lock_guard lock(guard);
    auto& entry = locks[file];
    if (!entry)
        entry = std::make_unique<std::timed_mutex>();
    return *entry;
}

} // namespace

Transaction::Transaction(Database& db) : db_(db)
{
    if (db_.InReadOnlyScope())
        throw StorageError(StorageError::Reason::ReadOnly, QString(),
                           QStringLiteral("A transaction cannot start inside a read-only scope"));
    if (db_.transactionDepth_ == 0) {
        if (db_.Kind() == DbKind::SQLite) {
            writer_ = std::unique_lock(WriterLock(db_.Connection().databaseName()), std::defer_lock);
            if (!writer_.try_lock_for(kWriterWait))
                throw StorageError(StorageError::Reason::Busy, QString(),
                                   QStringLiteral("The database is busy with other saves; please try again"));
        }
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
        db_.transactionEnded();
        // Released when this function returns, whichever way.
        const std::unique_lock<std::timed_mutex> writer = std::move(writer_);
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
