/*
 * Serves a client's lookup, numbering, message, settings and ad-hoc SQL calls, each registered by
 * name in the constructor and taking its arguments and out-values as a list of variants. Each call
 * resolves a database first. company() and clientCompany() bind the session to one company and
 * cache its opened database, databaseOf() binds by company id, and system() caches the system
 * database. Lookups are QRVLK rows read by readLookup, whose checked column lists are the only
 * names select() writes into SQL. User settings are XML documents in QRVUS keyed by company, user,
 * program and section. Reads run inside ReadOnlyScope, client SQL passes through guard_, and
 * setUserDefine writes in a Transaction.
 */
#include "platform/appserver/LookupServer.h"

#include "platform/appserver/ArgumentHelpers.h"
#include "platform/appserver/ClientSql.h"
#include "platform/appserver/ClientTextScope.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/SettingDocument.h"
#include "platform/appserver/SqlTokenizer.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/Transaction.h"
#include "platform/appserver/UdfFormula.h"
#include "platform/appserver/UserDirectory.h"
#include "platform/automation/Exceptions.h"
#include "platform/session/SessionContext.h"

namespace qrv::appserver {

namespace {

// A plain value stands for a one-element array, and Empty for none.
QVariantList Values(const Variant& v, const char* what)
{
    // Empty and Null give no values, "P01" gives ["P01"], and an array gives its elements through
    // ArrayArg.
    if (VarIsEmptyOrNull(v))
        return {};
    if (VarIsArray(v))
        return ArrayArg(v, 0, what);
    return {v};
}

Variant ArrayOf(const QStringList& texts)
{
    QVariantList items;
    for (const QString& t : texts)
        items.append(t);
    return VarArrayOf(items);
}

QString Pair(const QString& table, const QString& kind)
{
    // Both parts are quoted for messages: table MA and kind 1 become "MA"/"1".
    return QStringLiteral("\"%1\"/\"%2\"").arg(table, kind);
}

// Entries are trimmed and blank ones dropped: "A, ,B," gives [A, B].
QStringList Split(const QString& list)
{
    QStringList items;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    return items;
}

// The names of what the select returns, read from its list before the first FROM outside
// parentheses: every item must end in a plain name (a column, "t.column" or an alias).
QStringList SelectColumns(const QString& sql, DbKind kind, const QString& lookup)
{
    // fail always throws; its QStringList return type only lets each exit be written as return
    // fail().
    auto fail = [&]() -> QStringList {
        throw Exception(QStringLiteral("The select of lookup %1 has a column without a plain name").arg(lookup));
    };
    const QList<SqlToken> tokens = SqlTokenizer::Tokenize(sql, kind);
    qsizetype i = SqlTokenizer::NextSignificant(tokens, 0);
    if (i >= tokens.size() || !SqlTokenizer::IsWord(sql, tokens[i], QLatin1String("SELECT")))
        return fail();
    i = SqlTokenizer::NextSignificant(tokens, i + 1);
    if (i < tokens.size() && (SqlTokenizer::IsWord(sql, tokens[i], QLatin1String("DISTINCT")) ||
                              SqlTokenizer::IsWord(sql, tokens[i], QLatin1String("ALL"))))
        i = SqlTokenizer::NextSignificant(tokens, i + 1);
    // TOP skips itself and the next significant token, its row count, before the list begins.
    if (i < tokens.size() && SqlTokenizer::IsWord(sql, tokens[i], QLatin1String("TOP")))
        i = SqlTokenizer::NextSignificant(tokens, SqlTokenizer::NextSignificant(tokens, i + 1) + 1);
    QStringList columns;
    const SqlToken* last = nullptr;
    int depth = 0;
    // Depth is tracked so that commas and FROM inside a function call or subquery do not end an
    // item.
    for (; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        if (t.kind == SqlTokenKind::Space || t.kind == SqlTokenKind::Comment)
            continue;
        if (SqlTokenizer::IsPunct(sql, t, QLatin1Char('(')))
            ++depth;
        else if (SqlTokenizer::IsPunct(sql, t, QLatin1Char(')')))
            --depth;
        const bool from = depth == 0 && SqlTokenizer::IsWord(sql, t, QLatin1String("FROM"));
        if (from || (depth == 0 && SqlTokenizer::IsPunct(sql, t, QLatin1Char(',')))) {
            // An item's name is the last significant token before the comma or FROM: "MA002 AS
            // NAME" gives NAME, while "COUNT(*)" ends in a parenthesis and is refused.
            const QString name = last ? SqlTokenizer::Text(sql, *last).toString().toUpper() : QString();
            if (!last || last->kind != SqlTokenKind::Word || !Schema::IsIdentifier(name))
                return fail();
            columns.append(name);
            if (from)
                return columns;
            last = nullptr;
            continue;
        }
        last = &t;
    }
    // A select without a FROM at depth zero is refused as well.
    return fail();
}

// "********************": a user setting stored for every program.
const QString kAllPrograms = QString(20, QLatin1Char('*'));

} // namespace

// The session is the current one or a new one, and the guard is set up from the storage's engine
// and its transaction tables to check the SQL that clients send.
LookupServer::LookupServer(std::shared_ptr<Storage> storage)
    : storage_(std::move(storage)), session_(SessionContext::CurrentOrNew()),
      guard_(storage_->Kind(), storage_->Settings().transactionTables)
{
    DefineMethod(QStringLiteral("CheckValue"), [this](QVariantList& a) { return checkValue(a); });
    DefineMethod(QStringLiteral("QueryData"), [this](QVariantList& a) { return queryData(a); });
    DefineMethod(QStringLiteral("QueryMaxSeq"), [this](QVariantList& a) { return queryMaxSeq(a); });
    DefineMethod(QStringLiteral("LookupInfo"), [this](QVariantList& a) { return lookupInfo(a); });
    DefineMethod(QStringLiteral("GetMessage"), [this](QVariantList& a) { return getMessage(a); });
    DefineMethod(QStringLiteral("GetSysInfo"), [this](QVariantList& a) { return getSysInfo(a); });
    DefineMethod(QStringLiteral("SimpleSql"), [this](QVariantList& a) { return simpleSql(a); });
    DefineMethod(QStringLiteral("TransactionSql"), [this](QVariantList& a) { return transactionSql(a); });
    DefineMethod(QStringLiteral("GetUserDefine"), [this](QVariantList& a) { return getUserDefine(a); });
    DefineMethod(QStringLiteral("SetUserDefine"), [this](QVariantList& a) { return setUserDefine(a); });
    DefineMethod(QStringLiteral("QueryUDFData"), [this](QVariantList& a) { return queryUdfData(a); });
    DefineMethod(QStringLiteral("GetPhrases"), [this](QVariantList& a) { return getPhrases(a); });
    // The client sets both before every call; no lookup is restricted by them yet, they are only kept.
    DefineProperty(
        QStringLiteral("BaseLimited"), [this] { return baseLimited_; }, [this](const Variant& v) { baseLimited_ = v; });
    DefineProperty(
        QStringLiteral("ProductID"), [this] { return productId_; }, [this](const Variant& v) { productId_ = v; });
}

LookupServer::~LookupServer() = default;

// The database is resolved by name, and the session's company is bound on the first call: the
// directory maps the name to a company id and that id back to its database. company_ is opened
// from the session's database, not from the argument, and is then cached. Later calls with another
// database name of the same company reuse it, while a name belonging to another company is refused
// by bindCompany.
Database& LookupServer::company(const QString& databaseName)
{
    // The work centre asks for a company's database before it knows any.
    if (databaseName.trimmed().isEmpty())
        return system();
    if (!session_->HasCompany() || session_->Database().compare(databaseName.trimmed(), Qt::CaseInsensitive) != 0) {
        const QString companyId = UserDirectory(system()).CompanyOf(databaseName);
        if (companyId.isEmpty())
            throw Exception(QStringLiteral("The database %1 belongs to no company").arg(databaseName.trimmed()));
        bindCompany(companyId, UserDirectory(system()).DatabaseOf(companyId));
    }
    if (!company_)
        company_ = storage_->OpenCompany(session_->Database());
    return *company_;
}

// Unlike company(), a blank name does not mean the system database here: it means the company the
// session is already bound to, and the call fails when there is none.
Database& LookupServer::clientCompany(const QString& databaseName)
{
    if (!databaseName.trimmed().isEmpty())
        return company(databaseName);
    if (!session_->HasCompany())
        throw Exception(QStringLiteral("The call names no company database"));
    return company(session_->Database());
}

// A session bound to a company accepts only that company again, compared case-insensitively.
// Before the first binding, a session that already has a user checks that the user is active and
// has rights in the company.
void LookupServer::bindCompany(const QString& companyId, const QString& databaseName)
{
    if (session_->HasCompany()) {
        if (session_->CompanyId().compare(companyId, Qt::CaseInsensitive) != 0)
            throw Exception(QStringLiteral("This session works in company %1; company %2 is refused")
                                .arg(session_->CompanyId(), companyId));
        return;
    }
    const QString user = session_->UserId();
    if (!user.isEmpty()) {
        const UserDirectory users(system());
        if (!users.IsActive(user) || !users.HasRights(user, companyId))
            throw Exception(QStringLiteral("The user %1 has no rights in company %2").arg(user, companyId));
    }
    if (!session_->BindCompany(companyId, databaseName))
        throw Exception(QStringLiteral("This session works in company %1; company %2 is refused")
                            .arg(session_->CompanyId(), companyId));
}

// The rights check runs only while a company is bound and no user is. A refusal from BindUser is
// reported as the session working for another user.
QString LookupServer::sessionUser(const Variant& named)
{
    const QString user = Text(named);
    if (!session_->HasUser() && session_->HasCompany()) {
        const UserDirectory users(system());
        if (!users.IsActive(user) || !users.HasRights(user, session_->CompanyId()))
            throw Exception(QStringLiteral("The user %1 has no rights in company %2").arg(user, session_->CompanyId()));
    }
    if (!session_->BindUser(user))
        throw Exception(
            QStringLiteral("This session works for user %1; user %2 is refused").arg(session_->UserId(), user));
    return user;
}

// Opened on first use and kept for the object's lifetime.
Database& LookupServer::system()
{
    if (!system_)
        system_ = storage_->OpenSystem();
    return *system_;
}

// Only the first matching QRVLK row is used. Its select is parsed here so that every name list can
// be checked against the columns the select returns.
LookupServer::Lookup LookupServer::readLookup(Database& db, const QString& table, const QString& kind)
{
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT LK003, LK004, LK005, LK006, LK007, LK008, LK009 FROM %1 WHERE LK001 = ? AND LK002 = ?")
            .arg(db.Table(QStringLiteral("QRVLK"))),
        {table, kind});
    const QString name = Pair(table, kind);
    if (rows.isEmpty())
        throw Exception(QStringLiteral("No lookup %1 is defined").arg(name));
    const QVariantList& r = rows[0];
    Lookup lookup;
    lookup.table = table;
    lookup.kind = kind;
    lookup.title = r[0].toString().trimmed();
    lookup.select = r[1].toString();
    lookup.columns = SelectColumns(lookup.select, db.Kind(), name);
    // These names are written into the statement, so only what the select returns is taken.
    auto names = [&](const QVariant& list) {
        QStringList checked;
        for (const QString& item : Split(list.toString())) {
            const QString column = item.toUpper();
            if (!Schema::IsIdentifier(column) || !lookup.columns.contains(column))
                throw Exception(
                    QStringLiteral("The lookup %1 names \"%2\", which its select does not return").arg(name, item));
            checked.append(column);
        }
        return checked;
    };
    lookup.conditions = names(r[2]);
    lookup.order = names(r[3]);
    // Captions are display text and are not checked; they are only handed back by lookupInfo.
    lookup.captions = Split(r[4].toString());
    lookup.returned = names(r[5]);
    // "COLUMN:value=text,value=text;COLUMN:…" names what the codes of a column mean.
    for (const QString& section : r[6].toString().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (section.trimmed().isEmpty())
            continue;
        const qsizetype colon = section.indexOf(QLatin1Char(':'));
        const QStringList column = colon < 0 ? QStringList() : names(section.left(colon));
        const QStringList pairs = colon < 0 ? QStringList() : Split(section.mid(colon + 1));
        // Example: "MA005:1=Open,2=Closed" gives the triples (MA005, 1, Open) and (MA005, 2,
        // Closed). The part before the colon must be exactly one name that the select returns.
        if (column.size() != 1 || pairs.isEmpty())
            throw Exception(
                QStringLiteral("The lookup %1 has the value texts \"%2\", not column:value=text,…").arg(name, section));
        for (const QString& pair : pairs) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            // A pair without '=', or with nothing before it, is refused. Only the first '=' splits
            // the pair, so the text may contain further ones.
            if (equals <= 0)
                throw Exception(
                    QStringLiteral("The lookup %1 has the value text \"%2\", not value=text").arg(name, pair));
            lookup.valueTexts.append({column[0], pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed()});
        }
    }
    return lookup;
}

