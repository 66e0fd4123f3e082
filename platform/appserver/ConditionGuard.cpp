/*
 * Checks a client's SQL text token by token before it runs, and throws SqlRefused with a reason at
 * the first rule it breaks. The four public checks share one pass in check, which differs by mode.
 * Select needs a leading SELECT. Write needs INSERT INTO, UPDATE or DELETE FROM on a table from
 * the allowed list, and answers that list's spelling of it. Condition and Order also refuse clause
 * words outside parentheses and two values side by side. Every mode refuses statement words,
 * separators, comments, parameters, escape strings, the hidden table, named company schemas on
 * PostgreSQL and calls that ClientFunctions does not permit.
 */
#include "platform/appserver/ConditionGuard.h"

#include "platform/appserver/ClientFunctions.h"
#include "platform/appserver/SqlTokenizer.h"
#include "platform/appserver/StorageErrors.h"

#include <QSet>

#include <algorithm>

namespace qrv::appserver {

namespace {

using K = SqlTokenKind;

// Any of these words anywhere in the text refuses it, except at the positions check exempts for
// the form of a write.
const QSet<QString>& StatementWords()
{
    static const QSet<QString> words = {
        QStringLiteral("ALTER"),      QStringLiteral("ANALYZE"),    QStringLiteral("BEGIN"),
        QStringLiteral("CALL"),       QStringLiteral("CHECKPOINT"), QStringLiteral("CLUSTER"),
        QStringLiteral("COMMIT"),     QStringLiteral("COPY"),       QStringLiteral("CREATE"),
        QStringLiteral("DEALLOCATE"), QStringLiteral("DECLARE"),    QStringLiteral("DELETE"),
        QStringLiteral("DETACH"),     QStringLiteral("DISCARD"),    QStringLiteral("DO"),
        QStringLiteral("DROP"),       QStringLiteral("EXEC"),       QStringLiteral("EXECUTE"),
        QStringLiteral("GRANT"),      QStringLiteral("IMPORT"),     QStringLiteral("INSERT"),
        QStringLiteral("INTO"),       QStringLiteral("LISTEN"),     QStringLiteral("LOAD"),
        QStringLiteral("LOCK"),       QStringLiteral("MERGE"),      QStringLiteral("NOTIFY"),
        QStringLiteral("PRAGMA"),     QStringLiteral("PREPARE"),    QStringLiteral("REASSIGN"),
        QStringLiteral("REFRESH"),    QStringLiteral("REINDEX"),    QStringLiteral("RELEASE"),
        QStringLiteral("RESET"),      QStringLiteral("REVOKE"),     QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVEPOINT"),  QStringLiteral("SECURITY"),   QStringLiteral("SET"),
        QStringLiteral("SHUTDOWN"),   QStringLiteral("START"),      QStringLiteral("TRUNCATE"),
        QStringLiteral("UNLISTEN"),   QStringLiteral("UPDATE"),     QStringLiteral("UPSERT"),
        QStringLiteral("USE"),        QStringLiteral("VACUUM")};
    return words;
}

// Words that would end the expression and continue the surrounding statement.
const QSet<QString>& ClauseWords()
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"),      QStringLiteral("WHERE"),     QStringLiteral("GROUP"),
        QStringLiteral("HAVING"), QStringLiteral("ORDER"),     QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"),
        QStringLiteral("FETCH"),  QStringLiteral("UNION"),     QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
        QStringLiteral("WINDOW"), QStringLiteral("RETURNING"), QStringLiteral("WITH"),      QStringLiteral("VALUES")};
    return words;
}

// The password hashes: no client reads them, whatever it may read otherwise.
const QString kHiddenTable = QStringLiteral("QRVPW");

// Marked noreturn, so the switch cases that end in Refuse need no break and cannot fall through.
[[noreturn]] void Refuse(const QString& why)
{
    throw SqlRefused(QStringLiteral("SQL text refused: %1").arg(why));
}

} // namespace

// Write checks compare table names with this list without case; with an empty list every write is
// refused.
ConditionGuard::ConditionGuard(DbKind kind, QStringList transactionTables)
    : kind_(kind), transactionTables_(std::move(transactionTables))
{
}

void ConditionGuard::CheckCondition(const QString& condition) const
{
    check(condition, Mode::Condition);
}

