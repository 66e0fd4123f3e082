#pragma once

#include "platform/Export.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

struct sqlite3_stmt;

namespace qrv::appserver {

class Database;

// One of the server's own statements, prepared once and run many times (the rows of an apply). On
// SQLite the values are bound straight into the engine's statement: per row, the QtSql layer costs
// more than the engine's own work. It runs under the connection's deadline and cancel watch like any
// statement, and a failure raises the StorageError Database::Run would raise. Made by
// Database::PrepareStatement; used on the connection's thread only, and dropped before the connection.
class QRV_EXPORT PreparedStatement {
public:
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    // Binds the values in order to the "?" placeholders and runs; answers the rows it changed.
    int Run(const QVariantList& values);

private:
    friend class Database;
    PreparedStatement(Database& db, const QString& sql);

    Database& db_;
    sqlite3_stmt* sqlite_ = nullptr;
    std::optional<QSqlQuery> query_; // PostgreSQL
};

} // namespace qrv::appserver
