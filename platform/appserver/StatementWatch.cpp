/*
 * Stops one connection's statements at their deadline, or when the session they run for is
 * cancelled. The constructor takes the driver's native handle: on SQLite it installs Progress as
 * the progress handler, with this as its context, and on PostgreSQL it takes a cancel object.
 * Start and Stop bracket each statement. Start ties the calling thread's session to the shared
 * Interrupter through a cancel hook, refuses to run once that session is cancelled, and arms the
 * deadline; Stop disarms it. Explain turns an engine error into TimedOut or Cancelled when the
 * watch stopped the statement, and Detach must run before the connection closes.
 */
#include "platform/appserver/StatementWatch.h"

#include "platform/appserver/ClientFunctions.h"
#include "platform/session/SessionContext.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <mutex>

namespace qrv::appserver {

namespace {

// How many steps of SQLite's engine run between two checks of the deadline and the session.
constexpr int kProgressSteps = 1000;
// The longest text or blob one value of a client's statement may grow to.
constexpr int kClientTextValueBytes = 16 * 1024 * 1024;

// The driver names the handle's type as declared, or by the struct behind the typedef.
template <class Handle> Handle* NativeHandle(const QSqlDatabase& connection, const char* typeName, const char* alias)
{
    // A missing driver or an empty handle both yield nullptr, which the constructor turns into an
    // exception.
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), typeName) != 0 && qstrcmp(handle.typeName(), alias) != 0))
        return nullptr;
    // The QVariant holds the pointer itself; constData points at that stored pointer, which is
    // read out here.
    return *static_cast<Handle* const*>(handle.constData());
}

// What a client's text may do on SQLite: read, recurse, and call the allowed functions. LIKE and GLOB
// are operators that SQLite runs as functions; the dialect writes RPAD with zeroblob.
int AuthorizeClientText(void*, int action, const char*, const char* function, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION:
        // For SQLITE_FUNCTION SQLite passes the function name in the fourth argument; a null name
        // is denied.
        if (function &&
            (ClientFunctions::IsAllowed(DbKind::SQLite, QString::fromUtf8(function)) ||
             qstricmp(function, "like") == 0 || qstricmp(function, "glob") == 0 || qstricmp(function, "zeroblob") == 0))
            return SQLITE_OK;
        return SQLITE_DENY;
    default: return SQLITE_DENY;
    }
}

} // namespace

// Shared with the cancel hook, which may run on another thread after the statement (or the connection)
// is gone: it then finds nothing to stop.
struct StatementWatch::Interrupter {
    // Serialises Interrupt on the hook's thread with Detach on the connection's thread, so a
    // cancel never uses a handle or cancel object that Detach has already dropped.
    std::mutex mutex;
    sqlite3* sqlite = nullptr;
    PGcancel* postgres = nullptr;

    void Interrupt()
    {
        std::lock_guard lock(mutex);
        if (sqlite)
            sqlite3_interrupt(sqlite);
        if (postgres) {
            char error[256];
            PQcancel(postgres, error, int(sizeof error));
        }
    }
    void Detach()
    {
        std::lock_guard lock(mutex);
        sqlite = nullptr;
        // Frees the cancel object once, and the nulled pointers turn a later Interrupt or a second
        // Detach (the destructor after an explicit call) into a no-op.
        if (postgres)
            PQfreeCancel(postgres);
        postgres = nullptr;
    }
};

StatementWatch::StatementWatch(DbKind kind, const QSqlDatabase& connection)
    : kind_(kind), interrupter_(std::make_shared<Interrupter>())
{
    if (kind_ == DbKind::SQLite) {
        sqlite3* handle = NativeHandle<sqlite3>(connection, "sqlite3*", "sqlite3*");
        if (!handle)
            throw Exception(QStringLiteral("The SQLite driver gives no handle to watch its statements with"));
        sqlite_ = handle;
        interrupter_->sqlite = handle;
        // A limit of -1 only reads the current value, kept to restore it after a client's text.
        defaultLength_ = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, -1);
        // The handler keeps this as its context, so the watch is neither copied nor moved, and
        // Detach unregisters the handler before destruction.
        sqlite3_progress_handler(handle, kProgressSteps, &StatementWatch::Progress, this);
    } else {
        PGconn* handle = NativeHandle<PGconn>(connection, "PGconn*", "pg_conn*");
        if (!handle)
            throw Exception(QStringLiteral("The PostgreSQL driver gives no handle to cancel its statements with"));
        postgres_ = handle;
        // PQgetCancel may return nullptr; Interrupt then has nothing to send.
        interrupter_->postgres = PQgetCancel(handle);
    }
}

