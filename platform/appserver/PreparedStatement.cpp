/*
 * Prepares one SQL text on a Database's connection and runs it with values, answering the number
 * of rows changed. On PostgreSQL the ? placeholders are renumbered as $1, $2 and so on, and the
 * text is prepared as a named server statement. On SQLite a persistent statement is compiled, with
 * the authorizer switched on while it compiles when the Database's clientText_ is above zero. Run
 * executes once; RunEach executes many rows inside a transaction, one by one on SQLite and
 * pipelined in batches with a sync per batch on PostgreSQL. Each entry point checks the database's
 * thread first, and the destructor frees the statement on its backend.
 */
#include "platform/appserver/PreparedStatement.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/StatementWatch.h"
#include "platform/automation/Variant.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace qrv::appserver {

namespace {

// Drops the statement's values and makes it ready for the next run, on every way out of a run.
struct ResetAfterRun {
    sqlite3_stmt* statement;
    // The bindings are cleared as well because sqlite3_reset alone keeps them. A parameter that
    // the next run leaves unbound is then NULL, not this run's value.
    ~ResetAfterRun()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

struct PgResult {
    PGresult* result;
    // PQclear does nothing for a null result, so a call that returned no result can be wrapped as
    // well.
    ~PgResult() { PQclear(result); }
};

int ChangedRows(PGresult* result)
{
    // PQcmdTuples answers an empty text when a command reports no count. That case and a null both
    // give 0, while "3" gives 3.
    const char* count = PQcmdTuples(result);
    return count && *count ? std::atoi(count) : 0;
}

// One command at a time runs on a connection: what a reading QtSql query left unread is dropped, as the
// driver itself drops it before its next statement.
void DiscardPending(PGconn* connection)
{
    // Results can be waiting only while a command is still active; each one is read and freed
    // until libpq answers null.
    if (PQtransactionStatus(connection) != PQTRANS_ACTIVE)
        return;
    while (PGresult* r = PQgetResult(connection))
        PQclear(r);
}

// Worded as the QtSql driver words the same failure, so that a message does not depend on the path taken.
StorageError PostgresFailure(PGconn* connection, const PGresult* result, const QString& context)
{
    // The SQLSTATE is appended to the message, so the text "duplicate key" with code 23505 becomes
    // "duplicate key(23505)". Without a result the connection's own message is used, and a broken
    // connection marks the error as a lost connection.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString code = state ? QString::fromLatin1(state) : QString();
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : "");
    if (text.trimmed().isEmpty())
        text = QString::fromUtf8(PQerrorMessage(connection));
    if (!code.isEmpty())
        text = text.trimmed() + QStringLiteral("(%1)").arg(code);
    return StorageError::FromPostgres(code, text, PQstatus(connection) == CONNECTION_BAD, context);
}

// The values of one run as libpq takes them: texts, except bytes, which go as they are.
class PgParams {
public:
    explicit PgParams(const QVariantList& values)
    {
        // Every parameter starts as a null pointer with length 0 and text format, which libpq
        // sends as SQL NULL; only the non-null values below fill their slot.
        const std::size_t n = std::size_t(values.size());
        texts_.resize(n);
        pointers_.assign(n, nullptr);
        lengths_.assign(n, 0);
        formats_.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const QVariant& v = values.at(qsizetype(i));
            if (!v.isValid() || v.isNull() || VarIsNull(v))
                continue;
            switch (v.typeId()) {
            case QMetaType::QString: {
                const QString& text = *static_cast<const QString*>(v.constData());
                // A text parameter ends at its first zero: the rest would be lost without a word.
                if (text.contains(QChar(u'\0')))
                    throw StorageError(StorageError::Reason::Other, QString(),
                                       QStringLiteral("A text holds a zero character, which PostgreSQL cannot store"));
                texts_[i] = text.toUtf8();
                break;
            }
            case QMetaType::Double:
            // Shortest round-trip digits are used, so 0.1 is sent as "0.1" and not as a 17-digit
            // expansion.
            case QMetaType::Float: texts_[i] = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest); break;
            // Unsigned 64-bit values have their own case because toLongLong would turn values
            // above the signed maximum negative.
            case QMetaType::ULongLong: texts_[i] = QByteArray::number(v.toULongLong()); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort: texts_[i] = QByteArray::number(v.toLongLong()); break;
            // PostgreSQL reads these words as boolean literals, while the SQLite path binds the
            // same value as 1 or 0.
            case QMetaType::Bool: texts_[i] = v.toBool() ? "true" : "false"; break;
            case QMetaType::QByteArray:
                texts_[i] = *static_cast<const QByteArray*>(v.constData());
                formats_[i] = 1; // bytes as they are
                break;
            // Dates and times go as ISO text, and times and timestamps include milliseconds.
            case QMetaType::QDate: texts_[i] = v.toDate().toString(Qt::ISODate).toLatin1(); break;
            case QMetaType::QTime: texts_[i] = v.toTime().toString(Qt::ISODateWithMs).toLatin1(); break;
            case QMetaType::QDateTime: texts_[i] = v.toDateTime().toString(Qt::ISODateWithMs).toLatin1(); break;
            default: texts_[i] = v.toString().toUtf8();
            }
            // These pointers aim into texts_, which is not resized after this loop, so they stay
            // valid for the life of the object.
            pointers_[i] = texts_[i].constData();
            lengths_[i] = int(texts_[i].size());
        }
    }
    int Count() const { return int(texts_.size()); }
    const char* const* Values() const { return pointers_.data(); }
    const int* Lengths() const { return lengths_.data(); }
    const int* Formats() const { return formats_.data(); }

