/*
 * Open builds a connection and greets: connectSocket opens a plain or TLS socket and waits for it
 * synchronously, then a Hello call sends the connection key, protocol version, user and password.
 * Call and Post both go through send, which numbers the request and writes one frame; Call then
 * blocks in readReply, which feeds the frame buffer and skips replies to other call ids until its
 * own arrives or the timeout passes. Failures close the socket and throw ConnectionError or
 * ProtocolError, and once closed IsConnected is false so later sends fail as a lost connection.
 * CreateObject wraps the returned object id in a RemoteObject holding the connection weakly.
 */
#include "platform/transport/SocketConnection.h"

#include "platform/automation/AutomationObject.h"
#include "platform/transport/RemoteObject.h"
#include "platform/transport/TransportErrors.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

namespace qrv::transport {

SocketConnection::SocketConnection(const Options& options) : options_(options), frames_(options.maxFrameSize) {}

SocketConnection::~SocketConnection()
{
    Close();
}

std::shared_ptr<SocketConnection> SocketConnection::Open(const Options& options)
{
    // The constructor is private, hence new instead of make_shared; shared ownership from the
    // start is what lets CreateObject hand out weak_from_this.
    std::shared_ptr<SocketConnection> connection(new SocketConnection(options));
    connection->connectAndGreet();
    return connection;
}

QString SocketConnection::PeerName() const
{
    return QStringLiteral("%1:%2").arg(options_.host).arg(options_.port);
}

bool SocketConnection::IsConnected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void SocketConnection::Close()
{
    if (!socket_)
        return;
    // Flushing before abort gives bytes still buffered, such as a posted request, a chance to
    // leave before the socket is dropped.
    socket_->flush();
    socket_->abort();
    socket_.reset();
}

void SocketConnection::connectSocket()
{
    // fail always throws, so code after a fail(...) line runs only when the step succeeded;
    // closing first leaves no half-open socket behind.
    auto fail = [this](const QString& why) {
        Close();
        throw ConnectionError(
            QStringLiteral("Cannot connect to the application server at %1: %2").arg(PeerName(), why));
    };
    if (!options_.tls) {
        socket_ = std::make_unique<QTcpSocket>();
        socket_->connectToHost(options_.host, options_.port);
        if (!socket_->waitForConnected(options_.timeoutMs))
            fail(socket_->errorString());
        return;
    }
    if (!QSslSocket::supportsSsl())
        fail(QStringLiteral("this system has no TLS library"));
    auto tls = std::make_unique<QSslSocket>();
    QSslConfiguration config = tls->sslConfiguration();
    if (!options_.caFile.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(options_.caFile);
        if (authorities.isEmpty())
            fail(QStringLiteral("no certificate in %1").arg(options_.caFile));
        config.setCaCertificates(authorities);
    }
    // The pin is normalised to the form toHex produces: "AB:CD:EF" becomes "abcdef". With a pin
    // and no caFile the chain is not verified; otherwise caFile or the system's CAs verify it.
    QByteArray pin = options_.fingerprint.toLatin1().toLower();
    pin.replace(':', QByteArray());
    // A pinned certificate is trusted for itself, signed by whomever; it is compared once the handshake is done.
    config.setPeerVerifyMode(options_.caFile.isEmpty() && !pin.isEmpty() ? QSslSocket::VerifyNone
                                                                         : QSslSocket::VerifyPeer);
    tls->setSslConfiguration(config);
    QSslSocket* raw = tls.get();
    socket_ = std::move(tls);
    raw->connectToHostEncrypted(options_.host, options_.port);
    if (!raw->waitForEncrypted(options_.timeoutMs)) {
        QStringList errors;
        // Handshake errors, when present, say more than the socket's own error string, so they are
        // joined with "; " and preferred.
        for (const QSslError& e : raw->sslHandshakeErrors())
            errors.append(e.errorString());
        fail(errors.isEmpty() ? raw->errorString() : errors.join(QLatin1String("; ")));
    }
    // The pin is checked even when the chain was also verified, so with both caFile and pin the
    // certificate must pass both.
    if (!pin.isEmpty() && raw->peerCertificate().digest(QCryptographicHash::Sha256).toHex() != pin)
        fail(QStringLiteral("its certificate does not have the pinned fingerprint"));
}

void SocketConnection::connectAndGreet()
{
    connectSocket();
    // The call id 0 here is replaced by send, so the greeting takes the first id, 1.
    Reply reply = Call(Request{0,
                               CallKind::Hello,
                               0,
                               QString(),
                               options_.connectionKey,
                               {kProtocolVersion, options_.user, options_.password}});
    if (reply.error) {
        Close();
        throw ConnectionError(QStringLiteral("The application server at %1 refused the connection: %2")
                                  .arg(PeerName(), reply.error->message));
    }
}

void SocketConnection::failLost()
{
    Close();
    throw ConnectionError(QStringLiteral("connection to %1 lost").arg(PeerName()));
}

void SocketConnection::send(Request& request)
{
    if (!IsConnected())
        failLost();
    // Ids rise by one per request; readReply relies on them to tell its reply from replies to
    // earlier posted requests.
    request.callId = nextCallId_++;
    // Encoding first: a value that cannot travel fails the call and leaves the stream intact.
    const QByteArray frame = WrapFrame(EncodeRequest(request), options_.maxFrameSize);
    // A short write counts as a lost connection, since a partial frame would corrupt the stream.
    if (socket_->write(frame) != frame.size())
        failLost();
}

Reply SocketConnection::Call(Request request)
{
    send(request);
    return readReply(request.callId);
}

void SocketConnection::Post(Request request)
{
    send(request);
    // No read follows a post to drive the socket, so the frame is flushed here.
    socket_->flush();
}

Reply SocketConnection::readReply(quint64 callId)
{
    // One deadline covers the whole wait: with timeoutMs 30000, several partial reads share those
    // 30 s rather than each getting them.
    QDeadlineTimer deadline(options_.timeoutMs);
    for (;;) {
        try {
            frames_.Append(socket_->readAll());
            while (auto payload = frames_.Next()) {
                Reply reply = DecodeReply(*payload, options_.limits);
                if (reply.callId == callId)
                    return reply;
            }
        } catch (const ProtocolError&) {
            // Whatever follows a bad frame cannot be trusted, so the connection ends with it.
            Close();
            throw;
        }
        // Bytes already received are decoded before this check, so a reply that arrived just
        // before the server closed is still returned.
        if (socket_->state() != QAbstractSocket::ConnectedState)
            failLost();
        // A failed wait ends the call only if the socket is still connected and nothing is
        // readable; if data came or the socket dropped, the next pass reads it or reports the
        // loss.
        if (deadline.hasExpired() || !socket_->waitForReadyRead(int(deadline.remainingTime()))) {
            if (socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0) {
                Close();
                throw ConnectionError(QStringLiteral("The application server at %1 did not answer within %2 ms")
                                          .arg(PeerName())
                                          .arg(options_.timeoutMs));
            }
        }
    }
}

Variant SocketConnection::CreateObject(const QString& progId)
{
    Request request;
    request.kind = CallKind::Create;
    request.progId = progId;
    Reply reply = Call(request);
    // The server's error is raised as the closest local exception type.
    if (reply.error)
        RaiseRemoteError(reply.error->className, reply.error->message);
    bool ok = false;
    // The result must convert to an unsigned integer; a string or empty result means the reply is
    // malformed.
    const quint64 objectId = reply.result.toULongLong(&ok);
    if (!ok)
        throw ProtocolError(QStringLiteral("The server answered the creation of %1 without an object").arg(progId));
    return VarFromDispatch(std::make_shared<RemoteObject>(weak_from_this(), objectId, progId));
}

} // namespace qrv::transport
