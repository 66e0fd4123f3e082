/*
 * Loads the starting rows of a database from Qt resources. Files reads a folder's manifest.json,
 * which lists its tables in load order, and parses each CSV, splitting off the header. LoadFile
 * resolves the header against the schema and adds audit columns for document tables. It prepares
 * one INSERT, converts and size-checks every field, then runs the INSERT per row. LoadSystem also
 * writes NUMFD rows taken from the schema.
 */
#include "platform/appserver/DemoCompany.h"

#include "platform/appserver/CsvReader.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/Schema.h"
#include "platform/automation/Exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qrv::appserver {

namespace {

const QString kRoot = QStringLiteral(":/qrv/appserver/");

// A missing resource raises an error naming the relative path.
QByteArray ReadResource(const QString& path)
{
    QFile file(kRoot + path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The data file %1 is missing").arg(path));
    return file.readAll();
}

QJsonObject Manifest(const QString& folder)
{
    // fromJson returns a null document for malformed JSON, so the isObject test covers both bad
    // JSON and a non-object.
    const QJsonDocument doc = QJsonDocument::fromJson(ReadResource(folder + QStringLiteral("/manifest.json")));
    if (!doc.isObject())
        throw Exception(QStringLiteral("The manifest of %1 is not a JSON object").arg(folder));
    return doc.object();
}

QVariant Convert(const Column& column, const QString& text, const QString& where)
{
    switch (column.type) {
    case ColumnType::String:
    case ColumnType::Memo:
        // An empty field is an empty text, not NULL (a null QString binds as NULL).
        return text.isNull() ? QStringLiteral("") : text;
    case ColumnType::Integer:
    case ColumnType::Numeric: {
        // A blank or whitespace-only number takes the column's default, or an invalid QVariant
        // when there is none.
        if (text.trimmed().isEmpty())
            return column.defaultValue.isValid() ? column.defaultValue : QVariant();
        bool ok = false;
        // For example, "12" converts for an Integer column, while "1.5" fails toInt and raises
        // with the file and line.
        const QVariant value =
            column.type == ColumnType::Integer ? QVariant(text.toInt(&ok)) : QVariant(text.toDouble(&ok));
        if (!ok)
            throw Exception(QStringLiteral("%1: \"%2\" is not a number for %3").arg(where, text, column.name));
        return value;
    }
    }
    // Any column type not handled above yields an invalid QVariant.
    return QVariant();
}

void LoadFile(Database& db, const DemoCompany::DataFile& file, const QVariantMap& audit)
{
    const Table& table = db.GetSchema().GetTable(file.table);
    QStringList columns = file.columns;
    QList<const Column*> targets;
    // targets stays parallel to columns, so index i of a row maps to targets[i].
    for (const QString& name : std::as_const(columns)) {
        const Column* c = table.FindColumn(name);
        if (!c)
            throw Exception(QStringLiteral("%1.csv names the unknown column %2").arg(file.table, name));
        targets.append(c);
    }
    // Document rows that do not say who created them take the manifest's audit values.
    QVariantList extra;
    if (table.document) {
        for (auto it = audit.cbegin(); it != audit.cend(); ++it) {
            // An audit column is added only when the header lacks it, compared case-insensitively,
            // so a file that names the column keeps its own value. extra follows the order in
            // which the columns are appended.
            if (!columns.contains(it.key(), Qt::CaseInsensitive)) {
                columns.append(it.key());
                targets.append(table.FindColumn(it.key()));
                extra.append(it.value());
            }
        }
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    // The INSERT is prepared once for the file and rebound for each row by Run.
    QSqlQuery insert =
        db.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(db.Table(table.name), columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
    int line = 1;
    for (const QStringList& row : file.rows) {
        ++line;
        const QString where = QStringLiteral("%1.csv line %2").arg(file.table).arg(line);
        // The width is checked against the header alone; audit columns come after it.
        if (row.size() != file.columns.size())
            throw Exception(
                QStringLiteral("%1 has %2 fields, the header %3").arg(where).arg(row.size()).arg(file.columns.size()));
        QVariantList values;
        for (qsizetype i = 0; i < row.size(); ++i)
            values.append(Convert(*targets.at(i), row.at(i), where));
        // The audit values are appended after the CSV fields, matching the order of columns.
        values << extra;
        // Every value, audit ones included, must fit its column's type and size before the row is
        // written.
        for (qsizetype i = 0; i < values.size(); ++i)
            if (!targets.at(i)->Fits(values.at(i)))
                throw Exception(QStringLiteral("%1: the value of %2 does not fit %3")
                                    .arg(where, columns.at(i), targets.at(i)->TypeText()));
        db.Run(insert, values);
    }
    insert.finish();
}

} // namespace

QList<DemoCompany::DataFile> DemoCompany::Files(const QString& folder, bool withDemo)
{
    const QJsonObject manifest = Manifest(folder);
    QStringList tables;
    for (const QJsonValue& v : manifest.value(QLatin1String("tables")).toArray())
        tables.append(v.toString());
    // Demo tables follow the regular ones, so they load afterwards.
    if (withDemo)
        for (const QJsonValue& v : manifest.value(QLatin1String("demoTables")).toArray())
            tables.append(v.toString());
    QList<DataFile> files;
    for (const QString& table : std::as_const(tables)) {
        QList<QStringList> rows = CsvReader::Parse(
            QString::fromUtf8(ReadResource(folder + QLatin1Char('/') + table + QStringLiteral(".csv"))));
        // Rows are empty when the file is empty or has only blank lines.
        if (rows.isEmpty())
            throw Exception(QStringLiteral("%1.csv has no header").arg(table));
        // takeFirst removes the header, and the rows left are data.
        DataFile file{table, rows.takeFirst(), rows};
        files.append(file);
    }
    return files;
}

QVariantMap DemoCompany::AuditDefaults(const QString& folder)
{
    // A manifest without "audit" gives an empty map.
    return Manifest(folder).value(QLatin1String("audit")).toObject().toVariantMap();
}

void DemoCompany::LoadSystem(Database& system, bool withDemo)
{
    const QVariantMap audit = AuditDefaults(QStringLiteral("system"));
    for (const DataFile& file : Files(QStringLiteral("system"), withDemo))
        LoadFile(system, file, audit);
    // NUMFD rows are written after every CSV file, one per numeric definition: table, column,
    // precision and scale.
    QSqlQuery insert = system.Prepare(QStringLiteral("INSERT INTO %1 (FD001, FD002, FD003, FD004) VALUES (?, ?, ?, ?)")
                                          .arg(system.Table(QStringLiteral("NUMFD"))));
    for (const NumericDef& def : system.GetSchema().NumericDefs())
        system.Run(insert, {def.table, def.column, def.precision, def.scale});
    insert.finish();
}

void DemoCompany::LoadCompany(Database& company)
{
    const QVariantMap audit = AuditDefaults(QStringLiteral("demo"));
    // Files uses its default withDemo = true here, so the demo manifest's demoTables are loaded
    // too.
    for (const DataFile& file : Files(QStringLiteral("demo")))
        LoadFile(company, file, audit);
}

} // namespace qrv::appserver
