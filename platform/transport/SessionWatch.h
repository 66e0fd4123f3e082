#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace qrv {
class SessionContext;
}

namespace qrv::transport {

// Watches the connections of the sessions from outside their threads. A session's thread is
// deaf while it runs a call, so a client that hangs up in the middle of a long statement would
// only be noticed after it; the watch sees the hang-up on a copy of the session's descriptor
// and cancels the session's context, which stops the statement.
class SessionWatch {
public:
    SessionWatch() = default;
    ~SessionWatch();
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

    // Takes a copy of the descriptor, closed again by Remove.
    void Add(const void* session, int descriptor, std::shared_ptr<SessionContext> context);
    void Remove(const void* session);
    // Cancels the sessions whose clients have hung up.
    void CancelHungUp();
    void CancelAll();

private:
    struct Entry {
        int descriptor;
        std::shared_ptr<SessionContext> context;
    };
    std::mutex mutex_;
    std::map<const void*, Entry> entries_;
};

} // namespace qrv::transport
