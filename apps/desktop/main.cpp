#include "apps/desktop/ShellWindow.h"
#include "platform/appserver/LocalServer.h"
#include "platform/dialogs/WidgetDialogPresenter.h"
#include "platform/os/IniFile.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"
#include "platform/workcenter/AttachmentWindow.h"
#include "platform/workcenter/F2WindowService.h"
#include "platform/workcenter/WorkCenter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>

namespace {

// Where the work centre finds the application server: the first server of the client configuration,
// as the module's data modules read it.
qrv::workcenter::WorkCenterSession::Settings ServerFromClientConfiguration()
{
    qrv::workcenter::WorkCenterSession::Settings settings;
    qrv::os::Registry registry(qrv::os::Registry::Root::LocalMachine);
    if (!registry.OpenKeyReadOnly(QStringLiteral("Software\\QRV\\Cadrelle")))
        return settings;
    const QString clientPath = registry.ReadString(QStringLiteral("ClientPath"));
    const qrv::os::IniFile ini(QDir(qrv::os::ToPosixPath(clientPath)).filePath(QStringLiteral("CadrelleC.ini")));
    const QString host = ini.ReadString(QStringLiteral("Server Information"), QStringLiteral("ComputerName")).trimmed();
    if (!host.isEmpty())
        settings.address = host;
    settings.port = quint16(ini.ReadInteger(QStringLiteral("Server Information"), QStringLiteral("ServerPort"), 211));
    // A server beyond this machine is reached over TLS: its certificate is checked against this CA file or pin.
    settings.caFile = ini.ReadString(QStringLiteral("Server Information"), QStringLiteral("CAFile")).trimmed();
    settings.fingerprint =
        ini.ReadString(QStringLiteral("Server Information"), QStringLiteral("Fingerprint")).trimmed();
    return settings;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QRV"));
    // The modules' windows run inside this shell, not on their own.
    app.setProperty("qrvShellHost", true);
    qrv::dialogs::WidgetDialogPresenter dialogs;
    qrv::dialogs::ScopedDialogPresenter installed(dialogs);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("QRV desktop: runs the suite's program modules."));
    parser.addHelpOption();
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Login user."), QStringLiteral("id"),
                                  QStringLiteral("DS"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Company."), QStringLiteral("id"),
                                     QStringLiteral("DEMO"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Company database."),
                                      QStringLiteral("name"), QStringLiteral("DEMO"));
    const QCommandLineOption library(
        QStringLiteral("library"), QStringLiteral("Module library to load."), QStringLiteral("path"),
        QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("libKTRV31C.so")));
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Open the module at start."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the screen after start-up, then quit."),
                                        QStringLiteral("png"));
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Folder of the databases of the application server this machine runs itself (address "
                       "127.0.0.1)."),
        QStringLiteral("folder"),
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
            .filePath(QStringLiteral("server")));
    parser.addOptions({user, company, database, library, open, screenshot, data});
    parser.process(app);

    // A client configured for the server at 127.0.0.1 creates it in this process, on the embedded
    // databases; a remote server is reached over its socket instead.
    qrv::appserver::StorageSettings server;
    server.dataFolder = parser.value(data);
    qrv::appserver::RegisterLocalServerClasses(server);
    // The shell's work centre, with its lookup windows, reaching that server the same way.
    qrv::workcenter::RegisterWorkCenterClasses(ServerFromClientConfiguration());
    qrv::workcenter::InstallF2WindowService();
    qrv::workcenter::InstallAttachmentService();

    qrv::desktop::ShellWindow window({parser.value(user), parser.value(company), parser.value(database)},
                                     parser.value(library));
    // ExecWork starts the programs this shell has a library for: the module it runs. Others are unknown here.
    qrv::workcenter::SetProgramLauncher([&window, &parser, &library](const QString& program, const qrv::Variant&) {
        const QString file = QFileInfo(parser.value(library)).fileName();
        if (file.compare(QStringLiteral("lib%1C.so").arg(program), Qt::CaseInsensitive) != 0)
            return -1;
        QTimer::singleShot(0, &window, [&window] { window.OpenModule(); });
        return 0;
    });
    window.show();
    if (parser.isSet(open))
        QTimer::singleShot(0, &window, [&window] { window.OpenModule(); });
    if (parser.isSet(screenshot)) {
        // Modal message boxes run their own loop, so the timer fires while they show.
        QTimer::singleShot(1500, [path = parser.value(screenshot)] {
            QScreen* screen = QGuiApplication::primaryScreen();
            screen->grabWindow(0).save(path);
            std::exit(0);
        });
    }
    return QApplication::exec();
}
