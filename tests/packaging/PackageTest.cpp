/*
 * Checks the Debian packages of the desktop and the application server: their file lists,
 * dependencies, conffiles, run paths, desktop entry and systemd unit. When run as root on a
 * machine without them, it also installs both, runs both programs, then removes and purges them.
 * Every external tool goes through Execute with the same time limit. The packages are found or
 * made once in SetUpTestSuite and shared through static pointers that each test's SetUp checks:
 * tests skip when tools are missing and fail when making the packages failed. InstalledPackages
 * undoes an installation however the test ends.
 */
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Variant.h"
#include "platform/transport/SocketConnection.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

using qrv::test::TempDir;

namespace {

// Safety limit for one command (making a package, installing it, a program's start); never a speed assertion.
constexpr int kSafetyMs = 300000;
// The source root ends in a slash, so SourceFiles can cut it off by length.
const QString kSource = QStringLiteral(QRV_SOURCE_DIR "/");

struct Result {
    // Stays -1 when the program did not start, timed out or crashed, because exitCode is read only
    // after a normal exit.
    int exitCode = -1;
    QString output;
    QString errors;
    // Output and errors are joined for failure messages.
    std::string Describe() const { return (output + errors).toStdString(); }
};

Result Execute(const QString& program, const QStringList& arguments,
               const std::optional<QProcessEnvironment>& environment = std::nullopt)
{
    QProcess process;
    if (environment)
        process.setProcessEnvironment(*environment);
    process.start(program, arguments);
    Result result;
    // A program that does not start returns at once, with only the reason.
    if (!process.waitForStarted(kSafetyMs)) {
        result.errors = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return result;
    }
    // On timeout the process is killed and reaped; whatever it printed so far is still read below.
    if (!process.waitForFinished(kSafetyMs)) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("%1 did not end").arg(program);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    // The program's own output comes before the notes Execute added.
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput()) + result.output;
    result.errors = QString::fromLocal8Bit(process.readAllStandardError()) + result.errors;
    return result;
}

bool Have(const char* program)
{
    // A program counts as present when it is found on PATH.
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

bool Installed(const QString& package)
{
    const Result status =
        Execute(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), package});
    // dpkg-query exits non-zero for an unknown package, and a known but removed one has a status
    // without "ok installed".
    return status.exitCode == 0 && status.output.contains(QLatin1String("ok installed"));
}

// Every file below `folder` of the source tree, as the package holds it below `target`.
QSet<QString> SourceFiles(const QString& folder, const QString& target)
{
    QSet<QString> files;
    QDirIterator it(kSource + folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // For example, with folder data/appserver/ and target /usr/share/qrv-appserver/, the file
        // kSource + "data/appserver/a/b" becomes /usr/share/qrv-appserver/a/b.
        files << target + file.mid(kSource.size() + folder.size());
    }
    return files;
}

