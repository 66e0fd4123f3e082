#pragma once

#include "platform/Export.h"
#include "platform/automation/AutomationObject.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace qrv::appserver {

class Database;
class Storage;

// The lookup server "F2WindowS.Class1": answers the validator's checks and row queries from the
// lookup catalogue of the system table QRVLK (table code + query number → a SELECT with its
// condition, order, caption and returned columns), and numbers new lines (QueryMaxSeq). Every call
// names its company database; the object opens a connection to each on first use and keeps it
// while it lives, on the thread that serves its client.
class QRV_EXPORT LookupServer : public DispatchObject {
public:
    static QString ProgId() { return QStringLiteral("F2WindowS.Class1"); }

    explicit LookupServer(std::shared_ptr<Storage> storage);
    ~LookupServer() override;

private:
    struct Lookup {
        QString table;
        QString kind;
        QString title;
        QString select;
        QStringList columns; // what the select returns, in order
        QStringList conditions;
        QStringList order;
        QStringList captions;
        QStringList returned;
    };

    // CheckValue(table, kind, database, params, result) and QueryData with the same arguments.
    Variant checkValue(QVariantList& args);
    Variant queryData(QVariantList& args);
    // QueryMaxSeq(table, keyText, keyValues, field, program, database, result).
    Variant queryMaxSeq(QVariantList& args);
    // LookupInfo(table, kind) → [title, captions, condition columns, returned columns, select columns].
    Variant lookupInfo(QVariantList& args);

    Database& company(const QString& databaseName);
    Database& system();
    static Lookup readLookup(Database& db, const QString& table, const QString& kind);
    // The rows of the lookup whose condition columns equal the values, in the lookup's order.
    static QList<QVariantList> select(Database& db, const Lookup& lookup, const QList<QPair<QString, QString>>& equal,
                                      int maxRows);

    std::shared_ptr<Storage> storage_;
    std::map<QString, std::unique_ptr<Database>> companies_;
    std::unique_ptr<Database> system_;
    Variant baseLimited_;
    Variant productId_;
};

} // namespace qrv::appserver
