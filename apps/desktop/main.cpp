#include "apps/desktop/KeyScript.h"
#include "apps/desktop/LoginDialog.h"
#include "apps/desktop/ShellWindow.h"
#include "platform/appserver/LocalServer.h"
#include "platform/dialogs/WidgetDialogPresenter.h"
#include "platform/os/IniFile.h"
#include "platform/os/Registry.h"
#include "platform/os/StandardPaths.h"
#include "platform/os/System.h"
#include "platform/workcenter/AttachmentWindow.h"
#include "platform/workcenter/F2WindowService.h"
#include "platform/workcenter/WorkCenter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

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
    QString file = QDir(qrv::os::ToPosixPath(clientPath)).filePath(QStringLiteral("CadrelleC.ini"));
    // Installed, the configuration is the user's or /etc's, as the module reads it.
    if (qrv::os::RunsInstalled()) {
        if (const QString installed = qrv::os::InstalledConfigFile(QStringLiteral("CadrelleC.ini"));
            !installed.isEmpty())
            file = installed;
    }
    const qrv::os::IniFile ini(file);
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

// Qt's own options (-platform, -style …): taken by QApplication, hidden from the help.
QList<QCommandLineOption> QtOptions()
{
    QList<QCommandLineOption> options;
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
          "session", "display", "geometry", "style", "stylesheet", "qmljsdebugger"})
        options << QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        options << QCommandLineOption(QString::fromLatin1(name));
    for (QCommandLineOption& option : options)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("QRV"));
    QApplication::setApplicationVersion(QStringLiteral(QRV_VERSION));

    // The command line is read before the application starts, so that --help, --version and a wrong option
    // answer without a display.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("QRV desktop: runs the suite's program modules."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QString defaultLibrary = qrv::os::ModuleFolder() + QStringLiteral("libKTRV31C.so");
    const QString defaultData =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("server"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Login user (default: the last one)."),
                                  QStringLiteral("id"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Company (default: the last one)."),
                                     QStringLiteral("id"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Company database (default: the company's)."),
                                      QStringLiteral("name"));
    const QCommandLineOption library(QStringLiteral("library"),
                                     QStringLiteral("Module library to load (default: %1).").arg(defaultLibrary),
                                     QStringLiteral("path"), defaultLibrary);
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Open the module at start."));
    const QCommandLineOption startKey(QStringLiteral("start-key"), QStringLiteral("Start-up key of the module."),
                                      QStringLiteral("text"));
    const QCommandLineOption startMode(QStringLiteral("start-mode"), QStringLiteral("Start-up mode of the module."),
                                       QStringLiteral("n"));
    const QCommandLineOption rights(QStringLiteral("rights"),
                                    QStringLiteral("Rights mask the module keeps (default 0xFF, all)."),
                                    QStringLiteral("mask"));
    const QCommandLineOption keys(QStringLiteral("keys"),
                                  QStringLiteral("Play this script of key strokes, then quit (see the README)."),
                                  QStringLiteral("file"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the active window after start-up (or after the key script), then quit."),
        QStringLiteral("png"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Folder of the databases of the application server this machine runs "
                                                 "itself, address 127.0.0.1 (default: %1).")
                                      .arg(defaultData),
                                  QStringLiteral("folder"), defaultData);
    parser.addOptions({user, company, database, library, open, startKey, startMode, rights, keys, screenshot, data});
    parser.addOptions(QtOptions());

    auto usageError = [](const QString& text) {
        std::fprintf(stderr, "qrv-desktop: %s\n", text.toLocal8Bit().constData());
        return 2;
    };
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments))
        return usageError(parser.errorText() + QStringLiteral(" (see qrv-desktop --help)"));
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\" (see qrv-desktop --help)")
                              .arg(parser.positionalArguments().constFirst()));
    // --help-all would list Qt's own options too; they stay Qt's business, so both show the shell's.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("qrv-desktop"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("qrv-desktop %s\n", QRV_VERSION);
        return 0;
    }
    qrv::desktop::StartOptions start;
    start.key = parser.value(startKey);
    bool ok = true;
    if (parser.isSet(startMode)) {
        start.mode = parser.value(startMode).toInt(&ok);
        if (!ok)
            return usageError(QStringLiteral("--start-mode needs a number, not \"%1\"").arg(parser.value(startMode)));
    }
    if (parser.isSet(rights)) {
        start.rights = parser.value(rights).toInt(&ok, 0);
        if (!ok || start.rights < 0 || start.rights > 0xFF)
            return usageError(
                QStringLiteral("--rights needs a mask from 0 to 0xFF, not \"%1\"").arg(parser.value(rights)));
        // The rights travel with the start-up mode; without one the module starts as it would.
        if (!start.mode)
            start.mode = 0;
    }

    QApplication app(argc, argv);
    // The modules' windows run inside this shell, not on their own.
    app.setProperty("qrvShellHost", true);
    qrv::dialogs::WidgetDialogPresenter dialogs;
    qrv::dialogs::ScopedDialogPresenter installed(dialogs);

    std::optional<qrv::desktop::KeyScript> script;
    if (parser.isSet(keys) || parser.isSet(screenshot)) {
        QString error;
        script = parser.isSet(keys) ? qrv::desktop::KeyScript::Load(parser.value(keys), &error)
                                    : qrv::desktop::KeyScript::Parse(QString(), &error);
        if (!script)
            return usageError(QStringLiteral("%1: %2").arg(parser.value(keys), error));
    }

    // A client configured for the server at 127.0.0.1 creates it in this process, on the embedded
    // databases; a remote server is reached over its socket instead.
    qrv::appserver::StorageSettings server;
    server.dataFolder = parser.value(data);
    qrv::appserver::RegisterLocalServerClasses(server);
    // The shell's work centre, with its lookup windows, reaching that server the same way.
    const qrv::workcenter::WorkCenterSession::Settings workCenter = ServerFromClientConfiguration();
    qrv::workcenter::RegisterWorkCenterClasses(workCenter);
    qrv::workcenter::InstallF2WindowService();
    qrv::workcenter::InstallAttachmentService();

    // The script starts before the login, which it fills in as a user would.
    std::optional<int> scriptEnd;
    std::unique_ptr<qrv::desktop::KeyScriptPlayer> player;
    if (script) {
        player = std::make_unique<qrv::desktop::KeyScriptPlayer>(*script, parser.value(screenshot));
        QObject::connect(player.get(), &qrv::desktop::KeyScriptPlayer::Finished,
                         [&scriptEnd, file = parser.value(keys)](int code, const QString& error) {
                             if (!error.isEmpty())
                                 std::fprintf(stderr, "qrv-desktop: %s %s\n", file.toLocal8Bit().constData(),
                                              error.toLocal8Bit().constData());
                             scriptEnd = code;
                             QCoreApplication::exit(code);
                         });
        player->Start();
    }

    qrv::desktop::LoginDialog login(workCenter);
    login.Prefill(parser.value(user), parser.value(company), parser.value(database));
    if (login.exec() != QDialog::Accepted)
        return scriptEnd.value_or(1);

    qrv::desktop::ShellWindow window(login.Login(), parser.value(library), start);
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
    const int code = QApplication::exec();
    // After a key script or a quit from elsewhere the shell still closes as the user closes it: module first.
    window.close();
    qrv::workcenter::SetProgramLauncher({});
    return scriptEnd.value_or(code);
}
