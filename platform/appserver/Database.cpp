/*
 * Runs every statement on a single QtSql connection, which is tied to the thread that built it.
 * Statements go Prepare (with the SQLite authorizer on for client text) then Run. Run applies the
 * deadline through applyTimeout, starts the watch, binds the values and executes. Exec, Select and
 * SelectValue build on that chain. Errors pass through the watch's Explain, so a timeout or cancel
 * reads as such. On PostgreSQL, appliedTimeoutMs_ and sessionTimeoutMs_ mirror the server's
 * statement_timeout so that SET is sent only when the value changes; transaction code resets them
 * through transactionEnded.
 */
#include "platform/appserver/Database.h"

#include "platform/appserver/PreparedStatement.h"
#include "platform/appserver/StatementWatch.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/session/SessionContext.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

#include <utility>

namespace qrv::appserver {

Database::Database(const Schema& schema, DbKind kind, QString name, bool company, QString connectionName,
                   SqlDialect dialect, StatementLimits limits)
    : schema_(schema), kind_(kind), name_(std::move(name)), company_(company),
      connectionName_(std::move(connectionName)), dialect_(std::move(dialect)), thread_(QThread::currentThread()),
      limits_(limits), watch_(std::make_unique<StatementWatch>(kind, QSqlDatabase::database(connectionName_, false)))
{
    // Only sessions with a positive cap count connections. session_ is set only after a slot was
    // acquired, so the destructor releases only what was taken.
    if (const auto session = SessionContext::Current(); session && session->ConnectionCap() > 0) {
        if (!session->TryAcquireConnection())
            throw StorageError(
                StorageError::Reason::Connection, QString(),
                QStringLiteral("A client may hold at most %1 database connections").arg(session->ConnectionCap()));
        session_ = session;
    }
    // For example, commandMs 30000 sends SET statement_timeout = 30000. Both trackers start equal,
    // so ordinary server statements need no further SET.
    if (kind_ == DbKind::PostgreSQL) {
        control(QStringLiteral("SET statement_timeout = %1").arg(limits_.commandMs));
        appliedTimeoutMs_ = sessionTimeoutMs_ = limits_.commandMs;
    }
}

Database::~Database()
{
    if (session_)
        session_->ReleaseConnection();
    watch_->Stop();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) {
            // An open transaction that nobody committed must not survive the connection.
            if (transactionDepth_ > 0 || readOnly_) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("ROLLBACK"));
            }
            // Kept failed queries are dropped while the connection is still open.
            failed_.clear();
            watch_->Detach();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

void Database::retarget(QString name, bool company, SqlDialect dialect)
{
    name_ = std::move(name);
    company_ = company;
    dialect_ = std::move(dialect);
}

void Database::checkThread() const
{
    if (QThread::currentThread() != thread_)
        throw Exception(
            QStringLiteral("Database connection %1 used from a thread that did not open it").arg(connectionName_));
}

QSqlDatabase Database::Connection() const
{
    checkThread();
    return QSqlDatabase::database(connectionName_, false);
}

QSqlQuery Database::Prepare(const QString& sql)
{
    QSqlQuery query(Connection());
    query.setForwardOnly(true);
    // Always prepared: PostgreSQL then refuses a text of several statements, SQLite too.
    // SQLite checks what a statement may do while preparing it.
    watch_->SetAuthorizer(clientText_ > 0);
    const bool prepared = query.prepare(sql);
    watch_->SetAuthorizer(false);
    if (!prepared)
        throw StorageError::FromSqlError(kind_, query.lastError(), QStringLiteral("Preparing a statement"));
    return query;
}

std::unique_ptr<PreparedStatement> Database::PrepareStatement(const QString& sql)
{
    return std::unique_ptr<PreparedStatement>(new PreparedStatement(*this, sql));
}

void Database::startStatement()
{
    // Inside a ClientTextScope the deadline is clientTextMs, otherwise commandMs.
    const int timeoutMs = clientText_ > 0 ? limits_.clientTextMs : limits_.commandMs;
    applyTimeout(timeoutMs);
    watch_->Start(timeoutMs, clientText_ > 0);
}

