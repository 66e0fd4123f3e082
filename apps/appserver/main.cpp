#include "apps/appserver/AppServerOptions.h"
#include "platform/appserver/LookupServer.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/StorageSettings.h"
#include "platform/automation/Exceptions.h"
#include "platform/os/Descriptors.h"
#include "platform/os/IniFile.h"
#include "platform/transport/ObjectServer.h"
#include "runtime/PasswordCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

using namespace qrv;
using namespace qrv::appserver;

namespace {

// The signal handler may only write to a descriptor; the event loop reads the other end and quits.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

bool InstallStopSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void PrintLine(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// A time-out of the configuration in seconds: blank takes the default, anything but a whole number
// from 1 to 2,000,000 is refused.
int TimeOutMs(const QString& text, int defaultSeconds, const char* key)
{
    if (text.trimmed().isEmpty())
        return defaultSeconds * 1000;
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > 2000000)
        throw Exception(QStringLiteral("%1 \"%2\" is not a number of seconds").arg(QLatin1String(key), text));
    return seconds * 1000;
}

bool IsYes(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    return t == QLatin1String("1") || t == QLatin1String("Y") || t == QLatin1String("YES") ||
           t == QLatin1String("TRUE");
}

StorageSettings SettingsFor(const AppServerOptions& options)
{
    if (options.configFile.isEmpty()) {
        StorageSettings settings;
        settings.dataFolder = options.dataFolder.isEmpty() ? QDir::currentPath() : options.dataFolder;
        settings.allowSuperuser = options.allowSuperuser;
        return settings;
    }
    const os::IniFile ini(options.configFile);
    if (!ini.Exists())
        throw Exception(QStringLiteral("cannot read the configuration %1").arg(options.configFile));
    const QString dbe = QStringLiteral("DBE Setting");
    auto text = [&](const char* key) { return ini.ReadString(dbe, QString::fromLatin1(key)); };
    // A relative data folder in the configuration is taken from --data, else from the configuration's folder.
    const QString base =
        options.dataFolder.isEmpty() ? QFileInfo(options.configFile).absolutePath() : options.dataFolder;
    StorageSettings settings =
        StorageSettings::FromDbeSetting(text("MainDBType"), text("MainDBName"), text("MainServerName"),
                                        text("MainUserName"), DecodeSQLSa(text("XXXXXX")), base);
    settings.commandTimeoutMs = TimeOutMs(text("MainCommandTimeOut"), 3000, "MainCommandTimeOut");
    settings.clientTextTimeoutMs = TimeOutMs(text("ClientCommandTimeOut"), 60, "ClientCommandTimeOut");
    settings.allowSuperuser = options.allowSuperuser || IsYes(text("AllowSuperuser"));
    return settings;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    const AppServerOptions options = AppServerOptions::Parse(app.arguments().mid(1), error);
    if (!error.isEmpty()) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: %1").arg(error));
        std::fputs(AppServerOptions::Usage().toLocal8Bit().constData(), stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(AppServerOptions::Usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!InstallStopSignals()) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: cannot install the signal handlers"));
        return 1;
    }

    // Every client holds a socket and database connections; the soft limit of descriptors is often low.
    os::Descriptors::RaiseLimitToHard();

    try {
        auto storage = std::make_shared<Storage>(SettingsFor(options));
        storage->Initialise();
        RegisterServerClasses(storage);

        transport::ServerOptions serverOptions;
        serverOptions.address = options.address;
        serverOptions.port = options.port;
        serverOptions.connectionKey = options.connectionKey;
        serverOptions.allowedProgIds = {RemoteDataModule::ProgId(), LookupServer::ProgId()};
        serverOptions.log = [](const QString& line) {
            PrintLine(stderr, QStringLiteral("qrv-appserver: %1").arg(line));
        };
        transport::ObjectServer server(serverOptions);
        server.Listen();

        QSocketNotifier stop(signalPipe[1], QSocketNotifier::Read);
        QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
            stop.setEnabled(false);
            app.quit();
        });

        PrintLine(
            stdout,
            QStringLiteral("qrv-appserver listening on %1:%2").arg(options.address.toString()).arg(server.Port()));
        app.exec();
        // Sessions release their modules, and with them their database connections, before storage goes.
        if (!server.Close()) {
            // A session that did not stop holds objects on the storage; ending here leaves it to the kernel.
            std::_Exit(1);
        }
        return 0;
    } catch (const Exception& e) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: %1").arg(e.Message()));
    } catch (const std::exception& e) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return 1;
}
