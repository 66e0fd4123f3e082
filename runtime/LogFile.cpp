/*
 * Appends log lines and error reports to dated files in a Log folder. Both writers find a base
 * folder through logBaseFolder, each with its own fallback, and create Log/ below it with
 * makeLogFolder. Each then builds its whole text and adds it to the file with one appendToFile
 * call. WriteLogAt writes one stamped line to a file named by tag and period. WriteErrorReportAt
 * turns an exception into a header, numbered error lines and a count through reportLines, and
 * gives every line the same stamp. Both catch every exception, so writing a log never adds a
 * failure of its own.
 */
#include "runtime/LogFile.h"

#include "platform/automation/Exceptions.h"
#include "platform/os/Registry.h"
#include "platform/os/StandardPaths.h"
#include "platform/os/System.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

namespace qrv {

namespace {

// The folder that holds Log/: the user's state folder for a program installed on the system (its own folders
// are not the user's to write), else the installation folder the registry names (client first, then server);
// empty when it names none.
QString logBaseFolder()
{
    // The registry is read only for a program that is not installed.
    if (os::RunsInstalled())
        return os::UserStateFolder();
    os::Registry registry(os::Registry::Root::LocalMachine);
    if (!registry.OpenKeyReadOnly(QStringLiteral("Software\\QRV\\Cadrelle")))
        return QString();
    // The client path wins when set. Spaces are trimmed before the empty check, so a blank value
    // counts as unset.
    QString path = registry.ReadString(QStringLiteral("ClientPath")).trimmed();
    if (path.isEmpty())
        path = registry.ReadString(QStringLiteral("ServerPath")).trimmed();
    // The registry path is turned into a forward-slash path ending in a delimiter, so "Log/" can
    // be appended directly.
    return path.isEmpty() ? QString() : os::IncludeTrailingPathDelimiter(os::ToPosixPath(path));
}

// Creates the Log folder below `base`; empty when it cannot be created.
QString makeLogFolder(const QString& base)
{
    const QString folder = os::IncludeTrailingPathDelimiter(base) + QStringLiteral("Log/");
    // mkpath also succeeds when the folder already exists.
    return QDir().mkpath(folder) ? folder : QString();
}

bool appendToFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    // Append mode creates a missing file and adds to the end of an existing one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // A short write or a failed flush counts as failure; close flushes too, so the error state is
    // read again after it.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

QString numbered(const char* kind, int number, int code, const QString& message)
{
    // %.2d pads the entry number to two digits: number 1 and code 5 give "EDBEngineError Error 01:
    // Code: 5, Message: ". The message is appended after formatting, so a "%" in it is kept as it
    // is.
    return QString::asprintf("%s Error %.2d: Code: %d, Message: ", kind, number, code) + message;
}

QString messageOf(const std::exception& error)
{
    // The suite's own Exception supplies its message through Message(); any other exception falls
    // back to what().
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    const char* what = error.what();
    return what ? QString::fromUtf8(what) : QString();
}

QStringList reportLines(const std::exception* error, const QString& location, const QString& programmerMessage)
{
    const QString hyphens(34, QLatin1Char('-'));
    const QString trimmedLocation = location.trimmed();
    QStringList lines;
    // A blank location gives a bare line of 68 hyphens; otherwise " on <location> " sits between
    // the two halves.
    lines << hyphens + (trimmedLocation.isEmpty() ? QString() : QStringLiteral(" on ") + location + QLatin1Char(' ')) +
                 hyphens;
    if (error) {
        lines << QStringLiteral("讯息信息:");
        int count = 1;
        if (const auto* db = dynamic_cast<const DBEngineError*>(error)) {
            // A DBEngineError reports each of its errors with its own number and code, and the
            // count line shows how many there were, zero included; every other kind reports one.
            count = int(db->Errors().size());
            for (int i = 0; i < count; ++i)
                lines << numbered("EDBEngineError", i + 1, db->Errors().at(i).errorCode, db->Errors().at(i).message);
        } else if (const auto* system = dynamic_cast<const OSError*>(error)) {
            lines << numbered("EWin32Error", 1, system->ErrorCode(), system->Message());
        } else if (const auto* io = dynamic_cast<const InOutError*>(error)) {
            lines << numbered("EInOutError", 1, io->ErrorCode(), io->Message());
        } else {
            const auto* own = dynamic_cast<const Exception*>(error);
            // Exceptions outside the suite's hierarchy are named just "Exception".
            const QString className = own ? own->ClassName() : QStringLiteral("Exception");
            // The message is appended after formatting: a "%" in it must not be read as a placeholder.
            lines << QStringLiteral("Exception is ") + className + QString::asprintf("\nMessage %.2d: ", 1) +
                         messageOf(*error);
        }
        lines << QStringLiteral("ErrorMessage Count: %1").arg(count);
    }
    // A blank note adds no line.
    if (!programmerMessage.trimmed().isEmpty())
        lines << QStringLiteral("Programer Message: ") + programmerMessage;
    return lines;
}

} // namespace

bool WriteLog(const QString& tag, const QString& message, const QString& period)
{
    return WriteLogAt(QDateTime::currentDateTime(), tag, message, period);
}

bool WriteLogAt(const QDateTime& now, const QString& tag, const QString& message, const QString& period)
{
    try {
        QString base = logBaseFolder();
        // WriteLog falls back to the executable's folder, while error reports fall back to the
        // temporary folder.
        if (base.isEmpty())
            base = os::ExecutableFolder();
        const QString folder = makeLogFolder(base);
        if (folder.isEmpty())
            return false;
        // A separator in a tag is a mistake; it must never lead the file out of the log folder.
        QString safeTag = tag;
        safeTag.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
        // The period picks how much of the date names the file, and so how long one file collects
        // lines: a month, a year or, for anything else, a day.
        const QString dateFormat = period == QLatin1String("M")   ? QStringLiteral("yyyyMM")
                                   : period == QLatin1String("Y") ? QStringLiteral("yyyy")
                                                                  : QStringLiteral("yyyyMMdd");
        QString name = QStringLiteral("Alert_") + safeTag + QLatin1Char('_') + now.toString(dateFormat);
        // A tag with a dot is taken to carry its own extension: tag "x.txt" gives "Alert_x.txt_"
        // followed by the date, with nothing added.
        if (!safeTag.contains(QLatin1Char('.')))
            name += QStringLiteral(".log");
        const QString line =
            QLatin1Char('[') + now.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss:zzz")) + QStringLiteral("] ") + message;
        // The line goes out as UTF-8 with its newline in a single append.
        return appendToFile(folder + name, (line + QLatin1Char('\n')).toUtf8());
    } catch (...) {
        // Any exception, from the registry or folder lookups included, becomes a false result.
        return false;
    }
}

