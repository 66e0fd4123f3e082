/*
 * Orders rows by key columns for an index. Each row's key values are turned into Cells once:
 * numbers decoded into an 8-byte field, texts pointing at the row's own bytes or at a sort key
 * built in a shared string arena. Building runs in two passes, extract for all rows and then
 * fixup, because the arena may move while it grows. compareCells then compares without decoding,
 * and Place finds by binary search where a sort would put one more row.
 */
#include "platform/dataset/RowOrder.h"

#include "platform/dataset/GbText.h"
#include "platform/dataset/RowCodec.h"

#include <algorithm>
#include <cstring>

namespace qrv::dataset {

namespace {

// The first 8 bytes as a big-endian number padded with zeros, so comparing prefixes as integers
// agrees with comparing those bytes: "AB" gives 0x4142000000000000.
quint64 prefixOf(const char* bytes, quint32 length)
{
    quint64 p = 0;
    const quint32 n = std::min<quint32>(length, 8);
    for (quint32 i = 0; i < n; ++i)
        p |= quint64(quint8(bytes[i])) << (56 - 8 * i);
    return p;
}

bool isText(StorageKind k)
{
    return k == StorageKind::Text || k == StorageKind::Bytes;
}

} // namespace

RowOrder::RowOrder(const Schema& schema, std::vector<SortKey> keys)
    : columnCount_(schema.Count()), keys_(std::move(keys))
{
}

// Text cells may point into the row's packed values, so the rows must stay unchanged until
// comparing is done.
void RowOrder::extract(const Row* row, Cell* cells, std::string& arena) const
{
    const std::uint8_t* values = row->Values();
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        const SortKey& key = keys_[k];
        Cell& c = cells[k];
        const RowCodec::Cell cell = RowCodec::CellAt(values, columnCount_, key.column);
        c = Cell();
        if (cell.null)
            continue;
        c.null = 0;
        switch (key.storage) {
        case StorageKind::Text: {
            const char* text = reinterpret_cast<const char*>(cell.bytes);
            // Case-sensitive text that GbText::IsAscii accepts compares by its own bytes; any
            // other text gets a sort key from GbText::AppendSortKey in the arena.
            if (!key.caseInsensitive && GbText::IsAscii(text, int(cell.length))) {
                c.bytes = text;
                c.length = cell.length;
            } else {
                const std::size_t start = arena.size();
                GbText::AppendSortKey(text, int(cell.length), key.caseInsensitive, arena);
                c.inArena = 1;
                c.prefix = start; // an offset until the arena stops growing
                c.length = quint32(arena.size() - start);
            }
            break;
        }
        case StorageKind::Bytes:
            c.bytes = reinterpret_cast<const char*>(cell.bytes);
            c.length = cell.length;
            break;
        case StorageKind::Float: {
            const double d = RowCodec::DecodeFloat(cell);
            // The double's bits are kept in prefix and compared as a double, not as an integer.
            std::memcpy(&c.prefix, &d, 8);
            break;
        }
        // Booleans become 0 or 1 and compare as integers, false first.
        case StorageKind::Boolean: c.prefix = cell.length > 0 && cell.bytes[0] ? 1 : 0; break;
        case StorageKind::Nested: c.null = 1; break;
        default: {
            // Integers, dates, times and date-times all compare by their decoded integer.
            const qint64 v = RowCodec::DecodeInteger(cell);
            std::memcpy(&c.prefix, &v, 8);
            break;
        }
        }
    }
}

// Must run after every extract into this arena: arena offsets become pointers, and each text gets
// its prefix.
void RowOrder::fixup(Cell* cells, int count, const std::string& arena)
{
    for (int k = 0; k < count; ++k) {
        Cell& c = cells[k];
        if (c.inArena) {
            c.bytes = arena.data() + c.prefix;
            c.inArena = 0;
            c.prefix = prefixOf(c.bytes, c.length);
        } else if (c.bytes) {
            c.prefix = prefixOf(c.bytes, c.length);
        }
    }
}

int RowOrder::compareCells(const Cell* a, const Cell* b) const
{
    const std::size_t n = keys_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Cell& x = a[k];
        const Cell& y = b[k];
        int c = 0;
        if (x.null || y.null) {
            // Null sorts before any value and ties with another Null, passing on to the next key.
            c = int(y.null) - int(x.null);
        } else {
            const StorageKind kind = keys_[k].storage;
            if (isText(kind)) {
                // Differing prefixes decide at once; equal prefixes mean the first min(length, 8)
                // bytes agree, so only later bytes are compared, then the shorter text comes
                // first.
                if (x.prefix != y.prefix) {
                    c = x.prefix < y.prefix ? -1 : 1;
                } else {
                    const quint32 common = std::min(x.length, y.length);
                    c = common > 8 ? std::memcmp(x.bytes + 8, y.bytes + 8, common - 8) : 0;
                    if (c == 0)
                        c = x.length < y.length ? -1 : x.length > y.length ? 1 : 0;
                    else
                        c = c < 0 ? -1 : 1;
                }
            } else if (kind == StorageKind::Float) {
                double dx;
                double dy;
                std::memcpy(&dx, &x.prefix, 8);
                std::memcpy(&dy, &y.prefix, 8);
                // NaN is neither less nor greater than anything and so ties.
                c = dx < dy ? -1 : dx > dy ? 1 : 0;
            } else {
                qint64 ix;
                qint64 iy;
                std::memcpy(&ix, &x.prefix, 8);
                std::memcpy(&iy, &y.prefix, 8);
                c = ix < iy ? -1 : ix > iy ? 1 : 0;
            }
        }
        if (c != 0)
            return keys_[k].descending ? -c : c;
    }
    return 0;
}

