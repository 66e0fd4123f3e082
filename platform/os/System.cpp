/*
 * Wraps POSIX and Qt calls to find the user, the program and the temporary folder, to turn Windows
 * paths into POSIX paths, to open documents and to ring a counted bell.
 */
#include "platform/os/System.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace qrv::os {

QString UserName()
{
    // The effective user's password entry comes first. LOGNAME and then USER are the fallbacks
    // when that entry has no name.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    for (const char* var : {"LOGNAME", "USER"}) {
        const QString name = qEnvironmentVariable(var);
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

QString TempFolder()
{
    QString path = QDir::tempPath();
    if (path.isEmpty())
        path = QStringLiteral("/tmp");
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString ExecutablePath()
{
    // Resolving /proc/self/exe follows links. An empty result makes ExecutableFolder fall back to
    // the current folder.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ExecutableFolder()
{
    const QString path = ExecutablePath();
    if (path.isEmpty())
        return QDir::currentPath() + QLatin1Char('/');
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

QString ModulePathOf(const void* address)
{
    Dl_info info{};
    // dladdr fails for an address outside any loaded object. When the name cannot be made
    // canonical, it is returned as given.
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return QString();
    const QString name = QString::fromLocal8Bit(info.dli_fname);
    const QString canonical = QFileInfo(name).canonicalFilePath();
    return canonical.isEmpty() ? name : canonical;
}

QString IncludeTrailingPathDelimiter(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool HasDrive(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch();
}

QString ToPosixPath(const QString& windowsPath)
{
    // Matches "C:\Temp" or "c:/temp" only as a whole folder name, because the lookahead rejects
    // "C:\Temporary".
    static const QRegularExpression temp(QStringLiteral("^[Cc]:[\\\\/][Tt][Ee][Mm][Pp](?=$|[\\\\/])"));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    QString path = windowsPath;
    if (const auto m = temp.match(path); m.hasMatch()) {
        QString folder = TempFolder();
        folder.chop(1);
        // "C:\Temp\a.txt" with temp folder "/tmp/" gives "/tmp" + "\a.txt", which the final
        // replace turns into "/tmp/a.txt".
        path = folder + path.mid(m.capturedLength());
    } else if (drive.match(path).hasMatch()) {
        path.remove(0, 2);
        // "D:QRV" becomes "/QRV" and "D:" becomes "/", so each drive path ends up rooted.
        if (path.isEmpty() || (path.front() != QLatin1Char('\\') && path.front() != QLatin1Char('/')))
            path.prepend(QLatin1Char('/'));
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

bool ShellOpen(const QString& path)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

namespace {
// Atomic, so Beep may be called from any thread while tests read the count.
std::atomic<int> beeps{0};
}

void Beep()
{
    ++beeps;
    std::fputs("\a", stderr);
    std::fflush(stderr);
}

int BeepCount()
{
    return beeps;
}

} // namespace qrv::os
