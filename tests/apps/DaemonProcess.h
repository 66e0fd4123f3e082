#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/automation/Variant.h"
#include "platform/transport/SocketConnection.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/TestText.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace qrv::test {

inline const QString kProgram = QStringLiteral(QRV_BINARY_DIR "/bin/qrv-appserver");
// Safety limit for the daemon's start (which creates the demo databases) and stop; never an assertion on speed.
constexpr int kSafetyMs = 60000;
// The password the demo users ship with.
inline const QString kDemoPassword = QStringLiteral("qrv-demo");

// The daemon as a separate process; the kernel picks its port and the daemon reports it in its first line.
class Daemon {
public:
    Daemon(const QStringList& arguments, const QString& workingDirectory)
    {
        process_.setProgram(kProgram);
        process_.setArguments(arguments);
        process_.setWorkingDirectory(workingDirectory);
        process_.start();
    }
    ~Daemon()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kSafetyMs);
        }
    }

    // Waits for the line that announces the port; false if the daemon ended or said nothing.
    bool WaitListening()
    {
        static const QRegularExpression listening(QStringLiteral("listening on .*:(\\d+)"));
        while (!output_.contains('\n')) {
            if (!process_.waitForReadyRead(kSafetyMs))
                return false;
            output_ += process_.readAllStandardOutput();
        }
        const QRegularExpressionMatch match = listening.match(QString::fromLocal8Bit(output_));
        if (!match.hasMatch())
            return false;
        port_ = static_cast<quint16>(match.captured(1).toUInt());
        return port_ != 0;
    }

    // Runs the daemon to its end; false if it did not end within the safety limit.
    bool WaitFinished() { return process_.waitForFinished(kSafetyMs); }

    bool Stop(int signal)
    {
        ::kill(static_cast<pid_t>(process_.processId()), signal);
        return WaitFinished();
    }

    // A client logged in as `user`.
    std::shared_ptr<transport::SocketConnection> Connect(const QString& key = QString(), const char* user = "DS",
                                                         const QString& password = kDemoPassword) const
    {
        transport::SocketConnection::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = port_;
        options.connectionKey = key;
        options.user = QString::fromUtf8(user);
        options.password = password;
        return transport::SocketConnection::Open(options);
    }

    quint16 Port() const { return port_; }
    QProcess& Process() { return process_; }
    QString Errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
    QByteArray output_;
    quint16 port_ = 0;
};

// The daemon's arguments for the storage of `settings`: a data folder, or a configuration naming the
// PostgreSQL database (written into `dir`).
inline QStringList StorageArguments(const appserver::StorageSettings& settings, const TempDir& dir)
{
    if (settings.kind == appserver::DbKind::SQLite)
        return {QStringLiteral("--data"), settings.dataFolder};
    const QString config =
        dir.Write(QStringLiteral("CadrelleS.ini"),
                  QStringLiteral("[DBE Setting]\r\nMainDBType=POSTGRESQL\r\nMainDBName=%1\r\nMainServerName=%2:%3\r\n"
                                 "MainUserName=%4\r\nXXXXXX=\r\n")
                      .arg(settings.databaseName, settings.host)
                      .arg(settings.port)
                      .arg(settings.userName)
                      .toUtf8());
    return {QStringLiteral("--config"), config};
}

inline Variant ConnectDemo(const std::shared_ptr<transport::SocketConnection>& connection, const char* user = "DS")
{
    Variant server = connection->CreateObject(QStringLiteral("RAZIZ01A.Class1"));
    EXPECT_EQ(OleCall(server, QStringLiteral("Connect"), {ConnectArray("KTRV31", user, "DEMO", "DEMO")}).toInt(), 0);
    return server;
}

} // namespace qrv::test
