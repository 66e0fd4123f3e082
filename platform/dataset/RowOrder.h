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
    // The position after every row that does not sort after the given one.
    std::size_t UpperBound(const std::vector<Row*>& ordered, const Row* row) const;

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

    int columnCount_;
    std::vector<SortKey> keys_;
};

} // namespace qrv::dataset
