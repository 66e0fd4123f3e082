#pragma once

#include "platform/automation/Exceptions.h"

namespace qrv::office {

// A workbook was asked for something the file format cannot hold: a cell outside the sheet, a text or name that is
// too long or has forbidden characters, a number that is not finite, more formats than a file can list.
class QRV_EXPORT SpreadsheetError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

} // namespace qrv::office
