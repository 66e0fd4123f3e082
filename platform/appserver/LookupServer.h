#pragma once

#include "platform/Export.h"
#include "platform/appserver/ConditionGuard.h"
#include "platform/automation/AutomationObject.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace qrv {
class SessionContext;
}

namespace qrv::appserver {

class Database;
class Storage;

// The lookup server "F2WindowS.Class1": answers the validator's checks and row queries from the
// lookup catalogue of the system table QRVLK (table code + query number → a SELECT with its
// condition, order, caption and returned columns), and numbers new lines (QueryMaxSeq). It also
// answers what the work centre and its counter service ask: message texts, system parameters,
// user settings, phrases, and the client's own SQL through the guard. Every call names its company
// database (a blank name reads the system database). The object works for one session: the first
// call naming a company binds the session to it, when the session's user (if one is bound) has rights
// there, and a call naming another company or another user is refused. It keeps its connection to
// that database while it lives, on the thread that serves its client.
class QRV_EXPORT LookupServer : public DispatchObject {
public:
    static QString ProgId() { return QStringLiteral("F2WindowS.Class1"); }

    explicit LookupServer(std::shared_ptr<Storage> storage);
    ~LookupServer() override;

private:
    struct Lookup {
        QString table;
        QString kind;
        QString title;
        QString select;
        QStringList columns; // what the select returns, in order
        QStringList conditions;
        QStringList order;
        QStringList captions;
        QStringList returned;
        // What coded values of a column mean, each as [column, value, text].
        QList<QStringList> valueTexts;
    };

    // CheckValue(table, kind, database, params, result) and QueryData with the same arguments.
    Variant checkValue(QVariantList& args);
    Variant queryData(QVariantList& args);
    // QueryMaxSeq(table, keyText, keyValues, field, program, database, result).
    Variant queryMaxSeq(QVariantList& args);
    // LookupInfo(table, kind) → [title, captions, condition columns, returned columns, select columns,
    // value texts as [column, value, text] triples].
    Variant lookupInfo(QVariantList& args);
    // GetMessage(type, code) → the catalogue text, Empty when there is none.
    Variant getMessage(QVariantList& args);
    // GetSysInfo(company) → 2 x n array: row 0 the parameter names, row 1 their values.
    Variant getSysInfo(QVariantList& args);
    // SimpleSql(database, sql, maxRows) → array of rows, each an array of values.
    Variant simpleSql(QVariantList& args);
    // TransactionSql(database, statements) → the number of rows changed.
    Variant transactionSql(QVariantList& args);
    // GetUserDefine(company, user, program, name) → text, Empty when none.
    Variant getUserDefine(QVariantList& args);
    // SetUserDefine(company, user, program, name, value) → true.
    Variant setUserDefine(QVariantList& args);
    // QueryUDFData(database, formula, related values) → [[value]].
    Variant queryUdfData(QVariantList& args);
    // GetPhrases(database, user) → the phrase texts, the user's own first.
    Variant getPhrases(QVariantList& args);

    // The session's company database; binds the session to the company of this database on first use.
    Database& company(const QString& databaseName);
    Database& system();
    // For the client's own SQL, phrases, formulas and numbering: a blank name is the session's company,
    // never the system database with every company's users, rights and settings.
    Database& clientCompany(const QString& databaseName);
    // The database name of a company id (QRVMB); raises for an unknown company and for another
    // company than the session's, and binds the session on first use.
    QString databaseOf(const QString& companyId);
    // Binds (or checks) the session's company; raises when it is refused.
    void bindCompany(const QString& companyId, const QString& databaseName);
    // The user a call names must be the session's; the first one named binds a session of its own.
    QString sessionUser(const Variant& named);
    // The stored setting document of the program, else that of all programs; empty when neither exists.
    QString readSetting(const QString& companyId, const QString& user, const QString& program, const QString& name);
    static Lookup readLookup(Database& db, const QString& table, const QString& kind);
    // The rows of the lookup whose condition columns equal the values, in the lookup's order.
    static QList<QVariantList> select(Database& db, const Lookup& lookup, const QList<QPair<QString, QString>>& equal,
                                      int maxRows);

    std::shared_ptr<Storage> storage_;
    std::shared_ptr<SessionContext> session_;
    ConditionGuard guard_;
    std::unique_ptr<Database> company_;
    std::unique_ptr<Database> system_;
    Variant baseLimited_;
    Variant productId_;
};

} // namespace qrv::appserver
