#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv::os {

// Where a program installed on the system (its executable in the system's program folder) reads its
// configuration and keeps what it writes for the user. A program run from anywhere else (the build tree,
// a folder of its own) keeps everything in its client folder and finds its registry beside itself.
//
// Installed, the configuration lies in /etc/qrv/ and a file of the same name in the user's
// $XDG_CONFIG_HOME/qrv/ takes its place; logs go to $XDG_STATE_HOME/qrv/, grid layouts and exports to
// $XDG_DATA_HOME/qrv/; the application server's databases lie in /var/lib/qrv/.

// True when the running program was started from the system's program folders.
QRV_EXPORT bool RunsInstalled();
// The same for a program in `executableFolder` (a path ending in "/").
QRV_EXPORT bool IsInstalledFolder(const QString& executableFolder);

// The system's configuration folder of the suite, "/etc/qrv/".
QRV_EXPORT QString SystemConfigFolder();
// The user's folders of the suite after the XDG base directories, each ending in "/".
QRV_EXPORT QString UserConfigFolder();
QRV_EXPORT QString UserDataFolder();
QRV_EXPORT QString UserStateFolder();
// The folder of the application server's databases when installed, "/var/lib/qrv/".
QRV_EXPORT QString ServerStateFolder();
// The folder of the suite's private libraries (the program modules), ending in "/": beside the program
// in the build tree, the suite's library folder when installed.
QRV_EXPORT QString ModuleFolder();

// The configuration file `name` of an installed program: the user's own copy when there is one, else the
// system's; empty when neither exists.
QRV_EXPORT QString InstalledConfigFile(const QString& name);

} // namespace qrv::os
