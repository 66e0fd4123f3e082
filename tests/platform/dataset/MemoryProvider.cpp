/*
 * Serves as a Provider over an in-memory table. GetRecords hands out packets from a snapshot made
 * by selected(), which filters rows by the condition set in DataRequest and stable-sorts them by
 * its order list. ApplyUpdates walks the delta tree with Applier over a copy of the rows, level by
 * level. It keeps the copy only if the error count stayed within maxErrors. Rows are matched on
 * key columns, with empty and null counted as equal.
 */
#include "tests/platform/dataset/MemoryProvider.h"

#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"

#include <QRegularExpression>

#include <algorithm>

namespace qrv::dataset::test {

namespace {

// Compares names case-insensitively and ignores surrounding spaces in name. It returns -1 when no
// field matches.
int columnOf(const std::vector<FieldDesc>& fields, const QString& name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Empty and null equal each other, but neither equals any value.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (VarIsEmptyOrNull(a) || VarIsEmptyOrNull(b))
        return VarIsEmptyOrNull(a) && VarIsEmptyOrNull(b);
    return a == b;
}

// One level of an apply: the rows of a table or of one record's nested column.
struct Level {
    const std::vector<FieldDesc>& fields;
    QStringList key;
    const std::map<QString, QStringList>& nestedKeys;

    // A key naming an unknown column yields -1, and find then never matches on it.
    std::vector<int> keyColumns() const
    {
        std::vector<int> cols;
        for (const QString& k : key)
            cols.push_back(columnOf(fields, k));
        return cols;
    }

    // Returns the first row whose key columns all equal values, compared column for column. With
    // an empty key list every row matches, so index 0 is returned whenever rows is non-empty.
    std::ptrdiff_t find(const std::vector<PacketRow>& rows, const QVariantList& values) const
    {
        const std::vector<int> cols = keyColumns();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            bool same = true;
            for (const int c : cols)
                if (c < 0 || !sameValue(rows[i].values.value(c), values.value(c)))
                    same = false;
            if (same)
                return std::ptrdiff_t(i);
        }
        return -1;
    }
};

// Collects reconcile errors across levels. stopped ends the walk once errors outnumber maxErrors,
// and a negative maxErrors never stops it.
struct Applier {
    MemoryProvider& provider;
    int maxErrors;
    std::vector<ReconcileError> errors;
    bool stopped = false;

    bool refuse(const DeltaRow& row, const QString& message, const QString& context, int code)
    {
        ReconcileError e;
        e.rowId = row.rowId;
        e.message = message;
        e.context = context;
        e.errorCode = code;
        e.previousError = errors.empty() ? 0 : errors.back().errorCode;
        errors.push_back(e);
        // With maxErrors 0, the first error makes the size 1, which is greater than 0, so the
        // apply stops. With maxErrors 2, it stops at the third.
        if (maxErrors >= 0 && int(errors.size()) > maxErrors)
            stopped = true;
        return false;
    }

    // Refuses the nested changes of a refused row, which cannot be stored without it.
    void refuseNested(const DeltaRow& row, const QString& context)
    {
        // Descends the whole subtree. Each changed child gets code 3, and unmodified children are
        // passed over while their own children are still checked.
        for (const auto& list : row.nested)
            for (const DeltaRow& child : list) {
                if (stopped)
                    return;
                if (child.status != UpdateStatus::Unmodified)
                    refuse(child, QStringLiteral("The row it belongs to was refused"), context, 3);
                refuseNested(child, context);
            }
    }

    bool unchanged(const Level& level, const PacketRow& stored, const DeltaRow& row) const
    {
        // A FLAG column, when present, is the only value compared. Otherwise every non-dataset
        // column of the stored row must equal the delta's original.
        const int flag = columnOf(level.fields, QStringLiteral("FLAG"));
        if (flag >= 0)
            return sameValue(stored.values.value(flag), row.original.value(flag));
        for (std::size_t i = 0; i < level.fields.size(); ++i)
            if (level.fields[i].type != FieldType::DataSet &&
                !sameValue(stored.values.value(int(i)), row.original.value(int(i))))
                return false;
        return true;
    }

