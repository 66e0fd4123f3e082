#pragma once

#include "platform/Export.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace qrv {

// Who the server objects of one client connection work for, and whether that client is still
// there. The daemon's transport makes one per connection, binds the user its login proved, and
// makes it current on the connection's thread while the objects of that connection are created,
// so every object learns its session from Current(). An object created without one (a client
// and its server in one process) makes its own, which binds the user of its first Connect.
//
// The user and the company are bound once: a later attempt to bind another is refused by the
// callers (RemoteDataModule, LookupServer). Cancel() may be called from any thread: it marks the
// session cancelled and runs the hooks that the running statements registered, so a statement
// of a client that went away stops at once.
class QRV_EXPORT SessionContext {
public:
    SessionContext() = default;
    SessionContext(const SessionContext&) = delete;
    SessionContext& operator=(const SessionContext&) = delete;

    // The session of the calling thread's connection; null outside a transport session.
    static std::shared_ptr<SessionContext> Current();
    // Makes `session` current on the calling thread (null clears it).
    static void SetCurrent(std::shared_ptr<SessionContext> session);
    // Current(), or a new session of its own for an object created outside a transport session.
    static std::shared_ptr<SessionContext> CurrentOrNew();

    // True when a login proved the user (the daemon); false for a session of its own in-process.
    bool Authenticated() const;
    void SetAuthenticatedUser(const QString& userId);

    // The user this session works for; empty until bound.
    QString UserId() const;
    bool HasUser() const;
    // Binds the user when none is bound yet; answers whether `userId` is (now) the session's user.
    bool BindUser(const QString& userId);

    // The company and company database of the session, bound by the first successful Connect.
    QString CompanyId() const;
    QString Database() const;
    bool HasCompany() const;
    // Binds when none is bound yet; answers whether the company is (now) the session's company.
    bool BindCompany(const QString& companyId, const QString& database);

    // Database connections the session's objects hold. With a cap (0: none) a connection beyond it is
    // refused, so one client cannot use up the server's files or its database's connections.
    void SetConnectionCap(int cap);
    int ConnectionCap() const;
    bool TryAcquireConnection();
    void ReleaseConnection();
    int Connections() const;

    bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void Cancel();

    // A hook that Cancel() runs (on the cancelling thread) while it is registered; runs at once
    // when the session is already cancelled. Answers a handle for RemoveCancelHook.
    int AddCancelHook(std::function<void()> hook);
    void RemoveCancelHook(int handle);

private:
    mutable std::mutex mutex_;
    QString userId_;
    bool authenticated_ = false;
    QString companyId_;
    QString database_;
    std::atomic<bool> cancelled_{false};
    int connectionCap_ = 0;
    int connections_ = 0;
    std::map<int, std::function<void()>> hooks_;
    int nextHook_ = 1;
};

// Keeps a cancel hook registered for the lifetime of the scope (a running statement).
class QRV_EXPORT CancelHookScope {
public:
    CancelHookScope(std::shared_ptr<SessionContext> session, std::function<void()> hook);
    ~CancelHookScope();
    CancelHookScope(const CancelHookScope&) = delete;
    CancelHookScope& operator=(const CancelHookScope&) = delete;

private:
    std::shared_ptr<SessionContext> session_;
    int handle_ = 0;
};

// Makes a session current on this thread for the scope and restores the previous one after.
class QRV_EXPORT CurrentSessionScope {
public:
    explicit CurrentSessionScope(std::shared_ptr<SessionContext> session);
    ~CurrentSessionScope();
    CurrentSessionScope(const CurrentSessionScope&) = delete;
    CurrentSessionScope& operator=(const CurrentSessionScope&) = delete;

private:
    std::shared_ptr<SessionContext> previous_;
};

} // namespace qrv
