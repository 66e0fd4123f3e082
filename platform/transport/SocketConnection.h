#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"
#include "platform/transport/Frame.h"

#include <QString>

#include <memory>

class QTcpSocket;

namespace qrv::transport {

// The client end of a connection to the application server. Calls are synchronous, as the
// shell is single-threaded: each request waits for its reply (or the timeout) before returning.
// The objects it creates hold the connection weakly; once it is gone their calls fail clearly.
class QRV_EXPORT SocketConnection : public std::enable_shared_from_this<SocketConnection> {
public:
    struct Options {
        QString host = QStringLiteral("localhost");
        quint16 port = 0;
        QString connectionKey;
        // The login the greeting carries; a server that checks logins refuses a wrong one.
        QString user;
        QString password;
        // TLS: the server's certificate must be signed by a certificate of caFile, or have the
        // pinned SHA-256 fingerprint (hex, colons allowed); with neither, the system's CAs decide.
        bool tls = false;
        QString caFile;
        QString fingerprint;
        int timeoutMs = 30000;
        qint64 maxFrameSize = kDefaultMaxFrameSize;
        CborLimits limits;
    };

    // Connects and introduces itself; a refused connection, certificate, key or login raises ConnectionError.
    static std::shared_ptr<SocketConnection> Open(const Options& options);
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // A proxy for an object the server creates by ProgID, held in a Variant like any automation object.
    Variant CreateObject(const QString& progId);

    // Sends a request and waits for its reply; the reply's error is not raised here.
    Reply Call(Request request);
    // Sends a request whose reply nobody waits for (releasing an object).
    void Post(Request request);

    bool IsConnected() const;
    void Close();
    // "host:port", as error messages name the server.
    QString PeerName() const;

private:
    explicit SocketConnection(const Options& options);
    void connectAndGreet();
    // Connects the socket, with TLS when asked; raises ConnectionError saying why it could not.
    void connectSocket();
    void send(Request& request);
    Reply readReply(quint64 callId);
    [[noreturn]] void failLost();

    Options options_;
    std::unique_ptr<QTcpSocket> socket_;
    FrameBuffer frames_;
    quint64 nextCallId_ = 1;
    // Replies to posted requests arrive before the reply being waited for and are skipped.
    quint64 waitingFor_ = 0;
};

} // namespace qrv::transport