// The lookup's select is wrapped as subquery q so that condition and order names refer to its
// returned columns. Those names come from readLookup's checked lists, and only the values are
// bound.
QList<QVariantList> LookupServer::select(Database& db, const Lookup& lookup,
                                         const QList<QPair<QString, QString>>& equal, int maxRows)
{
    QStringList where;
    QVariantList values;
    for (const auto& [column, value] : equal) {
        where.append(column + QStringLiteral(" = ?"));
        values.append(value);
    }
    QString sql = QStringLiteral("SELECT * FROM (%1) q").arg(db.Dialect().Rewrite(lookup.select));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QLatin1String(" AND "));
    if (!lookup.order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + lookup.order.join(QLatin1String(", "));
    return db.Select(sql, values, maxRows);
}

// Arguments are the table, kind, database, condition values and the out-array of returned columns.
// The call answers true with that array for the first matching row, or false with Empty in
// args[4].
Variant LookupServer::checkValue(QVariantList& args)
{
    RequireArgs(args, 5, 5);
    Database& db = company(Text(args[2]));
    QVariantList values = Values(args[3], "CheckValue");
    QList<QVariantList> rows;
    QStringList returned;
    QStringList columns;
    {
        ReadOnlyScope readOnly(db);
        const Lookup lookup = readLookup(db, Text(args[0]).toUpper(), Text(args[1]));
        // Values past the condition columns are no conditions: the program-master check sends the
        // database name after the program code.
        if (values.size() > lookup.conditions.size())
            values.resize(lookup.conditions.size());
        // Trailing empty values are dropped, so ["P01", ""] checks one condition; an empty value
        // between others is still compared as empty text.
        while (!values.isEmpty() && Text(values.last()).isEmpty())
            values.removeLast();
        // Nothing to check against would otherwise accept whatever row comes first.
        if (!values.isEmpty()) {
            QList<QPair<QString, QString>> equal;
            for (qsizetype i = 0; i < values.size(); ++i)
                equal.append({lookup.conditions[i], Text(values[i])});
            rows = select(db, lookup, equal, 1);
        }
        returned = lookup.returned;
        columns = lookup.columns;
    }
    if (rows.isEmpty()) {
        args[4] = Variant();
        return false;
    }
    QVariantList result;
    // indexOf cannot miss, because readLookup refuses any returned name that the select does not
    // return.
    for (const QString& column : returned)
        result.append(rows[0][columns.indexOf(column)]);
    args[4] = VarArrayOf(result);
    return true;
}

