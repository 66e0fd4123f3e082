#include "platform/transport/ObjectServer.h"

#include "platform/transport/ServerSession.h"
#include "platform/transport/TransportErrors.h"

#include <QPointer>
#include <QTcpServer>
#include <QThread>

#include <functional>

namespace qrv::transport {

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
      sessions_(std::make_shared<std::atomic<int>>(0))
{
}

ObjectServer::~ObjectServer()
{
    Close();
}

void ObjectServer::Listen()
{
    if (!options_->address.isLoopback() && options_->connectionKey.isEmpty())
        throw ConnectionError(
            QStringLiteral("Refusing to listen on %1 without a connection key").arg(options_->address.toString()));
    if (options_->certificate.isNull() != options_->privateKey.isNull())
        throw ConnectionError(QStringLiteral("TLS needs both a certificate and its private key"));
    if (!options_->address.isLoopback() && options_->certificate.isNull())
        throw ConnectionError(QStringLiteral("Refusing to listen on %1 without TLS (a certificate and its key)")
                                  .arg(options_->address.toString()));
    if (!listener_->listen(options_->address, options_->port))
        throw ConnectionError(QStringLiteral("Cannot listen on %1:%2: %3")
                                  .arg(options_->address.toString())
                                  .arg(options_->port)
                                  .arg(listener_->errorString()));
}

quint16 ObjectServer::Port() const
{
    return listener_->serverPort();
}

void ObjectServer::Close()
{
    listener_->close();
    const QList<QThread*> threads = std::exchange(threads_, {});
    for (QThread* thread : threads) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

void ObjectServer::accept(qintptr descriptor)
{
    auto* thread = new QThread;
    auto* session = new ServerSession(descriptor, options_, sessions_);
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