StatementWatch::~StatementWatch()
{
    Detach();
}

void StatementWatch::Detach()
{
    hook_.reset();
    session_.reset();
    armed_ = false;
    interrupter_->Detach();
    if (sqlite_) {
        // The handler and the authorizer are removed because the handler's context points at this
        // watch.
        sqlite3_progress_handler(static_cast<sqlite3*>(sqlite_), 0, nullptr, nullptr);
        sqlite3_set_authorizer(static_cast<sqlite3*>(sqlite_), nullptr, nullptr);
        sqlite_ = nullptr;
    }
}

void StatementWatch::limitLength(bool clientText)
{
    // Acts only when the wanted state differs from the current one, so repeated Start calls with
    // the same flag issue no sqlite3_limit call.
    if (!sqlite_ || clientText == lengthLimited_)
        return;
    sqlite3_limit(static_cast<sqlite3*>(sqlite_), SQLITE_LIMIT_LENGTH,
                  clientText ? kClientTextValueBytes : defaultLength_);
    lengthLimited_ = clientText;
}

void StatementWatch::Start(int timeoutMs, bool clientText)
{
    std::shared_ptr<SessionContext> session = SessionContext::Current();
    // The hook is replaced only when the calling thread's session changed, so one session keeps
    // one registration across its statements.
    if (session != session_) {
        hook_.reset();
        session_ = std::move(session);
        if (session_)
            hook_ =
                std::make_unique<CancelHookScope>(session_, [interrupter = interrupter_] { interrupter->Interrupt(); });
    }
    // Checked after the hook is in place, so a cancel that lands just after this check still
    // reaches the Interrupter.
    if (cancelled()) {
        armed_ = false;
        throw StorageError(StorageError::Reason::Cancelled, QString(),
                           QStringLiteral("The statement was not run: the client's session has ended"));
    }
    limitLength(clientText);
    timeoutMs_ = timeoutMs;
    // The deadline is checked only by Progress, that is only on SQLite.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    armed_ = true;
}

void StatementWatch::Stop()
{
    armed_ = false;
    limitLength(false);
}

bool StatementWatch::cancelled() const
{
    return session_ && session_->IsCancelled();
}

bool StatementWatch::expired() const
{
    return std::chrono::steady_clock::now() >= deadline_;
}

int StatementWatch::Progress(void* watch)
{
    const auto* self = static_cast<const StatementWatch*>(watch);
    // A nonzero return makes SQLite abandon the statement with SQLITE_INTERRUPT; between Stop and
    // the next Start armed_ is false, so the server's own statements run on.
    return self->armed_ && (self->cancelled() || self->expired()) ? 1 : 0;
}

StorageError StatementWatch::Explain(const StorageError& engine) const
{
    // SQLITE_INTERRUPT, and PostgreSQL's query_canceled for a cancel request or statement_timeout.
    const bool stopped = kind_ == DbKind::SQLite ? (engine.NativeCode().toInt() & 0xFF) == SQLITE_INTERRUPT
                                                 : engine.NativeCode() == QLatin1String("57014");
    if (!stopped)
        return engine;
    // A cancelled session takes precedence: a statement stopped after its session ended reports
    // Cancelled even when the deadline has also passed.
    if (cancelled())
        return StorageError(StorageError::Reason::Cancelled, engine.NativeCode(),
                            QStringLiteral("The statement was stopped: the client's session has ended"));
    return StorageError(StorageError::Reason::TimedOut, engine.NativeCode(),
                        QStringLiteral("The statement was stopped: it ran longer than its limit of %1 s")
                            .arg(QString::number(timeoutMs_ / 1000.0, 'g', 4)));
}

void StatementWatch::SetAuthorizer(bool on)
{
    if (sqlite_)
        sqlite3_set_authorizer(static_cast<sqlite3*>(sqlite_), on ? &AuthorizeClientText : nullptr, nullptr);
}

} // namespace qrv::appserver
