#pragma once

#include "bench/AppServerRig.h"
#include "platform/appserver/Schema.h"

#include <QVariantList>

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qrv::bench {

// A row as the engines' C APIs take it: UTF-8 texts, numbers, NULLs.
struct RawRow {
    std::vector<std::string> texts;
    std::vector<char> isNull;
    std::vector<int> kinds; // 0 text, 1 double, 2 integer
    std::vector<double> numbers;
    std::vector<qint64> integers;
};
RawRow RawOf(const QVariantList& values);
// "INSERT INTO t (columns) VALUES (?, …)", or with $1, $2 … when numbered.
std::string InsertSql(const appserver::Table& table, bool numbered);

// The limit of a save on SQLite: the engine's C API on the same file, with the server connection's pragmas and the
// system database attached, prepared once, one transaction per save.
class RawSqlite {
public:
    RawSqlite(const QString& file, const QString& systemFile, const appserver::Schema& schema);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    void Save(const std::vector<Document>& documents);

private:
    void exec(const char* sql);
    sqlite3_stmt* prepare(const std::string& sql);
    void run(sqlite3_stmt* s, const RawRow& r);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* head_ = nullptr;
    sqlite3_stmt* line_ = nullptr;
};

} // namespace qrv::bench