// Unlike CheckValue, an empty value lifts its condition instead of matching empty text, and values
// beyond the condition columns are ignored. Every matching row is returned in the lookup's order.
Variant LookupServer::queryData(QVariantList& args)
{
    RequireArgs(args, 5, 5);
    Database& db = company(Text(args[2]));
    const QVariantList values = Values(args[3], "QueryData");
    QList<QVariantList> rows;
    {
        ReadOnlyScope readOnly(db);
        const Lookup lookup = readLookup(db, Text(args[0]).toUpper(), Text(args[1]));
        QList<QPair<QString, QString>> equal;
        for (qsizetype i = 0; i < values.size() && i < lookup.conditions.size(); ++i)
            if (!Text(values[i]).isEmpty())
                equal.append({lookup.conditions[i], Text(values[i])});
        rows = select(db, lookup, equal, -1);
    }
    QVariantList result;
    for (const QVariantList& row : rows)
        result.append(VarArrayOf(row));
    args[4] = VarArrayOf(result);
    // The out-array is set even when it is empty; only the answer tells whether any row matched.
    return !rows.isEmpty();
}

// Arguments are the table, key column names, key values, numbered field, program, database and the
// out-value. The answer is the field's highest numeric value among rows matching the key, plus
// one.
Variant LookupServer::queryMaxSeq(QVariantList& args)
{
    RequireArgs(args, 7, 7);
    // args[4], the program, does not change the numbering.
    Database& db = clientCompany(Text(args[5]));
    const QString tableName = Text(args[0]);
    const Table* table = db.GetSchema().FindTable(tableName);
    if (!table)
        throw Exception(QStringLiteral("\"%1\" is not a table").arg(tableName));
    auto columnOf = [&](const QString& name) -> const Column& {
        const Column* column = table->FindColumn(name);
        if (!column)
            throw Exception(QStringLiteral("\"%1\" is not a column of %2").arg(name, table->name));
        return *column;
    };
    const Column& field = columnOf(Text(args[3]));
    const QString keyText = VarToStr(args[1]);
    const QVariantList values = Values(args[2], "QueryMaxSeq");
    // Example: "TA001,TA002,TA003" with two values checks only TA001 and TA002, while
    // "TA001,TA002," keeps both names and needs two values.
    QStringList keys = Split(keyText);
    // The client sends a value only for a name a comma follows.
    if (!keyText.trimmed().endsWith(QLatin1Char(',')) && values.size() == keys.size() - 1)
        keys.removeLast();
    if (values.size() != keys.size())
        throw Exception(
            QStringLiteral("QueryMaxSeq: %1 key columns but %2 key values").arg(keys.size()).arg(values.size()));
    QStringList where;
    QVariantList bound;
    // Column names are taken from the schema, never from the argument text, before they go into
    // the statement.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        where.append(columnOf(keys[i]).name + QStringLiteral(" = ?"));
        bound.append(Text(values[i]));
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(field.name, db.Table(table->name));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QLatin1String(" AND "));
    qlonglong highest = 0;
    {
        ReadOnlyScope readOnly(db);
        // Every value is read and parsed as a number, so "9" and "10" rank numerically even in a
        // text column. Values that do not parse are skipped, and with no numeric value the next
        // number is 1.
        for (const QVariantList& row : db.Select(sql, bound)) {
            bool ok = false;
            const qlonglong n = row[0].toString().trimmed().toLongLong(&ok);
            if (ok && n > highest)
                highest = n;
        }
    }
    QString next = QString::number(highest + 1);
    // A text field gets the number zero-padded to its full size: a highest value of 41 in a field
    // of size 4 gives "0042", while 9999 gives "10000", which does not fit and is refused.
    if (field.type == ColumnType::String) {
        if (next.size() > field.size)
            throw Exception(QStringLiteral("The next number %1 does not fit %2.%3 (size %4)")
                                .arg(next, table->name, field.name)
                                .arg(field.size));
        next = next.rightJustified(field.size, QLatin1Char('0'));
    }
    args[6] = next;
    return true;
}

