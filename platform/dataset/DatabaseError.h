#pragma once

#include "platform/Export.h"
#include "platform/automation/Exceptions.h"

namespace qrv::dataset {

// A dataset refused an operation: wrong state, missing field, bad value, malformed packet.
// The message is the one a user sees.
class QRV_EXPORT DatabaseError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

} // namespace qrv::dataset
