/*
 * Reads the JSON schema into tables of columns, checking each name, type, default, key, index and
 * reference as it goes, and turns the result into CREATE statements for SQLite or PostgreSQL and a
 * list of numeric column definitions. FromJson is the only builder: ColumnFrom parses each column,
 * document tables get the shared audit and user-defined columns appended, key columns are marked
 * and lose their defaults, and a second pass checks that every reference points at the whole key
 * of an earlier table in the same location. Standard loads the embedded file once per process.
 * Tables and columns are looked up without regard to case.
 */
#include "platform/appserver/Schema.h"

#include "platform/automation/Exceptions.h"
#include "platform/dataset/GbText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qrv::appserver {

namespace {

// Every schema fault raises qrv::Exception with a "Schema: " prefix, so the faults of FromJson and
// Standard read alike.
[[noreturn]] void Fail(const QString& what)
{
    throw Exception(QStringLiteral("Schema: %1").arg(what));
}

// Only these three lower-case spellings are accepted; a missing location reads as empty text and
// raises.
Location LocationFrom(const QString& text, const QString& table)
{
    if (text == QLatin1String("system"))
        return Location::System;
    if (text == QLatin1String("company"))
        return Location::Company;
    if (text == QLatin1String("each"))
        return Location::Each;
    Fail(QStringLiteral("table %1 has the unknown location \"%2\"").arg(table, text));
}

// A column is a JSON array of two to four entries: name and type are required strings, label and
// default are optional. For example, ["QTY", "numeric(12,3)", "Quantity", 0] gives a Numeric
// column with precision 12, scale 3 and default 0.
Column ColumnFrom(const QJsonValue& value, const QString& table)
{
    const QJsonArray a = value.toArray();
    if (a.size() < 2 || a.size() > 4 || !a.at(0).isString() || !a.at(1).isString())
        Fail(QStringLiteral("table %1 has a column that is not [name, type, label, default]").arg(table));
    Column c;
    c.name = a.at(0).toString();
    if (!Schema::IsIdentifier(c.name))
        Fail(QStringLiteral("table %1 has the column name \"%2\"").arg(table, c.name));
    const QString type = a.at(1).toString();
    // The pattern captures the kind, a first number and an optional second one: "string(20)" gives
    // "string", "20", "", and "numeric(18,6)" gives "numeric", "18", "6". A string with two
    // numbers or a numeric with one falls through to the unknown-type failure.
    static const QRegularExpression sized(QStringLiteral("^(string|numeric)\\((\\d+)(?:,(\\d+))?\\)$"));
    const QRegularExpressionMatch m = sized.match(type);
    if (type == QLatin1String("integer")) {
        c.type = ColumnType::Integer;
    } else if (type == QLatin1String("memo")) {
        c.type = ColumnType::Memo;
    } else if (m.hasMatch() && m.captured(1) == QLatin1String("string") && m.captured(3).isEmpty()) {
        c.type = ColumnType::String;
        c.size = m.captured(2).toInt();
        // The size counts bytes in code page 936 and must lie in 1..8000.
        if (c.size < 1 || c.size > 8000)
            Fail(QStringLiteral("%1.%2 has the size %3").arg(table, c.name).arg(c.size));
    } else if (m.hasMatch() && m.captured(1) == QLatin1String("numeric") && !m.captured(3).isEmpty()) {
        c.type = ColumnType::Numeric;
        c.precision = m.captured(2).toInt();
        c.scale = m.captured(3).toInt();
        // Scale may equal the precision, so every digit sits after the point, but it may not
        // exceed it. The pattern allows no minus sign, so scale is never negative.
        if (c.precision < 1 || c.precision > 18 || c.scale > c.precision)
            Fail(QStringLiteral("%1.%2 has the type %3").arg(table, c.name, type));
    } else {
        Fail(QStringLiteral("%1.%2 has the unknown type \"%3\"").arg(table, c.name, type));
    }
    if (a.size() > 2)
        c.label = a.at(2).toString();
    // A default must match the column's kind: a JSON string for a string column, a JSON number for
    // numeric and integer columns. A memo with any default raises, because neither branch accepts
    // it.
    if (a.size() > 3) {
        const QJsonValue d = a.at(3);
        if (c.type == ColumnType::String && d.isString())
            c.defaultValue = d.toString();
        else if ((c.type == ColumnType::Numeric || c.type == ColumnType::Integer) && d.isDouble())
            c.defaultValue = d.toDouble();
        else
            Fail(QStringLiteral("%1.%2 has a default of the wrong kind").arg(table, c.name));
    } else if (c.type == ColumnType::String) {
        // Without an explicit default, a string column gets empty text, a number gets 0 and a memo
        // keeps the invalid QVariant, meaning no default.
        c.defaultValue = QString();
    } else if (c.type != ColumnType::Memo) {
        c.defaultValue = 0;
    }
    // A default that breaks the column's limits raises here. For example, 1000 on numeric(3,0)
    // scales to 1000, which is not below 10^3. Key columns pass this check before FromJson clears
    // their defaults.
    if (c.defaultValue.isValid() && !c.Fits(c.defaultValue))
        Fail(QStringLiteral("%1.%2 has a default that does not fit").arg(table, c.name));
    return c;
}

// A missing or non-array value gives an empty list. The owner name is used only in fault messages.
QList<Column> ColumnsFrom(const QJsonValue& list, const QString& owner)
{
    QList<Column> columns;
    for (const QJsonValue& v : list.toArray())
        columns.append(ColumnFrom(v, owner));
    return columns;
}

// Non-string entries become empty names. The key, index and reference checks in FromJson then fail
// to find them.
QStringList NamesFrom(const QJsonValue& list)
{
    QStringList names;
    for (const QJsonValue& v : list.toArray())
        names.append(v.toString());
    return names;
}

// SQLite gets TEXT for both string kinds, so a column's byte size exists only in the schema and in
// Column::Fits. PostgreSQL gets VARCHAR(size) and NUMERIC(precision,scale).
QString SqlType(const Column& c, DbKind kind)
{
    switch (c.type) {
    case ColumnType::String:
        return kind == DbKind::SQLite ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(c.size);
    case ColumnType::Memo: return QStringLiteral("TEXT");
    case ColumnType::Numeric:
        // SQLite keeps every number as a double so that reads give one type whatever was written.
        return kind == DbKind::SQLite ? QStringLiteral("REAL")
                                      : QStringLiteral("NUMERIC(%1,%2)").arg(c.precision).arg(c.scale);
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    }
    // Reached only for a value outside the four enumerators.
    return QString();
}

// Returns the DEFAULT clause with its leading blank, or empty text when there is no default. Text
// is quoted with inner quotes doubled, so O'Neil becomes 'O''Neil'. Numbers are written with 17
// significant digits so the double reads back unchanged: 0 gives " DEFAULT 0".
QString SqlDefault(const Column& c)
{
    if (!c.defaultValue.isValid())
        return QString();
    if (c.type == ColumnType::String) {
        QString text = c.defaultValue.toString();
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        return QStringLiteral(" DEFAULT '%1'").arg(text);
    }
    return QStringLiteral(" DEFAULT %1").arg(QString::number(c.defaultValue.toDouble(), 'g', 17));
}

// An empty qualifier leaves the name bare; "acc" and "ITEM" give "acc.ITEM".
QString Qualified(const QString& qualifier, const QString& name)
{
    return qualifier.isEmpty() ? name : qualifier + QLatin1Char('.') + name;
}

} // namespace

