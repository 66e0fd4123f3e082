/*
 * Wraps an AppServerConnection and lets a server object handed over from elsewhere stand in for
 * the socket's. While handedOver_ holds a dispatch value, Connected and AppServer answer from it
 * instead of the connection. SetAppServer closes the socket before taking the object, and Close
 * drops both. FindProvider keeps one provider set for the current server object and rebuilds it
 * when that object changes.
 */
#include "datamodules/SocketConnection.h"

#include "platform/automation/AutomationObject.h"
#include "platform/dataset/DispatchProvider.h"
#include "platform/transport/AppServerConnection.h"

namespace qrv {

TSocketConnection::TSocketConnection(const QString& serverName, QObject* owner)
    : QObject(owner), connection_(std::make_unique<transport::AppServerConnection>(serverName))
{
}

TSocketConnection::~TSocketConnection() = default;

QString TSocketConnection::ServerName() const
{
    return connection_->ServerName();
}

QString TSocketConnection::Address() const
{
    return connection_->Address();
}

void TSocketConnection::SetAddress(const QString& address)
{
    connection_->SetAddress(address);
}

quint16 TSocketConnection::Port() const
{
    return connection_->Port();
}

void TSocketConnection::SetPort(quint16 port)
{
    connection_->SetPort(port);
}

// User, password and connection key are always set together.
void TSocketConnection::SetLogin(const QString& user, const QString& password, const QString& connectionKey)
{
    connection_->SetLogin(user, password);
    connection_->SetConnectionKey(connectionKey);
}

void TSocketConnection::SetTrust(const QString& caFile, const QString& fingerprint)
{
    connection_->SetTrust(caFile, fingerprint);
}

bool TSocketConnection::Connected() const
{
    return VarIsDispatch(handedOver_) || connection_->Connected();
}

void TSocketConnection::Open()
{
    // When a handed-over object is present, Connected is already true, so the socket is not opened
    // over it.
    if (!Connected())
        connection_->Open();
}

void TSocketConnection::SetAppServer(const Variant& appServer)
{
    connection_->Close();
    handedOver_ = appServer;
}

void TSocketConnection::Close()
{
    handedOver_ = Variant();
    connection_->Close();
}

Variant TSocketConnection::AppServer() const
{
    return VarIsDispatch(handedOver_) ? handedOver_ : connection_->AppServer();
}

dataset::Provider* TSocketConnection::FindProvider(const QString& name)
{
    const Variant server = AppServer();
    if (!VarIsDispatch(server))
        return nullptr;
    // Server objects are compared by dispatch identity, so a new object, whether handed over or
    // reopened, gets a fresh provider set.
    if (!providers_ || VarToDispatch(providers_->AppServer()) != VarToDispatch(server)) {
        // The old set is retired rather than freed, so providers that datasets still use stay
        // valid.
        if (providers_)
            retired_.push_back(std::move(providers_));
        providers_ = std::make_unique<dataset::AppServerProviders>(server);
    }
    return providers_->FindProvider(name);
}

} // namespace qrv
