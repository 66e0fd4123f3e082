#pragma once

#include "platform/appserver/DbKind.h"
#include "platform/appserver/StorageErrors.h"

#include <QSqlDatabase>

#include <chrono>
#include <memory>
#include <optional>

namespace qrv {
class CancelHookScope;
class SessionContext;
} // namespace qrv

namespace qrv::appserver {

// Stops the running statement of one connection at its deadline, and at once when the session of the
// client it runs for is cancelled from another thread (the client went away, the server stops).
// SQLite: a progress handler checks both while the engine works, and the session's cancel hook
// interrupts the connection. PostgreSQL: the server enforces the deadline (statement_timeout, which
// Database sets), and the cancel hook sends the server a cancel request. Owned by Database.
class StatementWatch {
public:
    StatementWatch(DbKind kind, const QSqlDatabase& connection);
    ~StatementWatch();
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

    // Before a statement runs, on the connection's thread: raises StorageError (Cancelled) when the
    // calling thread's session is cancelled already, else arms the deadline and registers the hook.
    // SQLite: a client's text also gets a smaller limit on the length of one value, because a single
    // function call (RPAD with a huge length) runs without a check in between.
    void Start(int timeoutMs, bool clientText);
    // Nothing runs for a client now (the server's own transaction control comes next).
    void Stop();
    // The error the client sees for a failed statement: TimedOut or Cancelled when this watch stopped
    // it, else `engine` itself.
    StorageError Explain(const StorageError& engine) const;
    // SQLite: while on, the statements prepared may only read and call the functions ClientFunctions allows.
    void SetAuthorizer(bool on);
    // SQLite: the connection's sqlite3*, for statements bound without QtSql; nullptr elsewhere.
    void* SqliteHandle() const { return sqlite_; }
    // PostgreSQL: the connection's PGconn*, for statements run without QtSql; nullptr elsewhere.
    void* PostgresHandle() const { return postgres_; }
    // Before the connection closes: a hook still running on another thread must find nothing to stop.
    void Detach();

private:
    struct Interrupter;
    static int Progress(void* watch);
    bool expired() const;
    void limitLength(bool clientText);
    bool cancelled() const;

    DbKind kind_;
    void* sqlite_ = nullptr;   // sqlite3*
    void* postgres_ = nullptr; // PGconn*
    std::shared_ptr<Interrupter> interrupter_;
    std::shared_ptr<SessionContext> session_;
    std::unique_ptr<CancelHookScope> hook_;
    bool armed_ = false;
    int defaultLength_ = 0;
    bool lengthLimited_ = false;
    int timeoutMs_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace qrv::appserver
