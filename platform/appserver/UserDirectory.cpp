/*
 * Answers the system database's questions about users and companies: whether a user is active,
 * whether a password matches, whether a user has rights in a company, and how company ids and
 * database names map to each other. Every read runs inside a ReadOnlyScope on the same connection;
 * SetPassword alone writes, inside a Transaction.
 */
#include "platform/appserver/UserDirectory.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/PasswordHash.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/Transaction.h"
#include "platform/automation/Exceptions.h"

namespace qrv::appserver {

bool UserDirectory::IsActive(const QString& userId) const
{
    ReadOnlyScope readOnly(db_);
    const QVariant active = db_.SelectValue(
        QStringLiteral("SELECT MA004 FROM %1 WHERE MA001 = ?").arg(db_.Table(QStringLiteral("QRVMA"))), {userId});
    // A missing user yields a null value whose text is empty, so that user counts as inactive,
    // like any value other than Y.
    return active.toString().trimmed() == QLatin1String("Y");
}

bool UserDirectory::CheckPassword(const QString& userId, const QString& password) const
{
    QVariant stored;
    {
        ReadOnlyScope readOnly(db_);
        // The join keeps only rows whose user has MA004 'Y', so an inactive user fails the same
        // way as an unknown one.
        stored = db_.SelectValue(QStringLiteral("SELECT PW002 FROM %1 p JOIN %2 u ON u.MA001 = p.PW001 "
                                                "WHERE p.PW001 = ? AND u.MA004 = 'Y'")
                                     .arg(db_.Table(QStringLiteral("QRVPW")), db_.Table(QStringLiteral("QRVMA"))),
                                 {userId});
    }
    if (stored.isNull() || !stored.isValid()) {
        // As slow as a wrong password, so the time taken does not tell which users exist.
        static const QString unused = PasswordHash::Make(QStringLiteral("no such user"));
        PasswordHash::Verify(unused, password);
        return false;
    }
    return PasswordHash::Verify(stored.toString(), password);
}

void UserDirectory::SetPassword(const QString& userId, const QString& password)
{
    if (password.isEmpty())
        throw Exception(QStringLiteral("The password of %1 must not be empty").arg(userId));
    // Hashing happens before the Transaction opens, so the slow work does not hold the write lock;
    // any throw before Commit rolls the change back.
    const QString hash = PasswordHash::Make(password);
    Transaction transaction(db_);
    if (db_.SelectValue(
               QStringLiteral("SELECT count(*) FROM %1 WHERE MA001 = ?").arg(db_.Table(QStringLiteral("QRVMA"))),
               {userId})
            .toInt() == 0)
        throw Exception(QStringLiteral("There is no user %1").arg(userId));
    const QString table = db_.Table(QStringLiteral("QRVPW"));
    QSqlQuery update = db_.Exec(QStringLiteral("UPDATE %1 SET PW002 = ? WHERE PW001 = ?").arg(table), {hash, userId});
    const int changed = update.numRowsAffected();
    update.finish();
    // When no row changed, the user has no password row yet, so one is inserted instead.
    if (changed <= 0)
        db_.Exec(QStringLiteral("INSERT INTO %1 (PW001, PW002) VALUES (?, ?)").arg(table), {userId, hash}).finish();
    transaction.Commit();
}

bool UserDirectory::HasRights(const QString& userId, const QString& companyId) const
{
    ReadOnlyScope readOnly(db_);
    // A rights row for the company counts when it names the user directly ('U') or names a group
    // ('G') that the user belongs to through MA003 or a QRVMD row. The four parameters follow the
    // placeholders in order.
    const QString sql = QStringLiteral("SELECT count(*) FROM %1 r WHERE r.ME001 = ? AND ("
                                       "(r.ME002 = 'U' AND r.ME003 = ?) OR "
                                       "(r.ME002 = 'G' AND (r.ME003 IN (SELECT MA003 FROM %2 WHERE MA001 = ?) OR "
                                       "r.ME003 IN (SELECT MD002 FROM %3 WHERE MD001 = ?))))")
                            .arg(db_.Table(QStringLiteral("QRVME")), db_.Table(QStringLiteral("QRVMA")),
                                 db_.Table(QStringLiteral("QRVMD")));
    return db_.SelectValue(sql, {companyId, userId, userId, userId}).toInt() > 0;
}

QString UserDirectory::DatabaseOf(const QString& companyId) const
{
    ReadOnlyScope readOnly(db_);
    return db_
        .SelectValue(QStringLiteral("SELECT MB003 FROM %1 WHERE MB001 = ?").arg(db_.Table(QStringLiteral("QRVMB"))),
                     {companyId})
        .toString()
        .trimmed();
}

QString UserDirectory::CompanyOf(const QString& databaseName) const
{
    ReadOnlyScope readOnly(db_);
    // Both sides are upper-cased, so " demo " finds a company whose MB003 is "Demo". An unknown
    // name gives an empty string, as an unknown company does in DatabaseOf.
    return db_
        .SelectValue(
            QStringLiteral("SELECT MB001 FROM %1 WHERE upper(MB003) = ?").arg(db_.Table(QStringLiteral("QRVMB"))),
            {databaseName.trimmed().toUpper()})
        .toString()
        .trimmed();
}

} // namespace qrv::appserver
