/*
 * Turns engine failures into StorageError values whose Reason callers can test without parsing
 * engine texts. The three factory functions differ only in where code and text come from: SQLite
 * errors are classified by SqliteReason from the extended result code, and PostgreSQL errors by
 * PostgresReason from the SQLSTATE. Each builds "context: text" when a context is given. The
 * native code is kept as text and is also handed to the DBEngineError base as a number entry when
 * it parses as one.
 */
#include "platform/appserver/StorageErrors.h"

#include <QSqlError>

namespace qrv::appserver {

namespace {

using Reason = StorageError::Reason;

// SQLite extended result codes (the primary code is the low byte).
Reason SqliteReason(int code, const QString& text)
{
    // Exact extended codes are tried first because they name the constraint. Everything else falls
    // back to the primary code in the low byte, so 261 (256 + 5), for example, lands on Busy.
    switch (code) {
    case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
    case 2067: // SQLITE_CONSTRAINT_UNIQUE
        return Reason::KeyViolation;
    case 787: // SQLITE_CONSTRAINT_FOREIGNKEY
        return Reason::ForeignKeyViolation;
    case 1299: // SQLITE_CONSTRAINT_NOTNULL
        return Reason::NotNull;
    default: break;
    }
    switch (code & 0xFF) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return Reason::Busy;
    case 8: // SQLITE_READONLY
        return Reason::ReadOnly;
    case 14: // SQLITE_CANTOPEN
        return Reason::Connection;
    // A bare constraint code carries no kind, so the engine text is searched. The match is
    // case-sensitive, so a text spelling these words in lower case ends as Other.
    case 19: // SQLITE_CONSTRAINT without an extended code
        if (text.contains(QLatin1String("UNIQUE")) || text.contains(QLatin1String("PRIMARY KEY")))
            return Reason::KeyViolation;
        if (text.contains(QLatin1String("FOREIGN KEY")))
            return Reason::ForeignKeyViolation;
        if (text.contains(QLatin1String("NOT NULL")))
            return Reason::NotNull;
        return Reason::Other;
    default: return Reason::Other;
    }
}

// Compares the SQLSTATE whole, except that every state beginning with 08 counts as Connection. An
// empty state, which FromPostgres may pass, ends as Other.
Reason PostgresReason(const QString& state)
{
    if (state == QLatin1String("23505"))
        return Reason::KeyViolation;
    if (state == QLatin1String("23503"))
        return Reason::ForeignKeyViolation;
    if (state == QLatin1String("23502"))
        return Reason::NotNull;
    if (state == QLatin1String("25006"))
        return Reason::ReadOnly;
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        return Reason::Busy;
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("3D000") || state == QLatin1String("28000") ||
        state == QLatin1String("28P01"))
        return Reason::Connection;
    return Reason::Other;
}

// A SQLSTATE such as 40P01 does not parse as a number, so its entry carries code 0, while one such
// as 23505 keeps 23505.
QList<DBEngineError::Entry> Entries(const QString& nativeCode, const QString& message)
{
    bool numeric = false;
    const int code = nativeCode.toInt(&numeric);
    return {DBEngineError::Entry{numeric ? code : 0, message}};
}

} // namespace

StorageError::StorageError(Reason reason, QString nativeCode, const QString& message)
    : DBEngineError(Entries(nativeCode, message)), reason_(reason), nativeCode_(std::move(nativeCode))
{
    SetMessage(message);
}

StorageError StorageError::FromSqlError(DbKind kind, const QSqlError& error, const QString& context)
{
    const QString code = error.nativeErrorCode();
    QString text = error.databaseText().trimmed();
    // Falls back to the driver's text when the engine gave none, so the message is not left with
    // only the context.
    if (text.isEmpty())
        text = error.driverText().trimmed();
    Reason reason = Reason::Other;
    if (kind == DbKind::SQLite)
        reason = SqliteReason(code.toInt(), text);
    else
        reason = PostgresReason(code);
    // The error type only upgrades an unclassified reason, so a key violation reported as a
    // connection error stays a key violation.
    if (error.type() == QSqlError::ConnectionError && reason == Reason::Other)
        reason = Reason::Connection;
    const QString message = context.isEmpty() ? text : QStringLiteral("%1: %2").arg(context, text);
    return StorageError(reason, code, message);
}

StorageError StorageError::FromPostgres(const QString& sqlState, const QString& text, bool connectionLost,
                                       const QString& context)
{
    Reason reason = PostgresReason(sqlState);
    if (connectionLost && reason == Reason::Other)
        reason = Reason::Connection;
    const QString trimmed = text.trimmed();
    const QString message = context.isEmpty() ? trimmed : QStringLiteral("%1: %2").arg(context, trimmed);
    return StorageError(reason, sqlState, message);
}

StorageError StorageError::FromSqlite(int extendedCode, const QString& text, const QString& context)
{
    const QString message = context.isEmpty() ? text : QStringLiteral("%1: %2").arg(context, text);
    return StorageError(SqliteReason(extendedCode, text), QString::number(extendedCode), message);
}

QString StorageError::ClassName() const
{
    return QStringLiteral("EDBEngineError");
}

QString SqlRefused::ClassName() const
{
    return QStringLiteral("ESqlRefused");
}

} // namespace qrv::appserver
