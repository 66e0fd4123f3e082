/*
 * Keeps a ClientDataSet's cursor, which is the current row pointer `current_` plus its place
 * `pos_` in the shown rows, and moves it. `view()` gives either the table's rows or the sorted
 * copy `ordered_`, and `syncPos` repairs `pos_` against `current_` after rows are added, removed
 * or reordered. Every user move goes through `scroll`, which settles pending edits, runs
 * `BeforeScroll`/`AfterScroll` around the move and tells nested datasets to re-follow when the row
 * changed. Bookmarks hold a row id. `Locate` and `Lookup` find rows by comparing key values
 * converted to their fields' stored form, and `RecordScope` and `Lookup` point field reads at
 * another row through `readOverride_` and restore the earlier target afterwards.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/GbText.h"

#include <algorithm>

namespace qrv::dataset {

// ---- the rows shown and the current one ----

const std::vector<Row*>& ClientDataSet::view() const
{
    // The result is returned by reference, so a closed dataset needs a function-local static to
    // return; a temporary would dangle.
    static const std::vector<Row*> empty;
    if (!table_)
        return empty;
    // With an order, `ordered_` is the sorted copy of the table's rows; without one, rows are
    // shown in table order.
    return order_ ? ordered_ : table_->rows;
}

// Makes `pos_` and `current_` agree with the view. With no current row, `pos_` is clamped and
// picks the row: `pos_` 7 in a 3-row view becomes 2, and -1 becomes 0. With a current row, `pos_`
// is kept if it still points at it, and otherwise moved to wherever `placeOf` finds it.
void ClientDataSet::syncPos()
{
    const auto& v = view();
    const int n = int(v.size());
    if (!current_) {
        if (n == 0) {
            pos_ = -1;
            return;
        }
        pos_ = qBound(0, pos_, n - 1);
        current_ = v[size_t(pos_)];
        return;
    }
    if (pos_ >= 0 && pos_ < n && v[size_t(pos_)] == current_)
        return;
    if (const std::ptrdiff_t at = placeOf(current_); at >= 0) {
        pos_ = int(at);
        return;
    }
    // The current row is gone from this view: the one now at its place takes over.
    if (n == 0) {
        current_ = nullptr;
        pos_ = -1;
    } else {
        pos_ = qBound(0, pos_, n - 1);
        current_ = v[size_t(pos_)];
    }
}

// Returns `row`'s index in the view, or -1 when it is not shown. Only after the three places
// around `pos_` are tried does it scan the whole view.
std::ptrdiff_t ClientDataSet::placeOf(const Row* row) const
{
    // A row added or removed beside the cursor moves it by one place at most.
    const auto& v = view();
    const std::ptrdiff_t n = std::ptrdiff_t(v.size());
    for (const std::ptrdiff_t at : {std::ptrdiff_t(pos_), std::ptrdiff_t(pos_) + 1, std::ptrdiff_t(pos_) - 1})
        if (at >= 0 && at < n && v[size_t(at)] == row)
            return at;
    const auto it = std::find(v.begin(), v.end(), row);
    return it == v.end() ? -1 : it - v.begin();
}

// Setting `pos_` to -1 makes `syncPos` search for `row`. A row not in the view falls to the "gone"
// branch and lands on the first row, or on none when the view is empty.
void ClientDataSet::setCurrent(Row* row)
{
    current_ = row;
    pos_ = -1;
    syncPos();
}

// While inserting, the nested table belongs to the pending row, otherwise to the current one.
// Returns null when inactive, for a negative index, with no row or table, or for an index past the
// schema's nested columns.
RowTable* ClientDataSet::nestedTableFor(int nestedIndex) const
{
    if (!Active() || nestedIndex < 0)
        return nullptr;
    Row* row = state_ == DataSetState::Insert && pendingRow_ ? pendingRow_.get() : current_;
    if (!row || !table_ || size_t(nestedIndex) >= schema_->nestedColumns.size())
        return nullptr;
    return &DataStore::NestedTable(row, table_, size_t(nestedIndex));
}

// Nested datasets re-follow only when the current row really changed; the scroll event is sent on
// every move.
void ClientDataSet::afterMove(Row* before)
{
    if (current_ != before) {
        for (ClientDataSet* n : nestedDataSets())
            n->followMaster(true, true);
    }
    dataEvent(DataEvent::DataSetScroll);
}

// Fixed order: activity check, then `CheckBrowseMode`, which posts or cancels a pending edit, then
// `BeforeScroll`, the move, nested re-follow and `AfterScroll`. A throw from `BeforeScroll` stops
// before anything moves.
template <class Move> void ClientDataSet::scroll(Move&& move)
{
    checkActive();
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(*this);
    Row* before = current_;
    move();
    afterMove(before);
    if (AfterScroll)
        AfterScroll(*this);
}

void ClientDataSet::First()
{
    scroll([this] {
        const auto& v = view();
        current_ = v.empty() ? nullptr : v.front();
        pos_ = v.empty() ? -1 : 0;
        // `bof_` is set even when rows exist; `eof_` only when the view is empty.
        bof_ = true;
        eof_ = v.empty();
    });
}

void ClientDataSet::Last()
{
    scroll([this] {
        // With on-demand fetching, every remaining packet is fetched first so the row reached is
        // the true last one.
        if (fetchOnDemand_)
            fetchAll();
        const auto& v = view();
        current_ = v.empty() ? nullptr : v.back();
        // An empty view gives -1.
        pos_ = int(v.size()) - 1;
        eof_ = true;
        bof_ = v.empty();
    });
}

void ClientDataSet::Next()
{
    MoveBy(1);
}

void ClientDataSet::Prior()
{
    MoveBy(-1);
}

// Returns the signed number of rows actually moved, which can be less than asked for at either
// end.
int ClientDataSet::MoveBy(int distance)
{
    int moved = 0;
    scroll([&] { moved = moveBy(distance); });
    return moved;
}

// Steps one row at a time and stops at either end, setting `eof_` or `bof_`. Example: `pos_` 3 of
// 5 rows, distance 4, no more to fetch: one step to 4, then `eof_` is set and 1 is returned.
// Moving forward while `eof_` is already set returns 0. Distance 0 only re-reads `current_` from
// `pos_`.
int ClientDataSet::moveBy(int distance)
{
    syncPos();
    if (view().empty()) {
        bof_ = eof_ = true;
        return 0;
    }
    int moved = 0;
    if (distance > 0 && !eof_) {
        while (moved < distance) {
            if (pos_ + 1 < int(view().size())) {
                ++pos_;
                ++moved;
            } else if (fetchOnDemand_ && !dataSetField_ && store_->moreRows) {
                // The fetch re-finds the current row, so it must be the one the cursor is on.
                current_ = view()[size_t(pos_)];
                // A packet that added rows retries the same step against the longer view.
                if (fetchPacket() > 0)
                    continue;
                eof_ = true;
                break;
            } else {
                eof_ = true;
                break;
            }
        }
        if (moved > 0)
            bof_ = false;
    } else if (distance < 0 && !bof_) {
        while (moved > distance) {
            if (pos_ > 0) {
                --pos_;
                --moved;
            } else {
                bof_ = true;
                break;
            }
        }
        if (moved < 0)
            eof_ = false;
    }
    // `current_` is re-read from `pos_` even when nothing moved.
    current_ = view()[size_t(pos_)];
    return moved;
}

// One-based record number; -1 while inserting or with no current row. `syncPos` changes members,
// hence the `const_cast`.
int ClientDataSet::RecNo() const
{
    if (!Active() || state_ == DataSetState::Insert || !current_)
        return -1;
    const_cast<ClientDataSet*>(this)->syncPos();
    return pos_ + 1;
}

void ClientDataSet::SetRecNo(int recNo)
{
    checkActive();
    const int n = RecordCount();
    if (n == 0)
        return;
    // Out-of-range numbers are clamped: on 5 rows, 0 goes to record 1 and 9 to record 5.
    recNo = qBound(1, recNo, n);
    scroll([&] {
        pos_ = recNo - 1;
        current_ = view()[size_t(pos_)];
        bof_ = false;
        eof_ = false;
    });
}

int ClientDataSet::RecordCount() const
{
    return Active() ? int(view().size()) : 0;
}

bool ClientDataSet::IsEmpty() const
{
    // A pending insert makes an empty view count as not empty.
    return !Active() || (view().empty() && state_ != DataSetState::Insert);
}

int ClientDataSet::ViewCount() const
{
    // The pending insert row counts as one extra shown row.
    return int(view().size()) + (state_ == DataSetState::Insert ? 1 : 0);
}

int ClientDataSet::ViewIndex() const
{
    if (!Active())
        return -1;
    // While inserting, the index is the place the new row is shown at, not the cursor's.
    if (state_ == DataSetState::Insert)
        return insertViewPos_;
    const_cast<ClientDataSet*>(this)->syncPos();
    return pos_;
}

struct ClientDataSet::RecordScope::Saved {
    // The read target that was active before the scope, restored on destruction.
    std::optional<ReadTarget> previous;
};

// Points field reads at the row shown at `viewIndex` until the scope ends. The current row being
// edited or inserted reads from the edit buffer. Otherwise the view index maps to a stored row,
// shifted down by one past the insert position: inserting at 2, index 3 reads view row 2. An
// out-of-range index gives a null row.
ClientDataSet::RecordScope::RecordScope(const ClientDataSet& dataSet, int viewIndex)
    : dataSet_(dataSet), saved_(std::make_unique<Saved>())
{
    saved_->previous = dataSet.readOverride_;
    ReadTarget t;
    const bool inserting = dataSet.state_ == DataSetState::Insert;
    const int current = dataSet.ViewIndex();
    if (viewIndex == current && (inserting || dataSet.state_ == DataSetState::Edit)) {
        t.edit = true;
        t.row = inserting ? dataSet.pendingRow_.get() : dataSet.current_;
    } else {
        int i = viewIndex;
        if (inserting && viewIndex > dataSet.insertViewPos_)
            --i;
        const auto& v = dataSet.view();
        t.row = i >= 0 && i < int(v.size()) ? v[size_t(i)] : nullptr;
    }
    dataSet.readOverride_ = t;
}

ClientDataSet::RecordScope::~RecordScope()
{
    // Restoring the earlier target, not clearing it, lets scopes nest.
    dataSet_.readOverride_ = saved_->previous;
}

// ---- bookmarks, locate and lookup ----

Bookmark ClientDataSet::GetBookmark() const
{
    Bookmark b;
    // A null bookmark while inserting or with no current row.
    if (Active() && current_ && state_ != DataSetState::Insert)
        b.rowId = current_->id;
    return b;
}

bool ClientDataSet::BookmarkValid(const Bookmark& bookmark) const
{
    if (!Active() || bookmark.IsNull())
        return false;
    const auto& v = view();
    // Linear scan by row id; a row filtered out of this view gives false.
    return std::any_of(v.begin(), v.end(), [&](const Row* r) { return r->id == bookmark.rowId; });
}

// Throws for a null bookmark or a row id not in the view.
void ClientDataSet::GotoBookmark(const Bookmark& bookmark)
{
    checkActive();
    const auto& v = view();
    const auto it =
        std::find_if(v.begin(), v.end(), [&](const Row* r) { return !bookmark.IsNull() && r->id == bookmark.rowId; });
    if (it == v.end())
        throw DatabaseError(QStringLiteral("%1: Record not found").arg(objectName()));
    Row* target = *it;
    scroll([&] {
        setCurrent(target);
        bof_ = eof_ = false;
    });
}

// Null bookmarks sort first. Others compare by place in the view; ids not found both give the end
// iterator, so they compare equal to each other and after every found row.
int ClientDataSet::CompareBookmarks(const Bookmark& a, const Bookmark& b) const
{
    if (a.IsNull() && b.IsNull())
        return 0;
    if (a.IsNull())
        return -1;
    if (b.IsNull())
        return 1;
    const auto& v = view();
    const auto ia = std::find_if(v.begin(), v.end(), [&](const Row* r) { return r->id == a.rowId; });
    const auto ib = std::find_if(v.begin(), v.end(), [&](const Row* r) { return r->id == b.rowId; });
    return ia < ib ? -1 : ia > ib ? 1 : 0;
}

// Splits on ';' and trims each name. Throws when a field has no stored column (`column_` < 0),
// such as a calculated field.
std::vector<int> ClientDataSet::keyColumns(const QString& names) const
{
    std::vector<int> columns;
    for (const QString& raw : names.split(u';', Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        Field* f = FieldByName(name);
        if (f->column_ < 0)
            throw DatabaseError(QStringLiteral("%1: Field '%2' is not a data field").arg(objectName(), name));
        columns.push_back(f->column_);
    }
    return columns;
}

// Returns the first view row whose key columns all match, or null. One key field takes a bare
// value or a one-element list; several need a list of the same length, or it throws.
Row* ClientDataSet::findRow(const QString& keyFields, const QVariant& keyValues, LocateOptions options)
{
    const QStringList names = keyFields.split(u';', Qt::SkipEmptyParts);
    const std::vector<int> columns = keyColumns(keyFields);
    if (columns.empty())
        return nullptr;
    QVariantList values;
    if (columns.size() == 1)
        values.append(keyValues.metaType().id() == QMetaType::QVariantList && keyValues.toList().size() == 1
                          ? keyValues.toList().first()
                          : keyValues);
    else
        values = keyValues.toList();
    if (values.size() != int(columns.size()))
        throw DatabaseError(QStringLiteral("%1: %2 key values given for %3 key fields")
                                .arg(objectName())
                                .arg(values.size())
                                .arg(columns.size()));
    // The values are converted as their fields would store them.
    QVariantList wanted;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Field* f = FieldByName(names[int(i)].trimmed());
        // Empty or null values become null, and null matches only null.
        wanted.append(VarIsEmptyOrNull(values[int(i)]) ? VarNull() : f->ToStorage(values[int(i)]));
    }
    const bool caseInsensitive = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    for (Row* row : view()) {
        bool match = true;
        for (std::size_t i = 0; i < columns.size() && match; ++i) {
            const int c = columns[i];
            const QVariant have = RowCodec::Decode(*schema_, row->Values(), c);
            const QVariant& want = wanted[int(i)];
            if (VarIsNull(want) || VarIsNull(have)) {
                match = VarIsNull(want) && VarIsNull(have);
                continue;
            }
            if (schema_->columns[size_t(c)].storage == StorageKind::Text) {
                const QString h = have.toString();
                const QString w = want.toString();
                const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                // Text columns honour the options; with `PartialKey`, "Sm" matches "Smith". Other
                // storage compares by `QVariant` equality and ignores the options.
                match = partial ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            } else {
                match = have == want;
            }
        }
        if (match)
            return row;
    }
    return nullptr;
}

bool ClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options)
{
    checkActive();
    CheckBrowseMode();
    // Rows not yet fetched could hold the match, so everything is fetched before searching.
    if (fetchOnDemand_)
        fetchAll();
    if (BeforeScroll)
        BeforeScroll(*this);
    Row* found = findRow(keyFields, keyValues, options);
    // `BeforeScroll` has already run, but a failed search sends no `AfterScroll` and leaves the
    // cursor where it was.
    if (!found)
        return false;
    Row* before = current_;
    setCurrent(found);
    bof_ = eof_ = false;
    afterMove(before);
    if (AfterScroll)
        AfterScroll(*this);
    return true;
}

// Reads result fields from the first matching row without moving the cursor. `Restore` resets
// `readOverride_` on every exit, including a throw from `FieldByName`. One result field gives its
// plain value, several give a list, and no match gives null.
QVariant ClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    checkActive();
    if (fetchOnDemand_)
        fetchAll();
    Row* found = findRow(keyFields, keyValues, {});
    if (!found)
        return VarNull();
    ReadTarget t;
    t.row = found;
    const std::optional<ReadTarget> previous = readOverride_;
    readOverride_ = t;
    struct Restore {
        const ClientDataSet* ds;
        std::optional<ReadTarget> previous;
        ~Restore() { ds->readOverride_ = previous; }
    } restore{this, previous};
    const QStringList names = resultFields.split(u';', Qt::SkipEmptyParts);
    if (names.size() == 1)
        return FieldByName(names.first().trimmed())->AsVariant();
    QVariantList out;
    for (const QString& n : names)
        out.append(FieldByName(n.trimmed())->AsVariant());
    return QVariant(out);
}

} // namespace qrv::dataset
