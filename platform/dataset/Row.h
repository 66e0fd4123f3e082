#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/RowCodec.h"

#include <memory>

namespace qrv::dataset {

struct RowTable;

// One record: the values as last read from the provider (original), the values since changed
// (empty while unchanged), and one table of nested rows per dataset column (made when first
// needed).
struct QRV_EXPORT Row {
    enum Flag : quint8 { Inserted = 0x1, Deleted = 0x2 };

    PackedRow original;
    PackedRow changed;
    std::unique_ptr<RowTable[]> nested;
    quint32 id = 0;
    quint8 flags = 0;

    Row();
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    const std::uint8_t* Values() const { return changed ? changed.data() : original.data(); }
    bool IsInserted() const { return flags & Inserted; }
    bool IsDeleted() const { return flags & Deleted; }
    UpdateStatus Status() const;
};

} // namespace qrv::dataset