// The definition is read from the system database, unlike in CheckValue and QueryData. The answer
// holds the title, captions, conditions, returned, columns and value-text triples, in that order.
Variant LookupServer::lookupInfo(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    Database& db = system();
    Lookup lookup;
    {
        ReadOnlyScope readOnly(db);
        lookup = readLookup(db, Text(args[0]).toUpper(), Text(args[1]));
    }
    QVariantList valueTexts;
    for (const QStringList& triple : std::as_const(lookup.valueTexts))
        valueTexts.append(ArrayOf(triple));
    return VarArrayOf({lookup.title, ArrayOf(lookup.captions), ArrayOf(lookup.conditions), ArrayOf(lookup.returned),
                       ArrayOf(lookup.columns), VarArrayOf(valueTexts)});
}

// Resolving a company id also binds the session to that company, so a later call for another
// company is refused.
QString LookupServer::databaseOf(const QString& companyId)
{
    const QString databaseName = UserDirectory(system()).DatabaseOf(companyId);
    if (databaseName.isEmpty())
        throw Exception(QStringLiteral("The company %1 does not exist").arg(companyId));
    bindCompany(companyId, databaseName);
    return databaseName;
}

// The first argument is upper-cased before matching; a missing row and a NULL text both answer
// Empty.
Variant LookupServer::getMessage(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    Database& db = system();
    ReadOnlyScope readOnly(db);
    const QVariant text = db.SelectValue(
        QStringLiteral("SELECT MG003 FROM %1 WHERE MG001 = ? AND MG002 = ?").arg(db.Table(QStringLiteral("QRVMG"))),
        {Text(args[0]).toUpper(), Text(args[1])});
    return text.isValid() && !text.isNull() ? Variant(text.toString()) : Variant();
}

