#include "platform/transport/ObjectServer.h"

#include "platform/os/Descriptors.h"
#include "platform/transport/ServerSession.h"
#include "platform/transport/SessionWatch.h"
#include "platform/transport/TransportErrors.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <functional>

#include <unistd.h>

namespace qrv::transport {

namespace {
// How often the watch looks for clients that hung up while their session runs a call.
constexpr int kWatchIntervalMs = 200;
} // namespace

// Takes the raw descriptor, so the socket object can be created on the session's own thread.
class ObjectServer::Listener : public QTcpServer {
public:
    explicit Listener(std::function<void(qintptr)> onIncoming) : onIncoming_(std::move(onIncoming)) {}

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming_(descriptor); }

private:
    std::function<void(qintptr)> onIncoming_;
};

ObjectServer::ObjectServer(ServerOptions options, QObject* parent)
    : QObject(parent), options_(std::make_shared<const ServerOptions>(std::move(options))),
      listener_(std::make_unique<Listener>([this](qintptr d) { accept(d); })),
      sessions_(std::make_shared<std::atomic<int>>(0)), watch_(std::make_shared<SessionWatch>())
{
    watchTimer_ = new QTimer(this);
    watchTimer_->setInterval(kWatchIntervalMs);
    connect(watchTimer_, &QTimer::timeout, this, [this] { watch_->CancelHungUp(); });
}

ObjectServer::~ObjectServer()
{
    Close();
}

void ObjectServer::say(const QString& line) const
{
    if (options_->log)
        options_->log(line);
}

void ObjectServer::Listen()
{
    if (!options_->address.isLoopback() && options_->connectionKey.isEmpty())
        throw ConnectionError(
            QStringLiteral("Refusing to listen on %1 without a connection key").arg(options_->address.toString()));
    if (!listener_->listen(options_->address, options_->port))
        throw ConnectionError(QStringLiteral("Cannot listen on %1:%2: %3")
                                  .arg(options_->address.toString())
                                  .arg(options_->port)
                                  .arg(listener_->errorString()));
    watchTimer_->start();
}

quint16 ObjectServer::Port() const
{
    return listener_->serverPort();
}

bool ObjectServer::Close()
{
    listener_->close();
    watchTimer_->stop();
    // What the sessions run is cancelled first, so that their threads come back to their event loops.
    watch_->CancelAll();
    const QList<QThread*> threads = std::exchange(threads_, {});
    for (QThread* thread : threads)
        thread->quit();
    const QDeadlineTimer deadline(options_->stopTimeoutMs);
    int stuck = 0;
    for (QThread* thread : threads) {
        if (thread->wait(deadline)) {
            delete thread;
            continue;
        }
        // A thread that runs on cannot be destroyed; the process is about to end anyway.
        ++stuck;
    }
    if (stuck > 0)
        say(QStringLiteral("%1 client sessions did not end within %2 ms").arg(stuck).arg(options_->stopTimeoutMs));
    return stuck == 0;
}

void ObjectServer::accept(qintptr descriptor)
{
    if (sessions_->load() >= options_->maxSessions) {
        ::close(int(descriptor));
        say(QStringLiteral("refused a client: %1 clients are served already").arg(options_->maxSessions));
        return;
    }
    if (!os::Descriptors::HaveSpare(options_->descriptorReserve)) {
        ::close(int(descriptor));
        say(QStringLiteral("refused a client: too few file descriptors are free"));
        return;
    }
    auto* thread = new QThread;
    auto* session = new ServerSession(descriptor, options_, sessions_, watch_);
    session->moveToThread(thread);
    connect(thread, &QThread::started, session, &ServerSession::Start);
    // Deferred deletion still runs on the thread after its loop ends, so the session dies there.
    connect(thread, &QThread::finished, session, &QObject::deleteLater);
    QPointer<QThread> guard(thread);
    connect(thread, &QThread::finished, this, [this, guard] {
        if (!guard)
            return;
        threads_.removeOne(guard.data());
        guard->wait();
        guard->deleteLater();
    });
    threads_.append(thread);
    thread->start();
}

} // namespace qrv::transport
