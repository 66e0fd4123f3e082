#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace qrv::appserver {

enum class SqlTokenKind {
    Space,      // blanks, tabs, line breaks
    Word,       // a bare identifier or keyword
    QuotedName, // "name"; on SQLite also [name] and `name`
    String,     // 'text' with apostrophes doubled inside; on PostgreSQL also E'…' and U&'…'
    Number,
    Marker,    // "$$" right before a table name: the company database
    Parameter, // ?, ?1, :name, @name, #name, $name, $1, @::name: a placeholder the engine would bind
    Comment,   // -- to the end of the line, or /* … */
    Punct,     // any other single character ( ) , . = < > + - * / | ::
    Semicolon,
    Invalid // a control character, or a "$" that is neither a marker nor a parameter
};

struct SqlToken {
    SqlTokenKind kind = SqlTokenKind::Invalid;
    qsizetype begin = 0;
    qsizetype length = 0;
    // A string, quoted name or comment that reached the end of the text without its closing mark.
    bool unterminated = false;
    // A PostgreSQL string whose content the engine reads with escapes (E'…', U&'…').
    bool escaped = false;

    qsizetype End() const { return begin + length; }
};

// Splits SQL text into tokens the way the given engine's lexer does for the constructs that
// decide where a literal, a quoted name or a comment begins and ends; the guard and the dialect
// rewriter therefore see the same boundaries the engine will. Never throws: whatever it cannot
// read becomes an Invalid token or a token marked unterminated.
class QRV_EXPORT SqlTokenizer {
public:
    static QList<SqlToken> Tokenize(const QString& sql, DbKind kind);

    static QStringView Text(const QString& sql, const SqlToken& token)
    {
        return QStringView(sql).mid(token.begin, token.length);
    }
    // Case-insensitive comparison of a Word token with a keyword.
    static bool IsWord(const QString& sql, const SqlToken& token, QLatin1String keyword);
    static bool IsPunct(const QString& sql, const SqlToken& token, QChar c);
    // Index of the next token at or after `from` that is neither Space nor Comment; tokens.size() when none.
    static qsizetype NextSignificant(const QList<SqlToken>& tokens, qsizetype from);
};

} // namespace qrv::appserver
