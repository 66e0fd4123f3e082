/*
 * Converts deltas and apply results to and from CBOR. A delta is a two-entry map holding the
 * fields and a row array. writeRows and readRows recurse through each row's nested lists, so a
 * tree of any depth round-trips through one byte array. The readers accept keys in any order, skip
 * keys they do not know and leave missing entries at their defaults. The one exception is a row
 * without a status, which is reported as a failure. Statuses travel as the names from statusName,
 * which both the writer and the parser use, so the two directions stay in step.
 */
#include "platform/dataset/Delta.h"

#include "platform/dataset/CborValues.h"

namespace qrv::dataset {

namespace {

// Returns an empty string for a value outside the four cases; readRows would then report that name
// as an unknown status.
QString statusName(UpdateStatus s)
{
    switch (s) {
    case UpdateStatus::Unmodified: return QStringLiteral("unmodified");
    case UpdateStatus::Modified: return QStringLiteral("modified");
    case UpdateStatus::Inserted: return QStringLiteral("inserted");
    case UpdateStatus::Deleted: return QStringLiteral("deleted");
    }
    return QString();
}

void writeValues(QCborStreamWriter& w, const QVariantList& values)
{
    // The array length is written up front from the list size, so the count always matches the
    // values that follow.
    w.startArray(quint64(values.size()));
    for (const QVariant& v : values)
        CborValues::WriteValue(w, v);
    w.endArray();
}

QVariantList readValues(CborValues::Reader& r)
{
    QVariantList values;
    // Reads values until the array ends, so an empty CBOR array yields an empty list.
    r.EnterArray();
    while (r.HasNext())
        values.append(r.ReadValue());
    r.Leave();
    return values;
}

void writeRows(QCborStreamWriter& w, const std::vector<DeltaRow>& rows)
{
    w.startArray(quint64(rows.size()));
    for (const DeltaRow& row : rows) {
        // The map length of 5 must equal the key/value pairs appended below; adding a key means
        // raising this count.
        w.startMap(5);
        w.append(QLatin1String("id"));
        w.append(quint64(row.rowId));
        w.append(QLatin1String("status"));
        w.append(statusName(row.status));
        w.append(QLatin1String("original"));
        writeValues(w, row.original);
        w.append(QLatin1String("values"));
        writeValues(w, row.values);
        w.append(QLatin1String("nested"));
        // Nested is an array of arrays: one inner row array per entry of row.nested, each written
        // by a recursive call. An empty nested vector becomes an empty array.
        w.startArray(quint64(row.nested.size()));
        for (const std::vector<DeltaRow>& children : row.nested)
            writeRows(w, children);
        w.endArray();
        w.endMap();
    }
    w.endArray();
}

std::vector<DeltaRow> readRows(CborValues::Reader& r)
{
    std::vector<DeltaRow> rows;
    r.EnterArray();
    while (r.HasNext()) {
        DeltaRow row;
        // Records whether the status key was seen, since the default Unmodified cannot otherwise
        // be told apart from a missing status.
        bool haveStatus = false;
        r.EnterMap();
        while (r.HasNext()) {
            const QString key = r.ReadString();
            if (key == QLatin1String("id")) {
                // The integer is narrowed to 32 bits, the width of rowId.
                row.rowId = quint32(r.ReadInteger());
            } else if (key == QLatin1String("status")) {
                const QString s = r.ReadString();
                haveStatus = true;
                // Compares against statusName's output rather than literals, so a status name is
                // defined in one place for both writing and reading.
                if (s == statusName(UpdateStatus::Unmodified))
                    row.status = UpdateStatus::Unmodified;
                else if (s == statusName(UpdateStatus::Modified))
                    row.status = UpdateStatus::Modified;
                else if (s == statusName(UpdateStatus::Inserted))
                    row.status = UpdateStatus::Inserted;
                else if (s == statusName(UpdateStatus::Deleted))
                    row.status = UpdateStatus::Deleted;
                else
                    r.Fail(QStringLiteral("unknown row status \"%1\"").arg(s));
            } else if (key == QLatin1String("original")) {
                row.original = readValues(r);
            } else if (key == QLatin1String("values")) {
                row.values = readValues(r);
            } else if (key == QLatin1String("nested")) {
                // Each inner array is one nested list, parsed by a recursive readRows, mirroring
                // the layout writeRows produces.
                r.EnterArray();
                while (r.HasNext())
                    row.nested.push_back(readRows(r));
                r.Leave();
            } else {
                // Unknown keys are skipped together with their value, so extra entries do not
                // break the read.
                r.Skip();
            }
        }
        r.Leave();
        // The check runs after the map is left, so the status may appear anywhere among the keys.
        if (!haveStatus)
            r.Fail(QStringLiteral("a row without status"));
        rows.push_back(std::move(row));
    }
    r.Leave();
    return rows;
}

// Counts every row at every level. One top-level row holding two nested rows, one of which holds
// another, gives 1 + 2 + 1 = 4.
int countRows(const std::vector<DeltaRow>& rows)
{
    int n = 0;
    for (const DeltaRow& row : rows) {
        ++n;
        for (const auto& children : row.nested)
            n += countRows(children);
    }
    return n;
}

} // namespace

QList<int> DeltaRow::ChangedColumns() const
{
    QList<int> changed;
    // Only modified rows report changes; inserted, deleted and unmodified rows give an empty list.
    if (status != UpdateStatus::Modified)
        return changed;
    for (int i = 0; i < values.size(); ++i) {
        // A column past the end of original is compared with an invalid QVariant, so it counts as
        // changed unless the new value is also invalid.
        const QVariant before = i < original.size() ? original[i] : QVariant();
        const QVariant& after = values[i];
        // The type check makes an int 1 and a double 1.0 count as changed, even where QVariant
        // equality alone might call them equal.
        if (before.metaType() != after.metaType() || before != after)
            changed.append(i);
    }
    return changed;
}

bool DeltaRow::operator==(const DeltaRow& other) const
{
    // Comparing nested recurses through operator== on every child row.
    return rowId == other.rowId && status == other.status && original == other.original && values == other.values &&
           nested == other.nested;
}

int Delta::RowCount() const
{
    return countRows(rows);
}

QByteArray Delta::toCbor() const
{
    QByteArray bytes;
    QCborStreamWriter w(&bytes);
    // Exactly two entries follow; the count must match the keys appended.
    w.startMap(2);
    w.append(QLatin1String("fields"));
    CborValues::WriteFields(w, fields);
    w.append(QLatin1String("rows"));
    writeRows(w, rows);
    w.endMap();
    return bytes;
}

Delta Delta::fromCbor(const QByteArray& bytes)
{
    Delta delta;
    // The reader is given the text it reports its failures with.
    CborValues::Reader r(bytes, QStringLiteral("Malformed delta"));
    r.EnterMap();
    while (r.HasNext()) {
        const QString key = r.ReadString();
        if (key == QLatin1String("fields"))
            delta.fields = r.ReadFields();
        else if (key == QLatin1String("rows"))
            delta.rows = readRows(r);
        else
            r.Skip();
    }
    r.Leave();
    // After the top-level map is left, ExpectEnd is asked to confirm the end of the input.
    r.ExpectEnd();
    return delta;
}

QByteArray ApplyResult::toCbor() const
{
    QByteArray bytes;
    QCborStreamWriter w(&bytes);
    w.startMap(2);
    w.append(QLatin1String("committed"));
    w.append(committed);
    w.append(QLatin1String("errors"));
    w.startArray(quint64(errors.size()));
    for (const ReconcileError& e : errors) {
        // Five pairs follow for each error; the count must match the keys appended.
        w.startMap(5);
        w.append(QLatin1String("id"));
        w.append(quint64(e.rowId));
        w.append(QLatin1String("message"));
        w.append(e.message);
        w.append(QLatin1String("context"));
        w.append(e.context);
        w.append(QLatin1String("code"));
        // Codes are written as signed 64-bit integers and narrowed back to int by fromCbor.
        w.append(qint64(e.errorCode));
        w.append(QLatin1String("previous"));
        w.append(qint64(e.previousError));
        w.endMap();
    }
    w.endArray();
    w.endMap();
    return bytes;
}

ApplyResult ApplyResult::fromCbor(const QByteArray& bytes)
{
    ApplyResult result;
    CborValues::Reader r(bytes, QStringLiteral("Malformed apply result"));
    r.EnterMap();
    while (r.HasNext()) {
        const QString key = r.ReadString();
        // A result without this key keeps committed false.
        if (key == QLatin1String("committed")) {
            result.committed = r.ReadBool();
        } else if (key == QLatin1String("errors")) {
            r.EnterArray();
            while (r.HasNext()) {
                ReconcileError e;
                r.EnterMap();
                while (r.HasNext()) {
                    const QString k = r.ReadString();
                    if (k == QLatin1String("id"))
                        e.rowId = quint32(r.ReadInteger());
                    else if (k == QLatin1String("message"))
                        e.message = r.ReadString();
                    else if (k == QLatin1String("context"))
                        e.context = r.ReadString();
                    else if (k == QLatin1String("code"))
                        e.errorCode = int(r.ReadInteger());
                    else if (k == QLatin1String("previous"))
                        e.previousError = int(r.ReadInteger());
                    else
                        r.Skip();
                }
                r.Leave();
                // Errors keep their array order, and any entry missing from the map stays at its
                // default: id 0, empty strings, zero codes.
                result.errors.push_back(std::move(e));
            }
            r.Leave();
        } else {
            r.Skip();
        }
    }
    r.Leave();
    r.ExpectEnd();
    return result;
}

} // namespace qrv::dataset