// The argument is a company id. Rows come back in SY001 order, with SY001 at (0, i) and SY002 at
// (1, i), and no rows answer Empty.
Variant LookupServer::getSysInfo(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    Database& db = company(databaseOf(Text(args[0])));
    QList<QVariantList> rows;
    {
        ReadOnlyScope readOnly(db);
        rows = db.Select(
            QStringLiteral("SELECT SY001, SY002 FROM %1 ORDER BY SY001").arg(db.Table(QStringLiteral("ADMSY"))));
    }
    if (rows.isEmpty())
        return Variant();
    Variant answer = VarArrayCreate(1, int(rows.size()) - 1);
    for (int i = 0; i < rows.size(); ++i) {
        VarArrayPut(answer, rows[i][0].toString().trimmed(), 0, i);
        VarArrayPut(answer, rows[i][1].toString().trimmed(), 1, i);
    }
    return answer;
}

Variant LookupServer::simpleSql(QVariantList& args)
{
    RequireArgs(args, 2, 3);
    // A missing, Empty or negative limit becomes -1.
    const int maxRows = args.size() > 2 && !VarIsEmptyOrNull(args[2]) ? VarToInt(args[2]) : -1;
    Database& db = clientCompany(Text(args[0]));
    QVariantList rows;
    for (const QVariantList& row : ClientSql::Select(db, guard_, VarToStr(args[1]), maxRows < 0 ? -1 : maxRows))
        rows.append(VarArrayOf(row));
    return VarArrayOf(rows);
}

