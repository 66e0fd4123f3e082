/*
 * Splits SQL text into tokens in one pass from left to right. Tokenize builds a Lexer over the
 * text, whose Run calls next until the cursor reaches the end. next chooses a branch by the
 * current character and the dialect, and hands longer constructs to quoted, blockComment, number,
 * word, parameterName and dollar. Each branch moves the shared cursor i_ past its construct before
 * push records the span from its start, so the tokens cover the whole text in order, each at least
 * one character long. The static helpers after the Lexer read token spans back out of that same
 * text.
 */
#include "platform/appserver/SqlTokenizer.h"

namespace qrv::appserver {

namespace {

// Both engines read only ASCII blanks as white space and every character beyond ASCII as part of an
// identifier, so the classes below are ASCII-only on purpose.
bool IsDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return IsDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool IsWordStart(QChar c)
{
    const char16_t u = c.unicode();
    // Any UTF-16 unit from 0x80 up, surrogate halves included, counts as a word character, so
    // non-ASCII runs stay inside one Word.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool IsWordPart(QChar c)
{
    // Both engines accept "$" inside an identifier ("a$b"), so "x$$T" is one word and no marker.
    return IsWordStart(c) || IsDigit(c) || c == QLatin1Char('$');
}

bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 && !IsSpace(c);
}

class Lexer {
public:
    // s_ is a reference to sql, so a Lexer lasts only as long as the Tokenize call that builds it.
    Lexer(const QString& sql, DbKind kind) : s_(sql), n_(sql.size()), kind_(kind) {}

    QList<SqlToken> Run()
    {
        while (i_ < n_)
            next();
        return tokens_;
    }

private:
    // Lookahead past the end yields a null QChar, which matches none of the characters tested, so
    // no lookahead needs its own bounds check.
    QChar at(qsizetype k) const { return k < n_ ? s_.at(k) : QChar(); }

    void push(SqlTokenKind kind, qsizetype begin, bool unterminated = false, bool escaped = false)
    {
        SqlToken t;
        t.kind = kind;
        t.begin = begin;
        // The token spans from begin to the cursor, so every caller advances i_ past the construct
        // before calling push.
        t.length = i_ - begin;
        t.unterminated = unterminated;
        t.escaped = escaped;
        tokens_.append(t);
    }

    // A run that ends with `close`, where a doubled `close` stands for one (SQL quoting).
    bool quoted(QChar close, bool backslashEscapes)
    {
        while (i_ < n_) {
            const QChar c = s_.at(i_);
            // A backslash swallows the character after it, even a closing quote; qMin keeps the
            // cursor at n_ when the backslash is the last character.
            if (backslashEscapes && c == QLatin1Char('\\')) {
                i_ = qMin(i_ + 2, n_);
                continue;
            }
            ++i_;
            if (c == close) {
                // A second close right after the first is content: for 'it''s' the run continues
                // past "''" and ends at the final quote, one token of 7 characters.
                if (at(i_) == close) {
                    ++i_;
                    continue;
                }
                return true;
            }
        }
        // The text ended before the close; the caller marks the token unterminated and it runs to
        // the end of the text.
        return false;
    }

    void blockComment(qsizetype begin)
    {
        // PostgreSQL nests block comments, SQLite does not.
        int depth = 1;
        i_ += 2;
        while (i_ < n_) {
            if (s_.at(i_) == QLatin1Char('*') && at(i_ + 1) == QLatin1Char('/')) {
                i_ += 2;
                if (--depth == 0) {
                    push(SqlTokenKind::Comment, begin);
                    return;
                }
                continue;
            }
            if (kind_ == DbKind::PostgreSQL && s_.at(i_) == QLatin1Char('/') && at(i_ + 1) == QLatin1Char('*')) {
                i_ += 2;
                ++depth;
                continue;
            }
            ++i_;
        }
        // Reached the end with depth above zero: the comment covers the rest of the text.
        push(SqlTokenKind::Comment, begin, true);
    }

    void number(qsizetype begin)
    {
        // "0x" is taken even with no hex digit after it, giving a Number of length 2.
        if (s_.at(i_) == QLatin1Char('0') && (at(i_ + 1) == QLatin1Char('x') || at(i_ + 1) == QLatin1Char('X'))) {
            i_ += 2;
            while (i_ < n_ && IsHexDigit(s_.at(i_)))
                ++i_;
            push(SqlTokenKind::Number, begin);
            return;
        }
        while (i_ < n_ && IsDigit(s_.at(i_)))
            ++i_;
        // A dot directly followed by another dot is not taken, so in "1..2" the number ends at "1"
        // and each dot becomes its own Punct.
        if (at(i_) == QLatin1Char('.') && at(i_ + 1) != QLatin1Char('.')) {
            ++i_;
            while (i_ < n_ && IsDigit(s_.at(i_)))
                ++i_;
        }
        // The exponent is taken only when a digit follows, after an optional sign: "2.5e-3" is one
        // Number, while in "1e" the number ends at "1" and "e" starts a Word.
        if ((at(i_) == QLatin1Char('e') || at(i_) == QLatin1Char('E')) &&
            (IsDigit(at(i_ + 1)) ||
             ((at(i_ + 1) == QLatin1Char('+') || at(i_ + 1) == QLatin1Char('-')) && IsDigit(at(i_ + 2))))) {
            // Skips the "e" and then either the sign or the first digit; the loop takes the
            // remaining digits.
            i_ += 2;
            while (i_ < n_ && IsDigit(s_.at(i_)))
                ++i_;
        }
        push(SqlTokenKind::Number, begin);
    }

