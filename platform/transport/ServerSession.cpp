#include "platform/transport/ServerSession.h"

#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/os/Descriptors.h"
#include "platform/session/SessionContext.h"
#include "platform/transport/ObjectServer.h"
#include "platform/transport/SessionWatch.h"
#include "platform/transport/TransportErrors.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace qrv::transport {

namespace {
// Qt keeps reading from the kernel while we are busy; this bounds what it holds beyond one frame.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;

// Longer names and passwords than these are no login of ours; they are refused unread.
constexpr qsizetype kMaxUserLength = 64;
constexpr qsizetype kMaxPasswordLength = 1024;

// Compares without an early exit, so the time taken does not reveal how much of a key matched.
bool sameKey(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned diff = unsigned(x.size() ^ y.size());
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= unsigned(uchar(x[i]) ^ uchar(y.isEmpty() ? 0 : y[i % y.size()]));
    return diff == 0;
}

RemoteFault faultOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const Exception*>(&e))
        return RemoteFault{q->ClassName(), q->Message()};
    return RemoteFault{QStringLiteral("Exception"), QString::fromLocal8Bit(e.what())};
}
} // namespace

ServerSession::ServerSession(qintptr descriptor, std::shared_ptr<const ServerOptions> options,
                             std::shared_ptr<std::atomic<int>> liveSessions, std::shared_ptr<SessionWatch> watch)
    : descriptor_(descriptor), options_(std::move(options)), liveSessions_(std::move(liveSessions)),
      watch_(std::move(watch)), context_(std::make_shared<SessionContext>()), frames_(options_->maxGreetingSize)
{
    context_->SetConnectionCap(options_->maxDatabaseConnectionsPerClient);
    ++*liveSessions_;
}

ServerSession::~ServerSession()
{
    watch_->Remove(this);
    objects_.clear();
    SessionContext::SetCurrent(nullptr);
    --*liveSessions_;
}

QTimer* ServerSession::makeTimer(int milliseconds, const QString& why)
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(milliseconds);
    connect(timer, &QTimer::timeout, this, [this, why] { drop(why); });
    return timer;
}

void ServerSession::Start()
{
    // Every object this client creates is made on this thread and learns its session here.
    SessionContext::SetCurrent(context_);
    QSslSocket* tls = nullptr;
    if (!options_->certificate.isNull()) {
        tls = new QSslSocket(this);
        tls->setLocalCertificate(options_->certificate);
        tls->setPrivateKey(options_->privateKey);
        tls->setPeerVerifyMode(QSslSocket::VerifyNone); // clients prove themselves by key and login
        socket_ = tls;
    } else {
        socket_ = new QTcpSocket(this);
    }
    if (!socket_->setSocketDescriptor(descriptor_)) {
        end();
        return;
    }
    watch_->Add(this, int(descriptor_), context_);
    socket_->setReadBufferSize(kSocketReadBuffer);
    greetingTimer_ = makeTimer(options_->greetingTimeoutMs, QStringLiteral("it did not greet in time"));
    frameTimer_ = makeTimer(options_->frameTimeoutMs, QStringLiteral("a message did not arrive whole in time"));
    idleTimer_ = makeTimer(options_->idleTimeoutMs, QStringLiteral("it was idle too long"));
    stallTimer_ = makeTimer(options_->writeStallTimeoutMs, QStringLiteral("it did not read its replies"));
    connect(socket_, &QTcpSocket::readyRead, this, &ServerSession::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &ServerSession::onBytesWritten);
    connect(socket_, &QTcpSocket::disconnected, this, &ServerSession::end);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ServerSession::end);
    // The greeting's deadline covers the handshake too.
    greetingTimer_->start();
    // Until the handshake is done, readyRead brings nothing; a client that fails it is dropped.
    if (tls)
        tls->startServerEncryption();
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
}

void ServerSession::drop(const QString& why)
{
    if (ending_)
        return;
    if (options_->log && socket_)
        options_->log(QStringLiteral("closed the connection of %1:%2: %3")
                          .arg(socket_->peerAddress().toString())
                          .arg(socket_->peerPort())
                          .arg(why));
    end();
}

void ServerSession::end()
{
    if (ending_)
        return;
    ending_ = true;
    // Whatever still runs for this client stops; then the objects go, on this thread, while
    // whatever they hold is still usable here.
    context_->Cancel();
    watch_->Remove(this);
    objects_.clear();
    if (socket_)
        socket_->abort();
    QThread::currentThread()->quit();
}

void ServerSession::onReadyRead()
{
    try {
        while (!ending_ && !hangingUp_) {
            // A client that does not read its replies is not served further until it does.
            if (socket_->bytesToWrite() > options_->maxUnsentReplyBytes) {
                paused_ = true;
                // The frame that waits now waits for us, not for the client.
                frameTimer_->stop();
                if (!stallTimer_->isActive())
                    stallTimer_->start();
                break;
            }
            const auto payload = frames_.Next();
            if (!payload) {
                if (socket_->bytesAvailable() <= 0)
                    break;
                frames_.Append(socket_->read(kSocketReadBuffer));
                continue;
            }
            frameTimer_->stop();
            const Request request = DecodeRequest(*payload, options_->limits);
            if (!greeted_ && request.kind != CallKind::Hello)
                throw ProtocolError(QStringLiteral("The first message was not a greeting"));
            if (greeted_ && request.kind == CallKind::Hello)
                throw ProtocolError(QStringLiteral("A second greeting"));
            sendReply(handle(request));
            if (hangingUp_) {
                socket_->disconnectFromHost();
                return;
            }
            if (greeted_) {
                greetingTimer_->stop();
                frames_.SetMaxFrameSize(options_->maxFrameSize);
                idleTimer_->start();
            }
        }
        if (!ending_ && !paused_ && frames_.HasPartialFrame() && !frameTimer_->isActive())
            frameTimer_->start();
    } catch (const ProtocolError& e) {
        // A client that sends garbage loses its connection; the other sessions never notice.
        drop(e.Message());
    }
}