Variant LookupServer::transactionSql(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    Database& db = clientCompany(Text(args[0]));
    // A single statement may be sent as a plain value, and blank statements are dropped before the
    // guard sees the list.
    QStringList statements;
    for (const QVariant& statement : Values(args[1], "TransactionSql"))
        if (!VarToStr(statement).trimmed().isEmpty())
            statements.append(VarToStr(statement));
    return ClientSql::Execute(db, guard_, statements);
}

// A row for the program itself wins over the all-programs row. With neither, the answer is empty
// text, which callers treat as no setting.
QString LookupServer::readSetting(const QString& companyId, const QString& user, const QString& program,
                                  const QString& name)
{
    Database& db = system();
    ReadOnlyScope readOnly(db);
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT US003, US005 FROM %1 WHERE US001 = ? AND US002 = ? AND US004 = ? AND US003 IN (?, ?)")
            .arg(db.Table(QStringLiteral("QRVUS"))),
        {companyId, user, name, program, kAllPrograms});
    QString all;
    for (const QVariantList& row : rows) {
        if (row[0].toString().trimmed() == program)
            return row[1].toString();
        all = row[1].toString();
    }
    return all;
}

// Arguments are the company id, user, program and name. "Grid/Width" answers the Width element of
// the Grid document, "Grid" answers the whole document text, and anything missing answers Empty.
Variant LookupServer::getUserDefine(QVariantList& args)
{
    RequireArgs(args, 4, 4);
    // "Section/Key" asks for one element of the section's document.
    const QString name = Text(args[3]);
    const QString section = name.section(QLatin1Char('/'), 0, 0);
    const QString key = name.section(QLatin1Char('/'), 1);
    const QString companyId = Text(args[0]);
    // Called for its check that the company exists and for the binding; the database name is not
    // needed here.
    databaseOf(companyId);
    const QString text = readSetting(companyId, sessionUser(args[1]), Text(args[2]), section);
    if (text.isEmpty())
        return Variant();
    if (key.isEmpty())
        return text;
    for (const auto& [child, value] : SettingDocument::Parse(text).children)
        if (child == key)
            return value;
    return Variant();
}

