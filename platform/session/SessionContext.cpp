/*
 * Holds a session's user, company, database, connection count and cancellation state behind one
 * mutex, and keeps a current session per thread. CurrentSessionScope installs a session and
 * restores the previous one on exit. CancelHookScope keeps a cancel hook registered for its
 * lifetime.
 */
#include "platform/session/SessionContext.h"

#include <vector>

namespace qrv {

namespace {
// Each thread has its own current session, so setting it on one thread leaves the others alone.
thread_local std::shared_ptr<SessionContext> currentSession;
} // namespace

std::shared_ptr<SessionContext> SessionContext::Current()
{
    return currentSession;
}

void SessionContext::SetCurrent(std::shared_ptr<SessionContext> session)
{
    currentSession = std::move(session);
}

std::shared_ptr<SessionContext> SessionContext::CurrentOrNew()
{
    if (currentSession)
        return currentSession;
    // The new session is not made current. Callers who want it current must use SetCurrent or
    // CurrentSessionScope.
    return std::make_shared<SessionContext>();
}

bool SessionContext::Authenticated() const
{
    std::lock_guard lock(mutex_);
    return authenticated_;
}

void SessionContext::SetAuthenticatedUser(const QString& userId)
{
    std::lock_guard lock(mutex_);
    userId_ = userId;
    authenticated_ = true;
}

QString SessionContext::UserId() const
{
    std::lock_guard lock(mutex_);
    return userId_;
}

bool SessionContext::HasUser() const
{
    std::lock_guard lock(mutex_);
    return !userId_.isEmpty();
}

bool SessionContext::BindUser(const QString& userId)
{
    std::lock_guard lock(mutex_);
    // A user binds once and later calls only compare. After BindUser("u1"), BindUser("u2") answers
    // false and keeps u1. An empty id never answers true.
    if (userId_.isEmpty())
        userId_ = userId;
    return !userId.isEmpty() && userId_ == userId;
}

QString SessionContext::CompanyId() const
{
    std::lock_guard lock(mutex_);
    return companyId_;
}

QString SessionContext::Database() const
{
    std::lock_guard lock(mutex_);
    return database_;
}

bool SessionContext::HasCompany() const
{
    std::lock_guard lock(mutex_);
    return !companyId_.isEmpty();
}

bool SessionContext::BindCompany(const QString& companyId, const QString& database)
{
    std::lock_guard lock(mutex_);
    // The database is taken only with the first company. Later calls compare the company id
    // without case and never change the database.
    if (companyId_.isEmpty()) {
        companyId_ = companyId;
        database_ = database;
    }
    return !companyId.isEmpty() && companyId_.compare(companyId, Qt::CaseInsensitive) == 0;
}

void SessionContext::SetConnectionCap(int cap)
{
    std::lock_guard lock(mutex_);
    connectionCap_ = cap;
}

int SessionContext::ConnectionCap() const
{
    std::lock_guard lock(mutex_);
    return connectionCap_;
}

bool SessionContext::TryAcquireConnection()
{
    std::lock_guard lock(mutex_);
    // A cap of 0 or less means no limit. With a cap of 2 and 2 connections held, the next try
    // fails.
    if (connectionCap_ > 0 && connections_ >= connectionCap_)
        return false;
    ++connections_;
    return true;
}

void SessionContext::ReleaseConnection()
{
    std::lock_guard lock(mutex_);
    if (connections_ > 0)
        --connections_;
}

int SessionContext::Connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void SessionContext::Cancel()
{
    // Hooks are copied under the lock and run after it is released, so a hook may call back into
    // the session. Hooks stay registered, so another Cancel runs them again.
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(mutex_);
        cancelled_.store(true, std::memory_order_release);
        for (const auto& [handle, hook] : hooks_)
            hooks.push_back(hook);
    }
    for (const auto& hook : hooks)
        hook();
}

int SessionContext::AddCancelHook(std::function<void()> hook)
{
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_.load(std::memory_order_acquire)) {
            const int handle = nextHook_++;
            hooks_.emplace(handle, std::move(hook));
            return handle;
        }
    }
    // Once the session is cancelled, a new hook runs at once on the caller's thread and gets
    // handle 0, which no scope removes.
    hook();
    return 0;
}

void SessionContext::RemoveCancelHook(int handle)
{
    std::lock_guard lock(mutex_);
    hooks_.erase(handle);
}

CancelHookScope::CancelHookScope(std::shared_ptr<SessionContext> session, std::function<void()> hook)
    : session_(std::move(session))
{
    if (session_)
        handle_ = session_->AddCancelHook(std::move(hook));
}

CancelHookScope::~CancelHookScope()
{
    if (session_ && handle_)
        session_->RemoveCancelHook(handle_);
}

CurrentSessionScope::CurrentSessionScope(std::shared_ptr<SessionContext> session) : previous_(SessionContext::Current())
{
    SessionContext::SetCurrent(std::move(session));
}

CurrentSessionScope::~CurrentSessionScope()
{
    // Restores the session that was current when the scope began, so scopes nest.
    SessionContext::SetCurrent(std::move(previous_));
}

} // namespace qrv
