#pragma once

#include "platform/Export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qrv::appserver {

class Database;

// The rows a new installation starts with, kept as CSV files (one per table, UTF-8, a header of
// column names) under data/appserver/ and embedded in the library: "system/" holds what every system
// database needs (programs and their parameters, messages, lookups) and the demo company's users,
// groups and rights; "demo/" holds the demo company DEMO (演示集团股份有限公司) itself. A file's
// manifest.json gives the load order and, for document tables, the audit values of rows that do not
// name their own. Every value is bound and checked against its column (type and size) on the way in.
class QRV_EXPORT DemoCompany {
public:
    static QString CompanyId() { return QStringLiteral("DEMO"); }
    static QString DatabaseName() { return QStringLiteral("DEMO"); }
    static QString UserId() { return QStringLiteral("DS"); }

    // Fills a new system database; the numeric column definitions (NUMFD) are derived from the schema.
    static void LoadSystem(Database& system, bool withDemo);
    // Fills a new company database with the demo company.
    static void LoadCompany(Database& company);

    struct DataFile {
        QString table;
        QStringList columns;
        QList<QStringList> rows;
    };
    // The files of "system" or "demo" as the loaders read them (system: with the demo's rows or without).
    static QList<DataFile> Files(const QString& folder, bool withDemo = true);
    // The manifest's audit values for document tables of that folder.
    static QVariantMap AuditDefaults(const QString& folder);
};

} // namespace qrv::appserver
