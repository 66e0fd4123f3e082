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
class QTimer;

namespace qrv::transport {

class SessionWatch;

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
    // Until it has greeted, a client may send frames of this size only, and nothing but its greeting.
    qint64 maxGreetingSize = 4096;
    // A new connection must greet within this; a frame that has begun must arrive whole within this;
    // a session that sends nothing for this long is closed.
    int greetingTimeoutMs = 10000;
    int frameTimeoutMs = 30000;
    int idleTimeoutMs = 30 * 60 * 1000;
    // Clients served at once; a connection beyond them is closed at once.
    int maxSessions = 200;
    // Objects one client may hold; each holds at most a few database connections.
    int maxObjectsPerClient = 16;
    // Database connections the objects of one client may hold together.
    int maxDatabaseConnectionsPerClient = 32;
    // Once this many bytes of replies wait unsent, the session reads no more requests until they drain;
    // when they do not drain within the stall time, the session ends.
    qint64 maxUnsentReplyBytes = qint64(8) * 1024 * 1024;
    int writeStallTimeoutMs = 60000;
    // New clients and new objects are refused while fewer file descriptors than this are free.
    long descriptorReserve = 64;
    // How long Close() waits for the sessions to end after cancelling what they run.
    int stopTimeoutMs = 10000;
    // Where the server says what it refused and why (a line each); nothing is said when empty.
    std::function<void(const QString&)> log;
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
    // Stops listening, cancels what every session runs and ends the sessions, releasing their
    // objects. Answers false when some session did not end within the stop time-out.
    bool Close();

    quint16 Port() const;
    // Sessions whose objects are still alive; readable from any thread.
    int SessionCount() const { return sessions_->load(); }

private:
    class Listener;
    void accept(qintptr descriptor);

    void say(const QString& line) const;

    std::shared_ptr<const ServerOptions> options_;
    std::unique_ptr<Listener> listener_;
    QList<QThread*> threads_;
    std::shared_ptr<std::atomic<int>> sessions_;
    std::shared_ptr<SessionWatch> watch_;
    QTimer* watchTimer_ = nullptr;
};

} // namespace qrv::transport
