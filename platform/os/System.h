#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv::os {

// The login name, standing for the Windows user name.
QRV_EXPORT QString UserName();

// The temporary folder, ending in "/".
QRV_EXPORT QString TempFolder();

// Full path of the running program, and its folder ending in "/".
QRV_EXPORT QString ExecutablePath();
QRV_EXPORT QString ExecutableFolder();

// Full path of the shared library (or program) that contains the given address.
QRV_EXPORT QString ModulePathOf(const void* address);

// A Windows path as a POSIX path: "\" separators become "/", "C:\Temp" becomes the
// temporary folder and any other drive letter is dropped, so "D:\QRV" names "/QRV".
// POSIX paths pass unchanged.
QRV_EXPORT QString ToPosixPath(const QString& windowsPath);

// The path with a "/" at its end.
QRV_EXPORT QString IncludeTrailingPathDelimiter(const QString& path);

// True when the path names a drive ("C:…") or starts at the root ("/…").
QRV_EXPORT bool HasDrive(const QString& path);

// Shell "open" of a document or folder with the desktop's default program; false when
// nothing could be started.
QRV_EXPORT bool ShellOpen(const QString& path);

// The system's alert sound: the terminal bell on the error stream, counted for tests.
QRV_EXPORT void Beep();
QRV_EXPORT int BeepCount();

} // namespace qrv::os
