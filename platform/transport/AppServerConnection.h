#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"

#include <QString>

#include <memory>

namespace qrv::transport {

class SocketConnection;

// A client's connection to one server object of the application server, as the data modules hold
// it: when the address is exactly "127.0.0.1" the object is created in this process (no socket at
// all); any other address connects to qrv-appserver and has the object created there. Either way the
// object is an automation reference, so callers cannot tell the two apart.
class QRV_EXPORT AppServerConnection {
public:
    static constexpr quint16 kDefaultPort = 211;
    static QString LocalAddress() { return QStringLiteral("127.0.0.1"); }

    explicit AppServerConnection(QString serverName);
    ~AppServerConnection();
    AppServerConnection(const AppServerConnection&) = delete;
    AppServerConnection& operator=(const AppServerConnection&) = delete;

    const QString& ServerName() const { return serverName_; }
    const QString& Address() const { return address_; }
    void SetAddress(const QString& address) { address_ = address; }
    quint16 Port() const { return port_; }
    void SetPort(quint16 port) { port_ = port; }
    void SetConnectionKey(const QString& key) { connectionKey_ = key; }
    // The login a remote server checks; the server object in this process needs none.
    void SetLogin(const QString& user, const QString& password)
    {
        user_ = user;
        password_ = password;
    }
    void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    // How the server's certificate is checked (SocketConnection::Options). TLS is used whenever one
    // of them is set, and always for a server beyond this machine.
    void SetTrust(const QString& caFile, const QString& fingerprint)
    {
        caFile_ = caFile;
        fingerprint_ = fingerprint;
    }

    bool IsLocal() const { return address_ == LocalAddress(); }
    bool Connected() const;
    // Creates the server object; raises "Invalid class string" when a local server is not installed
    // in this process, ConnectionError when the remote one cannot be reached or refuses the key.
    void Open();
    // Releases the object and closes the socket, if any.
    void Close();
    // The server object; Empty while not connected.
    const Variant& AppServer() const { return appServer_; }

private:
    QString serverName_;
    QString address_ = LocalAddress();
    quint16 port_ = kDefaultPort;
    QString connectionKey_;
    QString user_;
    QString password_;
    QString caFile_;
    QString fingerprint_;
    int timeoutMs_ = 30000;
    std::shared_ptr<SocketConnection> socket_;
    Variant appServer_;
};

} // namespace qrv::transport
