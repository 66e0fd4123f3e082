#include "platform/appserver/LookupServer.h"

#include "platform/appserver/ArgumentHelpers.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/SqlTokenizer.h"
#include "platform/appserver/Storage.h"
#include "platform/automation/Exceptions.h"

namespace qrv::appserver {

namespace {

// A plain value stands for a one-element array, and Empty for none.
QVariantList Values(const Variant& v, const char* what)
{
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
    return QStringLiteral("\"%1\"/\"%2\"").arg(table, kind);
}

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
    if (i < tokens.size() && SqlTokenizer::IsWord(sql, tokens[i], QLatin1String("TOP")))
        i = SqlTokenizer::NextSignificant(tokens, SqlTokenizer::NextSignificant(tokens, i + 1) + 1);
    QStringList columns;
    const SqlToken* last = nullptr;
    int depth = 0;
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
    return fail();
}

} // namespace

LookupServer::LookupServer(std::shared_ptr<Storage> storage) : storage_(std::move(storage))
{
    DefineMethod(QStringLiteral("CheckValue"), [this](QVariantList& a) { return checkValue(a); });
    DefineMethod(QStringLiteral("QueryData"), [this](QVariantList& a) { return queryData(a); });
    DefineMethod(QStringLiteral("QueryMaxSeq"), [this](QVariantList& a) { return queryMaxSeq(a); });
    DefineMethod(QStringLiteral("LookupInfo"), [this](QVariantList& a) { return lookupInfo(a); });
    // The client sets both before every call; no lookup is restricted by them yet, they are only kept.
    DefineProperty(
        QStringLiteral("BaseLimited"), [this] { return baseLimited_; }, [this](const Variant& v) { baseLimited_ = v; });
    DefineProperty(
        QStringLiteral("ProductID"), [this] { return productId_; }, [this](const Variant& v) { productId_ = v; });
}

LookupServer::~LookupServer() = default;

Database& LookupServer::company(const QString& databaseName)
{
    const QString key = databaseName.toUpper();
    auto it = companies_.find(key);
    if (it == companies_.end())
        it = companies_.emplace(key, storage_->OpenCompany(databaseName)).first;
    return *it->second;
}

Database& LookupServer::system()
{
    if (!system_)
        system_ = storage_->OpenSystem();
    return *system_;
}

LookupServer::Lookup LookupServer::readLookup(Database& db, const QString& table, const QString& kind)
{
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT LK003, LK004, LK005, LK006, LK007, LK008 FROM %1 WHERE LK001 = ? AND LK002 = ?")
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
    lookup.captions = Split(r[4].toString());
    lookup.returned = names(r[5]);
    return lookup;
}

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
    for (const QString& column : returned)
        result.append(rows[0][columns.indexOf(column)]);
    args[4] = VarArrayOf(result);
    return true;
}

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
    return !rows.isEmpty();
}

Variant LookupServer::queryMaxSeq(QVariantList& args)
{
    RequireArgs(args, 7, 7);
    // args[4], the program, does not change the numbering.
    Database& db = company(Text(args[5]));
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
    QStringList keys = Split(keyText);
    // The client sends a value only for a name a comma follows.
    if (!keyText.trimmed().endsWith(QLatin1Char(',')) && values.size() == keys.size() - 1)
        keys.removeLast();
    if (values.size() != keys.size())
        throw Exception(
            QStringLiteral("QueryMaxSeq: %1 key columns but %2 key values").arg(keys.size()).arg(values.size()));
    QStringList where;
    QVariantList bound;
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
        for (const QVariantList& row : db.Select(sql, bound)) {
            bool ok = false;
            const qlonglong n = row[0].toString().trimmed().toLongLong(&ok);
            if (ok && n > highest)
                highest = n;
        }
    }
    QString next = QString::number(highest + 1);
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

Variant LookupServer::lookupInfo(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    Database& db = system();
    Lookup lookup;
    {
        ReadOnlyScope readOnly(db);
        lookup = readLookup(db, Text(args[0]).toUpper(), Text(args[1]));
    }
    return VarArrayOf({lookup.title, ArrayOf(lookup.captions), ArrayOf(lookup.conditions), ArrayOf(lookup.returned),
                       ArrayOf(lookup.columns)});
}

} // namespace qrv::appserver
