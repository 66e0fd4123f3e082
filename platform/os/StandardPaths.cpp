/*
 * Computes the suite's configuration, data, state and library folders. System folders are used
 * only when the running program sits in the installed program folders. Each folder is cleaned and
 * ends in "/".
 */
#include "platform/os/StandardPaths.h"

#include "platform/os/System.h"

#include <QDir>
#include <QFileInfo>

namespace qrv::os {

namespace {

// An XDG base directory: the variable when it holds an absolute path (the standard says to ignore a
// relative one), else its default below the home folder.
QString xdgFolder(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // With XDG_CONFIG_HOME unset or relative and home /home/u, UserConfigFolder gives
    // "/home/u/.config/qrv/".
    const QString base = QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1String(fallback);
    return IncludeTrailingPathDelimiter(QDir::cleanPath(base)) + QStringLiteral("qrv/");
}

QString folderOf(const char* path)
{
    return IncludeTrailingPathDelimiter(QDir::cleanPath(QString::fromUtf8(path)));
}

} // namespace

bool IsInstalledFolder(const QString& executableFolder)
{
    // Both sides are cleaned and end in "/", so "/x/bin" and "/x/bin/" compare equal.
    const QString folder = IncludeTrailingPathDelimiter(QDir::cleanPath(executableFolder));
    return folder == folderOf(QRV_INSTALL_BINDIR) || folder == folderOf(QRV_INSTALL_SBINDIR);
}

bool RunsInstalled()
{
    // Computed once per process, on the first call.
    static const bool installed = IsInstalledFolder(ExecutableFolder());
    return installed;
}

QString SystemConfigFolder()
{
    return folderOf(QRV_INSTALL_SYSCONFDIR "/qrv");
}

QString UserConfigFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", "/.config");
}

QString UserDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", "/.local/share");
}

QString UserStateFolder()
{
    return xdgFolder("XDG_STATE_HOME", "/.local/state");
}

QString ServerStateFolder()
{
    return folderOf(QRV_INSTALL_LOCALSTATEDIR "/lib/qrv");
}

QString ModuleFolder()
{
    if (!RunsInstalled())
        return ExecutableFolder();
    return folderOf(QRV_INSTALL_PKGLIBDIR);
}

QString InstalledConfigFile(const QString& name)
{
    // The user's folder is tried first, so a user copy shadows the system one.
    for (const QString& folder : {UserConfigFolder(), SystemConfigFolder()}) {
        const QString file = folder + name;
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

} // namespace qrv::os