void WriteErrorReport(const std::exception* error, const QString& location, const QString& programmerMessage)
{
    WriteErrorReportAt(QDateTime::currentDateTime(), error, location, programmerMessage);
}

void WriteErrorReportAt(const QDateTime& now, const std::exception* error, const QString& location,
                        const QString& programmerMessage)
{
    try {
        QString base = logBaseFolder();
        // Reports fall back to the temporary folder when no installation folder is known, and to
        // "/tmp/" when even that is empty.
        if (base.isEmpty())
            base = os::TempFolder();
        if (base.isEmpty())
            base = QStringLiteral("/tmp/");
        const QString folder = makeLogFolder(base);
        if (folder.isEmpty())
            return;
        const QString stamp =
            QLatin1Char('[') + QLocale::system().toString(now, QLocale::ShortFormat) + QStringLiteral("] ");
        QString block;
        for (const QString& text : reportLines(error, location, programmerMessage))
            block += stamp + text + QLatin1Char('\n');
        // Apart from the date the file name is fixed, so every report of one day goes to the same
        // file.
        appendToFile(folder + QStringLiteral("Alert_VorelGenerator_") + now.toString(QStringLiteral("yyyyMMdd")) +
                         QStringLiteral(".log"),
                     block.toUtf8());
    } catch (...) {
        // A report that cannot be written must not become a second failure.
    }
}

} // namespace qrv
