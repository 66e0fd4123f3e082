#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"
#include "platform/automation/Exceptions.h"

#include <QString>

class QSqlError;

namespace qrv::appserver {

// A failure the database engine reported, classified so that callers can turn a key
// violation into a reconcile error without parsing engine texts themselves.
class QRV_EXPORT StorageError : public DBEngineError {
public:
    enum class Reason {
        Other,
        KeyViolation,        // a primary key or unique index already holds the values
        ForeignKeyViolation, // a row refers to a missing row, or is still referred to
        NotNull,             // a required column was left empty
        ReadOnly,            // a write was tried where only reading is allowed
        Busy,                // another connection holds the lock, or a serialisation failure
        Connection,          // the database could not be opened or was lost
        TimedOut,            // the statement ran past its deadline and the engine stopped it
        Cancelled            // the client's session ended and its running statement was stopped
    };

    StorageError(Reason reason, QString nativeCode, const QString& message);
    // Classifies a Qt SQL error of the given engine; `context` says what was being done.
    static StorageError FromSqlError(DbKind kind, const QSqlError& error, const QString& context);
    // The same for an error that sqlite3 reported itself (its extended result code and message).
    static StorageError FromSqlite(int extendedCode, const QString& text, const QString& context);
    // The same for an error that libpq reported itself: the SQLSTATE (empty when the server sent none) and
    // the message; `connectionLost` when the connection is gone.
    static StorageError FromPostgres(const QString& sqlState, const QString& text, bool connectionLost,
                                     const QString& context);

    Reason GetReason() const { return reason_; }
    // The engine's own code: SQLite's extended result code or PostgreSQL's SQLSTATE.
    const QString& NativeCode() const { return nativeCode_; }
    QString ClassName() const override;

private:
    Reason reason_;
    QString nativeCode_;
};

// A text from a client was refused before it reached the database: a condition that is not
// one expression, a statement that is not allowed, a database or table name that is not ours.
class QRV_EXPORT SqlRefused : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

} // namespace qrv::appserver