void ConditionGuard::CheckOrder(const QString& order) const
{
    check(order, Mode::Order);
}

void ConditionGuard::CheckSimpleSql(const QString& sql) const
{
    check(sql, Mode::Select);
}

// Only this check answers the target table; the other three drop what check returns.
QString ConditionGuard::CheckTransactionSql(const QString& sql) const
{
    return check(sql, Mode::Write);
}

// Refuses a call unless its name is unqualified and is either a keyword or a function allowed for
// this engine.
void ConditionGuard::checkCall(const QString& sql, const QList<SqlToken>& tokens, qsizetype at) const
{
    const qsizetype next = SqlTokenizer::NextSignificant(tokens, at + 1);
    if (next >= tokens.size() || !SqlTokenizer::IsPunct(sql, tokens[next], QLatin1Char('(')))
        return;
    const QStringView name = SqlTokenizer::Text(sql, tokens[at]);
    // A qualified name (pg_catalog.f, sys.f) may reach a function of the same name that is not the allowed one.
    qsizetype before = at - 1;
    while (before >= 0 && (tokens[before].kind == K::Space || tokens[before].kind == K::Comment))
        --before;
    // For example "pg_catalog.lower(x)" is refused although lower is allowed, while "exists ("
    // passes as a keyword.
    const bool qualified = before >= 0 && SqlTokenizer::IsPunct(sql, tokens[before], QLatin1Char('.'));
    if (qualified || (!ClientFunctions::IsKeyword(name) && !ClientFunctions::IsAllowed(kind_, name)))
        Refuse(QStringLiteral("the function %1 is not allowed").arg(name.toString().toLower()));
}

