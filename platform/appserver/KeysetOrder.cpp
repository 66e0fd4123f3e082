/*
 * Turns a client's order text into a total row order for paging by key, and builds the condition
 * that continues that order after a given row. The constructor splits the text at top-level commas
 * and strips each term's NULLS and ASC/DESC suffixes. It maps each term to a select item, a
 * 1-based position or an extra selected column, then appends the key items. OrderBy writes the
 * terms out, CursorOf reads one value per term from a row, and After turns such a cursor into a
 * condition whose values follow its placeholders.
 */
#include "platform/appserver/KeysetOrder.h"

#include "platform/appserver/SqlDialect.h"
#include "platform/appserver/SqlTokenizer.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/automation/Variant.h"

#include <QSqlQuery>

namespace qrv::appserver {

namespace {

bool IsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull() || VarIsNull(v);
}

} // namespace

KeysetOrder::KeysetOrder(const SelectShape& shape, const QList<int>& keyItems, const QString& order,
                         const SqlDialect& dialect)
{
    const QList<SelectShape::Item>& items = shape.Items();
    const bool nullsSmallest = dialect.Kind() == DbKind::SQLite;
    const auto addItem = [&](int item, bool descending, const QString& nulls) {
        // Without a NULLS clause, SQLite is taken to sort NULL smallest and other engines to sort
        // it largest. SQLite ascending gives true != false, so NULLs come first, while another
        // engine ascending gives false != false, so NULLs come last.
        const bool nullsFirst = nulls.isEmpty() ? nullsSmallest != descending : nulls.endsWith(QLatin1String("FIRST"));
        // The parentheses keep an appended DESC, comparison or IS NULL on the whole expression;
        // only a writable key column counts as never NULL.
        terms_.append({QLatin1Char('(') + dialect.Rewrite(items[item].expression) + QLatin1Char(')'), descending, nulls,
                       nullsFirst, items[item].writable && items[item].column.key, item});
    };

    QList<SqlToken> tokens;
    for (const SqlToken& t : SqlTokenizer::Tokenize(order, dialect.Kind()))
        if (t.kind != SqlTokenKind::Space && t.kind != SqlTokenKind::Comment)
            tokens.append(t);
    const auto word = [&](qsizetype i, const char* w) {
        return i >= 0 && i < tokens.size() && SqlTokenizer::IsWord(order, tokens[i], QLatin1String(w));
    };
    qsizetype begin = 0;
    int depth = 0;
    // The loop runs one step past the last token, so the end of the text closes the final term as
    // a comma would.
    for (qsizetype i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size()) {
            if (SqlTokenizer::IsPunct(order, tokens[i], u'('))
                ++depth;
            else if (SqlTokenizer::IsPunct(order, tokens[i], u')'))
                --depth;
            // Only commas at depth zero end a term, so COALESCE(a, b) DESC stays one term.
            if (depth != 0 || !SqlTokenizer::IsPunct(order, tokens[i], u','))
                continue;
        }
        if (i == begin && i == tokens.size() && terms_.isEmpty())
            break; // a blank order
        qsizetype end = i;
        QString nulls;
        // NULLS is stripped before the direction because it comes last: TC003 DESC NULLS LAST
        // leaves TC003 with descending set.
        if (end - begin >= 2 && word(end - 2, "NULLS") && (word(end - 1, "FIRST") || word(end - 1, "LAST"))) {
            nulls = word(end - 1, "FIRST") ? QStringLiteral("NULLS FIRST") : QStringLiteral("NULLS LAST");
            end -= 2;
        }
        bool descending = false;
        if (end > begin && (word(end - 1, "ASC") || word(end - 1, "DESC"))) {
            descending = word(end - 1, "DESC");
            --end;
        }
        if (end <= begin)
            throw SqlRefused(QStringLiteral("The order has an empty term: %1").arg(order));
        const QString text = order.mid(tokens[begin].begin, tokens[end - 1].End() - tokens[begin].begin);
        const bool single = end - begin == 1;
        begin = i + 1;
        if (single && tokens[end - 1].kind == SqlTokenKind::Word && shape.IndexOf(text) >= 0) {
            addItem(shape.IndexOf(text), descending, nulls);
            continue;
        }
        // A number is a 1-based position: 2 on a select of three items picks item index 1, while
        // 0, 4 or a number beyond int is refused.
        if (single && tokens[end - 1].kind == SqlTokenKind::Number) {
            bool ok = false;
            const int position = text.toInt(&ok);
            if (!ok || position < 1 || position > items.size())
                throw SqlRefused(
                    QStringLiteral("The order names column %1 of a select of %2 columns").arg(text).arg(items.size()));
            addItem(position - 1, descending, nulls);
            continue;
        }
        // Any other term is selected as an extra column after the items and any earlier extras:
        // with three items, the first such term is read from column 3 as QRV_ORDER1.
        const bool nullsFirst = nulls.isEmpty() ? nullsSmallest != descending : nulls.endsWith(QLatin1String("FIRST"));
        terms_.append({QLatin1Char('(') + dialect.Rewrite(text) + QLatin1Char(')'), descending, nulls, nullsFirst,
                       false, int(items.size() + extraItems_.size())});
        extraItems_.append(QLatin1Char('(') + text + QStringLiteral(") AS QRV_ORDER%1").arg(extraItems_.size() + 1));
    }
    // Key items follow ascending with the engine's NULL placement, so they break any tie the
    // client's terms leave.
    for (int item : keyItems)
        addItem(item, false, QString());
}

