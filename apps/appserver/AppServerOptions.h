#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace qrv::appserver {

// The command line of qrv-appserver, parsed apart from main so that its errors are plain messages.
struct AppServerOptions {
    QString configFile;
    QString dataFolder;
    QString connectionKey;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    // The port the client configuration connects to unless told otherwise.
    quint16 port = 211;
    bool help = false;
    bool version = false;
    // --set-password USER: store a new password for USER (read from standard input) and exit.
    QString setPasswordUser;
    // PostgreSQL: work as a superuser role (refused otherwise); also "AllowSuperuser=1" in "DBE Setting".
    bool allowSuperuser = false;
    // --max-clients N: clients served at once; a connection beyond them is closed at once.
    int maxClients = 200;

    // Parses the arguments after the program name; a malformed command line sets `error` instead.
    static AppServerOptions Parse(const QStringList& arguments, QString& error);
    static QString Usage();
};

} // namespace qrv::appserver