QString ConditionGuard::check(const QString& sql, Mode mode) const
{
    const QList<SqlToken> tokens = SqlTokenizer::Tokenize(sql, kind_);
    // An empty list also counts as blank: a blank condition or order is accepted and answers an
    // empty string, while a blank statement is refused.
    const bool blank =
        std::all_of(tokens.cbegin(), tokens.cend(), [](const SqlToken& t) { return t.kind == K::Space; });
    if (blank) {
        if (mode == Mode::Select || mode == Mode::Write)
            Refuse(QStringLiteral("the statement is empty"));
        return QString();
    }
    const qsizetype first = SqlTokenizer::NextSignificant(tokens, 0);
    // When no token is significant but the text is not blank, all of it is comments, and it is
    // refused here.
    if (first == tokens.size())
        Refuse(QStringLiteral("comments are not allowed"));

    // The statement word of "SimpleSql" and "TransactionSQL", and for a write the words its form needs.
    QString writeKind;
    QString target;
    QSet<qsizetype> allowedWords;
    if (mode == Mode::Select) {
        if (!SqlTokenizer::IsWord(sql, tokens[first], QLatin1String("SELECT")))
            Refuse(QStringLiteral("only a SELECT statement is allowed here"));
    } else if (mode == Mode::Write) {
        // The kind check below keeps a quoted name spelled INSERT from counting as the statement
        // word.
        writeKind = SqlTokenizer::Text(sql, tokens[first]).toString().toUpper();
        if (tokens[first].kind != K::Word ||
            (writeKind != QLatin1String("INSERT") && writeKind != QLatin1String("UPDATE") &&
             writeKind != QLatin1String("DELETE")))
            Refuse(QStringLiteral("only INSERT, UPDATE or DELETE is allowed here"));
        // The positions of the statement word, INTO or FROM, the table and the first SET are
        // recorded so that the word loop does not refuse them.
        allowedWords.insert(first);
        qsizetype at = SqlTokenizer::NextSignificant(tokens, first + 1);
        if (writeKind != QLatin1String("UPDATE")) {
            const char* joiner = writeKind == QLatin1String("INSERT") ? "INTO" : "FROM";
            if (at >= tokens.size() || !SqlTokenizer::IsWord(sql, tokens[at], QLatin1String(joiner)))
                Refuse(QStringLiteral("%1 must be followed by %2 and the table").arg(writeKind, QLatin1String(joiner)));
            allowedWords.insert(at);
            at = SqlTokenizer::NextSignificant(tokens, at + 1);
        }
        // The table: T, $$T, db..T
        qsizetype tableAt = at;
        // These offsets count raw tokens, spaces included: "$$ T" leaves a space at tableAt and is
        // refused as missing, and "db . . T" falls back to "db" itself and is then refused at the
        // dot check below.
        if (at < tokens.size() && tokens[at].kind == K::Marker)
            tableAt = at + 1;
        else if (at + 3 < tokens.size() && tokens[at].kind == K::Word &&
                 SqlTokenizer::IsPunct(sql, tokens[at + 1], QLatin1Char('.')) &&
                 SqlTokenizer::IsPunct(sql, tokens[at + 2], QLatin1Char('.')))
            tableAt = at + 3;
        if (tableAt >= tokens.size() || tokens[tableAt].kind != K::Word)
            Refuse(QStringLiteral("the table of the %1 statement is missing").arg(writeKind));
        // Its column list follows it: "ATTACH (" calls nothing.
        allowedWords.insert(tableAt);
        const qsizetype after = SqlTokenizer::NextSignificant(tokens, tableAt + 1);
        // A dot after the chosen word means a qualified name such as "public.T", so only T, $$T
        // and db..T reach the allow-list.
        if (after < tokens.size() && SqlTokenizer::IsPunct(sql, tokens[after], QLatin1Char('.')))
            Refuse(QStringLiteral("the table of the %1 statement must be named plainly").arg(writeKind));
        const QString table = SqlTokenizer::Text(sql, tokens[tableAt]).toString();
        // Matching ignores case and keeps the list's own spelling, which check answers; if two
        // entries differ only in case, the later one wins.
        for (const QString& allowed : transactionTables_)
            if (allowed.compare(table, Qt::CaseInsensitive) == 0)
                target = allowed;
        if (target.isEmpty())
            Refuse(QStringLiteral("the server does not allow changes to table %1").arg(table));
        // Only the first SET after the table is exempted, so any later SET is still refused as a
        // statement word.
        if (writeKind == QLatin1String("UPDATE")) {
            for (qsizetype i = after; i < tokens.size(); ++i)
                if (SqlTokenizer::IsWord(sql, tokens[i], QLatin1String("SET"))) {
                    allowedWords.insert(i);
                    break;
                }
        }
    }

    int depth = 0;
    const SqlToken* previousOperand = nullptr; // the last significant token, when it was a literal
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // For example "'a' 'b'" and "1 \"col\"" are refused, while "1 + 2" passes because the "+"
        // token clears previousOperand.
        if (mode == Mode::Condition || mode == Mode::Order) {
            const SqlToken& t = tokens[i];
            const bool literal = t.kind == K::String || t.kind == K::Number;
            if (previousOperand && (literal || t.kind == K::QuotedName))
                Refuse(QStringLiteral("two values stand side by side without an operator: this is not one expression"));
            if (t.kind != K::Space && t.kind != K::Comment)
                previousOperand = literal ? &t : nullptr;
        }
        const SqlToken& t = tokens[i];
        switch (t.kind) {
        case K::Invalid:
            // An invalid token that starts with "$" gets its own message; every other invalid
            // token is reported as a control character.
            if (sql.at(t.begin) == QLatin1Char('$'))
                Refuse(QStringLiteral("\"$\" may only stand as the marker \"$$\" right before a table name"));
            Refuse(QStringLiteral("control characters are not allowed"));
        case K::Semicolon: Refuse(QStringLiteral("the statement separator \";\" is not allowed"));
        case K::Comment:
            if (t.unterminated)
                Refuse(QStringLiteral("an unterminated comment"));
            Refuse(QStringLiteral("comments are not allowed"));
        case K::Parameter: Refuse(QStringLiteral("parameter placeholders are not allowed"));
        case K::String:
            if (t.unterminated)
                Refuse(QStringLiteral("unbalanced quotes"));
            if (t.escaped)
                Refuse(QStringLiteral("escape string literals are not allowed"));
            break;
        case K::QuotedName: {
            if (t.unterminated)
                Refuse(QStringLiteral("unbalanced quotes"));
            if (t.escaped)
                Refuse(QStringLiteral("escape string literals are not allowed"));
            // A quoted name calls a function just as well, "pg_sleep"(1), and no allowed one needs quotes.
            const qsizetype next = SqlTokenizer::NextSignificant(tokens, i + 1);
            // The first and last characters, the quotes, are cut off before the name is
            // upper-cased, so "qrvpw" matches the hidden table and "co_x".y matches a schema.
            const QString name = sql.mid(t.begin + 1, t.length - 2).toUpper();
            if (name == kHiddenTable)
                Refuse(QStringLiteral("the table %1 is not readable").arg(kHiddenTable));
            if (kind_ == DbKind::PostgreSQL && name.startsWith(QLatin1String("CO_")) && next < tokens.size() &&
                SqlTokenizer::IsPunct(sql, tokens[next], QLatin1Char('.')))
                Refuse(QStringLiteral("a company's schema cannot be named"));
            if (next < tokens.size() && SqlTokenizer::IsPunct(sql, tokens[next], QLatin1Char('(')))
                Refuse(QStringLiteral("the function %1 is not allowed").arg(sql.mid(t.begin + 1, t.length - 2)));
            break;
        }
        case K::Marker:
            // Raw tokens are counted here too: "$$ T" has a space right after the marker and is
            // refused, and so is "x$$T", where the marker touches the word before it.
            if (i + 1 >= tokens.size() || tokens[i + 1].kind != K::Word)
                Refuse(QStringLiteral("the marker $$ must stand right before a table name"));
            if (i > 0 && tokens[i - 1].End() == t.begin &&
                (tokens[i - 1].kind == K::Word || tokens[i - 1].kind == K::Number))
                Refuse(QStringLiteral("the marker $$ must stand right before a table name"));
            break;
        case K::Punct:
            if (SqlTokenizer::IsPunct(sql, t, QLatin1Char('('))) {
                // depth counts the parentheses still open; a close without an open, as in ")(", is
                // refused at once, and any still open when the loop ends are refused after it.
                ++depth;
            } else if (SqlTokenizer::IsPunct(sql, t, QLatin1Char(')'))) {
                if (--depth < 0)
                    Refuse(QStringLiteral("unbalanced parentheses"));
            } else if (kind_ == DbKind::PostgreSQL && (SqlTokenizer::IsPunct(sql, t, QLatin1Char('\\')) ||
                                                       SqlTokenizer::IsPunct(sql, t, QLatin1Char('`')))) {
                Refuse(QStringLiteral("the character %1 is not allowed").arg(sql.at(t.begin)));
            }
            break;
        case K::Word: {
            // Exempted positions skip every word check below, the call check included.
            if (allowedWords.contains(i))
                break;
            const QString word = SqlTokenizer::Text(sql, t).toString().toUpper();
            if (word == kHiddenTable)
                Refuse(QStringLiteral("the table %1 is not readable").arg(kHiddenTable));
            // Another company's schema: the client names its own company only as "$$" or "db..".
            if (kind_ == DbKind::PostgreSQL && word.startsWith(QLatin1String("CO_")) &&
                SqlTokenizer::NextSignificant(tokens, i + 1) < tokens.size() &&
                SqlTokenizer::IsPunct(sql, tokens[SqlTokenizer::NextSignificant(tokens, i + 1)], QLatin1Char('.')))
                Refuse(QStringLiteral("a company's schema cannot be named"));
            if (StatementWords().contains(word))
                Refuse(QStringLiteral("the word %1 is not allowed").arg(word));
            // For example "a = 1 ORDER BY b" is refused, while "a IN (SELECT b FROM t)" passes
            // because its clause words stand at depth 1.
            if (depth == 0 && (mode == Mode::Condition || mode == Mode::Order) && ClauseWords().contains(word))
                Refuse(QStringLiteral("%1 is not allowed outside parentheses in a condition").arg(word));
            // Every word that is not exempted, column names included, goes to the call check,
            // which judges only words followed by "(".
            checkCall(sql, tokens, i);
            break;
        }
        case K::Space:
        // Spaces and numbers need no check of their own; in a condition or order, numbers were
        // already weighed by the operand rule above.
        case K::Number: break;
        }
    }
    // For example "(a = 1" ends the loop at depth 1 and is refused here.
    if (depth != 0)
        Refuse(QStringLiteral("unbalanced parentheses"));
    // Empty in every mode except Write, where it holds the allowed table's spelling.
    return target;
}

} // namespace qrv::appserver