namespace {

// Every number stored is checked against its digits: a table, since pow() per value shows in a large save.
double PowerOfTen(int n)
{
    // Holds 10^0 through 10^40, built once on first use. Columns read by ColumnFrom have at most
    // 18 digits, so they never reach the pow fallback for negative or larger exponents.
    static const std::array<double, 41> powers = [] {
        std::array<double, 41> p{};
        double v = 1;
        for (double& x : p) {
            x = v;
            v *= 10;
        }
        return p;
    }();
    return n >= 0 && n < int(powers.size()) ? powers[std::size_t(n)] : std::pow(10.0, n);
}

} // namespace

// Null fits any column and a memo takes any value. An integer must convert to a whole number
// within 32-bit range, so 3000000000 fails. A value that does not convert at all gives false.
bool Column::Fits(const QVariant& value) const
{
    if (value.isNull())
        return true;
    switch (type) {
    case ColumnType::String: return FitsText(value.toString());
    case ColumnType::Memo: return true;
    case ColumnType::Integer: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        return ok && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
    }
    case ColumnType::Numeric: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok && FitsNumber(d);
    }
    }
    return false;
}

// With size 20, text of 10 UTF-16 units passes at once because 10*2 <= 20. Text of 11 units is
// measured with GbText::ByteLength.
bool Column::FitsText(QStringView text) const
{
    // Code page 936 takes at most two bytes per UTF-16 unit, so short texts need no measuring.
    return text.size() * 2 <= size || dataset::GbText::ByteLength(text) <= size;
}

