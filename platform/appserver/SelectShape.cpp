/*
 * Reads a provider's SELECT text against the schema to learn its output columns. Each item gets a
 * name, the SQL text that produces it, a schema Column for its type, and whether it maps straight
 * onto a column of the first table, which makes it writable. Parse tokenizes the text, finds the
 * top-level FROM, registers the tables after FROM and each JOIN with their aliases, and then
 * resolves each item of the select list. Anything it cannot read raises SqlRefused. SelectWith
 * uses the FROM offset that Parse stores to add items to the text.
 */
#include "platform/appserver/SelectShape.h"

#include "platform/appserver/SqlTokenizer.h"
#include "platform/appserver/StorageErrors.h"

#include <QHash>

namespace qrv::appserver {

namespace {

// Expression items have no schema column, so they are described as strings of this many bytes.
constexpr int kExpressionSize = 255;

using Tokens = QList<SqlToken>;

// The significant tokens (no blanks, no comments) of one part of the text.
struct Part {
    // A reference to the text, so a Part must not outlive the string passed to Parse.
    const QString& sql;
    Tokens tokens;

    QString Text(qsizetype i) const { return SqlTokenizer::Text(sql, tokens[i]).toString(); }
    // The bounds checks let callers look past the last token without testing the size; out of
    // range simply answers false.
    bool IsWord(qsizetype i, QLatin1String w) const
    {
        return i < tokens.size() && SqlTokenizer::IsWord(sql, tokens[i], w);
    }
    bool IsPunct(qsizetype i, QChar c) const { return i < tokens.size() && SqlTokenizer::IsPunct(sql, tokens[i], c); }
    bool IsName(qsizetype i) const { return i < tokens.size() && tokens[i].kind == SqlTokenKind::Word; }
};

[[noreturn]] void Refuse(const QString& select, const QString& why)
{
    throw SqlRefused(QStringLiteral("The provider's select cannot be read (%1): %2").arg(why, select));
}

// Keeps a keyword after a table from being taken as its alias: in "FROM A JOIN B", JOIN is not an
// alias of A.
bool IsClauseWord(const Part& p, qsizetype i)
{
    for (const char* w : {"ON", "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "JOIN", "WHERE", "GROUP", "ORDER",
                          "HAVING", "UNION", "LIMIT"})
        if (p.IsWord(i, QLatin1String(w)))
            return true;
    return false;
}

Column ExpressionColumn(const QString& name)
{
    Column c;
    c.name = name;
    c.type = ColumnType::String;
    c.size = kExpressionSize;
    return c;
}

} // namespace

// Appends the extra items to the select list before FROM: "SELECT A, B FROM T" with ["C"] gives
// "SELECT A, B, C" followed by the FROM clause.
QString SelectShape::SelectWith(const QStringList& extraItems) const
{
    if (extraItems.isEmpty())
        return select_;
    return select_.left(from_).trimmed() + QStringLiteral(", ") + extraItems.join(QLatin1String(", ")) +
           QLatin1Char(' ') + FromClause();
}

int SelectShape::IndexOf(const QString& name) const
{
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (items_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

SelectShape SelectShape::Parse(const QString& select, const Schema& schema, DbKind kind)
{
    Part p{select, {}};
    for (const SqlToken& t : SqlTokenizer::Tokenize(select, kind)) {
        if (t.kind == SqlTokenKind::Space || t.kind == SqlTokenKind::Comment)
            continue;
        // Semicolons, invalid characters and unterminated tokens all refuse, so the text is
        // exactly one statement.
        if (t.kind == SqlTokenKind::Invalid || t.kind == SqlTokenKind::Semicolon || t.unterminated)
            Refuse(select, QStringLiteral("not one statement"));
        p.tokens.append(t);
    }
    if (!p.IsWord(0, QLatin1String("SELECT")))
        Refuse(select, QStringLiteral("no SELECT"));

    // Top-level commas split the select list; the first top-level FROM ends it.
    QList<std::pair<qsizetype, qsizetype>> listItems;
    qsizetype from = -1;
    int depth = 0;
    qsizetype itemStart = 1;
    // Depth tracks parentheses, so the commas and FROM of a sub-select are skipped. "SELECT A,
    // (SELECT MAX(X) FROM B) M, C FROM T" gives three items.
    for (qsizetype i = 1; i < p.tokens.size() && from < 0; ++i) {
        if (p.IsPunct(i, u'('))
            ++depth;
        else if (p.IsPunct(i, u')'))
            --depth;
        else if (depth == 0 && p.IsPunct(i, u',')) {
            listItems.append({itemStart, i});
            itemStart = i + 1;
        } else if (depth == 0 && p.IsWord(i, QLatin1String("FROM"))) {
            listItems.append({itemStart, i});
            from = i;
        }
    }
    if (from < 0)
        Refuse(select, QStringLiteral("no FROM"));

    // Tables: after FROM and after each JOIN, an optional "$$" marker or "db.." prefix, the table and
    // its alias. Sub-selects in the FROM clause are not read.
    SelectShape shape;
    shape.select_ = select;
    shape.from_ = p.tokens[from].begin;
    QHash<QString, const Table*> aliases;
    QList<const Table*> tables;
    depth = 0;
    for (qsizetype i = from; i < p.tokens.size(); ++i) {
        if (p.IsPunct(i, u'('))
            ++depth;
        else if (p.IsPunct(i, u')'))
            --depth;
        // These clauses refuse only at depth 0; inside parentheses they are left alone.
        if (depth == 0)
            for (const char* w : {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "LIMIT"})
                if (p.IsWord(i, QLatin1String(w)))
                    Refuse(select, QStringLiteral("the provider adds %1 itself").arg(p.Text(i).toUpper()));
        if (depth != 0 || !(p.IsWord(i, QLatin1String("FROM")) || p.IsWord(i, QLatin1String("JOIN"))))
            continue;
        qsizetype t = i + 1;
        if (t < p.tokens.size() && p.tokens[t].kind == SqlTokenKind::Marker)
            ++t;
        // Skips database prefixes. In "db..ITEM" the name and first dot are stepped over, then the
        // second dot. In "db.dbo.ITEM" the loop runs twice.
        while (p.IsName(t) && p.IsPunct(t + 1, u'.')) { // db..table or db.dbo.table
            t += 2;
            if (p.IsPunct(t, u'.'))
                ++t;
        }
        if (!p.IsName(t))
            Refuse(select, QStringLiteral("a table is expected after %1").arg(p.Text(i)));
        const Table* table = schema.FindTable(p.Text(t));
        if (!table)
            Refuse(select, QStringLiteral("unknown table %1").arg(p.Text(t)));
        // The alias defaults to the table name, and AS is optional. Both the alias and the real
        // name are registered upper-cased, so columns may be qualified either way.
        QString alias = table->name;
        qsizetype a = t + 1;
        if (p.IsWord(a, QLatin1String("AS")))
            ++a;
        if (p.IsName(a) && !IsClauseWord(p, a))
            alias = p.Text(a);
        aliases.insert(alias.toUpper(), table);
        aliases.insert(table->name.toUpper(), table);
        tables.append(table);
        // The first table read is the main one, and only its columns can be writable.
        if (!shape.main_) {
            shape.main_ = table;
            shape.mainAlias_ = alias;
        }
    }
    if (!shape.main_)
        Refuse(select, QStringLiteral("no table"));

    const auto tableOf = [&](const QString& alias) {
        const Table* t = aliases.value(alias.toUpper());
        if (!t)
            Refuse(select, QStringLiteral("unknown table name %1").arg(alias));
        return t;
    };
    // An item is writable only if it comes from the main table under the column's own name:
    // "ITEM.QTY" is writable, but "ITEM.QTY AS Q" and any column of a joined table are not. A
    // repeated output name refuses.
    const auto add = [&](const Table* table, const Column& column, const QString& name, const QString& expression) {
        Item item;
        item.name = name;
        item.expression = expression;
        item.column = column;
        item.column.name = item.name;
        item.writable = table == shape.main_ && name.compare(column.name, Qt::CaseInsensitive) == 0;
        if (shape.IndexOf(item.name) >= 0)
            Refuse(select, QStringLiteral("column %1 appears twice").arg(item.name));
        shape.items_.append(item);
    };

    for (const auto& [begin, end] : listItems) {
        const qsizetype n = end - begin;
        if (n <= 0)
            Refuse(select, QStringLiteral("an empty item"));
        // "*" and "alias.*"
        if (n == 1 && p.IsPunct(begin, u'*')) {
            // A bare "*" expands only the main table's columns, each qualified with the main
            // alias.
            for (const Column& c : shape.main_->columns)
                add(shape.main_, c, c.name, shape.mainAlias_ + QLatin1Char('.') + c.name);
            continue;
        }
        if (n == 3 && p.IsName(begin) && p.IsPunct(begin + 1, u'.') && p.IsPunct(begin + 2, u'*')) {
            const Table* t = tableOf(p.Text(begin));
            for (const Column& c : t->columns)
                add(t, c, c.name, p.Text(begin) + QLatin1Char('.') + c.name);
            continue;
        }
        // An alias at the end: "… AS name" or "… name".
        qsizetype exprEnd = end;
        QString name;
        // Both "x AS N" and "x N" end in an alias. For "I.QTY Q", the name is Q and the expression
        // is "I.QTY".
        if (n >= 3 && p.IsWord(end - 2, QLatin1String("AS")) && p.IsName(end - 1)) {
            name = p.Text(end - 1);
            exprEnd = end - 2;
        } else if (n >= 2 && p.IsName(end - 1) && p.IsName(end - 2)) {
            name = p.Text(end - 1);
            exprEnd = end - 1;
        }
        const qsizetype m = exprEnd - begin;
        // The expression is the original text from its first token to its last before the alias,
        // with any blanks and comments inside kept.
        const QString expression =
            m > 0 ? select.mid(p.tokens[begin].begin, p.tokens[exprEnd - 1].End() - p.tokens[begin].begin) : QString();
        const Table* table = nullptr;
        QString columnName;
        // An unqualified name belongs to the first table, in FROM and JOIN order, that has such a
        // column.
        if (m == 1 && p.IsName(begin)) {
            columnName = p.Text(begin);
            for (const Table* t : tables)
                if (t->FindColumn(columnName)) {
                    table = t;
                    break;
                }
        } else if (m == 3 && p.IsName(begin) && p.IsPunct(begin + 1, u'.') && p.IsName(begin + 2)) {
            table = tableOf(p.Text(begin));
            columnName = p.Text(begin + 2);
        }
        if (table) {
            const Column* c = table->FindColumn(columnName);
            if (!c)
                Refuse(select, QStringLiteral("%1 is not a column of %2").arg(columnName, table->name));
            add(table, *c, name.isEmpty() ? c->name : name, expression);
        } else if (m == 1 && p.IsName(begin) && name.isEmpty()) {
            Refuse(select, QStringLiteral("unknown column %1").arg(columnName));
        } else if (!name.isEmpty()) {
            // For example, "A + B AS T" becomes a string item that is never writable.
            add(nullptr, ExpressionColumn(name), name, expression);
        } else {
            // An unnamed expression such as "COUNT(*)" has no name to expose, so it refuses.
            Refuse(select, QStringLiteral("an expression without a name"));
        }
    }
    return shape;
}

} // namespace qrv::appserver
