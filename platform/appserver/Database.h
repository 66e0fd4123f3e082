#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"
#include "platform/appserver/SqlDialect.h"
#include "platform/appserver/StorageErrors.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QThread;

namespace qrv {
class SessionContext;
}

namespace qrv::appserver {

class PreparedStatement;
class Schema;
class StatementWatch;

// How long a statement may run: the server's own, and those that carry a client's text.
struct StatementLimits {
    int commandMs = 0;
    int clientTextMs = 0;
};

// One connection to the system database or to one company database (with the system database
// reachable from it), owned by one thread: QtSql connections must not cross threads, so every call
// from another thread raises. Each connection has its own QtSql connection name, released when the
// object is destroyed. Failures raise StorageError. Values are always bound, never pasted.
//
// Every statement runs under a deadline that the engine enforces (shorter inside a ClientTextScope),
// and is stopped when the session of the calling thread is cancelled; a stopped statement raises
// StorageError (TimedOut or Cancelled) and the connection stays usable.
class QRV_EXPORT Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    DbKind Kind() const { return kind_; }
    // The company database name ("DEMO"), or the system database name for a system connection.
    const QString& Name() const { return name_; }
    bool IsCompany() const { return company_; }
    const SqlDialect& Dialect() const { return dialect_; }
    const Schema& GetSchema() const { return schema_; }
    const QString& ConnectionName() const { return connectionName_; }
    QSqlDatabase Connection() const;

    // The qualified name of a schema table, for statements the server writes itself.
    QString Table(const QString& name) const { return dialect_.QualifiedTable(name); }

    QSqlQuery Prepare(const QString& sql);
    // A statement of the server's own that runs many times (see PreparedStatement).
    std::unique_ptr<PreparedStatement> PrepareStatement(const QString& sql);
    // Binds the values in order to the "?" placeholders and executes.
    void Run(QSqlQuery& query, const QVariantList& values = {});
    QSqlQuery Exec(const QString& sql, const QVariantList& values = {});
    // All rows (or the first `maxRows`), each as its column values.
    QList<QVariantList> Select(const QString& sql, const QVariantList& values = {}, int maxRows = -1);
    // The first column of the first row; invalid when there is no row.
    QVariant SelectValue(const QString& sql, const QVariantList& values = {});
    // After reading the rows of an executed query: raises the error that ended the reading early.
    void CheckRead(const QSqlQuery& query) const;

    const StatementLimits& Limits() const { return limits_; }
    bool InClientText() const { return clientText_ > 0; }

    // How many Transaction scopes are open (1: a transaction, more: savepoints inside it).
    int TransactionDepth() const { return transactionDepth_; }
    bool InReadOnlyScope() const { return readOnly_; }

private:
    friend class Storage;
    friend class Transaction;
    friend class ReadOnlyScope;
    friend class ClientTextScope;
    friend class PreparedStatement;

    Database(const Schema& schema, DbKind kind, QString name, bool company, QString connectionName, SqlDialect dialect,
             StatementLimits limits);
    void checkThread() const;
    // While a database is being created, the creating connection also fills a company schema.
    void retarget(QString name, bool company, SqlDialect dialect);
    // Runs one of the server's own statements that cannot be prepared (transaction control, settings, DDL).
    void control(const QString& sql);
    // PostgreSQL cannot free a prepared statement while its transaction is aborted; a failed statement is
    // kept until the transaction has ended and freed then.
    void keepFailed(QSqlQuery& query);
    void releaseFailed();
    // The outermost transaction ends: what it set with SET LOCAL ends with it.
    void transactionEnded() { appliedTimeoutMs_ = sessionTimeoutMs_; }
    // PostgreSQL: makes the server's statement_timeout the deadline of the next statement.
    void applyTimeout(int timeoutMs);
    // Before a statement runs: its deadline (shorter for a client's text) and the cancel watch.
    void startStatement();
    StorageError failure(const QSqlError& error, const QString& context) const;

    const Schema& schema_;
    DbKind kind_;
    QString name_;
    bool company_;
    QString connectionName_;
    SqlDialect dialect_;
    QThread* thread_;
    int transactionDepth_ = 0;
    int savepointCounter_ = 0;
    bool readOnly_ = false;
    std::vector<QSqlQuery> failed_;
    // PostgreSQL: statements of the server's own to free once the aborted transaction has ended.
    std::vector<QByteArray> unprepared_;
    int statementCounter_ = 0;
    StatementLimits limits_;
    std::unique_ptr<StatementWatch> watch_;
    // The session this connection counts against, when it has a cap.
    std::shared_ptr<SessionContext> session_;
    int clientText_ = 0;
    // PostgreSQL: statement_timeout as the connection has it, and as it has it outside a transaction.
    int appliedTimeoutMs_ = 0;
    int sessionTimeoutMs_ = 0;
};

} // namespace qrv::appserver