    void nested(const Level& level, PacketRow& stored, const DeltaRow& row, int depth)
    {
        // slot counts dataset columns in field order, so the n-th dataset column pairs with the
        // n-th nested list of both rows. A slot missing from either list is skipped.
        int slot = 0;
        for (std::size_t c = 0; c < level.fields.size() && !stopped; ++c) {
            const FieldDesc& f = level.fields[c];
            if (f.type != FieldType::DataSet)
                continue;
            QStringList innerKey;
            // Without a case-insensitive name match, innerKey stays empty, and find then matches
            // the first row.
            for (const auto& [name, key] : level.nestedKeys)
                if (name.compare(f.name, Qt::CaseInsensitive) == 0)
                    innerKey = key;
            const Level inner{f.fields, innerKey, level.nestedKeys};
            if (size_t(slot) < row.nested.size() && size_t(slot) < stored.nested.size())
                apply(inner, stored.nested[size_t(slot)], row.nested[size_t(slot)], depth + 1, f.name);
            ++slot;
        }
    }

    void apply(const Level& level, std::vector<PacketRow>& rows, const std::vector<DeltaRow>& delta, int depth,
               const QString& context)
    {
        for (const DeltaRow& row : delta) {
            if (stopped)
                return;
            // RefuseIf is checked before the status, so it can refuse any row with code 9,
            // together with its nested changes.
            if (provider.RefuseIf) {
                const QString message = provider.RefuseIf(row, depth);
                if (!message.isEmpty()) {
                    refuse(row, message, context, 9);
                    refuseNested(row, context);
                    continue;
                }
            }
            switch (row.status) {
            case UpdateStatus::Inserted: {
                // Code 2 is used when the key is already present. New rows are appended after the
                // existing ones.
                if (level.find(rows, row.values) >= 0) {
                    refuse(row, QStringLiteral("Duplicate key"), context, 2);
                    refuseNested(row, context);
                    break;
                }
                PacketRow stored;
                stored.values = row.values;
                // One empty nested list per dataset column is created first, so the nested inserts
                // applied next have somewhere to go.
                for (const FieldDesc& f : level.fields)
                    if (f.type == FieldType::DataSet)
                        stored.nested.emplace_back();
                nested(level, stored, row, depth);
                rows.push_back(std::move(stored));
                break;
            }
            case UpdateStatus::Modified:
            case UpdateStatus::Unmodified:
            case UpdateStatus::Deleted: {
                // Rows are located by their original values. Unmodified rows skip the change check
                // and serve only to reach their nested changes.
                const std::ptrdiff_t at = level.find(rows, row.original);
                if (at < 0 || (row.status != UpdateStatus::Unmodified && !unchanged(level, rows[size_t(at)], row))) {
                    refuse(row, QStringLiteral("Record not found or changed by another user"), context, 1);
                    refuseNested(row, context);
                    break;
                }
                PacketRow& stored = rows[size_t(at)];
                // Nested changes are applied before the row's own update or delete. If they stop
                // the apply, this row is left as it was.
                nested(level, stored, row, depth);
                if (stopped)
                    return;
                if (row.status == UpdateStatus::Modified) {
                    // Only non-dataset columns are copied, up to the shorter of the two value
                    // lists.
                    for (int i = 0; i < row.values.size() && i < stored.values.size(); ++i)
                        if (level.fields[size_t(i)].type != FieldType::DataSet)
                            stored.values[i] = row.values[i];
                } else if (row.status == UpdateStatus::Deleted) {
                    rows.erase(rows.begin() + at);
                }
                break;
            }
            }
        }
    }
};

} // namespace

MemoryProvider::MemoryProvider(MemoryTable table) : table_(std::move(table)) {}