// The packages made once for all tests: by CTest's fixture into the folder QRV_PACKAGES names, else (the program
// run alone) by the suite itself into a folder of its own.
class PackageTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests; a skipReason_ set here makes every test skip.
    static void SetUpTestSuite()
    {
        if (!Have("cpack") || !Have("dpkg-deb") || !Have("dpkg-shlibdeps")) {
            skipReason_ = new QString(QStringLiteral("cpack, dpkg-deb or dpkg-shlibdeps is missing"));
            return;
        }
        const QString shared = qEnvironmentVariable("QRV_PACKAGES");
        // Packages made by the CTest fixture are only checked to exist; made_ fails the tests when
        // the folder holds no .deb.
        if (!shared.isEmpty()) {
            folder_ = new QString(QDir(shared).absolutePath() + QLatin1Char('/'));
            made_ = new Result;
            made_->exitCode = 0;
            if (QDir(*folder_).entryList({QStringLiteral("*.deb")}, QDir::Files).isEmpty()) {
                made_->exitCode = -1;
                made_->errors = QStringLiteral("the test package_make left no packages in %1").arg(*folder_);
            }
            return;
        }
        // Run alone, cpack writes the packages into a temporary folder that lives until the suite
        // ends.
        own_ = new TempDir;
        folder_ = new QString(own_->Path());
        made_ = new Result(Execute(QStringLiteral("cpack"),
                                   {QStringLiteral("--config"), QStringLiteral(QRV_BINARY_DIR "/CPackConfig.cmake"),
                                    QStringLiteral("-B"), own_->Path()}));
    }
    // The pointers are reset, so a repeated run of the suite starts from nothing, with SetUp
    // finding skipReason_ null.
    static void TearDownTestSuite()
    {
        delete made_;
        delete folder_;
        delete own_;
        delete skipReason_;
        made_ = nullptr;
        folder_ = nullptr;
        own_ = nullptr;
        skipReason_ = nullptr;
    }

    void SetUp() override
    {
        if (skipReason_)
            GTEST_SKIP() << skipReason_->toStdString();
        // A failed cpack run fails each test and shows its output.
        ASSERT_EQ(made_->exitCode, 0) << made_->Describe();
    }

    static QString Package(const char* name)
    {
        // The underscore pins the name: qrv-desktop_*.deb does not match a package named
        // qrv-desktop-extra.
        const QStringList found =
            QDir(*folder_).entryList({QStringLiteral("%1_*.deb").arg(QLatin1String(name))}, QDir::Files);
        // No match or several matches give an empty path.
        return found.size() == 1 ? *folder_ + found.first() : QString();
    }

    // The files (not folders) of a package, as absolute paths of the installed system.
    static QSet<QString> Contents(const QString& package)
    {
        const Result listing = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), package});
        EXPECT_EQ(listing.exitCode, 0) << listing.Describe();
        QSet<QString> files;
        // Each line of dpkg-deb -c is a tar listing of mode, owner/group, size, date, time and
        // then the path; lines starting with d are folders.
        for (const QString& line : listing.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1Char('d')))
                continue;
            // The path is everything from the sixth field on, so a name containing spaces
            // survives.
            QString path = line.section(QLatin1Char(' '), 5, -1, QString::SectionSkipEmpty);
            // A link is listed as "path -> target"; only the path is kept.
            path = path.section(QStringLiteral(" -> "), 0, 0);
            // Listed paths start with a dot, as in ./usr/bin/x, and mid(1) turns that into
            // /usr/bin/x.
            files << path.mid(1);
        }
        return files;
    }

    static QString Field(const QString& package, const char* field)
    {
        // dpkg-deb -f prints the value of one control field.
        return Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package, QString::fromLatin1(field)})
            .output.trimmed();
    }

    // The package's files unpacked into a folder of the test.
    static QString Unpack(const QString& package, const TempDir& into)
    {
        const Result unpacked = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package, into.Path()});
        EXPECT_EQ(unpacked.exitCode, 0) << unpacked.Describe();
        // Callers append paths such as usr/bin/... to the result without a separator.
        return into.Path();
    }

    // All four are owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static QString* skipReason_;
    static QString* folder_;
    static TempDir* own_;
    static Result* made_;
};

QString* PackageTest::skipReason_ = nullptr;
QString* PackageTest::folder_ = nullptr;
TempDir* PackageTest::own_ = nullptr;
Result* PackageTest::made_ = nullptr;

