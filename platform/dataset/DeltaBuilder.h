#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataStore.h"
#include "platform/dataset/Delta.h"

#include <vector>

namespace qrv::dataset {

// Collects the pending changes of a store into a delta.
class QRV_EXPORT DeltaBuilder {
public:
    // A row sent in the delta: its id and the dataset columns leading to its level, by their
    // position among the dataset columns of each level.
    struct Sent {
        quint32 rowId = 0;
        UpdateStatus status = UpdateStatus::Unmodified;
        std::vector<int> path;
    };

    // Deleted rows come first at each level, then changed rows in arrival order; `sent` lists
    // the rows with nested rows before the row that holds them.
    static Delta Build(DataStore& store, std::vector<Sent>* sent);
};

} // namespace qrv::dataset