void ServerSession::onBytesWritten()
{
    if (!paused_ || ending_ || socket_->bytesToWrite() > options_->maxUnsentReplyBytes)
        return;
    paused_ = false;
    stallTimer_->stop();
    // What arrived meanwhile waits in the buffers; no new readyRead will announce it.
    QMetaObject::invokeMethod(this, &ServerSession::onReadyRead, Qt::QueuedConnection);
}

void ServerSession::sendReply(Reply reply)
{
    QByteArray frame;
    try {
        frame = WrapFrame(EncodeReply(reply), options_->maxFrameSize);
    } catch (const Exception& e) {
        // The call ran, but its answer cannot travel: tell the client instead of leaving it waiting.
        frame = WrapFrame(EncodeReply(Reply{reply.callId, Variant(), {}, faultOf(e)}), options_->maxFrameSize);
    }
    socket_->write(frame);
}

Reply ServerSession::handle(const Request& request)
{
    Reply reply;
    reply.callId = request.callId;
    if (request.kind == CallKind::Hello) {
        reply.error = greet(request);
        if (reply.error) {
            // Answer, then hang up once the answer is out; the disconnect ends the session.
            hangingUp_ = true;
            return reply;
        }
        greeted_ = true;
        return reply;
    }
    try {
        switch (request.kind) {
        case CallKind::Create: reply.result = create(request.progId); break;
        case CallKind::Invoke: {
            QVariantList args = request.args;
            reply.result = object(request.objectId)->invoke(request.member, args);
            reply.args = std::move(args);
            break;
        }
        case CallKind::Get: reply.result = object(request.objectId)->property(request.member); break;
        case CallKind::Set:
            if (request.args.size() != 1)
                throw AutomationError(QStringLiteral("Setting %1 needs exactly one value").arg(request.member));
            object(request.objectId)->setProperty(request.member, request.args[0]);
            break;
        case CallKind::Release: objects_.remove(request.objectId); break;
        case CallKind::Hello: break;
        }
    } catch (const std::exception& e) {
        reply.error = faultOf(e);
        reply.result = Variant();
        reply.args.clear();
    }
    return reply;
}

std::optional<RemoteFault> ServerSession::greet(const Request& hello)
{
    auto refuse = [](const QString& why) { return RemoteFault{ConnectionError(QString()).ClassName(), why}; };
    // [version, user, password]
    if (hello.args.size() != 3 || hello.args[0].toInt() != kProtocolVersion)
        return refuse(QStringLiteral("unsupported protocol version"));
    if (!options_->connectionKey.isEmpty() && !sameKey(hello.member, options_->connectionKey))
        return refuse(QStringLiteral("connection key refused"));
    if (!options_->checkLogin)
        return std::nullopt;
    const QString user = hello.args[1].toString().trimmed();
    const QString password = hello.args[2].toString();
    const bool plausible = hello.args[1].typeId() == QMetaType::QString &&
                           hello.args[2].typeId() == QMetaType::QString && !user.isEmpty() &&
                           user.size() <= kMaxUserLength && password.size() <= kMaxPasswordLength;
    // One line whatever the client sent as its name.
    QString shown = user.left(kMaxUserLength);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char('?');
    const QString peer = socket_ ? socket_->peerAddress().toString() : QString();
    if (plausible && options_->checkLogin(user, password)) {
        context_->SetAuthenticatedUser(user);
        if (options_->log)
            options_->log(QStringLiteral("login of user \"%1\" from %2").arg(shown, peer));
        return std::nullopt;
    }
    if (options_->log)
        options_->log(QStringLiteral("failed login of user \"%1\" from %2").arg(shown, peer));
    // Each guess costs the guesser this long; only this session's thread waits.
    QThread::msleep(static_cast<unsigned long>(qMax(0, options_->failedLoginDelayMs)));
    return refuse(QStringLiteral("login refused"));
}

Variant ServerSession::create(const QString& progId)
{
    bool allowed = false;
    for (const QString& id : options_->allowedProgIds)
        allowed = allowed || id.trimmed().compare(progId.trimmed(), Qt::CaseInsensitive) == 0;
    if (!allowed)
        throw AutomationError(QStringLiteral("Class %1 is not served by this application server").arg(progId));
    if (objects_.size() >= options_->maxObjectsPerClient)
        throw AutomationError(
            QStringLiteral("Too many objects on one connection (at most %1)").arg(options_->maxObjectsPerClient));
    if (!os::Descriptors::HaveSpare(options_->descriptorReserve))
        throw AutomationError(QStringLiteral("The application server has too many open files to create an object now; "
                                             "try again later"));
    const Dispatch object = VarToDispatch(CreateOleObject(progId));
    const quint64 id = nextObjectId_++;
    objects_.insert(id, object);
    return Variant(qulonglong(id));
}

Dispatch ServerSession::object(quint64 objectId) const
{
    const Dispatch found = objects_.value(objectId);
    if (!found)
        throw AutomationError(QStringLiteral("No object %1 on this connection").arg(objectId));
    return found;
}

} // namespace qrv::transport
