/*
 * Tests the log writer and the error-report writer, which append stamped UTF-8 lines to files in a
 * Log folder. A scoped fake registry supplies the client or server installation path, and with no
 * registry the folder falls back to the program's folder for logs and to the temporary folder for
 * reports. The …At variants take a fixed moment, so file names and stamps can be compared exactly.
 * The cases cover how tags and periods become file names, how an error's details become report
 * lines, and that failures to create or write files are reported or swallowed, never raised.
 */
#include "runtime/LogFile.h"
#include "platform/automation/Exceptions.h"
#include "platform/os/System.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using qrv::test::ScopedRegistry;
using qrv::test::TempDir;

using qrv::test::ScopedEnv;

namespace {

// Milliseconds of 7 show that the stamp pads them to three digits.
const QDateTime kAt(QDate(2026, 12, 8), QTime(21, 5, 3, 7));
// The file every error report made at kAt is expected to land in.
const QString kReportFile = QStringLiteral("Alert_VorelGenerator_20261208.log");

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as a marker, so a missing file never looks the same as an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entriesOf(const QString& folder)
{
    // Hidden and system entries are listed too, so any stray file left in a folder makes the
    // comparison fail.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The report's lines with each leading "[stamp] " shown as "[] "; the stamps seen are collected.
QStringList unstamped(const QString& path, QStringList* stamps = nullptr)
{
    // Matches a leading bracketed stamp followed by one space; lines without it are kept as
    // written.
    static const QRegularExpression stamped(QStringLiteral("^\\[([^\\]]*)\\] "));
    QStringList lines = QString::fromUtf8(contentOf(path)).split(QLatin1Char('\n'));
    // The final newline leaves an empty last piece after splitting, which is dropped so the lists
    // match line for line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (const auto m = stamped.match(line); m.hasMatch()) {
            if (stamps)
                *stamps << m.captured(1);
            line = QStringLiteral("[] ") + line.mid(m.capturedLength());
        }
    }
    return lines;
}

} // namespace

