#pragma once

#include "platform/Export.h"
#include "platform/appserver/StorageSettings.h"

namespace qrv::appserver {

// Makes the application server's classes ("RAZIZ01A.Class1", "F2WindowS.Class1") creatable in this
// process, for a client whose configuration names the server "127.0.0.1". The storage is opened (and
// the databases created) when the first object is created, so a client that never connects pays
// nothing for it.
QRV_EXPORT void RegisterLocalServerClasses(const StorageSettings& settings);

} // namespace qrv::appserver