    void word(qsizetype begin)
    {
        while (i_ < n_ && IsWordPart(s_.at(i_)))
            ++i_;
        // Only a one-letter word can be a literal prefix; toUpper makes "u&'…'" and "e'…'" match
        // too.
        if (kind_ == DbKind::PostgreSQL && i_ - begin == 1) {
            const char16_t p = s_.at(begin).toUpper().unicode();
            if (p == 'U' && at(i_) == QLatin1Char('&') &&
                (at(i_ + 1) == QLatin1Char('\'') || at(i_ + 1) == QLatin1Char('"'))) {
                // U&'…' and U&"…" read escapes chosen by a UESCAPE clause; keep them one token.
                const QChar close = at(i_ + 1);
                // Skips the "&" and the opening quote, so quoted starts inside the literal.
                i_ += 2;
                const bool closed = quoted(close, false);
                push(close == QLatin1Char('\'') ? SqlTokenKind::String : SqlTokenKind::QuotedName, begin, !closed,
                     true);
                return;
            }
            // Only PostgreSQL reaches this: on SQLite X'01' lexes as Word "X" followed by a
            // String.
            if ((p == 'E' || p == 'B' || p == 'X' || p == 'N') && at(i_) == QLatin1Char('\'')) {
                // PostgreSQL reads these prefixes as part of the literal, E'…' with backslash escapes.
                ++i_;
                const bool closed = quoted(QLatin1Char('\''), p == 'E');
                push(SqlTokenKind::String, begin, !closed, p == 'E');
                return;
            }
        }
        push(SqlTokenKind::Word, begin);
    }

    // The rest of a parameter's name, with the "::" separators SQLite reads inside one.
    void parameterName()
    {
        // "::" is taken only in pairs, so in "@::a:b" the name ends before the single ":".
        while (i_ < n_) {
            if (IsWordPart(s_.at(i_)))
                ++i_;
            else if (s_.at(i_) == QLatin1Char(':') && at(i_ + 1) == QLatin1Char(':'))
                i_ += 2;
            else
                break;
        }
    }

    void dollar(qsizetype begin)
    {
        // Only the two dollar signs become the Marker: "$$T" gives Marker "$$" followed by Word
        // "T".
        if (at(i_ + 1) == QLatin1Char('$') && IsWordStart(at(i_ + 2))) {
            i_ += 2;
            push(SqlTokenKind::Marker, begin);
            return;
        }
        if (IsDigit(at(i_ + 1)) || (kind_ == DbKind::SQLite && IsWordStart(at(i_ + 1)))) {
            ++i_;
            // Stops at "$" although IsWordPart accepts it, so on SQLite "$a$b" gives two
            // Parameters, "$a" and "$b".
            while (i_ < n_ && IsWordPart(at(i_)) && at(i_) != QLatin1Char('$'))
                ++i_;
            push(SqlTokenKind::Parameter, begin);
            return;
        }
        // Anything else could open a PostgreSQL dollar-quoted literal ($$…$$, $tag$…$tag$),
        // which nothing we accept uses.
        ++i_;
        // A lone "$" becomes a one-character Invalid token and lexing goes on with the next
        // character.
        push(SqlTokenKind::Invalid, begin);
    }