private:
    std::vector<QByteArray> texts_;
    std::vector<const char*> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

} // namespace

// Scans UTF-8 bytes. No multi-byte character contains a quote, dash, slash or question-mark byte,
// so the byte scan finds the same tokens a character scan would. For example "a = '?' AND b = ? --
// ?" becomes "a = '?' AND b = $1 -- ?" with *count 1.
QByteArray PreparedStatement::NumberedPlaceholders(const QString& sql, int* count)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int n = 0;
    for (qsizetype i = 0; i < in.size();) {
        const char c = in[i];
        const char next = i + 1 < in.size() ? in[i + 1] : '\0';
        // Where a quoted name or text, or a comment, that starts here ends; a doubled quote closes and
        // opens again, which keeps it whole.
        qsizetype skipTo = -1;
        if (c == '\'' || c == '"') {
            const qsizetype close = in.indexOf(c, i + 1);
            // An unclosed quote or comment takes the rest of the text, so no ? after it is
            // numbered.
            skipTo = close < 0 ? in.size() : close + 1;
        } else if (c == '-' && next == '-') {
            const qsizetype end = in.indexOf('\n', i);
            skipTo = end < 0 ? in.size() : end + 1;
        } else if (c == '/' && next == '*') {
            const qsizetype close = in.indexOf("*/", i + 2);
            skipTo = close < 0 ? in.size() : close + 2;
        }
        if (skipTo >= 0) {
            out += in.mid(i, skipTo - i);
            i = skipTo;
            continue;
        }
        if (c == '?')
            out += '$' + QByteArray::number(++n);
        else
            out += c;
        ++i;
    }
    *count = n;
    return out;
}

