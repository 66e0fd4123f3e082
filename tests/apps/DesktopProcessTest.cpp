/*
 * Runs the desktop shell as a separate process against a throwaway install in a temporary folder,
 * drives it with a key script, and checks its exit code, its log and the screenshots it writes.
 * The fixture's constructor copies the client's ini, language files and registry file into that
 * folder, filling the registry's client path placeholder. Start then writes the script next to
 * them, points the shell's environment at the folder and blocks until the shell ends.
 * Notifications picks the window notifications out of standard output in their order, and Drawn
 * checks that a screenshot has more than one colour. Each test gets its own fixture and folder, so
 * nothing remembered carries over from one test to the next.
 */
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using qrv::test::CopyTree;
using qrv::test::TempDir;

namespace {

// Ends in a slash, so program and library names are appended to it directly.
const QString kBin = QStringLiteral(QRV_BINARY_DIR "/bin/");
// Safety limit for one run of the shell (it creates the demo databases first); never an assertion on speed.
constexpr int kSafetyMs = 120000;

// What one run left behind: exitCode stays -1 when the shell crashed or was killed, log holds the
// non-empty lines of standard output, and errors holds all of standard error.
struct ShellRun {
    int exitCode = -1;
    QStringList log;
    QString errors;
};

// A machine with the client installed in a folder of the test's own, talking to the server inside the
// shell, as scripts/run prepares it; the shell remembers its login in that folder too.
class DesktopProcessTest : public ::testing::Test {
protected:
    // The checks are EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in
    // a constructor; a missing source file then shows as a failure and an empty copy.
    DesktopProcessTest()
    {
        const QString source = QStringLiteral(QRV_SOURCE_DIR "/data/");
        // client keeps its trailing slash, so the MultiLanguage target and the registry's client
        // path are formed by plain concatenation.
        const QString client = dir_.FilePath(QStringLiteral("client/"));
        QFile ini(source + QStringLiteral("demo/CadrelleC.ini"));
        EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
        dir_.Write(QStringLiteral("client/CadrelleC.ini"), ini.readAll());
        QFile language(source + QStringLiteral("Language"));
        EXPECT_TRUE(language.open(QIODevice::ReadOnly));
        dir_.Write(QStringLiteral("client/Language"), language.readAll());
        CopyTree(source + QStringLiteral("MultiLanguage"), client + QStringLiteral("MultiLanguage"));
        QFile registry(source + QStringLiteral("demo/registry.ini"));
        EXPECT_TRUE(registry.open(QIODevice::ReadOnly));
        // @CLIENT_PATH@ in the registry template becomes this test's client folder, so the shell
        // finds its client installation inside the temporary folder.
        dir_.Write(QStringLiteral("registry.ini"), registry.readAll().replace("@CLIENT_PATH@", client.toUtf8()));
    }

    // Writes the script to script.keys and runs qrv-desktop with --open, the server data folder
    // inside the temporary folder and --keys, followed by the test's own arguments. A non-empty
    // closeAction reaches the shell through KTRV31T_CLOSE_ACTION; an empty one leaves the variable
    // unset.
    ShellRun Start(const QString& script, const QStringList& arguments, const QByteArray& closeAction = {})
    {
        const QString keys = dir_.Write(QStringLiteral("script.keys"), script.toUtf8());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the shell create its windows without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Points the shell at the registry file that the constructor wrote.
        environment.insert(QStringLiteral("QRV_REGISTRY"), dir_.FilePath(QStringLiteral("registry.ini")));
        // Keeps the user's configuration, including the remembered login, inside this test's
        // folder.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.FilePath(QStringLiteral("config")));
        if (!closeAction.isEmpty())
            environment.insert(QStringLiteral("KTRV31T_CLOSE_ACTION"), QString::fromLatin1(closeAction));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir_.Path());
        process.start(kBin + QStringLiteral("qrv-desktop"),
                      QStringList{QStringLiteral("--open"), QStringLiteral("--data"),
                                  dir_.FilePath(QStringLiteral("server")), QStringLiteral("--keys"), keys} +
                          arguments);
        ShellRun run;
        // On timeout the shell is killed and waited for again, so the output read below is
        // whatever it wrote before it died, and the run counts as crashed.
        if (!process.waitForFinished(kSafetyMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the shell did not end";
        }
        // A crash or a kill gives -1 instead of an exit code, so a test expecting 0, 1 or 2 fails.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // SkipEmptyParts drops the empty piece after the final newline, so log.last() is the last
        // real line.
        run.log = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errors = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    QString Picture() const { return dir_.FilePath(QStringLiteral("x.png")); }

    // The notifications of the log, in their order ("created (0x100)" …).
    static QStringList Notifications(const ShellRun& run)
    {
        // Only lines ending in a word and a code from 0x100 to 0x1f0 in steps of 0x10 count; for
        // example "KTRV31: shown (0x110)" gives "shown (0x110)".
        static const QRegularExpression notification(QStringLiteral("KTRV31: (\\w+ \\(0x1[0-9a-f]0\\))$"));
        QStringList names;
        for (const QString& line : run.log) {
            const QRegularExpressionMatch match = notification.match(line);
            if (match.hasMatch())
                names << match.captured(1);
        }
        return names;
    }

    // A picture with something on it: more than one colour.
    static bool Drawn(const QString& fileName)
    {
        // A missing or unreadable file gives a null image and so false.
        const QImage image(fileName);
        if (image.isNull())
            return false;
        QSet<QRgb> colours;
        // Samples every fourth pixel in each direction and stops as soon as two colours are seen,
        // so a one-colour picture is scanned fully and gives false.
        for (int y = 0; y < image.height() && colours.size() < 2; y += 4)
            for (int x = 0; x < image.width() && colours.size() < 2; x += 4)
                colours.insert(image.pixel(x, y));
        return colours.size() > 1;
    }

    TempDir dir_;
};

} // namespace

// Return accepts the remembered login and Esc closes the module window; the notifications must
// come in created, shown, closed, destroyed order, and the controller being freed must be the last
// logged line.
TEST_F(DesktopProcessTest, AScriptLogsInOpensTheModuleWindowAndClosesIt)
{
    const QString module = dir_.FilePath(QStringLiteral("module.png"));
    const ShellRun run = Start(QStringLiteral("# the remembered login, the demo one on a fresh install\n"
                                              "key Return\n"
                                              "wait 300\n"
                                              "shot %1\n"
                                              "key Esc\n"
                                              "wait 300\n")
                                   .arg(module),
                               {QStringLiteral("--library"), kBin + QStringLiteral("libKTRV31T.so"),
                                QStringLiteral("--screenshot"), Picture()});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const std::string log = run.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Notifications(run).join(QStringLiteral(", ")),
              QStringLiteral("created (0x100), shown (0x110), closed (0x140), destroyed (0x130)"))
        << log;
    // ASSERT so that last() below is never taken on an empty log.
    ASSERT_FALSE(run.log.isEmpty());
    EXPECT_TRUE(run.log.last().endsWith(QStringLiteral("KTRV31: controller freed"))) << log;
    // The test library's window is an empty form: its picture is there, in one colour.
    EXPECT_FALSE(QImage(module).isNull());
    // The picture named by --screenshot, unlike the module's own one-colour window, must show more
    // than one colour.
    EXPECT_TRUE(Drawn(Picture()));
}

