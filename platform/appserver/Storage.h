#pragma once

#include "platform/Export.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/StorageSettings.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace qrv::appserver {

class Schema;

// The application server's databases: the system database (users, rights, programs, messages, lookups)
// and one database per company. Storage creates them on first use and hands out connections; every
// client gets its own, on its own thread.
//
// SQLite: <dataFolder>/QRVSYS.db and <dataFolder>/<DATABASE>.db, in WAL mode, foreign keys on, LIKE
// case-sensitive (as on PostgreSQL). A company connection opens the company file as "main" and attaches
// the system file as "sys". PostgreSQL: one database with the schema qrv_sys and a schema co_<database>
// per company; a company connection searches its own schema first, then qrv_sys.
//
// A database is created with its tables, its rows and its version stamp in one transaction, so a
// crash while creating leaves nothing that counts as created; the next start creates it again.
class QRV_EXPORT Storage {
public:
    explicit Storage(StorageSettings settings);
    Storage(StorageSettings settings, const Schema& schema);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    const StorageSettings& Settings() const { return settings_; }
    DbKind Kind() const { return settings_.kind; }
    const Schema& GetSchema() const { return schema_; }

    // Creates the system database, and the demo company when the settings ask for it, unless they
    // exist; checks the version stamp of those that do. Safe from several threads and processes.
    void Initialise();

    // Connections for the calling thread. OpenCompany raises StorageError (Connection) for a company
    // database that does not exist.
    std::unique_ptr<Database> OpenSystem() const;
    std::unique_ptr<Database> OpenCompany(const QString& databaseName) const;

    // Creates an empty company database and registers the company in the system database.
    void CreateCompany(const QString& companyId, const QString& companyName, const QString& databaseName);

    QString SystemQualifier() const;
    QString CompanyQualifier(const QString& databaseName) const;
    // SQLite: the file of a company database, or of the system database for its name.
    QString DatabaseFile(const QString& databaseName) const;

    // Raises qrv::Exception unless the name can name a company database.
    void CheckDatabaseName(const QString& databaseName) const;

private:
    using Loader = std::function<void(Database&)>;

    std::unique_ptr<Database> openSqlite(const QString& file, bool mustExist, const QString& name, bool company,
                                         bool attachSystem) const;
    std::unique_ptr<Database> openPostgres(const QString& databaseName, const QString& searchPath, const QString& name,
                                           bool company) const;
    SqlDialect dialectFor(const QString& companyDatabase, bool systemFileIsMain) const;
    StatementLimits limits() const;
    // The Database of an open QtSql connection; the connection is removed again when that fails.
    std::unique_ptr<Database> adopt(const QString& name, bool company, const QString& connectionName,
                                    SqlDialect dialect) const;
    // PostgreSQL: refuses a superuser unless the settings allow one.
    void checkRole(Database& db) const;
    void ensurePostgresDatabase() const;
    void initialiseSqlite(const QString& file, Location where, const QString& name, const Loader& loader);
    // PostgreSQL: creates the schema of one database inside the caller's transaction, unless it exists.
    bool createPostgresSchema(Database& db, Location where, const QString& name, const Loader& loader);
    void checkVersion(Database& db) const;
    void stampVersion(Database& db) const;

    StorageSettings settings_;
    const Schema& schema_;
    QMutex initialiseMutex_;
};

} // namespace qrv::appserver
