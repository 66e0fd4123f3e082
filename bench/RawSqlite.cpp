/*
 * Converts rows into the form the engines' C APIs take and saves documents through raw sqlite3.
 * RawOf gives each value a kind (text, double or integer), a NULL flag and a UTF-8 text. RawSqlite
 * prepares one head and one line statement from InsertSql when built. Save runs every row through
 * run() in a single transaction. The destructor finalizes both statements before closing the
 * connection.
 */
#include "bench/RawSqlite.h"

#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"

#include <QStringList>

#include <sqlite3.h>

namespace qrv::bench {

using appserver::Schema;
using appserver::Table;

namespace {

[[noreturn]] void Fail(const QString& why)
{
    throw Exception(why);
}

} // namespace

RawRow RawOf(const QVariantList& values)
{
    RawRow r;
    for (const QVariant& v : values) {
        // A value is NULL when it is the automation null, invalid or a null QVariant; its text is
        // then left empty.
        const bool null = VarIsNull(v) || !v.isValid() || v.isNull();
        r.isNull.push_back(null);
        // Only Double and LongLong get numeric kinds; every other type, int and bool included, is
        // bound as its text.
        const int kind = v.typeId() == QMetaType::Double ? 1 : v.typeId() == QMetaType::LongLong ? 2 : 0;
        r.kinds.push_back(kind);
        r.numbers.push_back(kind == 1 ? v.toDouble() : 0);
        r.integers.push_back(kind == 2 ? v.toLongLong() : 0);
        r.texts.push_back(null ? std::string() : v.toString().toStdString());
    }
    return r;
}

std::string InsertSql(const Table& table, bool numbered)
{
    QStringList marks;
    // One mark per column: with three columns, numbered gives "$1, $2, $3" for libpq, otherwise
    // "?, ?, ?" for sqlite3.
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        marks.append(numbered ? QStringLiteral("$%1").arg(i + 1) : QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table.name, table.ColumnNames().join(QLatin1String(", ")), marks.join(QLatin1String(", ")))
        .toStdString();
}

RawSqlite::RawSqlite(const QString& file, const QString& systemFile, const Schema& schema)
{
    if (sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("sqlite3 cannot open %1").arg(file));
    // Waits up to 10 s for a lock held by another connection to the file instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA case_sensitive_like = ON");
    exec(("ATTACH DATABASE '" + systemFile.toStdString() + "' AS sys").c_str());
    head_ = prepare(InsertSql(schema.GetTable(QStringLiteral("FCSTC")), false));
    line_ = prepare(InsertSql(schema.GetTable(QStringLiteral("FCSTD")), false));
}

RawSqlite::~RawSqlite()
{
    sqlite3_finalize(head_);
    sqlite3_finalize(line_);
    sqlite3_close(db_);
}

void RawSqlite::Save(const std::vector<Document>& documents)
{
    // IMMEDIATE takes the write lock before the first row, so any wait for it comes before the
    // inserts start.
    exec("BEGIN IMMEDIATE");
    for (const Document& d : documents) {
        run(head_, RawOf(d.head));
        for (const QVariantList& l : d.lines)
            run(line_, RawOf(l));
    }
    exec("COMMIT");
}

void RawSqlite::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString why = QString::fromUtf8(error ? error : "?");
        sqlite3_free(error);
        Fail(QStringLiteral("sqlite3: %1: %2").arg(QString::fromUtf8(sql), why));
    }
}

sqlite3_stmt* RawSqlite::prepare(const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    // PERSISTENT tells sqlite3 the statement will be reused for many rows.
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("sqlite3: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    return s;
}

void RawSqlite::run(sqlite3_stmt* s, const RawRow& r)
{
    for (std::size_t i = 0; i < r.kinds.size(); ++i) {
        const int at = int(i) + 1;
        if (r.isNull[i])
            sqlite3_bind_null(s, at);
        else if (r.kinds[i] == 1)
            sqlite3_bind_double(s, at, r.numbers[i]);
        else if (r.kinds[i] == 2)
            sqlite3_bind_int64(s, at, r.integers[i]);
        else
            sqlite3_bind_text(s, at, r.texts[i].data(), int(r.texts[i].size()), SQLITE_STATIC);
    }
    if (sqlite3_step(s) != SQLITE_DONE)
        Fail(QStringLiteral("sqlite3: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    // Reset lets the next row step the same statement; every column is bound again for each row.
    sqlite3_reset(s);
}

} // namespace qrv::bench
