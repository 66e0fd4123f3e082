#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"

#include <QString>

#include <memory>

namespace qrv::transport {
class AppServerConnection;
}

namespace qrv::workcenter {

// What one work centre shares with the services it hands out (validator, counter, F2Window): who is
// logged in and one connection to the lookup server "F2WindowS.Class1", opened on first use.
class QRV_EXPORT WorkCenterSession {
public:
    struct Settings {
        QString address = "127.0.0.1";
        quint16 port = 211;
        QString connectionKey;
        // How the certificate of a TLS server is checked (a CA file, or a pinned SHA-256 fingerprint).
        QString caFile;
        QString fingerprint;
    };

    explicit WorkCenterSession(Settings settings);
    ~WorkCenterSession();
    WorkCenterSession(const WorkCenterSession&) = delete;
    WorkCenterSession& operator=(const WorkCenterSession&) = delete;

    // The session of the work centre the shell logged in with last; none before a login.
    static std::shared_ptr<WorkCenterSession> Current();
    static void MakeCurrent(const std::shared_ptr<WorkCenterSession>& session);

    const QString& UserId() const;
    const QString& CompanyId() const;
    // What the program windows of this login log in to the application server with.
    const QString& Password() const { return password_; }
    // The company's database name, resolved through the lookup server (QRVMB "02") once per login.
    QString Database() const;
    enum class LoginCheck { Accepted, UnknownCompany, NoRights };
    // What the server says of this login before a program runs with it: the company must exist and the
    // user be active with rights in it. A refused daemon login raises ConnectionError, which says why.
    LoginCheck CheckLogin();
    // The password is what the daemon's login checks; a changed login opens a new connection.
    void SetLogin(const QString& user, const QString& company, const QString& password = QString());
    // The lookup server's automation reference; raises ConnectionError / "Invalid class string" as
    // AppServerConnection does.
    Variant LookupServer();

    const Settings& ConnectionSettings() const { return settings_; }

private:
    // The company's database; empty when the lookup server knows no such company.
    QString resolveDatabase() const;

    Settings settings_;
    QString user_;
    QString company_;
    QString password_;
    mutable QString database_;
    std::unique_ptr<transport::AppServerConnection> connection_;
};

} // namespace qrv::workcenter
