#include "platform/transport/RemoteObject.h"

#include "platform/transport/SocketConnection.h"
#include "platform/transport/TransportErrors.h"

namespace qrv::transport {

RemoteObject::RemoteObject(std::weak_ptr<SocketConnection> connection, quint64 objectId, QString progId)
    : connection_(std::move(connection)), objectId_(objectId), progId_(std::move(progId))
{
}

RemoteObject::~RemoteObject()
{
    // The server releases everything when the connection ends, so a failed release loses nothing.
    try {
        // Release goes out only while the connection is still up, and any exception is swallowed
        // so the destructor never throws.
        if (auto c = connection_.lock(); c && c->IsConnected())
            c->Post(Request{0, CallKind::Release, objectId_, QString(), QString(), {}});
    } catch (const std::exception&) {
    }
}

std::shared_ptr<SocketConnection> RemoteObject::connection() const
{
    auto c = connection_.lock();
    if (!c)
        throw ConnectionError(QStringLiteral("The connection to the application server for %1 is closed").arg(progId_));
    return c;
}

Variant RemoteObject::invoke(const QString& name, QVariantList& args)
{
    Reply reply = connection()->Call(Request{0, CallKind::Invoke, objectId_, QString(), name, args});
    if (reply.error)
        RaiseRemoteError(reply.error->className, reply.error->message);
    // Arguments are copied back position by position, so a reply with a different count is
    // refused; for example, three sent and two returned raises ProtocolError.
    if (reply.args.size() != args.size())
        throw ProtocolError(QStringLiteral("The server answered %1 with %2 arguments instead of %3")
                                .arg(name)
                                .arg(reply.args.size())
                                .arg(args.size()));
    args = std::move(reply.args);
    return reply.result;
}

Variant RemoteObject::property(const QString& name)
{
    Reply reply = connection()->Call(Request{0, CallKind::Get, objectId_, QString(), name, {}});
    if (reply.error)
        RaiseRemoteError(reply.error->className, reply.error->message);
    return reply.result;
}

void RemoteObject::setProperty(const QString& name, const Variant& value)
{
    Reply reply = connection()->Call(Request{0, CallKind::Set, objectId_, QString(), name, {value}});
    if (reply.error)
        RaiseRemoteError(reply.error->className, reply.error->message);
}

} // namespace qrv::transport
