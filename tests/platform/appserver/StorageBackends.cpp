/*
 * Builds settings for a storage that no other test shares, and takes a per-table fingerprint of a
 * connection's data. Tests compare two fingerprints to show that refused or rolled-back work wrote
 * nothing.
 */
#include "tests/platform/appserver/StorageBackends.h"

#include "platform/appserver/Schema.h"
#include "tests/support/PgCluster.h"

#include <QCryptographicHash>

namespace qrv::test {

using namespace qrv::appserver;

// On SQLite the storage lives in a "data" folder inside `dir`. On PostgreSQL it uses the shared
// cluster's host, port and server user, with a new database name on each call.
StorageSettings FreshSettings(DbKind kind, const TempDir& dir)
{
    StorageSettings s;
    s.kind = kind;
    if (kind == DbKind::SQLite) {
        s.dataFolder = dir.FilePath(QStringLiteral("data"));
        return s;
    }
    PgCluster& cluster = PgCluster::Shared();
    s.host = cluster.Host();
    s.port = cluster.Port();
    s.userName = cluster.ServerUser();
    s.databaseName = cluster.NewDatabaseName();
    return s;
}

// For each schema table the connection reaches, selects all columns ordered by the key, so the row
// order is stable, and hashes every value with SHA-1. The result is stored as, for example, "12
// rows <hex>".
QMap<QString, QString> Fingerprint(Database& db)
{
    QMap<QString, QString> prints;
    for (const Table& t : db.GetSchema().Tables()) {
        // A non-company connection does not reach the company tables, so they are left out.
        if (!db.IsCompany() && t.location == Location::Company)
            continue;
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                .arg(t.ColumnNames().join(QLatin1String(", ")), db.Table(t.name), t.key.join(QLatin1String(", ")));
        QCryptographicHash hash(QCryptographicHash::Sha1);
        const QList<QVariantList> rows = db.Select(sql);
        for (const QVariantList& row : rows)
            for (const QVariant& v : row)
                hash.addData((v.isNull() ? QStringLiteral("<null>") : v.toString() + QLatin1Char('\x1f')).toUtf8());
        prints.insert(t.name,
                      QStringLiteral("%1 rows %2").arg(rows.size()).arg(QString::fromLatin1(hash.result().toHex())));
    }
    return prints;
}

} // namespace qrv::test
