/*
 * Tokenizes a user-defined field's formula and rebuilds it twice from the same tokens. One copy is
 * for the guard, with every :n marker as NULL. The other is for running, with every marker as "?"
 * and its related value appended in order.
 */
#include "platform/appserver/UdfFormula.h"

#include "platform/appserver/SqlTokenizer.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"

namespace qrv::appserver {

std::optional<UdfFormula> UdfFormula::Bind(const QString& formula, DbKind kind, const QVariantList& related)
{
    const QList<SqlToken> tokens = SqlTokenizer::Tokenize(formula, kind);
    const qsizetype first = SqlTokenizer::NextSignificant(tokens, 0);
    // Only a formula whose first significant token is the word SELECT is treated as a query;
    // nullopt leaves the caller to use the text as the value itself.
    if (first >= tokens.size() || !SqlTokenizer::IsWord(formula, tokens[first], QLatin1String("SELECT")))
        return std::nullopt;
    UdfFormula out;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QStringView text = SqlTokenizer::Text(formula, tokens[i]);
        // SQLite reads ":1" as one parameter, PostgreSQL as ":" and a number side by side.
        bool marker = false;
        int n = 0;
        if (tokens[i].kind == SqlTokenKind::Parameter && text.startsWith(QLatin1Char(':'))) {
            n = text.mid(1).toInt(&marker);
        } else if (SqlTokenizer::IsPunct(formula, tokens[i], QLatin1Char(':')) && tokens[i].length == 1 &&
                   i + 1 < tokens.size() && tokens[i + 1].kind == SqlTokenKind::Number &&
                   tokens[i + 1].begin == tokens[i].End()) {
            // The number must begin exactly where the colon ends, so ": 2" stays plain text. Then
            // i skips the number token so that it is not copied a second time.
            n = SqlTokenizer::Text(formula, tokens[i + 1]).toInt(&marker);
            if (marker)
                ++i;
        }
        if (!marker) {
            out.checked += text;
            out.bound += text;
            continue;
        }
        // Markers are one-based. With two related values, ":2" binds the second and ":0" or ":3"
        // raises, and a marker used twice appends its value twice.
        if (n < 1 || n > related.size())
            throw Exception(QStringLiteral("QueryUDFData: the formula uses :%1 but %2 related values were given")
                                .arg(n)
                                .arg(related.size()));
        // The guard refuses every placeholder, so it reads the text with the markers as NULL.
        out.checked += QLatin1String("NULL");
        out.bound += QLatin1Char('?');
        out.values.append(VarToStr(related[n - 1]));
    }
    return out;
}

} // namespace qrv::appserver