// The settings dialog writes one element as "Section/Key" and a whole document as "."; both are kept
// as one document per section, so reading the section answers everything written into it.
Variant LookupServer::setUserDefine(QVariantList& args)
{
    // Arguments are the company id, user, program, path and value.
    RequireArgs(args, 5, 5);
    const QString companyId = Text(args[0]);
    databaseOf(companyId);
    const QString user = sessionUser(args[1]);
    const QString program = Text(args[2]);
    const QString path = Text(args[3]);
    const QString value = VarToStr(args[4]);
    // A path without '/' stores the value unchecked as the section's whole text.
    QString name = path;
    QString content = value;
    // A whole document is stored as sent, under its root element's name.
    if (path.isEmpty() || path == QLatin1String(".")) {
        name = SettingDocument::Parse(value).root;
        if (name.isEmpty())
            throw Exception(QStringLiteral("SetUserDefine: the value is not an XML document"));
    } else if (path.contains(QLatin1Char('/'))) {
        name = path.section(QLatin1Char('/'), 0, 0);
        const QString key = path.section(QLatin1Char('/'), 1);
        // The key must be one level deep and must parse as an XML element name, since it becomes
        // an element of the written document.
        if (name.isEmpty() || key.isEmpty() || key.contains(QLatin1Char('/')) ||
            !QXmlStreamReader(QStringLiteral("<%1/>").arg(key)).readNextStartElement())
            throw Exception(QStringLiteral("SetUserDefine: \"%1\" is not a setting path").arg(path));
        // A program's own document starts from what it inherits from all programs.
        SettingDocument doc = SettingDocument::Parse(readSetting(companyId, user, program, name));
        // A stored document with another root, or with none, is replaced by an empty one named
        // after the section before the key is set.
        if (doc.root != name)
            doc = SettingDocument{name, {}, {}};
        auto it = std::find_if(doc.children.begin(), doc.children.end(), [&](const auto& c) { return c.first == key; });
        if (it == doc.children.end())
            doc.children.append({key, value});
        else
            it->second = value;
        // The merged document is saved under this program, so a value inherited from all programs
        // becomes this program's own copy while the all-programs row stays as it was.
        content = doc.Write();
    }
    Database& db = system();
    const Table* table = db.GetSchema().FindTable(QStringLiteral("QRVUS"));
    const QList<QPair<const char*, QString>> key{
        {"US001", companyId}, {"US002", user}, {"US003", program}, {"US004", name}};
    // Every key value is checked against its column's size before anything is written.
    for (const auto& [columnName, text] : key) {
        const Column* column = table->FindColumn(QString::fromLatin1(columnName));
        if (!column->Fits(text))
            throw Exception(QStringLiteral("SetUserDefine: \"%1\" does not fit %2 (size %3)")
                                .arg(text, column->name)
                                .arg(column->size));
    }
    const QString qualified = db.Table(table->name);
    Transaction transaction(db);
    QSqlQuery update =
        db.Exec(QStringLiteral("UPDATE %1 SET US005 = ? WHERE US001 = ? AND US002 = ? AND US003 = ? AND US004 = ?")
                    .arg(qualified),
                {content, companyId, user, program, name});
    const int changed = update.numRowsAffected();
    update.finish();
    // No row updated means none exists yet, so one is inserted. Each query is finished before the
    // next statement runs, and both commit together.
    if (changed <= 0)
        db.Exec(QStringLiteral("INSERT INTO %1 (US001, US002, US003, US004, US005) VALUES (?, ?, ?, ?, ?)")
                    .arg(qualified),
                {companyId, user, program, name, content})
            .finish();
    transaction.Commit();
    return true;
}

