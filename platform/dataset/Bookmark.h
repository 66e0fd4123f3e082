#pragma once

#include <QtGlobal>

namespace qrv::dataset {

// A record of a dataset, valid while the record exists; clones of the dataset share it.
struct Bookmark {
    quint32 rowId = 0;

    bool IsNull() const { return rowId == 0; }
    bool operator==(const Bookmark& other) const = default;
};

} // namespace qrv::dataset
