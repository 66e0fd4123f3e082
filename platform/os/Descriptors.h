#pragma once

#include "platform/Export.h"

namespace qrv::os {

// The process's file descriptors: a server that accepts clients checks these before it takes on
// work that opens more, so that it refuses with a clear error instead of failing half-way.
struct QRV_EXPORT Descriptors {
    // Raises the soft limit of open descriptors to the hard limit; answers the limit now in force.
    static long RaiseLimitToHard();
    static long Limit();
    // The descriptors open now.
    static long Open();
    // True while more than `reserve` descriptors are still free.
    static bool HaveSpare(long reserve);
};

} // namespace qrv::os
