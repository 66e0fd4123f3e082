#pragma once

#include "platform/appserver/Database.h"
#include "platform/appserver/DbKind.h"
#include "platform/appserver/StorageSettings.h"
#include "platform/automation/Variant.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestText.h"

#include <QMap>
#include <QString>

#include <string>

namespace qrv::test {

struct OnSQLite {
    static constexpr appserver::DbKind kKind = appserver::DbKind::SQLite;
};
struct OnPostgreSQL {
    static constexpr appserver::DbKind kKind = appserver::DbKind::PostgreSQL;
};

struct BackendName {
    template <class T> static std::string GetName(int)
    {
        return T::kKind == appserver::DbKind::SQLite ? "SQLite" : "PostgreSQL";
    }
};

// Settings of a storage no other test uses: a data folder in `dir`, or a new database in the shared
// PostgreSQL cluster (which the caller has required already).
appserver::StorageSettings FreshSettings(appserver::DbKind kind, const TempDir& dir);

// Every table of the connection's database(s), each with its row count and a digest of all its rows in
// key order: equal fingerprints mean nothing was written.
QMap<QString, QString> Fingerprint(appserver::Database& db);

// The six-element array a client connects with: program, user, company, database, the connect flag, the batch flag.
inline Variant ConnectArray(const char* program, const char* user, const char* company, const char* database)
{
    return VarArrayOf({S(program), S(user), S(company), S(database), true, false});
}

} // namespace qrv::test