PreparedStatement::PreparedStatement(Database& db, const QString& sql) : db_(db)
{
    db.checkThread();
    if (db.Kind() == DbKind::PostgreSQL) {
        auto* connection = static_cast<PGconn*>(db.watch_->PostgresHandle());
        const QByteArray text = NumberedPlaceholders(sql, &postgresParams_);
        // The counter lives on the Database, so each statement on one connection gets its own
        // name: qrv_stmt1, qrv_stmt2 and so on.
        const QByteArray name = "qrv_stmt" + QByteArray::number(++db.statementCounter_);
        DiscardPending(connection);
        // Null parameter types let the server infer the type of each $n from its use.
        const PgResult prepared{PQprepare(connection, name.constData(), text.constData(), postgresParams_, nullptr)};
        if (PQresultStatus(prepared.result) != PGRES_COMMAND_OK)
            throw PostgresFailure(connection, prepared.result, QStringLiteral("Preparing a statement"));
        // The name is stored only after success, so the destructor never deallocates a statement
        // that was never prepared.
        postgresName_ = name;
        return;
    }
    sqlite3* handle = static_cast<sqlite3*>(db.watch_->SqliteHandle());
    // The authorizer is on only while this text compiles, and it is switched off again before any
    // throw below.
    db.watch_->SetAuthorizer(db.clientText_ > 0);
    const int rc = sqlite3_prepare16_v3(handle, sql.utf16(), int(sql.size() * sizeof(char16_t)),
                                        SQLITE_PREPARE_PERSISTENT, &sqlite_, nullptr);
    db.watch_->SetAuthorizer(false);
    // SQLite answers OK with no statement for a text that is empty or holds only a comment, so
    // that case is refused here as well.
    if (rc != SQLITE_OK || !sqlite_) {
        sqlite3_finalize(sqlite_);
        sqlite_ = nullptr;
        throw StorageError::FromSqlite(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)),
                                       QStringLiteral("Preparing a statement"));
    }
}

PreparedStatement::~PreparedStatement()
{
    // sqlite3_finalize does nothing for a null handle, which is the case on PostgreSQL.
    sqlite3_finalize(sqlite_);
    if (!postgresName_.isEmpty())
        Deallocate(db_, postgresName_);
}

void PreparedStatement::Deallocate(Database& db, const QByteArray& name)
{
    auto* connection = static_cast<PGconn*>(db.watch_->PostgresHandle());
    // A missing connection, or one that is not in good order, leaves nothing to send.
    if (!connection || PQstatus(connection) != CONNECTION_OK)
        return;
    // An aborted transaction takes no command but its end: the statement is freed after it.
    if (PQtransactionStatus(connection) == PQTRANS_INERROR) {
        db.unprepared_.push_back(name);
        return;
    }
    DiscardPending(connection);
    // A failure leaves the statement to the end of the connection, which frees it anyway.
    const PgResult freed{PQexec(connection, ("DEALLOCATE " + name).constData())};
}

int PreparedStatement::Run(const QVariantList& values)
{
    db_.checkThread();
    return sqlite_ ? runSqlite(values) : runPostgres(values);
}

void PreparedStatement::checkCount(const QVariantList& values) const
{
    // Example: a text with two ? placeholders run with three values raises "The statement takes 2
    // values, not 3".
    if (values.size() != postgresParams_)
        throw StorageError(StorageError::Reason::Other, QString(),
                           QStringLiteral("The statement takes %1 values, not %2").arg(postgresParams_).arg(values.size()));
}

std::vector<int> PreparedStatement::RunEach(const std::vector<QVariantList>& rows, std::size_t* failed)
{
    db_.checkThread();
    // Outside a transaction PostgreSQL would undo with a failure the other runs of its round trip, SQLite not.
    if (db_.TransactionDepth() == 0)
        throw Exception(QStringLiteral("Statements are run in a row inside a transaction only"));
    if (!sqlite_)
        return runEachPostgres(rows, failed);
    std::vector<int> changed;
    changed.reserve(rows.size());
    // *failed names the row before it runs, so after a throw it points at the row that raised;
    // after success it is left at the last row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        *failed = i;
        changed.push_back(runSqlite(rows[i]));
    }
    return changed;
}

