#pragma once

#include "platform/Export.h"
#include "platform/appserver/SelectShape.h"
#include "platform/dataset/Provider.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

namespace qrv::appserver {

class ConditionGuard;
class Database;
class KeysetOrder;

// One level of a provider's rows: its select, the key of its first table, and the name of the
// dataset column under which the next level's rows travel. A nested level's first key columns are
// its owner's key, in the owner's key order (TD001..TD004 for TC001..TC004).
struct QRV_EXPORT ProviderLevel {
    QString select;
    QStringList key;
    QString nestedName; // empty on the last level
};

// A provider over the company database. Reads run read-only with the condition and order of the
// last data request (checked by the guard). Each packet reads only its own head rows: the first
// from the start of the order, each further one the rows that sort after the last row handed out
// (KeysetOrder), and then the nested rows of those heads. So a packet shows the rows as they are
// when it is read: a row saved meanwhile that sorts after the last row sent comes in a later
// packet, one that sorts before it is seen after the next reset, a row deleted before its packet
// is never sent, and a row already sent is never sent twice (not even when a change moved it
// after the last row). The row limit counts the rows sent since the reset. An apply stores head
// and nested rows in one transaction, each document (a head row with its nested rows) in a
// savepoint of its own; a refused document is undone as a whole and reported on the row that was
// refused. The references a document's rows must keep are checked once its statements have run,
// so a row that breaks one is refused like any other rather than failing the commit of the whole
// apply. Updates and deletes name the row by its original key and, where the table has one, its
// original FLAG, so a row someone else saved or removed in the meantime is refused, never
// overwritten. Columns that are not the first table's own (joined names, expressions) are never
// written.
class QRV_EXPORT SqlProvider : public dataset::Provider {
public:
    struct Options {
        // The most head rows a reset reads (0: no limit).
        std::function<int()> rowLimit;
        // Whether a new head takes the next number in its last key column.
        std::function<bool()> numbering;
        // Told the condition of every data request, and each number given to a new head.
        std::function<void(const QString&)> conditionChanged;
        std::function<void(const QString&)> numbered;
        // A further condition with its bound values that every read of the head level adds.
        std::function<std::pair<QString, QVariantList>()> scope;
        bool readOnly = false;
    };

    // Raises SqlRefused for a select or key the schema does not know.
    SqlProvider(Database& db, const ConditionGuard& guard, std::vector<ProviderLevel> levels, Options options);
    ~SqlProvider() override;

    dataset::Packet GetRecords(const dataset::RecordsRequest& request) override;
    dataset::ApplyResult ApplyUpdates(const dataset::Delta& delta, int maxErrors) override;
    QVariant DataRequest(const QVariant& data) override;
    int RowCount() override;
    // The head rows a read with this condition would select (no row limit), counted over the same
    // tables and joins, with the condition checked the same way.
    int CountRows(const QString& condition);

    std::vector<dataset::FieldDesc> Fields() const;

private:
    struct Level {
        SelectShape shape;
        QStringList key;
        QList<int> keyItems; // index of each key column in the shape
        QString nestedName;
    };
    class Applier;

    QString headSql(bool count, const QString& condition, QVariantList& values) const;
    QString whereOf(const QString& condition, QVariantList& values) const;
    // Reads up to `wanted` head rows after the cursor (-1: all); answers whether further rows remain.
    bool readHeads(int wanted, std::vector<dataset::PacketRow>& rows);
    std::vector<dataset::FieldDesc> fieldsOf(std::size_t level) const;
    QVariantList readRow(const QSqlQuery& query, const Level& level) const;
    void attachNested(std::vector<dataset::PacketRow>& owners, std::size_t level);

    Database& db_;
    const ConditionGuard& guard_;
    std::vector<Level> levels_;
    Options options_;
    QString condition_;
    QString order_;
    std::unique_ptr<KeysetOrder> pageOrder_;
    QVariantList cursor_; // the order's values of the last head row read; empty before the first
    QSet<QString> sent_;  // keys of the head rows sent since the reset
    int sentCount_ = 0;
    int limit_ = 0;
    bool started_ = false;
};

} // namespace qrv::appserver