TEST_F(PackageTest, EachPackageHoldsItsFilesAndDeclaresItsLibrariesDependencies)
{
    const QString desktop = Package("qrv-desktop");
    const QString server = Package("qrv-appserver");
    ASSERT_FALSE(desktop.isEmpty()) << made_->Describe();
    ASSERT_FALSE(server.isEmpty()) << made_->Describe();

    // The sets are compared whole, so a file missing from the package or one too many both fail.
    QSet<QString> desktopFiles{
        QStringLiteral("/usr/bin/qrv-desktop"),
        QStringLiteral("/usr/lib/qrv/libKTRV31C.so"),
        QStringLiteral("/usr/lib/qrv/libqrv-platform.so"),
        QStringLiteral("/usr/lib/qrv/libqrv-platform-gui.so"),
        QStringLiteral("/usr/share/qrv/client/Language"),
        QStringLiteral("/etc/qrv/registry.ini"),
        QStringLiteral("/etc/qrv/CadrelleC.ini"),
        QStringLiteral("/usr/share/applications/qrv-desktop.desktop"),
        QStringLiteral("/usr/share/icons/hicolor/scalable/apps/qrv-desktop.svg"),
        QStringLiteral("/usr/share/man/man1/qrv-desktop.1.gz"),
    };
    // Every file of the source tree's language folder is expected below the client's share folder.
    desktopFiles +=
        SourceFiles(QStringLiteral("data/MultiLanguage/"), QStringLiteral("/usr/share/qrv/client/MultiLanguage/"));
    QSet<QString> serverFiles{
        QStringLiteral("/usr/sbin/qrv-appserver"),
        QStringLiteral("/usr/lib/qrv-appserver/libqrv-platform.so"),
        QStringLiteral("/etc/qrv/CadrelleS.ini"),
        QStringLiteral("/lib/systemd/system/qrv-appserver.service"),
        QStringLiteral("/usr/share/man/man8/qrv-appserver.8.gz"),
    };
    serverFiles += SourceFiles(QStringLiteral("data/appserver/"), QStringLiteral("/usr/share/qrv-appserver/"));
    EXPECT_EQ(Contents(desktop), desktopFiles);
    EXPECT_EQ(Contents(server), serverFiles);

    // Dependencies come from the programs' libraries (dpkg-shlibdeps), plus what is loaded at run time.
    const QString desktopDepends = Field(desktop, "Depends");
    const QString serverDepends = Field(server, "Depends");
    for (const char* library : {"libc6", "libqt6core6", "libqt6widgets6", "libopencc1.1", "libsodium23"})
        EXPECT_TRUE(desktopDepends.contains(QLatin1String(library))) << library << " " << desktopDepends.toStdString();
    for (const char* runtime : {"libqt6sql6-sqlite", "fonts-noto-cjk", "libopencc-data", "qt6-qpa-plugins"})
        EXPECT_TRUE(desktopDepends.contains(QLatin1String(runtime))) << runtime << " " << desktopDepends.toStdString();
    for (const char* library :
         {"libc6", "libqt6core6", "libqt6network6", "libpq5", "libsqlite3-0", "adduser", "libqt6sql6-psql"})
        EXPECT_TRUE(serverDepends.contains(QLatin1String(library))) << library << " " << serverDepends.toStdString();
    // The server of a company needs no widgets.
    EXPECT_FALSE(serverDepends.contains(QLatin1String("libqt6widgets6"))) << serverDepends.toStdString();

    // The configurations are the administrator's: an upgrade keeps his changes.
    const struct {
        QString package;
        QStringList conffiles;
    } configured[] = {
        {desktop, {QStringLiteral("/etc/qrv/registry.ini"), QStringLiteral("/etc/qrv/CadrelleC.ini")}},
        {server, {QStringLiteral("/etc/qrv/CadrelleS.ini")}},
    };
    for (const auto& c : configured) {
        const Result conffiles =
            Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), c.package, QStringLiteral("conffiles")});
        // The conffiles list must be exactly these entries, in this order.
        EXPECT_EQ(conffiles.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.conffiles) << conffiles.Describe();
    }
}

TEST_F(PackageTest, TheInstalledProgramsFindTheirPrivateLibraries)
{
    const struct {
        const char* package;
        const char* program;
        const char* runPath;
    } programs[] = {
        {"qrv-desktop", "usr/bin/qrv-desktop", "$ORIGIN/../lib/qrv"},
        {"qrv-desktop", "usr/lib/qrv/libKTRV31C.so", "$ORIGIN"},
        {"qrv-appserver", "usr/sbin/qrv-appserver", "$ORIGIN/../lib/qrv-appserver"},
    };
    // Each program is read from its own freshly unpacked copy.
    for (const auto& p : programs) {
        TempDir unpacked;
        const QString root = Unpack(Package(p.package), unpacked);
        const Result dynamic =
            Execute(QStringLiteral("readelf"), {QStringLiteral("-d"), root + QLatin1String(p.program)});
        ASSERT_EQ(dynamic.exitCode, 0) << dynamic.Describe();
        // readelf -d prints a line such as "(RUNPATH) Library runpath: [$ORIGIN/../lib/qrv]".
        // RPATH with "Library rpath" matches too, and the text inside the brackets is captured.
        static const QRegularExpression runPath(
            QStringLiteral("\\((?:RUNPATH|RPATH)\\)\\s+Library r(?:un)?path: \\[([^\\]]*)\\]"));
        const QRegularExpressionMatch match = runPath.match(dynamic.output);
        ASSERT_TRUE(match.hasMatch()) << p.program << dynamic.Describe();
        // From usr/bin, $ORIGIN/../lib/qrv reaches usr/lib/qrv, where the private libraries are
        // expected above.
        EXPECT_EQ(match.captured(1), QLatin1String(p.runPath)) << p.program;
    }
}