template <int K> void RowOrder::sortFixed(std::vector<Row*>& rows) const
{
    // Each row's K cells sit inline next to its pointer, so the sort moves compact items and never
    // decodes.
    struct Item {
        Cell cells[K];
        Row* row;
    };
    std::vector<Item> items(rows.size());
    std::string arena;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        items[i].row = rows[i];
        extract(rows[i], items[i].cells, arena);
    }
    for (Item& item : items)
        fixup(item.cells, K, arena);
    // A stable sort keeps rows that tie on every key in their incoming order.
    std::stable_sort(items.begin(), items.end(),
                     [this](const Item& a, const Item& b) { return compareCells(a.cells, b.cells) < 0; });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = items[i].row;
}

void RowOrder::sortGeneric(std::vector<Row*>& rows) const
{
    const std::size_t k = keys_.size();
    // For more than three keys the cells go in one flat array, k per row, and an index permutation
    // is sorted instead.
    std::vector<Cell> cells(rows.size() * k);
    std::string arena;
    for (std::size_t i = 0; i < rows.size(); ++i)
        extract(rows[i], &cells[i * k], arena);
    for (std::size_t i = 0; i < rows.size(); ++i)
        fixup(&cells[i * k], int(k), arena);
    std::vector<std::uint32_t> perm(rows.size());
    for (std::size_t i = 0; i < perm.size(); ++i)
        perm[i] = std::uint32_t(i);
    std::stable_sort(perm.begin(), perm.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return compareCells(&cells[a * k], &cells[b * k]) < 0; });
    std::vector<Row*> sorted(rows.size());
    for (std::size_t i = 0; i < perm.size(); ++i)
        sorted[i] = rows[perm[i]];
    rows.swap(sorted);
}

void RowOrder::Sort(std::vector<Row*>& rows) const
{
    switch (keys_.size()) {
    case 0: return;
    case 1: sortFixed<1>(rows); return;
    case 2: sortFixed<2>(rows); return;
    case 3: sortFixed<3>(rows); return;
    default: sortGeneric(rows); return;
    }
}

// Builds both rows' cells afresh, each with its own arena, so each call costs far more than one
// comparison inside Sort.
int RowOrder::Compare(const Row* a, const Row* b) const
{
    std::vector<Cell> ca(keys_.size());
    std::vector<Cell> cb(keys_.size());
    std::string arenaA;
    std::string arenaB;
    extract(a, ca.data(), arenaA);
    extract(b, cb.data(), arenaB);
    fixup(ca.data(), int(ca.size()), arenaA);
    fixup(cb.data(), int(cb.size()), arenaB);
    return compareCells(ca.data(), cb.data());
}

std::size_t RowOrder::bound(const std::vector<Row*>& ordered, const Cell* probe, bool upper) const
{
    // `ordered` must already be in this order; each step re-extracts the middle row's cells into
    // one arena cleared each time.
    std::vector<Cell> other(keys_.size());
    std::string otherArena;
    std::size_t lo = 0;
    std::size_t hi = ordered.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        otherArena.clear();
        extract(ordered[mid], other.data(), otherArena);
        fixup(other.data(), int(other.size()), otherArena);
        const int c = compareCells(probe, other.data());
        if (upper ? c < 0 : c <= 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

std::size_t RowOrder::Place(const std::vector<Row*>& ordered, const Row* row, const std::vector<Row*>& arrival) const
{
    std::vector<Cell> probe(keys_.size());
    std::string probeArena;
    extract(row, probe.data(), probeArena);
    fixup(probe.data(), int(probe.size()), probeArena);
    std::size_t lo = bound(ordered, probe.data(), false);
    std::size_t hi = bound(ordered, probe.data(), true);
    // Example: equals of the row stand at 4 to 6 with arrival indices 2, 5 and 9; with its own
    // index 7 the search moves to 6 and returns 6.
    if (lo == hi)
        return lo;
    // Equals stand in arrival order, as a stable sort leaves them.
    const auto arrivalIndex = [&arrival](const Row* r) {
        // A row missing from arrival gets arrival's size and so lands after all its equals; each
        // lookup is a linear search.
        return std::find(arrival.begin(), arrival.end(), r) - arrival.begin();
    };
    const auto mine = arrivalIndex(row);
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (mine < arrivalIndex(ordered[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace qrv::dataset
