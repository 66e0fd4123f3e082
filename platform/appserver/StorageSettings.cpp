/*
 * Builds a StorageSettings record from the configuration's "DBE Setting" values, choosing the
 * engine from the trimmed, upper-cased type and raising qrv::Exception for any other type or for a
 * bad port.
 */
#include "platform/appserver/StorageSettings.h"

#include "platform/automation/Exceptions.h"

#include <QDir>

namespace qrv::appserver {

StorageSettings StorageSettings::FromDbeSetting(const QString& mainDBType, const QString& mainDBName,
                                                const QString& mainServerName, const QString& mainUserName,
                                                const QString& password, const QString& baseFolder)
{
    StorageSettings s;
    const QString type = mainDBType.trimmed().toUpper();
    if (type.isEmpty() || type == QLatin1String("SQLITE") || type == QLatin1String("SQLITE3")) {
        s.kind = DbKind::SQLite;
        // A relative folder is resolved against baseFolder and an absolute one is kept, so
        // "db\files" under "/srv/qrv" becomes "/srv/qrv/db/files".
        QString folder = mainDBName.trimmed().isEmpty() ? QStringLiteral("data") : mainDBName.trimmed();
        // The configuration may come from a Windows installation and name the folder with backslashes.
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        s.dataFolder = QDir::cleanPath(QDir(baseFolder).absoluteFilePath(folder));
        return s;
    }
    if (type == QLatin1String("POSTGRESQL") || type == QLatin1String("POSTGRES") || type == QLatin1String("PGSQL") ||
        type == QLatin1String("PG")) {
        s.kind = DbKind::PostgreSQL;
        if (!mainDBName.trimmed().isEmpty())
            s.databaseName = mainDBName.trimmed();
        const QString server = mainServerName.trimmed();
        if (!server.isEmpty()) {
            // The last colon splits off the port, so "dbhost:6543" gives host dbhost and port
            // 6543. With no colon, or one at position 0, the whole text becomes the host and port
            // stays 5432.
            const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const int port = colon > 0 ? server.mid(colon + 1).toInt(&ok) : 0;
            if (colon > 0 && (!ok || port <= 0 || port > 65535))
                throw Exception(QStringLiteral("MainServerName \"%1\" names no valid port").arg(server));
            s.host = colon > 0 ? server.left(colon) : server;
            if (colon > 0)
                s.port = port;
        }
        s.userName = mainUserName.trimmed();
        // Empty database and server fields keep the record's defaults; the password is taken as
        // given, untrimmed.
        s.password = password;
        return s;
    }
    throw Exception(QStringLiteral("MainDBType \"%1\" is not supported: use SQLITE or POSTGRESQL").arg(mainDBType));
}

} // namespace qrv::appserver
