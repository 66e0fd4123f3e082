/*
 * Owns the Row objects of one table, live and deleted alike, and deletes both lists on Clear and
 * in the destructor; also finds a row's place and tells whether the table sits below a row.
 */
#include "platform/dataset/RowTable.h"

#include <algorithm>

namespace qrv::dataset {

RowTable::~RowTable()
{
    Clear();
}

void RowTable::Clear()
{
    for (Row* r : rows)
        delete r;
    for (Row* r : deleted)
        delete r;
    rows.clear();
    deleted.clear();
}

bool RowTable::IsUnder(const Row* row) const
{
    for (const RowTable* t = this; t; t = t->ownerTable)
        if (t->owner == row)
            return true;
    return false;
}

std::ptrdiff_t RowTable::IndexOf(const Row* row, std::size_t hint) const
{
    // The default hint, size_t(-1), is never below rows.size(), so without a hint the lookup goes
    // straight to the linear search.
    if (hint < rows.size() && rows[hint] == row)
        return std::ptrdiff_t(hint);
    const auto it = std::find(rows.begin(), rows.end(), row);
    return it == rows.end() ? -1 : it - rows.begin();
}

} // namespace qrv::dataset
