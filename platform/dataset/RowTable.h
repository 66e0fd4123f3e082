#pragma once

#include "platform/Export.h"
#include "platform/dataset/Row.h"
#include "platform/dataset/Schema.h"

#include <memory>
#include <vector>

namespace qrv::dataset {

// The rows of one level under one owner (the top level has none). Rows are kept in arrival
// order; deleted rows stay in `deleted` until their deletion has been applied or undone.
struct QRV_EXPORT RowTable {
    const Schema* schema = nullptr;
    Row* owner = nullptr;
    RowTable* ownerTable = nullptr;
    std::vector<Row*> rows;
    std::vector<Row*> deleted;

    RowTable() = default;
    ~RowTable();
    RowTable(const RowTable&) = delete;
    RowTable& operator=(const RowTable&) = delete;

    void Clear();
    // Whether this table lies under the given row (at any depth).
    bool IsUnder(const Row* row) const;
    // The hint, a place the caller believes the row stands at, saves the search when right.
    std::ptrdiff_t IndexOf(const Row* row, std::size_t hint = std::size_t(-1)) const;
};

} // namespace qrv::dataset
