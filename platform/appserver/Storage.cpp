/*
 * Creates, checks and opens the server's databases on SQLite or on PostgreSQL. On SQLite each
 * database is a file in the data folder, and a company connection attaches the system file under
 * an alias; on PostgreSQL every database is a schema inside one database, reached through
 * search_path. Initialise and CreateCompany hold initialiseMutex_ and work inside a transaction:
 * missing schemas are created, filled through an optional Loader and stamped with the schema
 * version, while existing ones only have their version checked. Every connection passes through
 * adopt, which wraps it in a Database with the dialect from dialectFor and the limits from limits.
 */
#include "platform/appserver/Storage.h"

#include "platform/appserver/DemoCompany.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/appserver/Transaction.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

namespace qrv::appserver {

namespace {

const QString kSystemSchema = QStringLiteral("qrv_sys");
const QString kSystemAlias = QStringLiteral("sys");
const QString kVersionKey = QStringLiteral("SCHEMA");
// Serialises the creation of databases across every server process sharing one PostgreSQL database.
constexpr qlonglong kCreateLock = 0x5152'5631;

QString NextConnectionName()
{
    // Qt keeps connections in a registry by name for the whole process; the atomic counter makes
    // each name unique, the first being "qrv-appserver-1".
    static QAtomicInt counter;
    return QStringLiteral("qrv-appserver-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

[[noreturn]] void FailOpen(DbKind kind, QSqlDatabase& db, const QString& connectionName, const QString& what)
{
    // The error is read before db is reset, because the reset drops the connection that holds it.
    const StorageError error = StorageError::FromSqlError(kind, db.lastError(), what);
    // Releasing the last local copy first lets removeDatabase drop the connection with no handle
    // still using it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    // Keeps the engine's code and message but reports every failure to open as a Connection error.
    throw StorageError(StorageError::Reason::Connection, error.NativeCode(), error.Message());
}

} // namespace

Storage::Storage(StorageSettings settings) : Storage(std::move(settings), Schema::Standard()) {}

Storage::Storage(StorageSettings settings, const Schema& schema) : settings_(std::move(settings)), schema_(schema)
{
    if (!Schema::IsIdentifier(settings_.systemDatabase))
        throw Exception(
            QStringLiteral("The system database name \"%1\" is not a plain name").arg(settings_.systemDatabase));
}

Storage::~Storage() = default;

void Storage::CheckDatabaseName(const QString& databaseName) const
{
    if (!Schema::IsIdentifier(databaseName))
        throw Exception(QStringLiteral("\"%1\" cannot name a company database: use letters, digits and \"_\", "
                                       "starting with a letter, at most 30")
                            .arg(databaseName));
    // Compared without case because names are upper-cased for files and lower-cased for schemas:
    // "sys" and "SYS" name the same database.
    if (databaseName.compare(settings_.systemDatabase, Qt::CaseInsensitive) == 0)
        throw Exception(QStringLiteral("\"%1\" is the name of the system database").arg(databaseName));
}

QString Storage::SystemQualifier() const
{
    return settings_.kind == DbKind::SQLite ? kSystemAlias : kSystemSchema;
}

QString Storage::CompanyQualifier(const QString& databaseName) const
{
    // On SQLite the company database is the connection's main file; on PostgreSQL "Acme" becomes
    // the schema "co_acme".
    return settings_.kind == DbKind::SQLite ? QStringLiteral("main") : QStringLiteral("co_") + databaseName.toLower();
}

QString Storage::DatabaseFile(const QString& databaseName) const
{
    // "acme" becomes ACME.db in the data folder, so names differing only in case share one file.
    return QDir(settings_.dataFolder).filePath(databaseName.toUpper() + QStringLiteral(".db"));
}

StatementLimits Storage::limits() const
{
    // A client's text never gets longer than the server's own statements.
    return {settings_.commandTimeoutMs, std::min(settings_.clientTextTimeoutMs, settings_.commandTimeoutMs)};
}

SqlDialect Storage::dialectFor(const QString& companyDatabase, bool systemFileIsMain) const
{
    QString systemQualifier = SystemQualifier();
    // A connection opened on the system file itself reaches the system tables through "main", not
    // through the alias.
    if (settings_.kind == DbKind::SQLite && systemFileIsMain)
        systemQualifier = QStringLiteral("main");
    // Without a company database the dialect gets an empty company qualifier.
    return SqlDialect(settings_.kind, schema_, companyDatabase,
                      companyDatabase.isEmpty() ? QString() : CompanyQualifier(companyDatabase),
                      settings_.systemDatabase, systemQualifier);
}

std::unique_ptr<Database> Storage::adopt(const QString& name, bool company, const QString& connectionName,
                                         SqlDialect dialect) const
{
    try {
        return std::unique_ptr<Database>(
            new Database(schema_, settings_.kind, name, company, connectionName, std::move(dialect), limits()));
    } catch (...) {
        // The open connection would otherwise stay registered under its name for good.
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
}

std::unique_ptr<Database> Storage::openSqlite(const QString& file, bool mustExist, const QString& name, bool company,
                                              bool attachSystem) const
{
    // Without this check QSQLITE would create an empty file for a database that does not exist.
    if (mustExist && !QFileInfo::exists(file))
        throw StorageError(StorageError::Reason::Connection, QString(),
                           QStringLiteral("The database %1 does not exist (%2)").arg(name, file));
    const QString connectionName = NextConnectionName();
    {
        // The braces end the local QSqlDatabase before the connection is handed to adopt.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings_.busyTimeoutMs));
        if (!db.open())
            FailOpen(settings_.kind, db, connectionName, QStringLiteral("Opening %1").arg(file));
    }
    std::unique_ptr<Database> db =
        adopt(name, company, connectionName, dialectFor(company ? name : QString(), !company));
    // SQLite keeps these settings per connection, so each open sets them again;
    // case_sensitive_like makes LIKE compare case as PostgreSQL's does.
    db->control(QStringLiteral("PRAGMA foreign_keys = ON"));
    db->control(QStringLiteral("PRAGMA case_sensitive_like = ON"));
    if (attachSystem) {
        const QString systemFile = DatabaseFile(settings_.systemDatabase);
        // Checked first because ATTACH would otherwise create an empty system file.
        if (!QFileInfo::exists(systemFile))
            throw StorageError(StorageError::Reason::Connection, QString(),
                               QStringLiteral("The system database does not exist (%1)").arg(systemFile));
        // The file path is bound as a parameter; only the constant alias is spliced into the text.
        QSqlQuery attach = db->Exec(QStringLiteral("ATTACH DATABASE ? AS ") + kSystemAlias, {systemFile});
        attach.finish();
    }
    return db;
}

std::unique_ptr<Database> Storage::openPostgres(const QString& databaseName, const QString& searchPath,
                                                const QString& name, bool company) const
{
    const QString connectionName = NextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(settings_.host);
        db.setPort(settings_.port);
        db.setDatabaseName(databaseName);
        db.setUserName(settings_.userName);
        db.setPassword(settings_.password);
        // The libpq connect_timeout, in seconds.
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open())
            FailOpen(settings_.kind, db, connectionName,
                     QStringLiteral("Connecting to %1 on %2:%3").arg(databaseName, settings_.host).arg(settings_.port));
        // NUMERIC columns arrive as doubles, as SQLite's REAL columns do.
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
    std::unique_ptr<Database> db = adopt(name, company, connectionName, dialectFor(company ? name : QString(), false));
    // Backslashes in literals must stay plain characters, as the guard reads them.
    db->control(QStringLiteral("SET standard_conforming_strings = on"));
    if (!searchPath.isEmpty())
        db->control(QStringLiteral("SET search_path TO ") + searchPath);
    return db;
}

void Storage::ensurePostgresDatabase() const
{
    // Asked of the maintenance database: a failed connection does not say why in a code we could rely on.
    std::unique_ptr<Database> admin =
        openPostgres(QStringLiteral("postgres"), QString(), QStringLiteral("postgres"), false);
    // The database already exists: nothing to create.
    if (admin
            ->SelectValue(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"),
                          {settings_.databaseName})
            .toInt() > 0)
        return;
    // The name is spliced into CREATE DATABASE inside double quotes, so only a plain identifier is
    // accepted.
    if (!Schema::IsIdentifier(settings_.databaseName))
        throw Exception(QStringLiteral("The database name \"%1\" is not a plain name").arg(settings_.databaseName));
    try {
        admin->control(
            QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(settings_.databaseName));
    } catch (const StorageError& e) {
        // Another server created it in the meantime.
        if (e.NativeCode() != QLatin1String("42P04") && e.NativeCode() != QLatin1String("23505"))
            throw;
    }
}

void Storage::checkRole(Database& db) const
{
    // Set in the settings to skip the superuser check.
    if (settings_.allowSuperuser)
        return;
    const QVariant super = db.SelectValue(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"));
    if (super.toBool())
        throw Exception(QStringLiteral("The database role \"%1\" is a superuser: the server works only under a role "
                                       "without superuser rights (or when told to allow a superuser explicitly)")
                            .arg(settings_.userName));
}

void Storage::checkVersion(Database& db) const
{
    // A missing version row gives an invalid QVariant whose toInt() is 0, which is compared like
    // any other version.
    const QVariant version = db.SelectValue(
        QStringLiteral("SELECT VS002 FROM %1 WHERE VS001 = ?").arg(db.Table(QStringLiteral("QRVVS"))), {kVersionKey});
    if (version.toInt() != schema_.Version())
        throw Exception(QStringLiteral("The database %1 has the schema version %2; this server needs version %3")
                            .arg(db.Name(), version.toString())
                            .arg(schema_.Version()));
}

void Storage::stampVersion(Database& db) const
{
    // The version is stored as text under the key SCHEMA, the row checkVersion reads back.
    db.Exec(QStringLiteral("INSERT INTO %1 (VS001, VS002) VALUES (?, ?)").arg(db.Table(QStringLiteral("QRVVS"))),
            {kVersionKey, QString::number(schema_.Version())})
        .finish();
}

void Storage::initialiseSqlite(const QString& file, Location where, const QString& name, const Loader& loader)
{
    // mustExist is false so the file is created on first use, and nothing is attached because the
    // system tables are created here.
    std::unique_ptr<Database> db = openSqlite(file, false, name, where == Location::Company, false);
    db->control(QStringLiteral("PRAGMA journal_mode = WAL"));
    // The write lock first: a second server creating the same file waits here, then finds it done.
    Transaction transaction(*db);
    // The existence of QRVVS, the version table, decides whether the file was set up already.
    const bool exists =
        db->SelectValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = ? AND name = ?"),
                        {QStringLiteral("table"), QStringLiteral("QRVVS")})
            .toInt() > 0;
    if (exists) {
        checkVersion(*db);
        transaction.Commit();
        return;
    }
    // Runs only for a new file; the creation, the loader and the version stamp all commit or roll
    // back together.
    for (const QString& statement : schema_.CreateStatements(DbKind::SQLite, where))
        db->control(statement);
    if (loader)
        loader(*db);
    stampVersion(*db);
    transaction.Commit();
}

bool Storage::createPostgresSchema(Database& db, Location where, const QString& name, const Loader& loader)
{
    const QString qualifier = where == Location::System ? kSystemSchema : CompanyQualifier(name);
    // retarget points the connection's dialect at the schema being created, so Table() resolves
    // names inside it.
    db.retarget(name, where == Location::Company, dialectFor(where == Location::Company ? name : QString(), false));
    const bool exists =
        db.SelectValue(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?"), {qualifier}).toInt() > 0;
    if (exists) {
        checkVersion(db);
        // false tells the caller the schema was there already, after its version was checked.
        return false;
    }
    // CompanyQualifier lower-cases the name, so the schema is created under the same name later
    // lookups in pg_namespace use.
    db.control(QStringLiteral("CREATE SCHEMA ") + qualifier);
    for (const QString& statement : schema_.CreateStatements(DbKind::PostgreSQL, where, qualifier))
        db.control(statement);
    if (loader)
        loader(db);
    stampVersion(db);
    return true;
}

void Storage::Initialise()
{
    QMutexLocker lock(&initialiseMutex_);
    // The loaders fill demo data only into freshly created databases; existing ones are left as
    // they are.
    const Loader system = [this](Database& db) { DemoCompany::LoadSystem(db, settings_.demo); };
    const Loader company = [](Database& db) { DemoCompany::LoadCompany(db); };
    if (settings_.kind == DbKind::SQLite) {
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(settings_.dataFolder))
            throw Exception(QStringLiteral("Cannot create the data folder %1").arg(settings_.dataFolder));
        initialiseSqlite(DatabaseFile(settings_.systemDatabase), Location::System, settings_.systemDatabase, system);
        if (settings_.demo)
            initialiseSqlite(DatabaseFile(DemoCompany::DatabaseName()), Location::Company, DemoCompany::DatabaseName(),
                             company);
        return;
    }
    ensurePostgresDatabase();
    // The system connection starts with no search_path, because the schema it would name may not
    // exist yet.
    std::unique_ptr<Database> db = openPostgres(settings_.databaseName, QString(), settings_.systemDatabase, false);
    checkRole(*db);
    Transaction transaction(*db);
    // The advisory lock is held until the transaction ends, so only one server process at a time
    // checks and creates the schemas.
    db->Exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kCreateLock}).finish();
    createPostgresSchema(*db, Location::System, settings_.systemDatabase, system);
    if (settings_.demo)
        createPostgresSchema(*db, Location::Company, DemoCompany::DatabaseName(), company);
    transaction.Commit();
}

std::unique_ptr<Database> Storage::OpenSystem() const
{
    if (settings_.kind == DbKind::SQLite)
        return openSqlite(DatabaseFile(settings_.systemDatabase), true, settings_.systemDatabase, false, false);
    return openPostgres(settings_.databaseName, kSystemSchema, settings_.systemDatabase, false);
}

std::unique_ptr<Database> Storage::OpenCompany(const QString& databaseName) const
{
    // Checked first because the name becomes a file name on SQLite and a schema name on
    // PostgreSQL.
    CheckDatabaseName(databaseName);
    if (settings_.kind == DbKind::SQLite)
        return openSqlite(DatabaseFile(databaseName), true, databaseName.toUpper(), true, true);
    const QString qualifier = CompanyQualifier(databaseName);
    // Company tables come first in the search path, then the system schema.
    std::unique_ptr<Database> db = openPostgres(
        settings_.databaseName, qualifier + QStringLiteral(", ") + kSystemSchema, databaseName.toUpper(), true);
    // A PostgreSQL connection succeeds whether or not the company schema exists, so its existence
    // is asked for here.
    if (db->SelectValue(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?"), {qualifier}).toInt() ==
        0)
        throw StorageError(StorageError::Reason::Connection, QString(),
                           QStringLiteral("The database %1 does not exist").arg(databaseName));
    return db;
}

void Storage::CreateCompany(const QString& companyId, const QString& companyName, const QString& databaseName)
{
    // Validated before the lock, so a bad name never waits on initialiseMutex_.
    CheckDatabaseName(databaseName);
    QMutexLocker lock(&initialiseMutex_);
    const Loader none;
    auto registerCompany = [&](Database& system) {
        system
            .Exec(QStringLiteral("INSERT INTO %1 (MB001, MB002, MB003) VALUES (?, ?, ?)")
                      .arg(system.Table(QStringLiteral("QRVMB"))),
                  {companyId, companyName, databaseName.toUpper()})
            .finish();
    };
    if (settings_.kind == DbKind::SQLite) {
        const QString file = DatabaseFile(databaseName);
        // An existing file means the company database exists; nothing is registered.
        if (QFileInfo::exists(file))
            throw Exception(QStringLiteral("The database %1 exists already").arg(databaseName));
        std::unique_ptr<Database> system = OpenSystem();
        Transaction transaction(*system);
        // The company is registered inside the system transaction first, so a failed file creation
        // leaves no registration once the transaction is undone.
        registerCompany(*system);
        try {
            initialiseSqlite(file, Location::Company, databaseName.toUpper(), none);
        } catch (...) {
            // An empty file would block the next attempt; the registration is undone with the transaction.
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(file + QLatin1String(suffix));
            throw;
        }
        // The registration commits only after the company file was created and stamped.
        transaction.Commit();
        return;
    }
    std::unique_ptr<Database> db = openPostgres(settings_.databaseName, QString(), settings_.systemDatabase, false);
    Transaction transaction(*db);
    // The same advisory lock as Initialise, so creation is serialised with other server processes.
    db->Exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kCreateLock}).finish();
    // Back to the system dialect so that QRVMB resolves in the system schema.
    db->retarget(settings_.systemDatabase, false, dialectFor(QString(), false));
    registerCompany(*db);
    if (!createPostgresSchema(*db, Location::Company, databaseName.toUpper(), none))
        throw Exception(QStringLiteral("The database %1 exists already").arg(databaseName));
    transaction.Commit();
}

} // namespace qrv::appserver
