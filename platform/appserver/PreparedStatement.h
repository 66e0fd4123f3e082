#pragma once

#include "platform/Export.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <cstddef>
#include <vector>

struct sqlite3_stmt;

namespace qrv::appserver {

class Database;

// One of the server's own statements, prepared once and run many times (the rows of an apply). The values
// are bound straight into the engine's own statement, a sqlite3_stmt or a statement prepared with libpq on
// the connection QtSql opened: per row, the QtSql layer costs more than the engine's own work (its
// PostgreSQL driver writes every value into the text of an EXECUTE). It runs under the connection's
// deadline and cancel watch like any statement, and a failure raises the StorageError Database::Run would
// raise. Made by Database::PrepareStatement; used on the connection's thread only, and dropped before the
// connection.
class QRV_EXPORT PreparedStatement {
public:
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    // Binds the values in order to the "?" placeholders and runs; answers the rows it changed.
    int Run(const QVariantList& values);
    // Runs the statement once for each list of values, in order, inside a transaction, and answers the rows
    // each run changed. On PostgreSQL the runs go out in a pipeline, a round trip for many rows instead of one
    // per row. A failure raises the StorageError of the first run that failed, with `failed` set to its index;
    // the runs after it change nothing, and the transaction (or its savepoint) is to be undone.
    std::vector<int> RunEach(const std::vector<QVariantList>& rows, std::size_t* failed);

    // PostgreSQL: "$1, $2 …" for the "?" placeholders outside quotes and comments; `count` is how many.
    static QByteArray NumberedPlaceholders(const QString& sql, int* count);

private:
    friend class Database;
    PreparedStatement(Database& db, const QString& sql);
    int runSqlite(const QVariantList& values);
    int runPostgres(const QVariantList& values);
    std::vector<int> runEachPostgres(const std::vector<QVariantList>& rows, std::size_t* failed);
    // PostgreSQL: raises unless there is a value for every placeholder.
    void checkCount(const QVariantList& values) const;
    // Frees a PostgreSQL statement of that name, as far as the connection still allows.
    static void Deallocate(Database& db, const QByteArray& name);

    Database& db_;
    sqlite3_stmt* sqlite_ = nullptr;
    QByteArray postgresName_;
    int postgresParams_ = 0;
};

} // namespace qrv::appserver
