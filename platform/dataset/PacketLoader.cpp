/*
 * Loads packet rows into a DataStore table by two routes: Loader walks PacketRow values,
 * EncodedLoader reads the CBOR rows array straight from bytes through WireRowReader. Both check
 * each row against the table's Schema, pack its values with RowEncoder into Row::original, and
 * recurse into nested tables for dataset columns. Rows are held as raw pointers in a local vector
 * and passed to AppendFetched only once the whole packet has loaded; on any exception every row
 * built so far is deleted before rethrowing.
 */
#include "platform/dataset/PacketLoader.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/WireRowReader.h"

#include <memory>

namespace qrv::dataset {

namespace {

// Loads decoded rows; `where` builds error locations such as "row 2, Items row 1" for the first
// nested row under dataset column Items of row 2.
struct Loader {
    DataStore& store;
    QString source;

    [[noreturn]] void fail(const QString& where, const QString& detail) const
    {
        // A message reads like "Malformed data packet from X: row 3 has 2 values for 4 fields".
        throw DatabaseError(QStringLiteral("Malformed data packet from %1: %2%3").arg(source, where, detail));
    }

    void load(RowTable& table, const std::vector<PacketRow>& rows, std::vector<Row*>& out, const QString& where)
    {
        const Schema& schema = *table.schema;
        const int columns = schema.Count();
        const std::size_t nestedCount = schema.nestedColumns.size();
        RowEncoder encoder;
        out.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const PacketRow& source = rows[i];
            const QString at = QStringLiteral("%1row %2").arg(where).arg(i + 1);
            // Each row needs exactly one value per column, Null included for dataset columns, and
            // one nested list per dataset column.
            if (source.values.size() != columns)
                fail(at, QStringLiteral(" has %1 values for %2 fields").arg(source.values.size()).arg(columns));
            if (source.nested.size() != nestedCount)
                fail(at, QStringLiteral(" has %1 lists of nested rows for %2 dataset fields")
                             .arg(source.nested.size())
                             .arg(nestedCount));
            // The unique_ptr deletes the row if a check below throws before it is released into
            // out.
            std::unique_ptr<Row> row(store.CreateRow(&table));
            encoder.Begin(columns);
            for (int c = 0; c < columns; ++c) {
                const Column& col = schema.columns[size_t(c)];
                // AppendValue refuses a value the column's storage cannot hold; the message names
                // the value's QVariant type and text and the field type.
                if (!encoder.AppendValue(col.storage, source.values[c]))
                    fail(at, QStringLiteral(", field \"%1\": %2 \"%3\" cannot be held by a %4 field")
                                 .arg(col.name, QString::fromLatin1(source.values[c].typeName()),
                                      VarToStr(source.values[c]), FieldTypeName(col.type)));
            }
            row->original = encoder.Finish();
            for (std::size_t k = 0; k < nestedCount; ++k) {
                // An empty list makes no nested table, so a row without children gets none.
                if (source.nested[k].empty())
                    continue;
                RowTable& nested = DataStore::NestedTable(row.get(), &table, k);
                const QString name = schema.columns[size_t(schema.nestedColumns[k])].name;
                std::vector<Row*> children;
                // Children loaded before a failure are not yet in the nested table, so they are
                // deleted here before rethrowing; the row itself goes with its unique_ptr.
                try {
                    load(nested, source.nested[k], children, QStringLiteral("%1, %2 ").arg(at, name));
                } catch (...) {
                    for (Row* r : children)
                        delete r;
                    throw;
                }
                nested.rows = std::move(children);
            }
            out.push_back(row.release());
        }
    }
};

// Loads rows from their wire form: values go from the bytes into packed rows directly.
struct EncodedLoader {
    DataStore& store;
    QString source;
    WireRowReader& r;

    [[noreturn]] void fail(const QString& where, const QString& detail) const
    {
        throw DatabaseError(QStringLiteral("Malformed data packet from %1: %2%3").arg(source, where, detail));
    }

    // Arrays of known length count down; arrays of unknown length end at a break.
    static bool more(WireRowReader& r, qint64& left)
    {
        // With a known length, left 2 answers true twice and then false; a negative left means the
        // array ends when TakeBreak consumes a break.
        if (left >= 0)
            return left-- > 0;
        return !r.TakeBreak();
    }

