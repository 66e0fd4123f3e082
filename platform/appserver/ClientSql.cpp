/*
 * Each entry point runs the guard's check on the client's text as written, then the dialect
 * rewrite, and only then touches the database. Select runs its one statement under a read-only
 * scope and a client-text scope. Execute checks every statement before any of them runs, then runs
 * all of them in one transaction.
 */
#include "platform/appserver/ClientSql.h"

#include "platform/appserver/ClientTextScope.h"
#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/Transaction.h"

namespace qrv::appserver {

QList<QVariantList> ClientSql::Select(Database& db, const ConditionGuard& guard, const QString& sql, int maxRows)
{
    guard.CheckSimpleSql(sql);
    const QString rewritten = db.Dialect().Rewrite(sql);
    // Both scopes start after the rewrite and end in reverse order when the function returns,
    // which is after the rows have been read.
    ReadOnlyScope readOnly(db);
    ClientTextScope clientText(db);
    return db.Select(rewritten, {}, maxRows);
}

int ClientSql::Execute(Database& db, const ConditionGuard& guard, const QStringList& statements)
{
    QStringList rewritten;
    for (const QString& statement : statements) {
        guard.CheckTransactionSql(statement);
        rewritten.append(db.Dialect().Rewrite(statement));
    }
    Transaction transaction(db);
    int changed = 0;
    for (const QString& statement : std::as_const(rewritten)) {
        QSqlQuery query = db.Exec(statement);
        // Qt gives -1 when the driver cannot tell how many rows changed; that statement adds zero
        // to the total.
        changed += qMax(0, query.numRowsAffected());
        query.finish();
    }
    transaction.Commit();
    return changed;
}

QString ClientSql::Condition(const Database& db, const ConditionGuard& guard, const QString& condition)
{
    guard.CheckCondition(condition);
    return condition.trimmed().isEmpty() ? QString() : db.Dialect().Rewrite(condition);
}

QString ClientSql::Order(const Database& db, const ConditionGuard& guard, const QString& order)
{
    guard.CheckOrder(order);
    return order.trimmed().isEmpty() ? QString() : db.Dialect().Rewrite(order);
}

} // namespace qrv::appserver
