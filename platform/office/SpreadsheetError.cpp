/*
 * Reports "ESpreadsheetError" as the class name of SpreadsheetError.
 */
#include "platform/office/SpreadsheetError.h"

namespace qrv::office {

QString SpreadsheetError::ClassName() const
{
    return QStringLiteral("ESpreadsheetError");
}

} // namespace qrv::office
