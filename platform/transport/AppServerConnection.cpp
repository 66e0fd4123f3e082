/*
 * Opens and closes the server object an AppServerConnection holds. For the local address, Open
 * creates the object in this process; for any other address, it opens a SocketConnection from the
 * stored settings and has the object created over it. Close drops the object reference before the
 * socket, and Connected checks both.
 */
#include "platform/transport/AppServerConnection.h"

#include "platform/automation/OleClassRegistry.h"
#include "platform/transport/SocketConnection.h"

#include <QHostAddress>

namespace qrv::transport {

namespace {
// A literal address is judged by Qt. Any other host counts as loopback only when it is "localhost"
// in any case.
bool IsLoopback(const QString& host)
{
    QHostAddress address;
    if (address.setAddress(host))
        return address.isLoopback();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}
} // namespace

AppServerConnection::AppServerConnection(QString serverName) : serverName_(std::move(serverName)) {}

AppServerConnection::~AppServerConnection()
{
    Close();
}

bool AppServerConnection::Connected() const
{
    return !VarIsEmpty(appServer_) && (!socket_ || socket_->IsConnected());
}

void AppServerConnection::Open()
{
    if (Connected())
        return;
    Close();
    if (IsLocal()) {
        appServer_ = CreateOleObject(serverName_);
        return;
    }
    SocketConnection::Options options;
    options.host = address_;
    options.port = port_;
    options.connectionKey = connectionKey_;
    options.user = user_;
    options.password = password_;
    options.caFile = caFile_;
    options.fingerprint = fingerprint_;
    // TLS is left off only for a loopback address with neither a CA file nor a fingerprint.
    options.tls = !caFile_.isEmpty() || !fingerprint_.isEmpty() || !IsLoopback(address_);
    options.timeoutMs = timeoutMs_;
    std::shared_ptr<SocketConnection> socket = SocketConnection::Open(options);
    appServer_ = socket->CreateObject(serverName_);
    socket_ = std::move(socket);
}

void AppServerConnection::Close()
{
    appServer_ = VarEmpty();
    if (socket_) {
        socket_->Close();
        socket_.reset();
    }
}

} // namespace qrv::transport
