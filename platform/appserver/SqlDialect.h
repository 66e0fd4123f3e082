#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"
#include "platform/appserver/SqlTokenizer.h"

#include <QList>
#include <QString>

namespace qrv::appserver {

class Schema;

// Turns the SQL texts of the suite into the engine's dialect. The clients write a table of the
// company database as "$$" before its name or as "db..table" (also "db.dbo.table"), and read a
// first row with "SELECT TOP n"; the server adds nothing else of its own.
//
// Where tables live: on SQLite each company is one file opened as the connection's "main"
// database, with the system database attached as "sys"; on PostgreSQL there is one database with a
// schema per company ("co_" and the company database name in lower case) and the schema "qrv_sys".
// A named table therefore becomes "main.T"/"sys.T" or "co_demo.T"/"qrv_sys.T", chosen by where the
// schema keeps T, whichever of the two database names the text used. A table named without a
// database is left as it is: the engine finds it in the company first and in the system database
// second (SQLite's search order over attached databases, PostgreSQL's search_path).
//
// On SQLite, RPAD(text, n[, fill]) becomes an equivalent expression, since SQLite lacks it.
//
// Literals, quoted names and comments are copied untouched. A marker without a table, a database
// name that is not this company's or the system's, and a table the schema does not know raise
// SqlRefused.
class QRV_EXPORT SqlDialect {
public:
    SqlDialect(DbKind kind, const Schema& schema, QString companyDatabase, QString companyQualifier,
               QString systemDatabase, QString systemQualifier);

    DbKind Kind() const { return kind_; }
    const QString& CompanyDatabase() const { return companyDatabase_; }
    const QString& CompanyQualifier() const { return companyQualifier_; }
    const QString& SystemQualifier() const { return systemQualifier_; }

    QString Rewrite(const QString& sql) const;
    // The qualified name of a schema table, for statements the server writes itself.
    QString QualifiedTable(const QString& table) const;

private:
    QString rewrite(const QString& sql, const QList<SqlToken>& tokens, qsizetype begin, qsizetype end) const;
    QString rpad(const QString& sql, const QList<SqlToken>& tokens, qsizetype open, qsizetype close) const;
    QString qualifierOf(const QString& table) const;

    DbKind kind_;
    const Schema* schema_;
    QString companyDatabase_;
    QString companyQualifier_;
    QString systemDatabase_;
    QString systemQualifier_;
};

} // namespace qrv::appserver
