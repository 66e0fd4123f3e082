#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv::office {

QRV_EXPORT QString ExcelProgId();

// Puts the office stand-ins into the class registry ("Excel.Application"). The platform library does this when it
// is loaded, the way the real applications are registered with the system when installed, so the desktop, the
// module library and every test find them with no set-up; calling it again restores them after a test replaced or
// removed them.
QRV_EXPORT void RegisterOfficeClasses();

} // namespace qrv::office
