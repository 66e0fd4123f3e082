/*
 * Rewrites client SQL into the engine's dialect in one pass over its tokens. Rewrite tokenizes
 * once, and rewrite walks a range of that token list, recursing into each parenthesised range, so
 * every nesting level keeps its own TOP and set-operation state. Tables written with a marker or a
 * database name get their qualifier from qualifierOf. On SQLite, RPAD calls are handed to rpad,
 * which splits the arguments and rewrites each of them with rewrite again.
 */
#include "platform/appserver/SqlDialect.h"

#include "platform/appserver/Schema.h"
#include "platform/appserver/StorageErrors.h"

namespace qrv::appserver {

namespace {

using K = SqlTokenKind;

// Tokens that touch, with nothing between them; "db . . T" or "$$ T" therefore do not count as a
// qualified name or a marked table.
bool Adjacent(const SqlToken& a, const SqlToken& b)
{
    return a.End() == b.begin;
}

// The index of the ")" that closes the "(" at `open`, or `end` when the text stops first.
qsizetype Closing(const QString& sql, const QList<SqlToken>& tokens, qsizetype open, qsizetype end)
{
    // The "(" at open lifts depth to 1, so the ")" that brings it back to 0 is its partner; pairs
    // nested in between are passed over.
    int depth = 0;
    for (qsizetype i = open; i < end; ++i) {
        if (SqlTokenizer::IsPunct(sql, tokens[i], QLatin1Char('(')))
            ++depth;
        else if (SqlTokenizer::IsPunct(sql, tokens[i], QLatin1Char(')')) && --depth == 0)
            return i;
    }
    // Unbalanced text: rewrite then emits no ")" and its loop ends, because i becomes end + 1.
    return end;
}

} // namespace

SqlDialect::SqlDialect(DbKind kind, const Schema& schema, QString companyDatabase, QString companyQualifier,
                       QString systemDatabase, QString systemQualifier)
    : kind_(kind), schema_(&schema), companyDatabase_(std::move(companyDatabase)),
      companyQualifier_(std::move(companyQualifier)), systemDatabase_(std::move(systemDatabase)),
      systemQualifier_(std::move(systemQualifier))
{
}

QString SqlDialect::qualifierOf(const QString& table) const
{
    const Table* t = schema_->FindTable(table);
    if (!t)
        throw SqlRefused(QStringLiteral("Unknown table %1").arg(table));
    // The version stamp lives in every database: the company's when there is one.
    if (t->location == Location::System || (t->location == Location::Each && companyQualifier_.isEmpty()))
        return systemQualifier_;
    // Reached for a table that lives only in a company database, or for an Each table while a
    // company is open.
    if (companyQualifier_.isEmpty())
        throw SqlRefused(QStringLiteral("Table %1 belongs to a company database, and none is open").arg(t->name));
    return companyQualifier_;
}

QString SqlDialect::QualifiedTable(const QString& table) const
{
    // Unlike the marker path in rewrite, which keeps the name as the text wrote it, this uses the
    // schema's spelling of the name.
    return qualifierOf(table) + QLatin1Char('.') + schema_->GetTable(table).name;
}

QString SqlDialect::Rewrite(const QString& sql) const
{
    // One token list for the whole text; every recursive call works on index ranges of it.
    const QList<SqlToken> tokens = SqlTokenizer::Tokenize(sql, kind_);
    return rewrite(sql, tokens, 0, tokens.size());
}

QString SqlDialect::rewrite(const QString& sql, const QList<SqlToken>& tokens, qsizetype begin, qsizetype end) const
{
    QString out;
    // The number of a TOP at this level, moved to a LIMIT at the end of this level's text.
    QString limit;
    bool setOperation = false;
    // The last two significant words at this level, to recognise "SELECT [DISTINCT|ALL] TOP n".
    QString previous, beforePrevious;
    auto text = [&](qsizetype i) { return SqlTokenizer::Text(sql, tokens[i]); };
    auto isWord = [&](qsizetype i, const char* w) {
        return i < end && SqlTokenizer::IsWord(sql, tokens[i], QLatin1String(w));
    };
    auto isDot = [&](qsizetype i) { return i < end && SqlTokenizer::IsPunct(sql, tokens[i], QLatin1Char('.')); };

    qsizetype i = begin;
    while (i < end) {
        const SqlToken& t = tokens[i];
        // The inner range is rewritten on its own, so a subquery's TOP becomes a LIMIT inside its
        // parentheses. Clearing previous keeps a word after the ")" from pairing with a SELECT
        // before the "(".
        if (SqlTokenizer::IsPunct(sql, t, QLatin1Char('('))) {
            const qsizetype close = Closing(sql, tokens, i, end);
            out += QLatin1Char('(') + rewrite(sql, tokens, i + 1, close);
            if (close < end)
                out += QLatin1Char(')');
            i = close + 1;
            previous.clear();
            continue;
        }
        // An invalid token beginning with "$" is reported as a misplaced marker; any other invalid
        // token is reported as a control character.
        if (t.kind == K::Invalid) {
            if (sql.at(t.begin) == QLatin1Char('$'))
                throw SqlRefused(QStringLiteral("The marker $$ must stand right before a table name"));
            throw SqlRefused(QStringLiteral("Control characters are not allowed in SQL text"));
        }
        if (t.kind == K::Marker) {
            // "$$FCSTC" is accepted and "$$ FCSTC" is refused; the marker and its name must touch.
            if (i + 1 >= end || tokens[i + 1].kind != K::Word || !Adjacent(t, tokens[i + 1]))
                throw SqlRefused(QStringLiteral("The marker $$ must stand right before a table name"));
            const QString table = text(i + 1).toString();
            out += qualifierOf(table) + QLatin1Char('.') + table;
            i += 2;
            continue;
        }
        if (t.kind == K::Word) {
            // db..table and db.dbo.table
            qsizetype tableAt = -1;
            // "DEMO..FCSTC": word, dot, dot, word, all touching, puts the table at i + 3; the
            // "db.dbo.table" form below puts it at i + 4.
            if (isDot(i + 1) && isDot(i + 2) && i + 3 < end && tokens[i + 3].kind == K::Word &&
                Adjacent(t, tokens[i + 1]) && Adjacent(tokens[i + 1], tokens[i + 2]) &&
                Adjacent(tokens[i + 2], tokens[i + 3]))
                tableAt = i + 3;
            else if (isDot(i + 1) && isWord(i + 2, "dbo") && isDot(i + 3) && i + 4 < end &&
                     tokens[i + 4].kind == K::Word && Adjacent(t, tokens[i + 1]) &&
                     Adjacent(tokens[i + 1], tokens[i + 2]) && Adjacent(tokens[i + 2], tokens[i + 3]) &&
                     Adjacent(tokens[i + 3], tokens[i + 4]))
                tableAt = i + 4;
            if (tableAt > 0) {
                const QString database = text(i).toString();
                // Either database name is accepted, and the company name only while a company is
                // open; the qualifier still comes from where the schema keeps the table, not from
                // the name that was written.
                const bool ours =
                    (!companyDatabase_.isEmpty() && database.compare(companyDatabase_, Qt::CaseInsensitive) == 0) ||
                    database.compare(systemDatabase_, Qt::CaseInsensitive) == 0;
                if (!ours)
                    throw SqlRefused(QStringLiteral("%1 is not the database of this company").arg(database));
                const QString table = text(tableAt).toString();
                out += qualifierOf(table) + QLatin1Char('.') + table;
                i = tableAt + 1;
                // A table name is not a keyword, so it must not feed the TOP recognition.
                previous.clear();
                continue;
            }
            const QString word = text(i).toString().toUpper();
            if (word == QLatin1String("TOP") &&
                (previous == QLatin1String("SELECT") ||
                 ((previous == QLatin1String("DISTINCT") || previous == QLatin1String("ALL")) &&
                  beforePrevious == QLatin1String("SELECT")))) {
                const qsizetype n = SqlTokenizer::NextSignificant(tokens, i + 1);
                // Only a whole-number literal is moved; "TOP (5)" or "TOP 1.5" is copied
                // unchanged.
                if (n < end && tokens[n].kind == K::Number && !text(n).contains(QLatin1Char('.'))) {
                    limit = text(n).toString();
                    i = n + 1;
                    if (i < end && tokens[i].kind == K::Space)
                        ++i;
                    continue;
                }
            }
            if (word == QLatin1String("UNION") || word == QLatin1String("INTERSECT") || word == QLatin1String("EXCEPT"))
                setOperation = true;
            // Only a call is replaced; the whole range up to the matching ")" becomes rpad's
            // expression.
            if (kind_ == DbKind::SQLite && word == QLatin1String("RPAD")) {
                const qsizetype open = SqlTokenizer::NextSignificant(tokens, i + 1);
                if (open < end && SqlTokenizer::IsPunct(sql, tokens[open], QLatin1Char('('))) {
                    const qsizetype close = Closing(sql, tokens, open, end);
                    out += rpad(sql, tokens, open, close);
                    i = close + 1;
                    previous.clear();
                    continue;
                }
            }
            beforePrevious = previous;
            previous = word;
        } else if (t.kind != K::Space && t.kind != K::Comment) {
            beforePrevious = previous;
            previous.clear();
        }
        out += text(i);
        ++i;
    }
    if (!limit.isEmpty()) {
        // A LIMIT at the end would apply to the combined result rather than to the one SELECT, so
        // this mix is refused.
        if (setOperation)
            throw SqlRefused(QStringLiteral("SELECT TOP cannot be combined with UNION, INTERSECT or EXCEPT"));
        // The LIMIT goes before trailing whitespace: "SELECT A FROM T\n" becomes "SELECT A FROM T
        // LIMIT 1\n".
        qsizetype keep = out.size();
        while (keep > 0 && out.at(keep - 1).isSpace())
            --keep;
        out.insert(keep, QStringLiteral(" LIMIT ") + limit);
    }
    return out;
}

QString SqlDialect::rpad(const QString& sql, const QList<SqlToken>& tokens, qsizetype open, qsizetype close) const
{
    // Closing found no ")" and returned the end of the token list.
    if (close >= tokens.size())
        throw SqlRefused(QStringLiteral("RPAD is missing its closing parenthesis"));
    QStringList args;
    qsizetype from = open + 1;
    int depth = 0;
    // The loop runs up to close itself, so the last argument is cut there. The ")" at close is not
    // counted, and inner pairs keep commas inside them from splitting arguments.
    for (qsizetype i = open + 1; i <= close; ++i) {
        if (SqlTokenizer::IsPunct(sql, tokens[i], QLatin1Char('(')))
            ++depth;
        else if (i < close && SqlTokenizer::IsPunct(sql, tokens[i], QLatin1Char(')')))
            --depth;
        if (i == close || (depth == 0 && SqlTokenizer::IsPunct(sql, tokens[i], QLatin1Char(',')))) {
            // Each argument is rewritten on its own, so markers and nested RPAD calls inside it
            // are handled too.
            args.append(rewrite(sql, tokens, from, i).trimmed());
            from = i + 1;
        }
    }
    if (args.size() < 2 || args.size() > 3)
        throw SqlRefused(QStringLiteral("RPAD takes two or three arguments"));
    // RPAD(n, 5, '*') becomes substr((n) || replace(hex(zeroblob(5)), '00', '*'), 1, 5). The hex
    // is ten zeros, which give "*****", so "ab" becomes "ab***". Without a third argument the fill
    // is one space.
    const QString fill = args.size() == 3 ? args.at(2) : QStringLiteral("' '");
    // zeroblob(n) written as hex is n times "00"; each becomes one fill text, and substr cuts the
    // result to n characters as PostgreSQL's rpad does (also when the text was longer).
    return QStringLiteral("substr((%1) || replace(hex(zeroblob(%2)), '00', %3), 1, %2)")
        .arg(args.at(0), args.at(1), fill);
}

} // namespace qrv::appserver