QString KeysetOrder::OrderBy() const
{
    QStringList parts;
    for (const Term& t : terms_) {
        QString part = t.expression;
        if (t.descending)
            part += QStringLiteral(" DESC");
        if (!t.nulls.isEmpty())
            part += QLatin1Char(' ') + t.nulls;
        parts.append(part);
    }
    return parts.join(QLatin1String(", "));
}

QVariantList KeysetOrder::CursorOf(const QSqlQuery& query) const
{
    QVariantList cursor;
    cursor.reserve(terms_.size());
    // Values are read by index, so the query must select the select's items followed by
    // ExtraItems, in that order.
    for (const Term& t : terms_)
        cursor.append(query.value(t.column));
    return cursor;
}

// For each term i that can sort after the cursor, one alternative requires equality on the terms
// before i and "after" on term i. Example with a ascending and NULLs last, then key k, and cursor
// (5, 7): ((a) > ? OR (a) IS NULL) OR ((a) = ? AND (k) > ?), with values [5, 5, 7].
QString KeysetOrder::After(const QVariantList& cursor, QVariantList& boundValues) const
{
    QVariantList values;
    // Rows after the cursor: equal on the first i terms and after it on term i, for some i.
    QStringList alternatives;
    QStringList equal;
    QVariantList equalValues;
    for (qsizetype i = 0; i < terms_.size(); ++i) {
        const Term& t = terms_[i];
        const QVariant& v = cursor.at(i);
        QString after;
        QVariantList afterValues;
        // After a NULL, only non-NULL values follow when NULLs come first; when NULLs come last
        // nothing follows, and term i adds no alternative.
        if (IsNull(v)) {
            if (t.nullsFirst)
                after = t.expression + QStringLiteral(" IS NOT NULL");
        } else {
            after = t.expression + (t.descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?"));
            afterValues.append(v);
            if (!t.nullsFirst && !t.neverNull)
                after = QLatin1Char('(') + after + QStringLiteral(" OR ") + t.expression + QStringLiteral(" IS NULL)");
        }
        if (!after.isEmpty()) {
            QStringList all = equal;
            all.append(after);
            alternatives.append(QLatin1Char('(') + all.join(QLatin1String(" AND ")) + QLatin1Char(')'));
            values += equalValues;
            values += afterValues;
        }
        if (IsNull(v)) {
            equal.append(t.expression + QStringLiteral(" IS NULL"));
        } else {
            equal.append(t.expression + QStringLiteral(" = ?"));
            equalValues.append(v);
        }
    }
    // This happens when every cursor value is NULL on a term whose NULLs sort last, so no row
    // follows.
    if (alternatives.isEmpty())
        return QStringLiteral("1 = 0");
    QString condition = QLatin1Char('(') + alternatives.join(QLatin1String(" OR ")) + QLatin1Char(')');
    // A bound on the first term lets the engine start its index scan at the cursor.
    const Term& first = terms_.front();
    // The bound only repeats what the alternatives imply. It is skipped where NULLs may follow the
    // cursor on the first term, because it would drop those rows. Its value is prepended to match
    // its placeholder's place.
    if (!IsNull(cursor.front()) && (first.nullsFirst || first.neverNull)) {
        condition = first.expression + (first.descending ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?")) +
                    QStringLiteral(" AND ") + condition;
        values.prepend(cursor.front());
    }
    boundValues += values;
    return condition;
}

} // namespace qrv::appserver
