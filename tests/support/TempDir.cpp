/*
 * Test-scoped file and environment helpers: TempDir owns a self-removing folder whose paths end in
 * '/', and ScopedEnv and ScopedRegistry each set a variable on construction and put back its
 * earlier state, set or unset, on destruction.
 */
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace qrv::test {

TempDir::TempDir()
{
    dir_.setAutoRemove(true);
}

QString TempDir::Path() const
{
    return dir_.path() + QLatin1Char('/');
}

QString TempDir::FilePath(const QString& relative) const
{
    return Path() + relative;
}

QString TempDir::Write(const QString& relative, const QByteArray& content) const
{
    const QString path = FilePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // If the file cannot be opened nothing is written, yet the path is still returned.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

// had_ separates an unset variable from one set to an empty value, which qgetenv alone cannot tell
// apart.
ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value)
    : name_(name), previous_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        qputenv(name_, previous_);
    else
        qunsetenv(name_);
}

void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // `to` is joined without a separator, so it must end in '/': copying from/a/b.txt into
        // out/ gives out/a/b.txt. QFile::copy leaves an existing target untouched.
        const QString target = to + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

QByteArray InstallationKey(const QString& clientPath, const QString& serverPath)
{
    return "[HKEY_LOCAL_MACHINE\\Software\\QRV\\Cadrelle]\nClientPath=" + clientPath.toUtf8() +
           "\nServerPath=" + serverPath.toUtf8() + "\n";
}

ScopedRegistry::ScopedRegistry(const TempDir& dir, const QByteArray& content)
    : fileName_(dir.Write(QStringLiteral("registry.ini"), content)), previous_(qgetenv("QRV_REGISTRY")),
      hadPrevious_(qEnvironmentVariableIsSet("QRV_REGISTRY"))
{
    qputenv("QRV_REGISTRY", fileName_.toLocal8Bit());
}

// The variable names a file that this code never creates.
ScopedRegistry::ScopedRegistry(const TempDir& dir)
    : fileName_(dir.FilePath(QStringLiteral("no-registry.ini"))), previous_(qgetenv("QRV_REGISTRY")),
      hadPrevious_(qEnvironmentVariableIsSet("QRV_REGISTRY"))
{
    qputenv("QRV_REGISTRY", fileName_.toLocal8Bit());
}

ScopedRegistry::~ScopedRegistry()
{
    if (hadPrevious_)
        qputenv("QRV_REGISTRY", previous_);
    else
        qunsetenv("QRV_REGISTRY");
}

} // namespace qrv::test