    void load(RowTable& table, std::vector<Row*>& out, const QString& where, int depth = 0)
    {
        // Nesting deeper than 32 levels raises an error instead of recursing further.
        if (depth > 32)
            fail(where, QStringLiteral("nested too deep"));
        const Schema& schema = *table.schema;
        const int columns = schema.Count();
        const std::size_t nestedCount = schema.nestedColumns.size();
        RowEncoder encoder;
        qint64 rowsLeft = r.ReadArrayHeader();
        // Only a known positive length reserves; an indefinite array grows as rows arrive.
        if (rowsLeft > 0)
            out.reserve(size_t(rowsLeft));
        int i = 0;
        while (more(r, rowsLeft)) {
            const QString at = QStringLiteral("%1row %2").arg(where).arg(++i);
            // Each row must itself be an array; a scalar where a row belongs fails.
            if (!r.AtArray())
                fail(at, QStringLiteral(" is not a list of values"));
            std::unique_ptr<Row> row(store.CreateRow(&table));
            encoder.Begin(columns);
            int values = 0;
            std::size_t lists = 0;
            qint64 itemsLeft = r.ReadArrayHeader();
            while (more(r, itemsLeft)) {
                if (r.AtArray()) {
                    // All values must come before the first nested list, hence the full count is
                    // required here.
                    if (values != columns)
                        fail(at, QStringLiteral(" has %1 values for %2 fields").arg(values).arg(columns));
                    if (lists >= nestedCount)
                        fail(at, QStringLiteral(" has more lists of nested rows than the %1 dataset fields")
                                     .arg(nestedCount));
                    const QString name = schema.columns[size_t(schema.nestedColumns[lists])].name;
                    // The nested table is made for rows that have nested rows only.
                    RowTable probe;
                    probe.schema = schema.columns[size_t(schema.nestedColumns[lists])].nested.get();
                    std::vector<Row*> children;
                    try {
                        load(probe, children, QStringLiteral("%1, %2 ").arg(at, name), depth + 1);
                    } catch (...) {
                        for (Row* c : children)
                            delete c;
                        throw;
                    }
                    // Only a non-empty list gets a nested table from NestedTable; adopt moves the
                    // children into it.
                    if (!children.empty())
                        adopt(DataStore::NestedTable(row.get(), &table, lists), children);
                    ++lists;
                    continue;
                }
                if (lists > 0)
                    fail(at, QStringLiteral(" has a value after its nested rows"));
                // Surplus values are skipped but still counted, so the check after the loop
                // reports the true count, for example 5 values for 4 fields.
                if (values >= columns) {
                    ++values;
                    r.Skip();
                    continue;
                }
                const Column& col = schema.columns[size_t(values)];
                QVariant refused;
                // The reader moves the value from the bytes into the encoder; on refusal it fills
                // `refused` for the message.
                if (!r.AppendValue(col.storage, encoder, &refused))
                    fail(at, QStringLiteral(", field \"%1\": %2 \"%3\" cannot be held by a %4 field")
                                 .arg(col.name, QString::fromLatin1(refused.typeName()), VarToStr(refused),
                                      FieldTypeName(col.type)));
                ++values;
            }
            // A row that ends early or lacks some nested lists is caught only here, after all its
            // items are read.
            if (values != columns)
                fail(at, QStringLiteral(" has %1 values for %2 fields").arg(values).arg(columns));
            if (lists != nestedCount)
                fail(at,
                     QStringLiteral(" has %1 lists of nested rows for %2 dataset fields").arg(lists).arg(nestedCount));
            row->original = encoder.Finish();
            out.push_back(row.release());
        }
    }

    // Rows loaded against a stand-in table move into the real one, with their own nested tables
    // pointing at it.
    static void adopt(RowTable& table, std::vector<Row*>& rows)
    {
        for (Row* r : rows) {
            // Nested tables of these rows were made while loading into probe and point at it; they
            // are repointed to the table that now owns the rows.
            if (r->nested) {
                const std::size_t n = table.schema->nestedColumns.size();
                for (std::size_t k = 0; k < n; ++k)
                    r->nested[k].ownerTable = &table;
            }
        }
        table.rows = std::move(rows);
    }
};

} // namespace

// The reader walks the rows array bytes; after loading, AtEnd ensures nothing trails the array.
int PacketLoader::AppendEncoded(DataStore& store, RowTable& table, const QByteArray& rows, const QString& source)
{
    WireRowReader r(rows, QStringLiteral("Malformed data packet from %1").arg(source));
    std::vector<Row*> loaded;
    EncodedLoader loader{store, source, r};
    try {
        loader.load(table, loaded, QString());
        if (!r.AtEnd())
            r.Fail(QStringLiteral("bytes follow the rows"));
    } catch (...) {
        for (Row* row : loaded)
            delete row;
        throw;
    }
    // Rows reach the store only after the whole packet loaded, one at a time in packet order.
    for (Row* row : loaded)
        store.AppendFetched(table, row);
    return int(loaded.size());
}

int PacketLoader::AppendPacket(DataStore& store, RowTable& table, const Packet& packet, const QString& source)
{
    // Encoded rows win when present; packet.rows is then not read.
    if (!packet.encodedRows.isEmpty())
        return AppendEncoded(store, table, packet.encodedRows, source);
    return Append(store, table, packet.rows, source);
}

int PacketLoader::Append(DataStore& store, RowTable& table, const std::vector<PacketRow>& rows, const QString& source)
{
    std::vector<Row*> loaded;
    Loader loader{store, source};
    try {
        loader.load(table, rows, loaded, QString());
    } catch (...) {
        for (Row* r : loaded)
            delete r;
        throw;
    }
    // As in AppendEncoded, rows go to the store only after every row has passed its checks.
    for (Row* r : loaded)
        store.AppendFetched(table, r);
    return int(loaded.size());
}

} // namespace qrv::dataset