// With close action "hide", the test library's window only hides on close; the expected log then
// has hidden after closed and a single destroyed, with no second closed.
TEST_F(DesktopProcessTest, AWindowThatOnlyHidesWhenClosedIsFreedWithoutBeingClosedTwice)
{
    const ShellRun run = Start(QStringLiteral("key Return\nwait 300\nkey Esc\nwait 300\n"),
                               {QStringLiteral("--library"), kBin + QStringLiteral("libKTRV31T.so")}, "hide");
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const std::string log = run.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Notifications(run).join(QStringLiteral(", ")),
              QStringLiteral("created (0x100), shown (0x110), closed (0x140), hidden (0x120), destroyed (0x130)"))
        << log;
    ASSERT_FALSE(run.log.isEmpty());
    EXPECT_TRUE(run.log.last().endsWith(QStringLiteral("KTRV31: controller freed"))) << log;
}

// No Esc, so the module window is still open when the script ends; it has to be closed by the
// shell's own end, giving the same notifications as closing it by key.
TEST_F(DesktopProcessTest, AModuleWindowStillOpenClosesWithTheShell)
{
    const ShellRun run = Start(QStringLiteral("key Return\nwait 300\n"),
                               {QStringLiteral("--library"), kBin + QStringLiteral("libKTRV31T.so")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const std::string log = run.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Notifications(run).join(QStringLiteral(", ")),
              QStringLiteral("created (0x100), shown (0x110), closed (0x140), destroyed (0x130)"))
        << log;
    ASSERT_FALSE(run.log.isEmpty());
    EXPECT_TRUE(run.log.last().endsWith(QStringLiteral("KTRV31: controller freed"))) << log;
}

// Without --library the shell opens its own module. browse.png is taken 500 ms after logging in,
// before the F5 sequence, and both it and the --screenshot picture must show more than one colour.
TEST_F(DesktopProcessTest, TheModuleOpensOnTheDemoCompanyAndTakesKeys)
{
    const QString browse = dir_.FilePath(QStringLiteral("browse.png"));
    const ShellRun run = Start(QStringLiteral("key Return\n"
                                              "wait 500\n"
                                              "shot %1\n"
                                              "# a new statement, given up again\n"
                                              "key F5\n"
                                              "type 2026\n"
                                              "key Esc\n"
                                              "key Return\n"
                                              "wait 200\n")
                                   .arg(browse),
                               {QStringLiteral("--screenshot"), Picture()});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const std::string log = run.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Notifications(run).join(QStringLiteral(", ")),
              QStringLiteral("created (0x100), shown (0x110), closed (0x140), destroyed (0x130)"))
        << log;
    EXPECT_TRUE(Drawn(browse));
    EXPECT_TRUE(Drawn(Picture()));
}

TEST_F(DesktopProcessTest, ScriptErrorsNameTheirLineAndEndTheShellWithTwo)
{
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait 10\nkick F12\n", "line 2: unknown command \"kick\""},
        {"# on the login dialog\nfocus edNothing\n", "line 2: no widget named edNothing in the window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ShellRun run = Start(QString::fromUtf8(c.script), {});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.error))) << run.errors.toStdString();
    }
}

// Esc on the login dialog quits with 1 before any module window exists, so no notification
// appears; the login screenshot taken before Esc must not be blank.
TEST_F(DesktopProcessTest, CancellingTheLoginQuitsWithOne)
{
    const QString login = dir_.FilePath(QStringLiteral("login.png"));
    const ShellRun run = Start(QStringLiteral("shot %1\nkey Esc\nwait 5000\n").arg(login), {});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(Drawn(login));
    EXPECT_EQ(Notifications(run).join(QStringLiteral(", ")), QString());
}