// Rounds |d|·10^scale to a whole number and requires fewer than `precision` digits. For
// numeric(5,2), 123.456 becomes 12345.6, rounds to 12346 and fits below 100000, while 1000 becomes
// 100000 and fails. NaN and infinities never fit.
bool Column::FitsNumber(double d) const
{
    if (!std::isfinite(d))
        return false;
    const double scaled = std::round(std::fabs(d) * PowerOfTen(scale));
    return scaled < PowerOfTen(precision);
}

// Gives the same spellings that ColumnFrom accepts, so a column's type text parses back to the
// same type.
QString Column::TypeText() const
{
    switch (type) {
    case ColumnType::String: return QStringLiteral("string(%1)").arg(size);
    case ColumnType::Memo: return QStringLiteral("memo");
    case ColumnType::Numeric: return QStringLiteral("numeric(%1,%2)").arg(precision).arg(scale);
    case ColumnType::Integer: return QStringLiteral("integer");
    }
    return QString();
}

// The duplicate check in FromJson leaves at most one match per name. The pointer points into
// `columns` and is only good while that list is unchanged.
const Column* Table::FindColumn(const QString& name) const
{
    for (const Column& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList Table::ColumnNames() const
{
    QStringList names;
    for (const Column& c : columns)
        names.append(c.name);
    return names;
}

// Accepts one to 30 characters: "ITEM_2" passes, while "2ITEM", "A-B" and any 31-character name
// fail.
bool Schema::IsIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"));
    return re.match(name).hasMatch();
}

// The function-local static is built on the first call under the language's thread-safe
// initialisation. If building throws, the static stays unset and the next call tries again.
const Schema& Schema::Standard()
{
    static const Schema schema = [] {
        QFile file(QStringLiteral(":/qrv/appserver/schema.json"));
        if (!file.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("the embedded schema file is missing"));
        return FromJson(file.readAll());
    }();
    return schema;
}

Schema Schema::FromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A valid JSON document whose root is an array is not null. Its object() is empty, so it fails
    // on the missing version below.
    if (doc.isNull())
        Fail(QStringLiteral("not readable JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = doc.object();
    Schema schema;
    // A missing or non-numeric version reads as 0 and raises.
    schema.version_ = root.value(QLatin1String("version")).toInt();
    if (schema.version_ < 1)
        Fail(QStringLiteral("no version"));
    // The audit and user-defined lists are parsed once and appended to every document table.
    const QList<Column> audit = ColumnsFrom(root.value(QLatin1String("auditColumns")), QStringLiteral("audit"));
    const QList<Column> userDefined =
        ColumnsFrom(root.value(QLatin1String("userDefinedColumns")), QStringLiteral("user-defined"));

    QSet<QString> tableNames;
    for (const QJsonValue& v : root.value(QLatin1String("tables")).toArray()) {
        const QJsonObject o = v.toObject();
        Table t;
        t.name = o.value(QLatin1String("name")).toString();
        if (!IsIdentifier(t.name))
            Fail(QStringLiteral("the table name \"%1\"").arg(t.name));
        // Names are compared upper-cased, so "Item" and "ITEM" count as the same table.
        if (tableNames.contains(t.name.toUpper()))
            Fail(QStringLiteral("table %1 is defined twice").arg(t.name));
        tableNames.insert(t.name.toUpper());
        t.label = o.value(QLatin1String("label")).toString();
        t.location = LocationFrom(o.value(QLatin1String("location")).toString(), t.name);
        t.document = o.value(QLatin1String("document")).toBool();
        t.columns = ColumnsFrom(o.value(QLatin1String("columns")), t.name);
        // These columns come after the table's own. A document table that declares an audit
        // column's name itself raises in the duplicate check below.
        if (t.document)
            t.columns << audit << userDefined;
        QSet<QString> columnNames;
        for (const Column& c : std::as_const(t.columns)) {
            if (columnNames.contains(c.name.toUpper()))
                Fail(QStringLiteral("table %1 has the column %2 twice").arg(t.name, c.name));
            columnNames.insert(c.name.toUpper());
        }
        t.key = NamesFrom(o.value(QLatin1String("key")));
        if (t.key.isEmpty())
            Fail(QStringLiteral("table %1 has no key").arg(t.name));
        for (const QString& k : std::as_const(t.key)) {
            const Column* c = t.FindColumn(k);
            if (!c || c->type == ColumnType::Memo)
                Fail(QStringLiteral("table %1 cannot have %2 in its key").arg(t.name, k));
            // FindColumn returns a const pointer into t.columns. Its offset from the start
            // recovers the index, which gives a writable reference to the same element. Clearing
            // the default means key columns are created with NOT NULL and no DEFAULT.
            Column& keyColumn = t.columns[int(c - t.columns.constData())];
            keyColumn.key = true;
            keyColumn.defaultValue = QVariant();
        }
        // Only the shape is read here. Targets are checked after every table is known.
        for (const QJsonValue& r : o.value(QLatin1String("references")).toArray()) {
            const QJsonObject ro = r.toObject();
            ForeignKey fk{NamesFrom(ro.value(QLatin1String("columns"))), ro.value(QLatin1String("table")).toString(),
                          NamesFrom(ro.value(QLatin1String("to")))};
            t.foreignKeys.append(fk);
        }
        // Index names are numbered from 1 within each table, so the second index of ITEM is
        // ITEM_I2. A missing "unique" reads as false.
        int indexNo = 0;
        for (const QJsonValue& r : o.value(QLatin1String("indexes")).toArray()) {
            const QJsonObject io = r.toObject();
            Index index{QStringLiteral("%1_I%2").arg(t.name).arg(++indexNo),
                        NamesFrom(io.value(QLatin1String("columns"))), io.value(QLatin1String("unique")).toBool()};
            for (const QString& c : std::as_const(index.columns))
                if (!t.FindColumn(c))
                    Fail(QStringLiteral("index of %1 names the missing column %2").arg(t.name, c));
            t.indexes.append(index);
        }
        schema.tables_.append(t);
    }

    // References must point at the whole key of a table created before, in the same database.
    QSet<QString> seen;
    // `seen` holds only tables already walked. A reference to an unknown table, to the table
    // itself or to a later table therefore raises, which makes file order a valid creation order.
    for (const Table& t : std::as_const(schema.tables_)) {
        for (const ForeignKey& fk : t.foreignKeys) {
            const Table* target = schema.FindTable(fk.table);
            if (!target || !seen.contains(target->name.toUpper()))
                Fail(QStringLiteral("%1 refers to %2, which is not defined before it").arg(t.name, fk.table));
            if (target->location != t.location)
                Fail(QStringLiteral("%1 refers to %2 in another database").arg(t.name, fk.table));
            // The target columns must equal the key in order and exact spelling, because
            // QStringList compares case-sensitively. With key [DOCNO, LINE], a reference to
            // [DOCNO] alone fails.
            if (fk.columns.size() != fk.targetColumns.size() || fk.targetColumns != target->key)
                Fail(QStringLiteral("%1 must refer to the whole key of %2").arg(t.name, fk.table));
            for (const QString& c : fk.columns)
                if (!t.FindColumn(c))
                    Fail(QStringLiteral("reference of %1 names the missing column %2").arg(t.name, c));
        }
        seen.insert(t.name.toUpper());
    }
    return schema;
}

// Linear and case-insensitive; returns nullptr when no table matches, whereas GetTable raises.
const Table* Schema::FindTable(const QString& name) const
{
    for (const Table& t : tables_)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const Table& Schema::GetTable(const QString& name) const
{
    if (const Table* t = FindTable(name))
        return *t;
    throw Exception(QStringLiteral("Unknown table %1").arg(name));
}

// Keeps file order. A table of location Each appears in both the system and the company lists.
QList<const Table*> Schema::TablesIn(Location where) const
{
    QList<const Table*> list;
    for (const Table& t : tables_)
        if (t.IsIn(where))
            list.append(&t);
    return list;
}

// Each table gives one CREATE TABLE with its columns, a primary key named NAME_PK and foreign keys
// NAME_FK1, NAME_FK2 and so on, followed by its indexes. A PostgreSQL key column reads like "DOCNO
// VARCHAR(12) NOT NULL".
QStringList Schema::CreateStatements(DbKind kind, Location where, const QString& qualifier) const
{
    QStringList statements;
    for (const Table* t : TablesIn(where)) {
        QStringList parts;
        for (const Column& c : t->columns)
            parts.append(
                QStringLiteral("%1 %2%3%4")
                    .arg(c.name, SqlType(c, kind), c.key ? QStringLiteral(" NOT NULL") : QString(), SqlDefault(c)));
        parts.append(
            QStringLiteral("CONSTRAINT %1_PK PRIMARY KEY (%2)").arg(t->name, t->key.join(QLatin1String(", "))));
        int fkNo = 0;
        for (const ForeignKey& fk : t->foreignKeys)
            // Deferred to the commit, so one transaction may write head and body in any order.
            parts.append(QStringLiteral("CONSTRAINT %1_FK%2 FOREIGN KEY (%3) REFERENCES %4 (%5) DEFERRABLE INITIALLY "
                                        "DEFERRED")
                             .arg(t->name)
                             .arg(++fkNo)
                             .arg(fk.columns.join(QLatin1String(", ")),
                                  kind == DbKind::SQLite ? fk.table : Qualified(qualifier, fk.table),
                                  fk.targetColumns.join(QLatin1String(", "))));
        statements.append(QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
                              .arg(Qualified(qualifier, t->name), parts.join(QLatin1String(",\n  "))));
        for (const Index& index : t->indexes) {
            const QString unique = index.unique ? QStringLiteral("UNIQUE ") : QString();
            // SQLite names the schema on the index, PostgreSQL on the table.
            statements.append(kind == DbKind::SQLite ? QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                                           .arg(unique, Qualified(qualifier, index.name), t->name,
                                                                index.columns.join(QLatin1String(", ")))
                                                     : QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                                           .arg(unique, index.name, Qualified(qualifier, t->name),
                                                                index.columns.join(QLatin1String(", "))));
        }
    }
    return statements;
}

// One entry per numeric column, in table order and then column order. This includes numeric
// columns appended from the audit and user-defined lists.
QList<NumericDef> Schema::NumericDefs() const
{
    QList<NumericDef> defs;
    for (const Table& t : tables_)
        for (const Column& c : t.columns)
            if (c.type == ColumnType::Numeric)
                defs.append(NumericDef{t.name, c.name, c.precision, c.scale});
    return defs;
}

} // namespace qrv::appserver
