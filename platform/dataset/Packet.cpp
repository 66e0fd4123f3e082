/*
 * Writes and reads packets as a CBOR map of "fields", "more" and "rows", each row an array of its
 * values followed by one array of rows per dataset column. fromCbor either decodes the rows into
 * PacketRow values or keeps their bytes in encodedRows; DecodedRows and toCbor turn kept bytes
 * back into values when needed. Errors from malformed input come from CborValues::Reader with the
 * message "Malformed data packet".
 */
#include "platform/dataset/Packet.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/CborValues.h"

namespace qrv::dataset {

namespace {

// A row is one array: its values (a dataset column holds Null), then one array of rows per
// dataset column. Values are never arrays, so a reader needs no metadata to split them.
void writeRows(QCborStreamWriter& w, const std::vector<PacketRow>& rows)
{
    w.startArray(quint64(rows.size()));
    for (const PacketRow& row : rows) {
        // Values and nested lists share one array whose length is their sum: three values and one
        // dataset column give four items.
        w.startArray(quint64(row.values.size()) + quint64(row.nested.size()));
        for (const QVariant& v : row.values)
            CborValues::WriteValue(w, v);
        for (const std::vector<PacketRow>& children : row.nested)
            writeRows(w, children);
        w.endArray();
    }
    w.endArray();
}

std::vector<PacketRow> readRows(CborValues::Reader& r)
{
    std::vector<PacketRow> rows;
    const qsizetype count = r.Length();
    // The reservation is capped, so a header claiming a huge length cannot force a huge allocation
    // before any row is read.
    if (count > 0)
        rows.reserve(size_t(qMin<qsizetype>(count, 1 << 20)));
    r.EnterArray();
    while (r.HasNext()) {
        PacketRow row;
        const qsizetype values = r.Length();
        if (values > 0)
            row.values.reserve(qMin<qsizetype>(values, 4096));
        r.EnterArray();
        while (r.HasNext()) {
            // An array item starts the nested lists; a plain value after one of them fails, which
            // keeps the order writeRows writes.
            if (r.IsArray())
                row.nested.push_back(readRows(r));
            else if (!row.nested.empty())
                r.Fail(QStringLiteral("a value follows the nested rows of a row"));
            else
                row.values.append(r.ReadValue());
        }
        r.Leave();
        rows.push_back(std::move(row));
    }
    r.Leave();
    return rows;
}

} // namespace

bool FieldDesc::operator==(const FieldDesc& other) const
{
    // Nested field lists compare recursively through their own operator==.
    return name == other.name && type == other.type && size == other.size && required == other.required &&
           fields == other.fields;
}

bool PacketRow::operator==(const PacketRow& other) const
{
    return values == other.values && nested == other.nested;
}

std::vector<PacketRow> Packet::DecodedRows() const
{
    // Without encoded bytes the rows are returned as held.
    if (encodedRows.isEmpty())
        return rows;
    CborValues::Reader r(encodedRows, QStringLiteral("Malformed data packet"));
    std::vector<PacketRow> decoded = readRows(r);
    // ExpectEnd rejects any bytes after the rows array.
    r.ExpectEnd();
    return decoded;
}

QByteArray Packet::toCbor() const
{
    QByteArray bytes;
    QCborStreamWriter w(&bytes);
    // The rows come last, so that a reader can hand them on without walking through them.
    w.startMap(3);
    w.append(QLatin1String("fields"));
    CborValues::WriteFields(w, fields);
    w.append(QLatin1String("more"));
    w.append(more);
    w.append(QLatin1String("rows"));
    // Kept bytes are decoded and written out again, so the output always takes writeRows' form.
    writeRows(w, encodedRows.isEmpty() ? rows : DecodedRows());
    w.endMap();
    return bytes;
}

Packet Packet::fromCbor(const QByteArray& bytes, RowForm form)
{
    Packet packet;
    CborValues::Reader r(bytes, QStringLiteral("Malformed data packet"));
    // The entry count from the map header lets the rows entry know when it is the last one; seen
    // counts the keys read so far.
    const qsizetype entries = r.Length();
    qsizetype seen = 0;
    r.EnterMap();
    while (r.HasNext()) {
        const QString key = r.ReadString();
        ++seen;
        if (key == QLatin1String("fields")) {
            packet.fields = r.ReadFields();
        } else if (key == QLatin1String("rows") && form == RowForm::Encoded) {
            // The early return skips Leave and ExpectEnd; AppendEncoded's AtEnd check later stands
            // for them.
            if (seen == entries) {
                // The last entry: its loader checks it and that nothing follows it.
                packet.encodedRows = r.TakeRest();
                if (packet.encodedRows.isEmpty())
                    r.Fail(QStringLiteral("the data ends early"));
                return packet;
            }
            // Not the last entry: TakeItem copies only the rows item, and the remaining keys are
            // read as usual.
            packet.encodedRows = r.TakeItem();
        } else if (key == QLatin1String("rows")) {
            // With RowForm::Decoded the rows become PacketRow values at once.
            packet.rows = readRows(r);
        } else if (key == QLatin1String("more"))
            packet.more = r.ReadBool();
        else
            r.Skip();
    }
    r.Leave();
    r.ExpectEnd();
    return packet;
}

} // namespace qrv::dataset