TEST_F(PackageTest, TheDesktopEntryIsValidAndInTheOfficeMenu)
{
    if (!Have("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is missing (Debian package desktop-file-utils)";
    TempDir unpacked;
    const QString root = Unpack(Package("qrv-desktop"), unpacked);
    const QString entry = root + QStringLiteral("usr/share/applications/qrv-desktop.desktop");
    // desktop-file-validate exits non-zero on errors.
    const Result validated = Execute(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validated.exitCode, 0) << validated.Describe();
    // Hints are not failures for the tool; for this entry there are none either.
    EXPECT_EQ(validated.output + validated.errors, QString()) << validated.Describe();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Categories must begin with Office, and Exec must call qrv-desktop followed by arguments.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("^Categories=Office;"), QRegularExpression::MultilineOption)));
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("^Exec=qrv-desktop "), QRegularExpression::MultilineOption)));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("usr/share/icons/hicolor/scalable/apps/qrv-desktop.svg")).isFile());
}

TEST_F(PackageTest, TheServiceRunsAsItsOwnUserWithTheHardeningSystemdOffers)
{
    TempDir unpacked;
    const QString root = Unpack(Package("qrv-appserver"), unpacked);
    QFile file(root + QStringLiteral("lib/systemd/system/qrv-appserver.service"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, QString> service;
    QString section;
    // Keys are gathered only inside [Service]; comment lines and lines without '=' are skipped.
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            section = line;
        else if (section == QLatin1String("[Service]") && line.contains(QLatin1Char('=')) &&
                 !line.startsWith(QLatin1Char('#')))
            service.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    const struct {
        const char* key;
        const char* value;
    } expected[] = {
        {"User", "qrv"},
        {"Group", "qrv"},
        {"ExecStart", "/usr/sbin/qrv-appserver --config /etc/qrv/CadrelleS.ini --data /var/lib/qrv"},
        {"NoNewPrivileges", "yes"},
        {"PrivateTmp", "yes"},
        {"ProtectSystem", "strict"},
        {"ProtectHome", "yes"},
        {"StateDirectory", "qrv"},
        {"ReadWritePaths", "/var/lib/qrv"},
        // Binding the port below 1024 is the one privilege it keeps.
        {"CapabilityBoundingSet", "CAP_NET_BIND_SERVICE"},
        {"AmbientCapabilities", "CAP_NET_BIND_SERVICE"},
    };
    // A key missing from the unit reads as an empty string, and the check fails.
    for (const auto& e : expected)
        EXPECT_EQ(service.value(QString::fromLatin1(e.key)), QString::fromUtf8(e.value)) << e.key;
}

// True when systemd-analyze can verify units here; else the reason it cannot.
std::optional<QString> UnitsCannotBeVerified(const TempDir& dir)
{
    // Each reason returned here makes the caller print a note instead of verifying.
    if (!Have("systemd-analyze"))
        return QStringLiteral("systemd-analyze is missing");
    // A unit known to be right: if this one fails, the machine cannot verify units, whatever ours says.
    const QString known = dir.Write(QStringLiteral("qrv-known-good.service"),
                                    "[Unit]\nDescription=known good\n[Service]\nExecStart=/bin/true\n");
    const Result probe = Execute(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), known});
    if (probe.exitCode != 0)
        return QStringLiteral("systemd-analyze verify fails on a correct unit here: %1").arg(probe.errors.trimmed());
    return std::nullopt;
}

// The installed packages, removed and purged again when the test ends, whatever happened.
class InstalledPackages {
public:
    // Records whether user qrv existed before the installation, so the destructor deletes only a
    // user the packages made.
    explicit InstalledPackages(QStringList packages) : packages_(std::move(packages))
    {
        hadUser_ = getpwnam("qrv") != nullptr;
    }
    ~InstalledPackages()
    {
        // Packages that are still installed are purged; ones the test already purged are left
        // alone.
        for (const QString& package : packages_)
            if (Installed(package))
                Execute(QStringLiteral("dpkg"), {QStringLiteral("--purge"), package});
        // The service's user is left by a purge, as Debian does; one the test made goes with it.
        if (!hadUser_ && getpwnam("qrv") != nullptr)
            Execute(QStringLiteral("deluser"),
                    {QStringLiteral("--system"), QStringLiteral("--quiet"), QStringLiteral("qrv")});
    }
    InstalledPackages(const InstalledPackages&) = delete;
    InstalledPackages& operator=(const InstalledPackages&) = delete;

private:
    QStringList packages_;
    bool hadUser_ = false;
};

