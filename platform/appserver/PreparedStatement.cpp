#include "platform/appserver/PreparedStatement.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/StatementWatch.h"
#include "platform/automation/Variant.h"

#include <sqlite3.h>

#include <vector>

namespace qrv::appserver {

namespace {

// Drops the statement's values and makes it ready for the next run, on every way out of a run.
struct ResetAfterRun {
    sqlite3_stmt* statement;
    ~ResetAfterRun()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

} // namespace

PreparedStatement::PreparedStatement(Database& db, const QString& sql) : db_(db)
{
    if (db.Kind() != DbKind::SQLite) {
        query_ = db.Prepare(sql);
        return;
    }
    db.checkThread();
    sqlite3* handle = static_cast<sqlite3*>(db.watch_->SqliteHandle());
    db.watch_->SetAuthorizer(db.clientText_ > 0);
    const int rc = sqlite3_prepare16_v3(handle, sql.utf16(), int(sql.size() * sizeof(char16_t)),
                                        SQLITE_PREPARE_PERSISTENT, &sqlite_, nullptr);
    db.watch_->SetAuthorizer(false);
    if (rc != SQLITE_OK || !sqlite_) {
        sqlite3_finalize(sqlite_);
        sqlite_ = nullptr;
        throw StorageError::FromSqlite(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)),
                                       QStringLiteral("Preparing a statement"));
    }
}

PreparedStatement::~PreparedStatement()
{
    sqlite3_finalize(sqlite_);
}

int PreparedStatement::Run(const QVariantList& values)
{
    if (query_) {
        db_.Run(*query_, values);
        const int changed = query_->numRowsAffected();
        query_->finish();
        return changed;
    }
    db_.checkThread();
    const int timeoutMs = db_.clientText_ > 0 ? db_.limits_.clientTextMs : db_.limits_.commandMs;
    db_.watch_->Start(timeoutMs, db_.clientText_ > 0);
    sqlite3* handle = sqlite3_db_handle(sqlite_);
    const ResetAfterRun reset{sqlite_};
    // Texts of other types live here until the statement has run.
    std::vector<QByteArray> converted;
    converted.reserve(std::size_t(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        const int at = i + 1;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull() || VarIsNull(v)) {
            rc = sqlite3_bind_null(sqlite_, at);
        } else {
            switch (v.typeId()) {
            case QMetaType::QString: {
                const QString& text = *static_cast<const QString*>(v.constData());
                // constData, not utf16: the length is given, and utf16 copies a text that does not end in a zero.
                rc = sqlite3_bind_text16(sqlite_, at, text.constData(), int(text.size() * sizeof(char16_t)),
                                         SQLITE_STATIC);
                break;
            }
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(sqlite_, at, v.toDouble()); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Bool: rc = sqlite3_bind_int64(sqlite_, at, v.toLongLong()); break;
            case QMetaType::QByteArray: {
                const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
                rc = sqlite3_bind_blob(sqlite_, at, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
                break;
            }
            default:
                converted.push_back(v.toString().toUtf8());
                rc = sqlite3_bind_text(sqlite_, at, converted.back().constData(), int(converted.back().size()),
                                       SQLITE_STATIC);
            }
        }
        if (rc != SQLITE_OK)
            throw StorageError::FromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(handle)), QString());
    }
    const int rc = sqlite3_step(sqlite_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw db_.watch_->Explain(StorageError::FromSqlite(sqlite3_extended_errcode(handle),
                                                           QString::fromUtf8(sqlite3_errmsg(handle)), QString()));
    return sqlite3_changes(handle);
}

} // namespace qrv::appserver
