#pragma once

#include "platform/Export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qrv::appserver {

class ConditionGuard;
class Database;

// The only ways SQL text written by a client reaches a database: checked by the guard first,
// rewritten for the engine second, and run read-only where it only reads.
class QRV_EXPORT ClientSql {
public:
    // "SimpleSql": one SELECT, run inside a ReadOnlyScope; at most `maxRows` rows (all with -1).
    static QList<QVariantList> Select(Database& db, const ConditionGuard& guard, const QString& sql, int maxRows = -1);
    // "TransactionSQL": every statement is checked before the first runs, then all run in one
    // transaction; answers the number of rows they changed together.
    static int Execute(Database& db, const ConditionGuard& guard, const QStringList& statements);
    // A condition or an order list ready to embed after WHERE / ORDER BY; blank stays blank.
    static QString Condition(const Database& db, const ConditionGuard& guard, const QString& condition);
    static QString Order(const Database& db, const ConditionGuard& guard, const QString& order);
};

} // namespace qrv::appserver