// The file is "Alert_", the tag, "_" and a stamp of the period: D by day, M by month, Y by year.
// Any other period, including lowercase or empty, falls back to the day.
TEST(WriteLog, FileIsNamedByTagAndPeriodAndStaysInTheLogFolder)
{
    struct Case {
        QString tag;
        QString period;
        QString file;
    };
    const Case cases[] = {
        {"KTRV31", "D", "Alert_KTRV31_20261208.log"},
        {"a.txt", "D", "Alert_a.txt_20261208"},
        {"KTRV31", "M", "Alert_KTRV31_202612.log"},
        {"KTRV31", "Y", "Alert_KTRV31_2026.log"},
        {"KTRV31", "W", "Alert_KTRV31_20261208.log"},
        {"KTRV31", "", "Alert_KTRV31_20261208.log"},
        {"KTRV31", "y", "Alert_KTRV31_20261208.log"},
        {"保存失败", "D", "Alert_保存失败_20261208.log"},
        {"../../escape", "D", "Alert_.._.._escape_20261208"},
        {"Class\\BaseCF/476", "D", "Alert_Class_BaseCF_476_20261208.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString() + " / " + c.period.toStdString());
        TempDir dir;
        ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
        EXPECT_TRUE(qrv::WriteLogAt(kAt, c.tag, QStringLiteral("message"), c.period));
        // Only the Log folder is created under the client path.
        EXPECT_EQ(entriesOf(dir.FilePath("client")), QStringList{"Log"});
        EXPECT_EQ(entriesOf(dir.FilePath("client/Log")), QStringList{c.file});
        // The line is the stamp, in year/month/day and hour:minute:second:millisecond form, then
        // the message and a newline.
        EXPECT_EQ(contentOf(dir.FilePath("client/Log/" + c.file)), "[2026/12/08 21:05:03:007] message\n");
    }
}

// A second write appends to the same file, and the text is written as UTF-8 so non-ASCII messages
// survive.
TEST(WriteLog, AppendsUtf8LinesWithZeroPaddedStamps)
{
    TempDir dir;
    ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
    ASSERT_TRUE(qrv::WriteLogAt(kAt, "KTRV31", QStringLiteral("保存失败 Context :"), "D"));
    ASSERT_TRUE(
        qrv::WriteLogAt(QDateTime(QDate(2026, 12, 8), QTime(0, 0, 9, 450)), "KTRV31", "PreviousError : 3", "D"));
    EXPECT_EQ(contentOf(dir.FilePath("client/Log/Alert_KTRV31_20261208.log")),
              QStringLiteral("[2026/12/08 21:05:03:007] 保存失败 Context :\n"
                             "[2026/12/08 00:00:09:450] PreviousError : 3\n")
                  .toUtf8());
}

// The client path is preferred and the server path is used only when the client one is empty;
// backslashes and trailing separators are normalised, and a missing Log folder is created.
TEST(WriteLog, FolderComesFromClientPathThenServerPathAndIsCreated)
{
    struct Case {
        QString clientPath;
        QString serverPath;
        QString logFolder;
    };
    const Case cases[] = {
        {"inst\\client", "", "inst/client/Log/"},
        {"inst/client/", "inst/server", "inst/client/Log/"},
        {"", "inst\\server\\", "inst/server/Log/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientPath.toStdString() + " / " + c.serverPath.toStdString());
        TempDir dir;
        const QString client = c.clientPath.isEmpty() ? QString() : dir.Path() + c.clientPath;
        const QString server = c.serverPath.isEmpty() ? QString() : dir.Path() + c.serverPath;
        ScopedRegistry registry(dir, qrv::test::InstallationKey(client, server));
        EXPECT_TRUE(qrv::WriteLogAt(kAt, "KTRV31", "m", "D"));
        EXPECT_TRUE(QFileInfo(dir.Path() + c.logFolder + "Alert_KTRV31_20261208.log").isFile());
    }
}

// The process id in the tag keeps runs from sharing a file, and only the file, plus the folder if
// the test created it, is removed afterwards.
TEST(WriteLog, WithoutRegistryWritesBesideTheProgram)
{
    TempDir dir;
    ScopedRegistry none(dir);
    const QString folder = qrv::os::ExecutableFolder() + QStringLiteral("Log/");
    const bool folderExisted = QFileInfo(folder).isDir();
    const QString tag = QStringLiteral("LogFileTest-%1").arg(QCoreApplication::applicationPid());
    const QString file = folder + "Alert_" + tag + "_20261208.log";
    EXPECT_TRUE(qrv::WriteLogAt(kAt, tag, "beside the program", "D"));
    EXPECT_EQ(contentOf(file), "[2026/12/08 21:05:03:007] beside the program\n");
    QFile::remove(file);
    if (!folderExisted)
        QDir().rmdir(folder);
}

// Each case makes writing fail in a different way; WriteLogAt must then return false and not
// throw.
TEST(WriteLog, ReportsFailureInsteadOfRaising)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
    };
    const Case cases[] = {
        {"log folder cannot be created", [](const TempDir& dir) { dir.Write("client", "a file, not a folder"); }},
        {"log file is a folder",
         [](const TempDir& dir) { QDir().mkpath(dir.FilePath("client/Log/Alert_KTRV31_20261208.log")); }},
        {"disk full",
         [](const TempDir& dir) {
             QDir().mkpath(dir.FilePath("client/Log"));
             // Writing to /dev/full always fails with no space, so a link to it simulates a full
             // disk.
             QFile::link("/dev/full", dir.FilePath("client/Log/Alert_KTRV31_20261208.log"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
        c.prepare(dir);
        // Starting at true means a false result can only come from the call itself.
        bool written = true;
        EXPECT_NO_THROW(written = qrv::WriteLogAt(kAt, "KTRV31", "lost", "D"));
        EXPECT_FALSE(written);
    }
}

// WriteLog takes the current time, so only the shape of the file name and stamp is checked.
TEST(WriteLog, UsesTheCurrentTime)
{
    TempDir dir;
    ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
    ASSERT_TRUE(qrv::WriteLog("Radical", "now", "D"));
    const QStringList files = entriesOf(dir.FilePath("client/Log"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Alert_Radical_\\d{8}\\.log$").match(files.first()).hasMatch())
        << files.first().toStdString();
    const QString line = QString::fromUtf8(contentOf(dir.FilePath("client/Log/" + files.first())));
    EXPECT_TRUE(
        QRegularExpression("^\\[\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}\\] now\\n$").match(line).hasMatch())
        << line.toStdString();
}

// A report is a header, a label line, one line per error the exception holds, a count and the
// programmer message. Errors with codes are numbered from 01, and a '%' in a message is written
// literally, never used as a format.
TEST(WriteErrorReport, WritesOneLinePerErrorTheExceptionCarries)
{
    using qrv::DBEngineError;
    struct Case {
        const char* what;
        std::function<std::unique_ptr<std::exception>()> make;
        QStringList lines;
    };
    // The header is 34 hyphens, " on ", the location, a space and 34 more hyphens.
    const QString header = QString(34, '-') + " on TfrmBase.Save " + QString(34, '-');
    const Case cases[] = {
        {"database engine error",
         [] {
             return std::make_unique<DBEngineError>(
                 QList<DBEngineError::Entry>{{100, "Key violation"}, {-7, "Rate 100% %s"}});
         },
         {"[] 讯息信息:", "[] EDBEngineError Error 01: Code: 100, Message: Key violation",
          "[] EDBEngineError Error 02: Code: -7, Message: Rate 100% %s", "[] ErrorMessage Count: 2"}},
        {"database engine error without entries",
         [] { return std::make_unique<DBEngineError>(QList<DBEngineError::Entry>{}); },
         {"[] 讯息信息:", "[] ErrorMessage Count: 0"}},
        {"operating-system error",
         [] { return std::make_unique<qrv::OSError>("Access is denied.", 5); },
         {"[] 讯息信息:", "[] EWin32Error Error 01: Code: 5, Message: Access is denied.", "[] ErrorMessage Count: 1"}},
        {"input/output error",
         [] { return std::make_unique<qrv::InOutError>("Disk full", 28); },
         {"[] 讯息信息:", "[] EInOutError Error 01: Code: 28, Message: Disk full", "[] ErrorMessage Count: 1"}},
        {"other error with % in its message",
         [] { return std::make_unique<qrv::ConvertError>("'%s' is not a valid hex byte (100%)"); },
         {"[] 讯息信息:", "[] Exception is EConvertError", "Message 01: '%s' is not a valid hex byte (100%)",
          "[] ErrorMessage Count: 1"}},
        {"plain standard exception",
         [] { return std::make_unique<std::runtime_error>("plain 失败"); },
         {"[] 讯息信息:", "[] Exception is Exception", "Message 01: plain 失败", "[] ErrorMessage Count: 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
        const auto error = c.make();
        EXPECT_NO_THROW(qrv::WriteErrorReportAt(kAt, error.get(), "TfrmBase.Save", "while saving"));
        const QStringList expected =
            QStringList{"[] " + header} + c.lines + QStringList{"[] Programer Message: while saving"};
        EXPECT_EQ(unstamped(dir.FilePath("client/Log/" + kReportFile)), expected);
    }
}

// A location or message that is empty or only blanks leaves out its part: the header shrinks to 68
// hyphens and the programmer line is dropped. A null exception writes no error section at all.
TEST(WriteErrorReport, HeaderAndProgrammerLineOnlyWhenGiven)
{
    struct Case {
        QString location;
        QString programmerMessage;
        QStringList lines;
    };
    const QString hyphens(34, '-');
    const Case cases[] = {
        {"", "", {"[] " + hyphens + hyphens}},
        {"   ", " \t ", {"[] " + hyphens + hyphens}},
        {" DecodeSQLSa ",
         "解析 Sa 时发生错误!",
         {"[] " + hyphens + " on  DecodeSQLSa  " + hyphens, "[] Programer Message: 解析 Sa 时发生错误!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        TempDir dir;
        ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
        qrv::WriteErrorReportAt(kAt, nullptr, c.location, c.programmerMessage);
        EXPECT_EQ(unstamped(dir.FilePath("client/Log/" + kReportFile)), c.lines);
    }
}

// Two reports are appended to one file: four lines for the first, since its programmer message is
// empty, and the header of the second.
TEST(WriteErrorReport, StampsEveryLineInTheSystemShortFormatAndAppends)
{
    TempDir dir;
    ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
    const qrv::InOutError error("Disk full", 28);
    qrv::WriteErrorReportAt(kAt, &error, "first", "");
    qrv::WriteErrorReportAt(kAt, nullptr, "second", "");
    QStringList stamps;
    const QStringList lines = unstamped(dir.FilePath("client/Log/" + kReportFile), &stamps);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines.at(0).contains(" on first "));
    EXPECT_TRUE(lines.at(4).contains(" on second "));
    // Reports stamp their lines in the system locale's short format, not the fixed format WriteLog
    // uses.
    EXPECT_EQ(stamps, QStringList(5, QLocale::system().toString(kAt, QLocale::ShortFormat)));
}

// With no registry, reports go to a Log folder under the temporary folder, which TMPDIR points at
// here.
TEST(WriteErrorReport, WithoutRegistryWritesToTheTemporaryFolder)
{
    TempDir dir;
    ScopedRegistry none(dir);
    ScopedEnv tmp("TMPDIR", dir.FilePath("tmp").toUtf8());
    QDir().mkpath(dir.FilePath("tmp"));
    qrv::WriteErrorReportAt(kAt, nullptr, "x", "");
    EXPECT_EQ(entriesOf(dir.FilePath("tmp/Log")), QStringList{kReportFile});
}

// When the client path is a file the report is dropped silently: the file keeps its content and
// the temporary folder is not used as a fallback.
TEST(WriteErrorReport, UnwritableFolderWritesNothingAndDoesNotRaise)
{
    TempDir dir;
    ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
    ScopedEnv tmp("TMPDIR", dir.FilePath("tmp").toUtf8());
    dir.Write("client", "a file, not a folder");
    const qrv::OSError error("Access is denied.", 5);
    EXPECT_NO_THROW(qrv::WriteErrorReportAt(kAt, &error, "x", "y"));
    EXPECT_EQ(contentOf(dir.FilePath("client")), "a file, not a folder");
    EXPECT_FALSE(QFileInfo::exists(dir.FilePath("tmp")));
}
