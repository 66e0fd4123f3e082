#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qrv::appserver {

enum class ColumnType {
    String,  // text of at most `size` bytes when written in code page 936, as the client counts them
    Memo,    // text without a size
    Numeric, // a decimal number of `precision` digits, `scale` of them after the point
    Integer
};

struct QRV_EXPORT Column {
    QString name;
    ColumnType type = ColumnType::String;
    int size = 0; // String: bytes in code page 936
    int precision = 0;
    int scale = 0;
    QString label;
    QVariant defaultValue; // invalid: none (key columns, memos)
    bool key = false;

    // Whether the value can be stored without losing anything: a string within its size in
    // code page 936, a number within its digits. Null always fits.
    bool Fits(const QVariant& value) const;
    // The same for a string column's text and a numeric column's number.
    bool FitsText(QStringView text) const;
    bool FitsNumber(double number) const;
    // "string(4)", "numeric(18,6)", "integer", "memo": the schema file's own spelling.
    QString TypeText() const;
};

struct QRV_EXPORT ForeignKey {
    QStringList columns;
    QString table;
    QStringList targetColumns;
};

struct QRV_EXPORT Index {
    QString name;
    QStringList columns;
    bool unique = false;
};

struct QRV_EXPORT Table {
    QString name;
    QString label;
    Location location = Location::Company;
    // Document tables carry the audit fields and the user-defined fields.
    bool document = false;
    QList<Column> columns;
    QStringList key;
    QList<ForeignKey> foreignKeys;
    QList<Index> indexes;

    // Case-insensitive, as both engines compare unquoted names.
    const Column* FindColumn(const QString& name) const;
    QStringList ColumnNames() const;
    bool IsIn(Location where) const { return location == where || location == Location::Each; }
};

// Numeric column definition as the client's range check reads it (table NUMFD).
struct QRV_EXPORT NumericDef {
    QString table;
    QString column;
    int precision = 0;
    int scale = 0;
};

// The one definition of every table of the system and the company databases. It is data (the
// schema file), and everything else follows from it: the DDL of both engines, the numeric column
// definitions, the field sizes the client declares, and the only identifiers that server code
// ever writes into SQL text.
class QRV_EXPORT Schema {
public:
    // The schema file embedded in the library, read once.
    static const Schema& Standard();
    // Reads and checks a schema file; raises qrv::Exception naming the fault.
    static Schema FromJson(const QByteArray& json);

    int Version() const { return version_; }
    const QList<Table>& Tables() const { return tables_; }
    const Table* FindTable(const QString& name) const;
    // Raises qrv::Exception for a table the schema does not have.
    const Table& GetTable(const QString& name) const;
    QList<const Table*> TablesIn(Location where) const;

    // CREATE TABLE and CREATE INDEX statements for the tables of one database, in an order that
    // creates referenced tables first. `qualifier` (a PostgreSQL schema) prefixes every name; empty
    // creates them in the connection's default place.
    QStringList CreateStatements(DbKind kind, Location where, const QString& qualifier = QString()) const;

    QList<NumericDef> NumericDefs() const;

    // Names a client may send for a table or column: a letter, then letters, digits or "_".
    static bool IsIdentifier(const QString& name);

private:
    int version_ = 0;
    QList<Table> tables_;
};

} // namespace qrv::appserver
