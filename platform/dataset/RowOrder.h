#pragma once

#include "platform/Export.h"
#include "platform/dataset/RowTable.h"
#include "platform/dataset/Schema.h"

#include <string>
#include <vector>

namespace qrv::dataset {

struct SortKey {
    int column = 0;
    StorageKind storage = StorageKind::Text;
    bool descending = false;
    bool caseInsensitive = false;
};

// The order of an index: rows by the values of some columns, Null first, texts in GB order,
// ties kept in arrival order.
class QRV_EXPORT RowOrder {
public:
    RowOrder(const Schema& schema, std::vector<SortKey> keys);

    const std::vector<SortKey>& Keys() const { return keys_; }
    void Sort(std::vector<Row*>& rows) const;
    int Compare(const Row* a, const Row* b) const;
    // Where a fresh sort of `arrival` puts the row among `ordered` (which lacks it): after the rows
    // that sort before it and, among its equals, by its place in `arrival`.
    std::size_t Place(const std::vector<Row*>& ordered, const Row* row, const std::vector<Row*>& arrival) const;

    // A key value ready for comparison: numbers in place, texts by their comparable bytes.
    struct Cell {
        quint64 prefix = 0;
        const char* bytes = nullptr;
        quint32 length = 0;
        quint8 null = 1;
        quint8 inArena = 0;
    };

private:
    template <int K> void sortFixed(std::vector<Row*>& rows) const;
    void sortGeneric(std::vector<Row*>& rows) const;
    void extract(const Row* row, Cell* cells, std::string& arena) const;
    static void fixup(Cell* cells, int count, const std::string& arena);
    int compareCells(const Cell* a, const Cell* b) const;
    // The first position whose row sorts after the probe (upper) or does not sort before it.
    std::size_t bound(const std::vector<Row*>& ordered, const Cell* probe, bool upper) const;

    int columnCount_;
    std::vector<SortKey> keys_;
};

} // namespace qrv::dataset