// A formula is either a SELECT whose markers :1, :2 … stand for the related values in order (they are
// bound, never pasted), answering its first row; or any other text, which is the value itself.
Variant LookupServer::queryUdfData(QVariantList& args)
{
    // Arguments are the database, formula and optional related values. Both kinds of answer are
    // arrays of rows, [[text]] for a plain value and [[first row]] for a select, so the client
    // reads them alike. A blank formula answers Empty before any database is opened.
    RequireArgs(args, 2, 3);
    const QString formula = VarToStr(args[1]);
    const QVariantList related = args.size() > 2 ? Values(args[2], "QueryUDFData") : QVariantList();
    if (formula.trimmed().isEmpty())
        return Variant();
    Database& db = clientCompany(Text(args[0]));
    const std::optional<UdfFormula> bind = UdfFormula::Bind(formula, db.Kind(), related);
    if (!bind)
        return VarArrayOf({VarArrayOf({formula.trimmed()})});
    const QString& checked = bind->checked;
    const QString& bound = bind->bound;
    const QVariantList& values = bind->values;
    // The guard checks bind->checked, while the statement that runs is bind->bound rewritten for
    // the engine, with the related values bound in marker order.
    guard_.CheckSimpleSql(checked);
    const QString sql = db.Dialect().Rewrite(bound);
    QList<QVariantList> rows;
    {
        ReadOnlyScope readOnly(db);
        ClientTextScope clientText(db);
        rows = db.Select(sql, values, 1);
    }
    // No matching row answers an empty array, not Empty.
    if (rows.isEmpty())
        return VarArrayOf(QVariantList());
    return VarArrayOf({VarArrayOf(rows[0])});
}

// The user is bound to the session first. The answer lists the user's own phrases first, then
// those with no user (an empty or NULL WA001), each group in WA002 order.
Variant LookupServer::getPhrases(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    Database& db = clientCompany(Text(args[0]));
    const QString user = sessionUser(args[1]);
    QList<QVariantList> rows;
    {
        ReadOnlyScope readOnly(db);
        rows = db.Select(QStringLiteral("SELECT WA003 FROM %1 WHERE WA001 = ? OR WA001 = '' OR WA001 IS NULL "
                                        "ORDER BY CASE WHEN WA001 = ? THEN 0 ELSE 1 END, WA002")
                             .arg(db.Table(QStringLiteral("WARRANT"))),
                         {user, user});
    }
    QVariantList texts;
    for (const QVariantList& row : rows)
        texts.append(row[0].toString());
    return VarArrayOf(texts);
}

} // namespace qrv::appserver
