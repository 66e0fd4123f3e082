#pragma once

#include "platform/automation/Variant.h"
#include "platform/dataset/Provider.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace qrv {

namespace transport {
class AppServerConnection;
}
namespace dataset {
class AppServerProviders;
}

// A data module's connection to one server object of the application server (MIDAS, scLookUpData). The
// client datasets of the data module name it as their remote server, so they reach the providers of whatever
// server object the connection holds at the moment they ask.
class TSocketConnection : public QObject, public dataset::RemoteServer {
    Q_OBJECT
public:
    TSocketConnection(const QString& serverName, QObject* owner);
    ~TSocketConnection() override;

    QString ServerName() const;
    QString ServerGUID;
    bool SupportCallbacks = false;
    QString Address() const;
    void SetAddress(const QString& address);
    quint16 Port() const;
    void SetPort(quint16 port);

    // Who the socket logs in as, and how it checks the server's certificate (remote servers only).
    void SetLogin(const QString& user, const QString& password, const QString& connectionKey);
    void SetTrust(const QString& caFile, const QString& fingerprint);

    bool Connected() const;
    // Creates the server object in this process for the loopback address, else over the socket.
    void Open();
    // Takes a server object created elsewhere as this connection's server.
    void SetAppServer(const Variant& appServer);
    void Close();
    Variant AppServer() const;

    dataset::Provider* FindProvider(const QString& name) override;

private:
    std::unique_ptr<transport::AppServerConnection> connection_;
    Variant handedOver_;
    std::unique_ptr<dataset::AppServerProviders> providers_;
    // Datasets still open on an earlier server object keep its providers until the data module goes.
    std::vector<std::unique_ptr<dataset::AppServerProviders>> retired_;
};

} // namespace qrv
