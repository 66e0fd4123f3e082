/*
 * Runs the built qrv-desktop and qrv-appserver programs with --help, --version and wrong command
 * lines, and checks their exit codes and the text on each output stream. Start runs one program to
 * its end without a display and returns what it printed; kPrograms lists the options each
 * program's help must show.
 */
#include "tests/support/QtPrinters.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The programs are taken from the bin folder under QRV_BINARY_DIR, a path given at build time.
const QString kBin = QStringLiteral(QRV_BINARY_DIR "/bin/");
// Safety limit for one run; never an assertion on speed.
constexpr int kSafetyMs = 60000;

struct ProgramRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs a program as from a terminal without any display: the command line must be answered without one.
ProgramRun Start(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing these variables leaves Qt no display to use, so a program that opened one for its
    // command line would fail here.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(kBin + program, arguments);
    ProgramRun run;
    // A run past the safety limit is killed and reported, and whatever it printed is still
    // returned.
    if (!process.waitForFinished(kSafetyMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
    }
    // A crash or kill gives exit code -1, which no test expects.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

struct Program {
    const char* name;
    QStringList options;
};

// Every option each program's help text must mention.
const Program kPrograms[] = {
    {"qrv-desktop",
     {"--open", "--data", "--library", "--user", "--company", "--database", "--start-key", "--start-mode", "--rights",
      "--keys", "--screenshot", "--help", "--version"}},
    {"qrv-appserver",
     {"--config", "--listen", "--data", "--key", "--allow-superuser", "--max-clients", "--set-password", "--help",
      "--version"}},
};

TEST(CommandLineTest, HelpListsEveryOptionOnStandardOutput)
{
    for (const Program& program : kPrograms) {
        const ProgramRun run = Start(QString::fromLatin1(program.name), {QStringLiteral("--help")});
        EXPECT_EQ(run.exitCode, 0) << program.name << run.errors.toStdString();
        for (const QString& option : program.options)
            EXPECT_TRUE(run.output.contains(option)) << program.name << " does not list " << option.toStdString();
        // Help goes to standard output only; anything on standard error fails the test.
        EXPECT_TRUE(run.errors.isEmpty()) << program.name << run.errors.toStdString();
    }
    // Qt's own options are taken quietly, not offered as the shell's.
    EXPECT_FALSE(
        Start(QStringLiteral("qrv-desktop"), {QStringLiteral("--help")}).output.contains(QLatin1String("platform")));
}

TEST(CommandLineTest, VersionPrintsTheProgramAndItsVersion)
{
    for (const Program& program : kPrograms) {
        const ProgramRun run = Start(QString::fromLatin1(program.name), {QStringLiteral("--version")});
        EXPECT_EQ(run.exitCode, 0) << program.name << run.errors.toStdString();
        // The whole output must be the program's name, one space, the escaped version and a single
        // newline, nothing more.
        const QRegularExpression line(
            QStringLiteral("^%1 %2\\n$").arg(QLatin1String(program.name), QRegularExpression::escape(QRV_VERSION)));
        EXPECT_TRUE(line.match(run.output).hasMatch()) << run.output.toStdString();
    }
}

TEST(CommandLineTest, AWrongCommandLineSaysWhatIsWrongAndFails)
{
    const struct {
        const char* program;
        QStringList arguments;
        const char* message;
    } cases[] = {
        {"qrv-desktop", {"--bogus"}, "qrv-desktop: Unknown option 'bogus'."},
        {"qrv-desktop", {"--open", "--start-mode"}, "qrv-desktop: Missing value after '--start-mode'."},
        {"qrv-desktop", {"stray"}, "qrv-desktop: unexpected argument \"stray\""},
        {"qrv-desktop", {"--start-mode", "two"}, "qrv-desktop: --start-mode needs a number, not \"two\""},
        {"qrv-appserver", {"--bogus"}, "qrv-appserver: unknown argument --bogus"},
        {"qrv-appserver", {"--listen"}, "qrv-appserver: --listen needs a value"},
        {"qrv-appserver", {"--max-clients", "0"}, "qrv-appserver: --max-clients needs a number from 1 to 10000"},
    };
    // Each wrong command line must fail with exit code 2, start its error text with the given
    // message, and print nothing on standard output.
    for (const auto& c : cases) {
        const ProgramRun run = Start(QString::fromLatin1(c.program), c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.program << " " << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.errors.startsWith(QString::fromUtf8(c.message))) << run.errors.toStdString();
        EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    }
}

} // namespace
