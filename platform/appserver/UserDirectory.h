#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv::appserver {

class Database;

// Who may log in and where, read from the system tables: users (QRVMA, active when MA004 is "Y"),
// their groups (QRVMD), their password hashes (QRVPW), the companies (QRVMB) and the rights rows
// (QRVME). A user has rights in a company when a rights row of that company names the user, the
// user's main group or one of the user's groups.
class QRV_EXPORT UserDirectory {
public:
    // A connection to the system database or to a company database (which reaches the system tables).
    explicit UserDirectory(Database& db) : db_(db) {}

    bool IsActive(const QString& userId) const;
    // True only for an active user whose stored hash matches; slow on purpose (PasswordHash).
    bool CheckPassword(const QString& userId, const QString& password) const;
    // Stores a new hash for a user of QRVMA; raises qrv::Exception for an unknown user or an empty password.
    void SetPassword(const QString& userId, const QString& password);

    bool HasRights(const QString& userId, const QString& companyId) const;
    // The database name of a company; empty for an unknown company.
    QString DatabaseOf(const QString& companyId) const;
    // The company whose database this is; empty when no company has it.
    QString CompanyOf(const QString& databaseName) const;

private:
    Database& db_;
};

} // namespace qrv::appserver
