#pragma once

#include "platform/Export.h"
#include "platform/appserver/SelectShape.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QSqlQuery;

namespace qrv::appserver {

class SqlDialect;

// The order of a provider's head rows made total by the key, and what continues it after a given
// row. The client's order list (checked by the guard before it comes here) is split into its terms;
// a term that names an item of the select or gives its position ("TC003", "2") orders by that item's
// own expression, any other term is selected as an extra column so that its value can be kept. The
// key columns of the first table follow as tie-breakers, so no two rows ever sort equal.
//
// A packet after the first asks for the rows that sort after the last row handed out (its cursor),
// with NULLs placed where the engine places them (or where the order says: NULLS FIRST/LAST).
class QRV_EXPORT KeysetOrder {
public:
    KeysetOrder(const SelectShape& shape, const QList<int>& keyItems, const QString& order, const SqlDialect& dialect);

    // Items to add after the select's own ones, written as the order wrote them (not yet rewritten).
    const QStringList& ExtraItems() const { return extraItems_; }
    QString OrderBy() const;
    // The cursor of the row a query stands on: one value per term.
    QVariantList CursorOf(const QSqlQuery& query) const;
    // The condition that selects the rows after the cursor; its values are appended to `values`.
    QString After(const QVariantList& cursor, QVariantList& values) const;

private:
    struct Term {
        QString expression;
        bool descending = false;
        QString nulls;   // the order's own "NULLS FIRST"/"NULLS LAST", else empty
        bool nullsFirst; // where NULLs end up, in the order of the rows
        bool neverNull;  // a key column
        int column;      // where the query answers its value
    };

    QList<Term> terms_;
    QStringList extraItems_;
};

} // namespace qrv::appserver
