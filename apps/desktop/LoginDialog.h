#pragma once

#include "platform/workcenter/WorkCenterSession.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;

namespace qrv::desktop {

struct LoginContext {
    QString user;
    QString company;
    QString database;
    // Kept for this run only, never stored.
    QString password;
};

// Who works with the shell today. The values of the last accepted login come back on the next start
// (the password never); the dialog closes only on a login the application server accepts.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(workcenter::WorkCenterSession::Settings server, QWidget* parent = nullptr);
    ~LoginDialog() override;

    // Values given on the command line win over the remembered ones; empty ones are left alone.
    void Prefill(const QString& user, const QString& company, const QString& database);
    LoginContext Login() const;
    // The server in this process trusts the operating-system user, so it asks for no password.
    bool PasswordAsked() const;
    // Why the last login was refused; empty after an accepted one.
    QString Refusal() const;

    void accept() override;

private:
    QString check(LoginContext& login);
    void fillDatabase();
    void refuse(const QString& reason);

    workcenter::WorkCenterSession::Settings server_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* company_;
    QLineEdit* database_;
    QLabel* refusal_;
};

} // namespace qrv::desktop
