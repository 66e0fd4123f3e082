/*
 * Gives Row its defaulted constructor and destructor and derives a row's update status from its
 * flags.
 */
#include "platform/dataset/Row.h"

#include "platform/dataset/RowTable.h"

namespace qrv::dataset {

Row::Row() = default;
Row::~Row() = default;

UpdateStatus Row::Status() const
{
    // Deleted is tested first, so a row both inserted and deleted reports Deleted.
    if (flags & Deleted)
        return UpdateStatus::Deleted;
    if (flags & Inserted)
        return UpdateStatus::Inserted;
    return changed ? UpdateStatus::Modified : UpdateStatus::Unmodified;
}

} // namespace qrv::dataset