void Database::Run(QSqlQuery& query, const QVariantList& values)
{
    checkThread();
    startStatement();
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec()) {
        // The error is read before keepFailed, because keepFailed swaps the caller's query for a
        // fresh one whose lastError is empty.
        const StorageError error = failure(query.lastError(), QString());
        keepFailed(query);
        throw error;
    }
}

void Database::applyTimeout(int timeoutMs)
{
    // Returns at once on SQLite, or when the value is unchanged. With commandMs 30000 and
    // clientTextMs 5000, a client statement sets 5000 and the next server statement sets 30000
    // again.
    if (kind_ != DbKind::PostgreSQL || timeoutMs == appliedTimeoutMs_)
        return;
    // Inside a transaction, SET LOCAL ends with it, and transactionEnded then restores
    // appliedTimeoutMs_ to sessionTimeoutMs_. Outside one, SET changes the session value, so
    // sessionTimeoutMs_ follows it.
    if (transactionDepth_ > 0 || readOnly_) {
        control(QStringLiteral("SET LOCAL statement_timeout = %1").arg(timeoutMs));
    } else {
        control(QStringLiteral("SET statement_timeout = %1").arg(timeoutMs));
        sessionTimeoutMs_ = timeoutMs;
    }
    appliedTimeoutMs_ = timeoutMs;
}

StorageError Database::failure(const QSqlError& error, const QString& context) const
{
    return watch_->Explain(StorageError::FromSqlError(kind_, error, context));
}

void Database::CheckRead(const QSqlQuery& query) const
{
    if (query.lastError().isValid())
        throw failure(query.lastError(), QStringLiteral("Reading rows"));
}

void Database::keepFailed(QSqlQuery& query)
{
    // Outside a transaction or read-only scope, the failed query is simply destroyed with the
    // caller's object.
    if (kind_ != DbKind::PostgreSQL || (transactionDepth_ == 0 && !readOnly_))
        return;
    failed_.push_back(std::move(query));
    // The caller keeps a valid query on the same connection while the failed one waits in failed_.
    query = QSqlQuery(Connection());
}

void Database::releaseFailed()
{
    failed_.clear();
    // std::exchange takes the list and empties it in one step, so each name is deallocated once.
    for (const QByteArray& name : std::exchange(unprepared_, {}))
        PreparedStatement::Deallocate(*this, name);
}

QSqlQuery Database::Exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = Prepare(sql);
    Run(query, values);
    return query;
}

QList<QVariantList> Database::Select(const QString& sql, const QVariantList& values, int maxRows)
{
    QSqlQuery query = Exec(sql, values);
    QList<QVariantList> rows;
    const int columns = query.record().count();
    // A negative maxRows means all rows. The count is tested before next(), so no row beyond the
    // limit is fetched; SelectValue relies on this with 1.
    while ((maxRows < 0 || rows.size() < maxRows) && query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(query.value(c));
        rows.append(row);
    }
    // next() returns false both at the end of the rows and on an error; CheckRead tells the two
    // apart.
    CheckRead(query);
    query.finish();
    return rows;
}

QVariant Database::SelectValue(const QString& sql, const QVariantList& values)
{
    const QList<QVariantList> rows = Select(sql, values, 1);
    // The result is an invalid QVariant when the statement gave no row or the row has no column.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

void Database::control(const QString& sql)
{
    // Transaction control, settings and DDL are the server's own constant texts; QPSQL prepares with
    // "PREPARE … AS", which takes none of them, so they run unprepared. Nothing stops them: a rollback
    // must still run after a client's statement was stopped.
    watch_->Stop();
    QSqlQuery query(Connection());
    if (!query.exec(sql))
        throw StorageError::FromSqlError(kind_, query.lastError(), QString());
    query.finish();
}

} // namespace qrv::appserver
