#include "apps/appserver/AppServerOptions.h"
#include "platform/appserver/LookupServer.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/StorageSettings.h"
#include "platform/appserver/UserDirectory.h"
#include "platform/automation/Exceptions.h"
#include "platform/os/Descriptors.h"
#include "platform/os/IniFile.h"
#include "platform/os/StandardPaths.h"
#include "platform/transport/ObjectServer.h"
#include "runtime/PasswordCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

using namespace qrv;
using namespace qrv::appserver;

namespace {

// The signal handler may only write to a descriptor: it writes the signal's number, and the event loop reads
// the other end and acts on it.
int signalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

bool InstallSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGHUP would end the daemon by default; a service manager sends it to ask for a reload.
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGHUP, &action, nullptr) == 0;
}

const char* SignalName(int number)
{
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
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

// Installed on the system, the daemon serves the databases of /var/lib/qrv with the configuration of /etc/qrv
// unless told otherwise, so that the service and an administrator's --set-password work on the same files.
void ApplyInstalledDefaults(AppServerOptions& options)
{
    if (!os::RunsInstalled())
        return;
    const QString config = os::SystemConfigFolder() + QStringLiteral("CadrelleS.ini");
    if (options.configFile.isEmpty() && QFileInfo(config).isFile())
        options.configFile = config;
    if (options.dataFolder.isEmpty())
        options.dataFolder = os::ServerStateFolder();
}

// What the daemon serves, for its start line.
QString Describe(const StorageSettings& settings)
{
    if (settings.kind == DbKind::SQLite)
        return QStringLiteral("SQLite databases in %1").arg(QDir::cleanPath(settings.dataFolder));
    return QStringLiteral("PostgreSQL database %1 at %2:%3")
        .arg(settings.databaseName, settings.host)
        .arg(settings.port);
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

// The [TLS] section of the configuration: Certificate and Key, PEM files (relative to the configuration's folder).
void ReadTls(const AppServerOptions& options, transport::ServerOptions& server)
{
    if (options.configFile.isEmpty())
        return;
    const os::IniFile ini(options.configFile);
    const QDir folder = QFileInfo(options.configFile).absoluteDir();
    const QString certificate = ini.ReadString(QStringLiteral("TLS"), QStringLiteral("Certificate")).trimmed();
    const QString key = ini.ReadString(QStringLiteral("TLS"), QStringLiteral("Key")).trimmed();
    if (certificate.isEmpty() && key.isEmpty())
        return;
    auto read = [&](const QString& name) {
        QFile file(folder.filePath(name));
        if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("cannot read the TLS file \"%1\" of the configuration").arg(name));
        return file.readAll();
    };
    server.certificate = QSslCertificate(read(certificate), QSsl::Pem);
    if (server.certificate.isNull())
        throw Exception(QStringLiteral("%1 holds no PEM certificate").arg(certificate));
    server.privateKey = QSslKey(read(key), QSsl::Rsa, QSsl::Pem);
    if (server.privateKey.isNull())
        server.privateKey = QSslKey(read(key), QSsl::Ec, QSsl::Pem);
    if (server.privateKey.isNull())
        throw Exception(QStringLiteral("%1 holds no unencrypted PEM private key").arg(key));
}

// The first line of standard input, so the password appears neither in the process list nor in a history.
int SetPassword(Storage& storage, const QString& user)
{
    std::string line;
    if (!std::getline(std::cin, line)) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: no password on standard input"));
        return 1;
    }
    QString password = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    if (password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    std::unique_ptr<Database> system = storage.OpenSystem();
    UserDirectory(*system).SetPassword(user, password);
    PrintLine(stdout, QStringLiteral("qrv-appserver: the password of %1 is set").arg(user));
    return 0;
}

// Runs on the thread of the session that greets; a failing database refuses the login.
bool CheckLogin(const Storage& storage, const QString& user, const QString& password)
{
    try {
        std::unique_ptr<Database> system = storage.OpenSystem();
        return UserDirectory(*system).CheckPassword(user, password);
    } catch (const Exception& e) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: cannot check the login of %1: %2").arg(user, e.Message()));
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    AppServerOptions options = AppServerOptions::Parse(app.arguments().mid(1), error);
    if (!error.isEmpty()) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: %1").arg(error));
        std::fputs(AppServerOptions::Usage().toLocal8Bit().constData(), stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(AppServerOptions::Usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        PrintLine(stdout, QStringLiteral("qrv-appserver %1").arg(QStringLiteral(QRV_VERSION)));
        return 0;
    }
    ApplyInstalledDefaults(options);
    if (!InstallSignals()) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: cannot install the signal handlers"));
        return 1;
    }

    // Every client holds a socket and database connections; the soft limit of descriptors is often low.
    os::Descriptors::RaiseLimitToHard();

    try {
        const StorageSettings settings = SettingsFor(options);
        auto storage = std::make_shared<Storage>(settings);
        storage->Initialise();
        if (!options.setPasswordUser.isEmpty())
            return SetPassword(*storage, options.setPasswordUser);
        RegisterServerClasses(storage);

        transport::ServerOptions serverOptions;
        serverOptions.address = options.address;
        serverOptions.port = options.port;
        serverOptions.connectionKey = options.connectionKey;
        ReadTls(options, serverOptions);
        serverOptions.allowedProgIds = {RemoteDataModule::ProgId(), LookupServer::ProgId()};
        serverOptions.maxSessions = options.maxClients;
        serverOptions.log = [](const QString& line) {
            PrintLine(stderr, QStringLiteral("qrv-appserver: %1").arg(line));
        };
        // The daemon serves nobody without a login, on loopback too.
        serverOptions.checkLogin = [storage](const QString& user, const QString& password) {
            return CheckLogin(*storage, user, password);
        };
        transport::ObjectServer server(serverOptions);
        server.Listen();

        QSocketNotifier notifier(signalPipe[1], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
            char byte = 0;
            if (::read(signalPipe[1], &byte, 1) != 1)
                return;
            if (byte == SIGHUP) {
                PrintLine(stderr, QStringLiteral("qrv-appserver: SIGHUP: the configuration is read at start only, "
                                                 "nothing is reloaded; restart the daemon to apply a change"));
                return;
            }
            PrintLine(stderr, QStringLiteral("qrv-appserver: stopping on %1").arg(QLatin1String(SignalName(byte))));
            notifier.setEnabled(false);
            app.quit();
        });

        PrintLine(stderr, QStringLiteral("qrv-appserver: started %1 (pid %2) on %3:%4 with %5")
                              .arg(QStringLiteral(QRV_VERSION))
                              .arg(::getpid())
                              .arg(options.address.toString())
                              .arg(server.Port())
                              .arg(Describe(settings)));
        PrintLine(
            stdout,
            QStringLiteral("qrv-appserver listening on %1:%2").arg(options.address.toString()).arg(server.Port()));
        app.exec();
        // Sessions release their modules, and with them their database connections, before storage goes.
        if (!server.Close()) {
            // A session that did not stop holds objects on the storage; ending here leaves it to the kernel.
            PrintLine(stderr, QStringLiteral("qrv-appserver: stopped, a session did not end"));
            std::_Exit(1);
        }
        PrintLine(stderr, QStringLiteral("qrv-appserver: stopped"));
        return 0;
    } catch (const Exception& e) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: %1").arg(e.Message()));
    } catch (const std::exception& e) {
        PrintLine(stderr, QStringLiteral("qrv-appserver: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return 1;
}