std::vector<int> PreparedStatement::runEachPostgres(const std::vector<QVariantList>& rows, std::size_t* failed)
{
    auto* connection = static_cast<PGconn*>(db_.watch_->PostgresHandle());
    // Every row's count is checked before anything is sent, so a row with the wrong number of
    // values raises with *failed on it and no run made.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        *failed = i;
        checkCount(rows[i]);
    }
    db_.startStatement();
    DiscardPending(connection);
    // Pipeline mode sends many runs before any answer is read, and it needs an idle connection,
    // which is why pending results are discarded just before.
    if (PQenterPipelineMode(connection) != 1)
        throw PostgresFailure(connection, nullptr, QString());
    // On every way out the connection leaves the pipeline with nothing unread, as QtSql expects to find it.
    struct Leave {
        PGconn* connection;
        int unsynced = 0; // runs sent since the last sync
        int syncs = 0;    // syncs sent and not read
        // Sends a sync for any runs left unsynced, then reads results until every sync is
        // answered. Two nulls in a row mean libpq has nothing more to give, which ends the loop
        // even when a sync never arrives; a broken connection stops it at once.
        ~Leave()
        {
            if (unsynced > 0 && PQpipelineSync(connection) == 1)
                ++syncs;
            bool ended = false; // one run's results ended; a second end in a row means nothing more comes
            while (syncs > 0 && PQstatus(connection) == CONNECTION_OK) {
                PGresult* r = PQgetResult(connection);
                if (!r) {
                    if (std::exchange(ended, true))
                        break;
                    continue;
                }
                ended = false;
                if (PQresultStatus(r) == PGRES_PIPELINE_SYNC)
                    --syncs;
                PQclear(r);
            }
            PQexitPipelineMode(connection);
        }
    } leave{connection};
    // A sync every so many runs keeps the answers waiting in the socket few, so neither side blocks on a
    // full buffer.
    constexpr std::size_t kPerSync = 256;
    std::vector<int> changed;
    changed.reserve(rows.size());
    // Example: 600 rows go in batches 0–255, 256–511 and 512–599. Each batch is sent, synced and
    // fully read before the next one is sent.
    for (std::size_t from = 0; from < rows.size(); from += kPerSync) {
        // A value refused here stops the sending; a run sent before it that fails is still the first failure.
        std::optional<StorageError> refused;
        std::size_t to = std::min(rows.size(), from + kPerSync);
        for (std::size_t i = from; i < to; ++i) {
            std::optional<PgParams> params;
            try {
                // PgParams raises for a text that holds a zero character. The rows before it in
                // this batch are still sent and their answers read.
                params.emplace(rows[i]);
            } catch (const StorageError& e) {
                refused = e;
                to = i;
                break;
            }
            *failed = i;
            // *failed points at the row being sent, so a failed send names that row.
            if (PQsendQueryPrepared(connection, postgresName_.constData(), params->Count(), params->Values(),
                                    params->Lengths(), params->Formats(), 0) != 1)
                throw db_.watch_->Explain(PostgresFailure(connection, nullptr, QString()));
            ++leave.unsynced;
        }
        if (PQpipelineSync(connection) != 1)
            throw db_.watch_->Explain(PostgresFailure(connection, nullptr, QString()));
        // After the sync no run is left unsynced, and one sync answer is owed.
        leave.unsynced = 0;
        ++leave.syncs;
        std::optional<StorageError> error;
        for (std::size_t i = from; i < to; ++i) {
            // Each run's results end with a null. All results up to the sync are read and freed,
            // even after a failure, so the sync's answer is the next thing read.
            for (PGresult* r = PQgetResult(connection); r; r = PQgetResult(connection)) {
                const PgResult result{r};
                const ExecStatusType status = PQresultStatus(r);
                if (error)
                    continue; // aborted after the failure
                if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                    // Only successful runs add a count, so changed holds one entry per row, in
                    // order, up to the first failure.
                    changed.push_back(ChangedRows(r));
                } else {
                    *failed = i;
                    error = db_.watch_->Explain(PostgresFailure(connection, r, QString()));
                }
            }
            // A connection that dropped while reading fails at the run being read, unless an
            // earlier failure is already kept.
            if (PQstatus(connection) != CONNECTION_OK && !error) {
                *failed = i;
                error = db_.watch_->Explain(PostgresFailure(connection, nullptr, QString()));
            }
        }
        // After the batch's last run, the next result must be the sync's answer. Anything else
        // means runs and answers no longer match, and this is raised as a connection error.
        const PgResult sync{PQgetResult(connection)};
        if (sync.result && PQresultStatus(sync.result) == PGRES_PIPELINE_SYNC)
            --leave.syncs;
        else if (!error)
            error = StorageError(StorageError::Reason::Connection, QString(),
                                 QStringLiteral("The connection to PostgreSQL lost the step of its answers"));
        // A failed run is raised before a refused value because it came first; the refused row is
        // raised only when every run sent before it succeeded.
        if (error)
            throw *error;
        if (refused) {
            *failed = to;
            throw *refused;
        }
    }
    return changed;
}

