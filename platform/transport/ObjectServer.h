#pragma once

#include "platform/Export.h"
#include "platform/transport/Frame.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace qrv::transport {

struct ServerOptions {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
    // Required for any address other than loopback; every client must then present it.
    QString connectionKey;
    // With both, every connection runs over TLS; required, like the key, beyond loopback.
    QSslCertificate certificate;
    QSslKey privateKey;
    // The ProgIDs clients may create; anything else is refused even if the process knows it.
    QStringList allowedProgIds;
    qint64 maxFrameSize = kDefaultMaxFrameSize;
    CborLimits limits;
    int maxObjectsPerClient = 4096;
    // Proves the user and password of a greeting. When set, a session serves nothing until its
    // greeting passes it, and the session works for that user; a failed greeting is logged,
    // answered after failedLoginDelayMs and hung up.
    std::function<bool(const QString& user, const QString& password)> checkLogin;
    int failedLoginDelayMs = 1000;
};

// Serves automation objects to socket clients. Each client gets a session on its own thread
// with its own event loop: the objects it creates are made, called and released on that
// thread, so an object may keep thread-bound resources such as its database connection, and
// one slow call never holds up other clients. The server object itself lives on the thread
// that runs its event loop and only accepts connections there.
class QRV_EXPORT ObjectServer : public QObject {
    Q_OBJECT
public:
    explicit ObjectServer(ServerOptions options, QObject* parent = nullptr);
    ~ObjectServer() override;

    // Starts listening; a non-loopback address without a key or TLS, or a busy port, raises ConnectionError.
    void Listen();
    // Stops listening and ends every session, releasing their objects.
    void Close();

    quint16 Port() const;
    // Sessions whose objects are still alive; readable from any thread.
    int SessionCount() const { return sessions_->load(); }

private:
    class Listener;
    void accept(qintptr descriptor);

    std::shared_ptr<const ServerOptions> options_;
    std::unique_ptr<Listener> listener_;
    QList<QThread*> threads_;
    std::shared_ptr<std::atomic<int>> sessions_;
};

} // namespace qrv::transport
