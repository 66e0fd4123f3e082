#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"

#include <QString>
#include <QStringList>

namespace qrv::appserver {

// Where and how the application server keeps its databases. A plain record, so the server can fill
// it from its configuration file (CadrelleS.ini, "DBE Setting") without this library reading it.
struct QRV_EXPORT StorageSettings {
    DbKind kind = DbKind::SQLite;

    // SQLite: the folder holding QRVSYS.db and one <DATABASE>.db per company.
    QString dataFolder;

    // PostgreSQL: one database holding the schema qrv_sys and one schema co_<database> per company.
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString databaseName = QStringLiteral("qrv");
    QString userName;
    QString password;

    // The name by which "db..table" may also address the system database.
    QString systemDatabase = QStringLiteral("QRVSYS");
    // Create the demo company DEMO and its user DS together with a new system database.
    bool demo = true;
    // The tables "TransactionSQL" statements may change.
    QStringList transactionTables = {QStringLiteral("ATTACH")};
    // How long a connection waits for a lock held by another one before it reports Busy.
    int busyTimeoutMs = 10000;
    // How long one statement may run before the engine stops it ("MainCommandTimeOut", seconds there).
    int commandTimeoutMs = 3000 * 1000;
    // The same for statements that carry a client's text (conditions, "SimpleSql", formulas): a client can
    // write a query that never ends, so it gets less time than the server's own statements.
    int clientTextTimeoutMs = 60 * 1000;
    // PostgreSQL: the server refuses to work as a superuser unless this is set; client texts must not
    // run with rights that reach files, replication or other sessions.
    bool allowSuperuser = false;

    // Builds the settings from the server configuration's "DBE Setting" values. MainDBType "SQLITE" or empty
    // chooses SQLite, with MainDBName as the data folder (relative to `baseFolder`, default "data");
    // "POSTGRESQL", "POSTGRES", "PGSQL" or "PG" chooses PostgreSQL, with MainDBName as the database (default
    // "qrv") and MainServerName as "host" or "host:port". Any other type (the record's default "MSSQL"
    // among them) raises qrv::Exception: this server cannot keep its data there.
    static StorageSettings FromDbeSetting(const QString& mainDBType, const QString& mainDBName,
                                          const QString& mainServerName, const QString& mainUserName,
                                          const QString& password, const QString& baseFolder);
};

} // namespace qrv::appserver