int PreparedStatement::runPostgres(const QVariantList& values)
{
    auto* connection = static_cast<PGconn*>(db_.watch_->PostgresHandle());
    // The count and the values are checked before any command is sent, so a wrong count or a text
    // with a zero character raises before the connection is used.
    checkCount(values);
    db_.startStatement();
    const PgParams params(values);
    DiscardPending(connection);
    const PgResult result{PQexecPrepared(connection, postgresName_.constData(), params.Count(), params.Values(),
                                         params.Lengths(), params.Formats(), 0)};
    const ExecStatusType status = PQresultStatus(result.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw db_.watch_->Explain(PostgresFailure(connection, result.result, QString()));
    // The results are asked for in text format (0), and the answer is the changed-row count, or 0
    // for a command that reports none.
    return ChangedRows(result.result);
}

int PreparedStatement::runSqlite(const QVariantList& values)
{
    db_.startStatement();
    sqlite3* handle = sqlite3_db_handle(sqlite_);
    // Declared before any bind, so a bind that raises still leaves the statement reset and its
    // bindings cleared.
    const ResetAfterRun reset{sqlite_};
    // Texts of other types live here until the statement has run.
    std::vector<QByteArray> converted;
    converted.reserve(std::size_t(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        // SQLite numbers parameters from 1.
        const int at = i + 1;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull() || VarIsNull(v)) {
            rc = sqlite3_bind_null(sqlite_, at);
        } else {
            switch (v.typeId()) {
            case QMetaType::QString: {
                const QString& text = *static_cast<const QString*>(v.constData());
                // constData, not utf16: the length is given, and utf16 copies a text that does not end in a zero.
                rc = sqlite3_bind_text16(sqlite_, at, text.constData(), int(text.size() * sizeof(char16_t)),
                                         SQLITE_STATIC);
                break;
            }
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(sqlite_, at, v.toDouble()); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            // SQLite has no boolean type, so a Bool binds as 1 or 0 along with the integers.
            case QMetaType::Bool: rc = sqlite3_bind_int64(sqlite_, at, v.toLongLong()); break;
            case QMetaType::QByteArray: {
                const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
                rc = sqlite3_bind_blob(sqlite_, at, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
                break;
            }
            default:
                // Other types bind as their UTF-8 text, which is kept in converted until the
                // function returns.
                converted.push_back(v.toString().toUtf8());
                rc = sqlite3_bind_text(sqlite_, at, converted.back().constData(), int(converted.back().size()),
                                       SQLITE_STATIC);
            }
        }
        if (rc != SQLITE_OK)
            throw StorageError::FromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(handle)), QString());
    }
    const int rc = sqlite3_step(sqlite_);
    // A statement that yields rows counts as run once its first row arrives, and the reset on the
    // way out ends it.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw db_.watch_->Explain(StorageError::FromSqlite(sqlite3_extended_errcode(handle),
                                                           QString::fromUtf8(sqlite3_errmsg(handle)), QString()));
    // sqlite3_changes counts the rows of the latest INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes(handle);
}

} // namespace qrv::appserver
