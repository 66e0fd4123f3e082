/*
 * Reads string values from an INI file that holds registry keys as sections. OpenKeyReadOnly loads
 * the file and selects one section, and the value reads look in that section until CloseKey or the
 * next open.
 */
#include "platform/os/Registry.h"

#include "platform/os/IniFile.h"
#include "platform/os/StandardPaths.h"
#include "platform/os/System.h"

#include <QDir>

namespace qrv::os {

Registry::Registry(Root root) : root_(root) {}

Registry::~Registry() = default;

QString Registry::FileName()
{
    const QString fromEnv = qEnvironmentVariable("QRV_REGISTRY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (RunsInstalled()) {
        const QString installed = InstalledConfigFile(QStringLiteral("registry.ini"));
        return installed.isEmpty() ? SystemConfigFolder() + QStringLiteral("registry.ini") : installed;
    }
    return QDir::cleanPath(ExecutableFolder() + QStringLiteral("../etc/qrv/registry.ini"));
}

bool Registry::OpenKeyReadOnly(const QString& key)
{
    CloseKey();
    // Slashes and backslashes both separate, and separators at either end are dropped. Under
    // CurrentUser, "/Software/QRV/" selects the section HKEY_CURRENT_USER\Software\QRV.
    QString path = key;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    const QString rootName =
        root_ == Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
    // The file is read anew on each open, so a later open sees changes made since. A failed open
    // leaves no key open, because CloseKey ran first.
    auto file = std::make_unique<IniFile>(FileName());
    const QString section = rootName + QLatin1Char('\\') + path;
    if (!file->SectionExists(section))
        return false;
    section_ = section;
    file_ = std::move(file);
    return true;
}

void Registry::CloseKey()
{
    file_.reset();
    section_.clear();
}

bool Registry::ValueExists(const QString& name) const
{
    return file_ && file_->ValueExists(section_, name);
}

QString Registry::ReadString(const QString& name) const
{
    return file_ ? file_->ReadString(section_, name) : QString();
}

} // namespace qrv::os
