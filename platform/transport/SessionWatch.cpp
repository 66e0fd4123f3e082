/*
 * Keeps one entry per session, keyed by the session's address and guarded by one mutex, holding a
 * duplicate of its socket descriptor and its context. Add duplicates the descriptor so the watch
 * polls its own copy; Remove closes that copy, and the destructor closes any copies still held.
 * CancelHungUp polls the copies of contexts not yet cancelled without waiting and cancels those
 * whose peer hung up or failed, while CancelAll cancels every registered context. Cancelling runs
 * after the lock is released, on shared_ptr copies, so the contexts stay alive even if Remove runs
 * meanwhile.
 */
#include "platform/transport/SessionWatch.h"

#include "platform/session/SessionContext.h"

#include <vector>

#include <poll.h>
#include <unistd.h>

namespace qrv::transport {

SessionWatch::~SessionWatch()
{
    for (auto& [session, entry] : entries_)
        ::close(entry.descriptor);
}

void SessionWatch::Add(const void* session, int descriptor, std::shared_ptr<SessionContext> context)
{
    // When dup fails the session is simply not watched, and Add returns without a sign.
    const int copy = ::dup(descriptor);
    if (copy < 0)
        return;
    std::lock_guard lock(mutex_);
    entries_[session] = Entry{copy, std::move(context)};
}

void SessionWatch::Remove(const void* session)
{
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(session);
    if (it == entries_.end())
        return;
    ::close(it->second.descriptor);
    entries_.erase(it);
}

void SessionWatch::CancelHungUp()
{
    std::vector<std::shared_ptr<SessionContext>> gone;
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty())
            return;
        std::vector<pollfd> fds;
        std::vector<SessionContext*> owners;
        for (const auto& [session, entry] : entries_) {
            // Contexts that are already cancelled are not polled, so they are never cancelled
            // twice from here.
            if (entry.context->IsCancelled())
                continue;
            fds.push_back(pollfd{entry.descriptor, POLLRDHUP, 0});
            owners.push_back(entry.context.get());
        }
        // A timeout of 0 makes poll a check that does not block; no ready descriptor (0) or a poll
        // error (-1) ends the call with nothing cancelled.
        if (fds.empty() || ::poll(fds.data(), nfds_t(fds.size()), 0) <= 0)
            return;
        // owners runs parallel to fds, so a hang-up reported on fds[2] belongs to the context at
        // owners[2], whose shared_ptr is then found in the map.
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR))
                for (const auto& [session, entry] : entries_)
                    if (entry.context.get() == owners[i])
                        gone.push_back(entry.context);
    }
    // Outside the lock: the hooks may take time and must not hold up sessions that come and go.
    for (const auto& context : gone)
        context->Cancel();
}

void SessionWatch::CancelAll()
{
    std::vector<std::shared_ptr<SessionContext>> all;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [session, entry] : entries_)
            all.push_back(entry.context);
    }
    for (const auto& context : all)
        context->Cancel();
}

} // namespace qrv::transport
