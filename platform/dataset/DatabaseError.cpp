/*
 * Gives dataset errors the class name EDatabaseError.
 */
#include "platform/dataset/DatabaseError.h"

namespace qrv::dataset {

QString DatabaseError::ClassName() const
{
    return QStringLiteral("EDatabaseError");
}

} // namespace qrv::dataset