// A trimmed empty condition selects every row, and "1=2" in any spacing selects none. Otherwise
// each "and" term must read [alias.]COLUMN = 'text', with '' standing for one quote. The term is
// compared with the cell's VarToStr. Example: "t.KIND = 'O''Neil'" matches rows whose KIND is
// O'Neil. A malformed term or unknown column throws.
bool MemoryProvider::matches(const PacketRow& row) const
{
    const QString condition = condition_.trimmed();
    if (condition.isEmpty())
        return true;
    if (QString(condition).remove(u' ') == QLatin1String("1=2"))
        return false;
    static const QRegularExpression term(QStringLiteral("^\\s*(?:\\w+\\.)?(\\w+)\\s*=\\s*'((?:[^']|'')*)'\\s*$"));
    for (const QString& part : condition_.split(
             QRegularExpression(QStringLiteral("\\s+and\\s+"), QRegularExpression::CaseInsensitiveOption))) {
        const QRegularExpressionMatch m = term.match(part);
        if (!m.hasMatch())
            throw Exception(QStringLiteral("Condition not understood: %1").arg(part));
        const int c = columnOf(table_.fields, m.captured(1));
        if (c < 0)
            throw Exception(QStringLiteral("Unknown column %1").arg(m.captured(1)));
        if (VarToStr(row.values.value(c)) != m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'")))
            return false;
    }
    return true;
}

std::vector<PacketRow> MemoryProvider::selected() const
{
    std::vector<PacketRow> rows;
    for (const PacketRow& r : table_.rows)
        if (matches(r))
            rows.push_back(r);
    if (!order_.trimmed().isEmpty()) {
        struct Key {
            int column;
            bool desc;
        };
        std::vector<Key> keys;
        // Each comma-separated item is "COLUMN [desc]", and unknown columns are dropped. Values
        // compare as strings, so "10" sorts before "9". The stable sort keeps table order among
        // equal rows.
        for (const QString& item : order_.split(u',', Qt::SkipEmptyParts)) {
            const QStringList words = item.trimmed().split(u' ', Qt::SkipEmptyParts);
            const int c = columnOf(table_.fields, words.value(0));
            if (c >= 0)
                keys.push_back({c, words.value(1).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0});
        }
        std::stable_sort(rows.begin(), rows.end(), [&](const PacketRow& a, const PacketRow& b) {
            for (const Key& k : keys) {
                const QString x = VarToStr(a.values.value(k.column));
                const QString y = VarToStr(b.values.value(k.column));
                if (x != y)
                    return k.desc ? y < x : x < y;
            }
            return false;
        });
    }
    return rows;
}

Packet MemoryProvider::GetRecords(const RecordsRequest& request)
{
    ++GetRecordsCalls;
    Requests.push_back(request);
    // A new snapshot is taken on reset, or on the first call after a DataRequest. Later calls
    // continue from position_.
    if (request.reset || !started_) {
        snapshot_ = selected();
        position_ = 0;
        started_ = true;
    }
    Packet packet;
    if (request.metadata)
        packet.fields = table_.fields;
    const std::size_t available = snapshot_.size() - position_;
    // A negative count takes all remaining rows. Example: with 5 rows and count 2, the packets
    // hold 2, 2 and 1 rows, with more true, true, false.
    const std::size_t n = request.count < 0 ? available : std::min<std::size_t>(available, size_t(request.count));
    for (std::size_t i = 0; i < n; ++i)
        packet.rows.push_back(snapshot_[position_ + i]);
    position_ += n;
    packet.more = position_ < snapshot_.size();
    return packet;
}

ApplyResult MemoryProvider::ApplyUpdates(const Delta& delta, int maxErrors)
{
    ++ApplyCalls;
    LastDelta = delta;
    // The counters and LastDelta are recorded before the one-time failure, and the table is not
    // touched.
    if (FailNextApply) {
        FailNextApply = false;
        throw Exception(QStringLiteral("Connection lost"));
    }
    std::vector<PacketRow> working = table_.rows;
    Applier applier{*this, maxErrors, {}};
    const Level top{table_.fields, table_.keyFields, table_.nestedKeys};
    applier.apply(top, working, delta.rows, 0, QStringLiteral("top"));
    ApplyResult result;
    result.errors = applier.errors;
    // When the apply stopped, the errors are still returned, but the working copy is dropped and
    // the table stays unchanged.
    result.committed = !applier.stopped;
    if (result.committed)
        table_.rows = std::move(working);
    return result;
}

QVariant MemoryProvider::DataRequest(const QVariant& data)
{
    LastDataRequest = data;
    // An array carries the condition at index 0 and, if its high bound reaches 1, the order at
    // index 1. Any other value is the condition alone, and the order is cleared.
    if (VarIsArray(data)) {
        condition_ = VarToStr(VarArrayGet(data, 0));
        order_ = VarArrayHighBound(data, 1) >= 1 ? VarToStr(VarArrayGet(data, 1)) : QString();
    } else {
        condition_ = VarToStr(data);
        order_.clear();
    }
    // Clearing started_ makes the next GetRecords take a fresh snapshot from the start.
    started_ = false;
    return QVariant(true);
}

int MemoryProvider::RowCount()
{
    // Counts rows under the current filter, independent of the read position.
    return int(selected().size());
}

Provider* MemoryRemoteServer::FindProvider(const QString& name)
{
    // Add stores names upper-cased too, so lookup ignores case. An unknown name gives nullptr.
    const auto it = providers_.find(name.toUpper());
    return it == providers_.end() ? nullptr : it->second;
}

} // namespace qrv::dataset::test