    void next()
    {
        const qsizetype begin = i_;
        const QChar c = s_.at(i_);
        // A NUL or other control character becomes its own one-character Invalid token instead of
        // ending the text.
        if (c.isNull() || IsControl(c)) {
            ++i_;
            push(SqlTokenKind::Invalid, begin);
            return;
        }
        if (IsSpace(c)) {
            while (i_ < n_ && IsSpace(s_.at(i_)))
                ++i_;
            push(SqlTokenKind::Space, begin);
            return;
        }
        if (c == QLatin1Char('-') && at(i_ + 1) == QLatin1Char('-')) {
            // The line comment stops before the line break, which then starts the following Space
            // token; a comment at the end of the text is not marked unterminated.
            while (i_ < n_ && s_.at(i_) != QLatin1Char('\n'))
                ++i_;
            push(SqlTokenKind::Comment, begin);
            return;
        }
        if (c == QLatin1Char('/') && at(i_ + 1) == QLatin1Char('*')) {
            blockComment(begin);
            return;
        }
        if (c == QLatin1Char('\'')) {
            ++i_;
            const bool closed = quoted(QLatin1Char('\''), false);
            push(SqlTokenKind::String, begin, !closed);
            return;
        }
        if (c == QLatin1Char('"')) {
            ++i_;
            const bool closed = quoted(QLatin1Char('"'), false);
            push(SqlTokenKind::QuotedName, begin, !closed);
            return;
        }
        // On PostgreSQL a backtick is not a quote and falls through to a one-character Punct.
        if (kind_ == DbKind::SQLite && c == QLatin1Char('`')) {
            ++i_;
            const bool closed = quoted(QLatin1Char('`'), false);
            push(SqlTokenKind::QuotedName, begin, !closed);
            return;
        }
        if (kind_ == DbKind::SQLite && c == QLatin1Char('[')) {
            // SQLite's [name] has no escape: it ends at the first "]".
            ++i_;
            while (i_ < n_ && s_.at(i_) != QLatin1Char(']'))
                ++i_;
            // Closed only when a "]" was found; that bracket then belongs to the token.
            const bool closed = i_ < n_;
            if (closed)
                ++i_;
            push(SqlTokenKind::QuotedName, begin, !closed);
            return;
        }
        // ".5" starts a Number, while a dot before anything other than a digit is a Punct.
        if (IsDigit(c) || (c == QLatin1Char('.') && IsDigit(at(i_ + 1)))) {
            number(begin);
            return;
        }
        if (IsWordStart(c)) {
            word(begin);
            return;
        }
        // SQLite also reads "@::name", ":::name", "$::name" and "#::name" as parameters (its Tcl variable
        // forms); PostgreSQL has none of them, and no client text needs them.
        if ((c == QLatin1Char('@') || c == QLatin1Char(':') || c == QLatin1Char('#') || c == QLatin1Char('$')) &&
            at(i_ + 1) == QLatin1Char(':') && at(i_ + 2) == QLatin1Char(':')) {
            // Skips the sigil and the "::"; the order of checks matters, because the "::" Punct
            // rule below would otherwise split ":::x" into "::" and ":x".
            i_ += 3;
            parameterName();
            push(SqlTokenKind::Parameter, begin);
            return;
        }
        if (c == QLatin1Char('$')) {
            dollar(begin);
            return;
        }
        // "?" takes any digits after it: "?12" is one Parameter, a bare "?" one of length 1.
        if (c == QLatin1Char('?')) {
            ++i_;
            while (i_ < n_ && IsDigit(s_.at(i_)))
                ++i_;
            push(SqlTokenKind::Parameter, begin);
            return;
        }
        if (c == QLatin1Char(':') && at(i_ + 1) == QLatin1Char(':')) {
            // The cast operator is one Punct of length 2, so IsPunct, which wants length 1, never
            // matches it.
            i_ += 2;
            push(SqlTokenKind::Punct, begin);
            return;
        }
        // SQLite also names a parameter by digits (":1", "@2"); PostgreSQL has no such form. "#name" is a
        // parameter on SQLite and the operator XOR before a name on PostgreSQL: refused on both.
        const QChar after = at(i_ + 1);
        // On PostgreSQL ":1" lexes as Punct ":" followed by Number "1"; on SQLite it is one
        // Parameter.
        if (((c == QLatin1Char(':') || c == QLatin1Char('@')) &&
             (IsWordStart(after) || (kind_ == DbKind::SQLite && IsDigit(after)))) ||
            (c == QLatin1Char('#') && (IsWordStart(after) || IsDigit(after)))) {
            ++i_;
            parameterName();
            push(SqlTokenKind::Parameter, begin);
            return;
        }
        ++i_;
        // Any other character is a one-character token; only ";" gets a kind of its own.
        push(c == QLatin1Char(';') ? SqlTokenKind::Semicolon : SqlTokenKind::Punct, begin);
    }

    const QString& s_;
    const qsizetype n_;
    const DbKind kind_;
    // Never exceeds n_, because every jump of two or three characters is taken only after at() has
    // seen those characters.
    qsizetype i_ = 0;
    QList<SqlToken> tokens_;
};

} // namespace

QList<SqlToken> SqlTokenizer::Tokenize(const QString& sql, DbKind kind)
{
    return Lexer(sql, kind).Run();
}

bool SqlTokenizer::IsWord(const QString& sql, const SqlToken& token, QLatin1String keyword)
{
    // Only Word tokens match, so a quoted "select" or the string 'select' is never taken for the
    // keyword.
    return token.kind == SqlTokenKind::Word && Text(sql, token).compare(keyword, Qt::CaseInsensitive) == 0;
}

bool SqlTokenizer::IsPunct(const QString& sql, const SqlToken& token, QChar c)
{
    // Compares the single character of a one-character Punct; multi-character operators such as
    // "::" never match.
    return token.kind == SqlTokenKind::Punct && token.length == 1 && sql.at(token.begin) == c;
}

qsizetype SqlTokenizer::NextSignificant(const QList<SqlToken>& tokens, qsizetype from)
{
    // Invalid, Punct, Parameter and every other kind stop the scan; only layout and comments are
    // skipped.
    while (from < tokens.size() &&
           (tokens[from].kind == SqlTokenKind::Space || tokens[from].kind == SqlTokenKind::Comment))
        ++from;
    return from;
}

} // namespace qrv::appserver
