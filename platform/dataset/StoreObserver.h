#pragma once

#include "platform/Export.h"
#include "platform/dataset/RowTable.h"

#include <cstddef>

namespace qrv::dataset {

// A cursor on a data store, told of every change to the rows it may show.
class QRV_EXPORT StoreObserver {
public:
    virtual ~StoreObserver();
    virtual void RowInserted(RowTable& table, Row* row) = 0;
    // Sent while the row still exists; index is the place it had among the table's rows.
    virtual void RowRemoved(RowTable& table, Row* row, std::size_t index) = 0;
    virtual void RowChanged(RowTable& table, Row* row) = 0;
    virtual void RowsAppended(RowTable& table) = 0;
    // Many rows changed at once (change log cancelled or merged, apply reconciled).
    virtual void StoreReset() = 0;
};

} // namespace qrv::dataset
