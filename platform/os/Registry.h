#pragma once

#include "platform/Export.h"

#include <QString>

#include <memory>

namespace qrv::os {

class IniFile;

// The Windows registry as an INI file: each section is a key path below its root, written
// "HKEY_LOCAL_MACHINE\Software\QRV\Cadrelle", each entry a string value. The file is named
// by the environment variable QRV_REGISTRY; else, for an installed program, the user's
// $XDG_CONFIG_HOME/qrv/registry.ini or /etc/qrv/registry.ini; else etc/qrv/registry.ini beside the
// folder of the running program. Only reading is offered, as the module only ever reads.
class QRV_EXPORT Registry {
public:
    enum class Root { LocalMachine, CurrentUser };

    explicit Registry(Root root);
    ~Registry();

    static QString FileName();

    // False when the file cannot be read or holds no such key.
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool ValueExists(const QString& name) const;
    // Empty when the value is missing or no key is open.
    QString ReadString(const QString& name) const;

private:
    Root root_;
    QString section_;
    std::unique_ptr<IniFile> file_;
};

} // namespace qrv::os
