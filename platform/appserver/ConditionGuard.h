#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"
#include "platform/appserver/SqlTokenizer.h"

#include <QString>
#include <QStringList>

namespace qrv::appserver {

// Checks SQL texts that come from a client before any of them is embedded in a statement or run.
// It reads them with the engine's own token boundaries (SqlTokenizer), so a literal, a quoted name
// and a comment end where the engine will end them. Every refusal raises SqlRefused saying why.
//
// Rules for every kind of text:
//  - no statement separator ";", no comment ("--", "/*"), no control character;
//  - quotes and parentheses balanced;
//  - no placeholder (?, :name, @name, #name, $1, @::name) and no "$" other than the "$$" marker before a table;
//  - no PostgreSQL escape literals (E'…', U&'…');
//  - none of the words that start or change another statement: ALTER ANALYZE BEGIN CALL CHECKPOINT
//    CLUSTER COMMIT COPY CREATE DEALLOCATE DECLARE DELETE DETACH DISCARD DO DROP EXEC EXECUTE
//    GRANT IMPORT INSERT INTO LISTEN LOAD LOCK MERGE NOTIFY PRAGMA PREPARE REASSIGN REFRESH REINDEX
//    RELEASE RESET REVOKE ROLLBACK SAVEPOINT SECURITY SET SHUTDOWN START TRUNCATE UNLISTEN UPDATE
//    UPSERT USE VACUUM (not ATTACH, which is also a table name here, nor END, which closes CASE: neither
//    can start a statement without ";");
//  - no call of a function other than those ClientFunctions allows (text, number, date, conversion
//    and aggregate functions), none called by a quoted or qualified name; EXISTS (…), IN (…) and the
//    other keywords before "(" call nothing;
//  - not the table of password hashes QRVPW, and on PostgreSQL no company schema ("co_…") before a ".".
//
// A condition (query by example, colour filter) and an order list must in addition be one
// expression: no two literals side by side (what is left of a value that broke out of its quotes),
// and none of SELECT FROM WHERE GROUP HAVING ORDER LIMIT OFFSET FETCH UNION INTERSECT EXCEPT WINDOW
// RETURNING WITH VALUES outside parentheses (a sub-select inside parentheses is fine). The guard does
// not judge what a well-formed condition selects ("TC001 = 'x' OR '1'='1'" is one expression): which
// rows a user may read is the provider's business, and the condition only ever runs read-only.
// "SimpleSql" must be exactly one SELECT. "TransactionSQL" must be one INSERT INTO, UPDATE or
// DELETE FROM on a table of the allowed list (default ATTACH), named plainly, with "$$" or as
// "db..table".
class QRV_EXPORT ConditionGuard {
public:
    explicit ConditionGuard(DbKind kind, QStringList transactionTables = {QStringLiteral("ATTACH")});

    DbKind Kind() const { return kind_; }
    const QStringList& TransactionTables() const { return transactionTables_; }

    // A blank condition or order is accepted: it means no filter or no order.
    void CheckCondition(const QString& condition) const;
    void CheckOrder(const QString& order) const;
    void CheckSimpleSql(const QString& sql) const;
    // Answers the table the statement writes, as named in the allowed list.
    QString CheckTransactionSql(const QString& sql) const;

private:
    enum class Mode { Condition, Order, Select, Write };
    QString check(const QString& sql, Mode mode) const;
    // Refuses the word at `at` when it calls a function that is not allowed.
    void checkCall(const QString& sql, const QList<SqlToken>& tokens, qsizetype at) const;

    DbKind kind_;
    QStringList transactionTables_;
};

} // namespace qrv::appserver