TEST_F(PackageTest, InstallsRunsAndRemovesCleanly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing packages needs root";
    if (!Have("dpkg"))
        GTEST_SKIP() << "dpkg is missing";
    if (QStringLiteral(QRV_INSTALL_PREFIX) != QLatin1String("/usr"))
        GTEST_SKIP() << "built for the prefix " << QRV_INSTALL_PREFIX << ", not the packages' /usr";
    for (const char* package : {"qrv-desktop", "qrv-appserver"})
        if (Installed(QString::fromLatin1(package)))
            GTEST_SKIP() << package << " is installed on this machine; the test leaves it alone";
    if (QFileInfo::exists(QStringLiteral("/var/lib/qrv")))
        GTEST_SKIP() << "/var/lib/qrv exists on this machine; the test leaves it alone";

    // Declared before installing, so cleanup also happens when an assertion below returns early.
    const InstalledPackages cleanup({QStringLiteral("qrv-desktop"), QStringLiteral("qrv-appserver")});
    // Both packages are installed in one dpkg call, with the server first.
    const Result installed =
        Execute(QStringLiteral("dpkg"), {QStringLiteral("-i"), Package("qrv-appserver"), Package("qrv-desktop")});
    ASSERT_EQ(installed.exitCode, 0) << installed.Describe();

    // The service's user owns the state folder and nothing else is writable for it.
    const passwd* user = getpwnam("qrv");
    ASSERT_NE(user, nullptr);
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    EXPECT_EQ(QFileInfo(QStringLiteral("/var/lib/qrv")).ownerId(), uid);

    TempDir scratch;
    // On a machine that cannot verify units, a note is printed instead of a failure.
    if (const std::optional<QString> reason = UnitsCannotBeVerified(scratch)) {
        std::printf("[  NOTE    ] unit not verified: %s\n", reason->toLocal8Bit().constData());
    } else {
        const Result verified =
            Execute(QStringLiteral("systemd-analyze"),
                    {QStringLiteral("verify"), QStringLiteral("/lib/systemd/system/qrv-appserver.service")});
        EXPECT_EQ(verified.exitCode, 0) << verified.Describe();
        // Any message from verify fails the test, not only a non-zero exit.
        EXPECT_EQ(verified.errors.trimmed(), QString()) << verified.Describe();
    }

    // The installed daemon as the service starts it: its user, /etc/qrv's configuration, /var/lib/qrv's databases;
    // only the port is the kernel's choice, so that nothing else on the machine is disturbed.
    {
        QProcess daemon;
        daemon.setChildProcessModifier([uid, gid] {
            // This runs in the child before exec. Supplementary groups are dropped first, then the
            // group is set, then the user, because after setuid the group could no longer be
            // changed; exit code 126 marks a failed switch.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
        daemon.setWorkingDirectory(QStringLiteral("/"));
        daemon.start(QStringLiteral("/usr/sbin/qrv-appserver"),
                     {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QByteArray output;
        // Reads until the first complete line or the time limit.
        while (!output.contains('\n') && daemon.waitForReadyRead(kSafetyMs))
            output += daemon.readAllStandardOutput();
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        const QRegularExpressionMatch match = listening.match(QString::fromLocal8Bit(output));
        ASSERT_TRUE(match.hasMatch()) << output.toStdString() << daemon.readAllStandardError().toStdString();

        qrv::transport::SocketConnection::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = quint16(match.captured(1).toUInt());
        options.user = QStringLiteral("DS");
        options.password = QStringLiteral("qrv-demo");
        // The demo user DS logs in with its demo password to the port read above.
        const auto connection = qrv::transport::SocketConnection::Open(options);
        qrv::Variant server = connection->CreateObject(QStringLiteral("RAZIZ01A.Class1"));
        const qrv::Variant login = qrv::VarArrayOf(
            {QStringLiteral("KTRV31"), QStringLiteral("DS"), QStringLiteral("DEMO"), QStringLiteral("DEMO")});
        // Connect must return 0 for the login of KTRV31 on company DEMO.
        EXPECT_EQ(qrv::OleCall(server, QStringLiteral("Connect"), {login}).toInt(), 0);
        EXPECT_TRUE(
            qrv::OleCall(server, QStringLiteral("SvrData")).toString().contains(QLatin1String("M11_TABLE=FCSTC")));
        // The remote object is released before the daemon is stopped.
        server = qrv::Variant();

        ::kill(static_cast<pid_t>(daemon.processId()), SIGTERM);
        ASSERT_TRUE(daemon.waitForFinished(kSafetyMs));
        EXPECT_EQ(daemon.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(daemon.readAllStandardError());
        // Its log on stderr must name the database folder and the login.
        EXPECT_TRUE(errors.contains(QLatin1String("with SQLite databases in /var/lib/qrv"))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QLatin1String("login of user \"DS\" from 127.0.0.1"))) << errors.toStdString();
        const QFileInfo system(QStringLiteral("/var/lib/qrv/QRVSYS.db"));
        EXPECT_TRUE(system.isFile());
        // The daemon created the system database under its own user.
        EXPECT_EQ(system.ownerId(), uid);
    }

    // The installed desktop opens the module on the demo company of the server inside it, with the user's files
    // where an installed program keeps them.
    {
        TempDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // These variables are removed so the desktop falls back to its defaults under the new
        // HOME. DISPLAY is removed and the offscreen platform is used, so no screen is needed.
        for (const char* name : {"QRV_REGISTRY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.Path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A key script read by --keys: it logs in, saves the grid view through the menu and
        // closes.
        const QString keys =
            home.Write(QStringLiteral("open.keys"),
                       "# log in, save the grid view (资料 > 保存视图), close\n"
                       "key Return\nwait 800\nkey Alt+D\nwait 300\nkey G\nwait 300\nkey Esc\nwait 300\n");
        const Result shell = Execute(QStringLiteral("/usr/bin/qrv-desktop"),
                                     {QStringLiteral("--open"), QStringLiteral("--keys"), keys}, environment);
        EXPECT_EQ(shell.exitCode, 0) << shell.Describe();
        // The shell prints the module's notifications with their names and codes.
        EXPECT_TRUE(shell.output.contains(QLatin1String("KTRV31: created (0x100)"))) << shell.Describe();
        EXPECT_TRUE(shell.output.contains(QLatin1String("KTRV31: shown (0x110)"))) << shell.Describe();
        // The desktop's own server keeps its database under HOME/.local/share/QRV, and the saved
        // grid view goes under .local/share/qrv/c_Data.
        EXPECT_TRUE(QFileInfo(home.FilePath(QStringLiteral(".local/share/QRV/server/DEMO.db"))).isFile());
        EXPECT_TRUE(QFileInfo(home.FilePath(QStringLiteral(".local/share/qrv/c_Data/DS/KTRV31C.ugs"))).isFile())
            << shell.Describe();
        // Run as root it could write there; the system's client folder must stay as the package left it.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/share/qrv/client/c_Data")));
    }

    // Removed, the programs go and the configuration stays; purged, the configuration and databases go too.
    const Result removed = Execute(
        QStringLiteral("dpkg"), {QStringLiteral("-r"), QStringLiteral("qrv-desktop"), QStringLiteral("qrv-appserver")});
    ASSERT_EQ(removed.exitCode, 0) << removed.Describe();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/sbin/qrv-appserver")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/bin/qrv-desktop")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/lib/qrv")));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/etc/qrv/CadrelleS.ini")).isFile());
    EXPECT_TRUE(QFileInfo(QStringLiteral("/var/lib/qrv/QRVSYS.db")).isFile());
    const Result purged = Execute(QStringLiteral("dpkg"), {QStringLiteral("--purge"), QStringLiteral("qrv-desktop"),
                                                           QStringLiteral("qrv-appserver")});
    ASSERT_EQ(purged.exitCode, 0) << purged.Describe();
    // Purge removes /etc/qrv and /var/lib/qrv as well.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/qrv")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/var/lib/qrv")));
}

} // namespace
