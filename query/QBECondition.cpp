/*
 * Turns what the query-by-example dialog collected into SQL fragments and saved scheme texts.
 * GeneralCondition walks the grid rows and resolves each caption through TRecordInfoList. It maps
 * the operator label to its code through the operator lines and normalises lookup labels, dates
 * and numbers. Each usable row becomes one parenthesised clause, joined by the row's logic word.
 * AdvancedTerm, MemoLine, CombinedCondition and OrderList build the advanced and body tabs' terms,
 * the body count subquery and the order list. SchemeText and ParseScheme write and read the scheme
 * text, which is split by control characters.
 */
#include "query/QBECondition.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qrv {

using dataset::FieldType;

// Matching is case-insensitive through toUpper on both sides; with duplicate captions the first
// one added wins, and nullptr means no field has that caption.
const TRecordInfo* TRecordInfoList::FindByCaption(const QString& caption) const
{
    const QString wanted = caption.toUpper();
    for (const auto& item : items_) {
        if (item.second.Caption.toUpper() == wanted)
            return &item.second;
    }
    return nullptr;
}

namespace qbe {

namespace {

// TAB separates label and code inside value and operator lines and ends each saved sort item; BEL,
// BS and ETX split the saved scheme text, and CRLF the cells of one general row.
const QChar kTab = QLatin1Char('\t');
const QChar kBel = QChar(0x07);
const QChar kBs = QChar(0x08);
const QChar kEtx = QChar(0x03);
const QString kCrLf = QStringLiteral("\r\n");

QString firstToken(const QString& line)
{
    // A line without a TAB is its own first token and has an empty second token.
    return line.section(kTab, 0, 0);
}

QString secondToken(const QString& line)
{
    return line.section(kTab, 1, 1);
}

// The stored value of a label of the field's value list; the text itself when no label matches.
QString storedValue(const TRecordInfo& info, const QString& value)
{
    for (const QString& line : info.ValueList) {
        if (firstToken(line) == value)
            return secondToken(line);
    }
    return value;
}

// The operator code of a grid cell; blank for text that is neither a label nor a code, which must never
// reach the condition.
QString operatorCode(const QString& cell, const QStringList& operatorLines)
{
    const QString text = cell.trimmed();
    // Labels are tried first and exactly, so a label wins over a code; only then is the text
    // compared with the codes ignoring case, so typing "llike" gives "LLIKE".
    for (const QString& line : operatorLines) {
        if (firstToken(line) == text)
            return secondToken(line).trimmed();
    }
    for (const QString& line : operatorLines) {
        if (secondToken(line).trimmed().compare(text, Qt::CaseInsensitive) == 0)
            return secondToken(line).trimmed();
    }
    return QString();
}

bool readInt(const QString& text, int& value)
{
    bool ok = false;
    // toInt reports blanks and non-digits as failures, leaving value at 0.
    value = text.trimmed().toInt(&ok);
    return ok;
}

QString separatorOf(const TQBEDates& dates)
{
    return dates.Separator.left(1);
}

} // namespace

// LLIKE, RLIKE and ILIKE are not SQL: GeneralCondition rewrites them to like, with the % after,
// before or around the value.
QStringList DefaultOperatorLines()
{
    return {QStringLiteral("等于\t="),       QStringLiteral("大于或等于\t>="), QStringLiteral("小于或等于\t<="),
            QStringLiteral("大于\t>"),       QStringLiteral("小于\t<"),        QStringLiteral("不等于\t<>"),
            QStringLiteral("起始于\tLLIKE"), QStringLiteral("终止于\tRLIKE"),  QStringLiteral("包含\tILIKE"),
            QStringLiteral("存在于\tIN")};
}

QStringList OperatorLabels(const QStringList& operatorLines)
{
    QStringList labels;
    for (const QString& line : operatorLines)
        labels << firstToken(line);
    return labels;
}

QString Quoted(const QString& value)
{
    // For example O'Neil becomes 'O''Neil'.
    QString inner = value;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString DateText(const QString& text, const TQBEDates& dates)
{
    // With kind 1 and "/", "2024/3/7" splits into 2024, 3 and 7 and gives "20240307"; parts after
    // the third are ignored.
    const QStringList parts = text.split(separatorOf(dates));
    if (parts.size() < 3)
        return QString();
    int a = 0, b = 0, c = 0;
    if (!readInt(parts.at(0), a) || !readInt(parts.at(1), b) || !readInt(parts.at(2), c))
        return QString();
    int year = 0, month = 0, day = 0;
    switch (dates.Kind) {
    case 1: year = a, month = b, day = c; break;
    case 2: month = a, day = b, year = c; break;
    case 3: day = a, month = b, year = c; break;
    case 4:
    // Kinds 4 and 5 add 1911 to the first part, so "113/3/7" gives "20240307".
    case 5: year = a + 1911, month = b, day = c; break;
    default: return QString();
    }
    return QString::asprintf("%d%.2d%.2d", year, month, day);
}

QString YearMonthText(const QString& text, const TQBEDates& dates)
{
    const QStringList parts = text.split(separatorOf(dates));
    // Comparing the parts as strings with "0" rejects empty parts and those sorting at or below
    // it, such as "0" or "-3"; "00" sorts above "0" and goes on to the integer read.
    if (parts.size() < 2 || !(parts.at(0) > QLatin1String("0")) || !(parts.at(1) > QLatin1String("0")))
        return QString();
    int a = 0, b = 0;
    if (!readInt(parts.at(0), a) || !readInt(parts.at(1), b))
        return QString();
    int year = 0, month = 0;
    switch (dates.Kind) {
    case 1: year = a, month = b; break;
    case 2:
    // Kinds 2 and 3 both put the month first, so "3/2024" gives "202403".
    case 3: month = a, year = b; break;
    case 4:
    case 5: year = a + 1911, month = b; break;
    default: return QString();
    }
    return QString::asprintf("%.4d%.2d", year, month);
}

QString NormalNumber(const QString& text)
{
    bool ok = false;
    // The C locale accepts only a dot as decimal point whatever the user's locale; infinities and
    // NaN are refused. Fifteen significant digits in 'g' form drop trailing zeros, so "1e3" gives
    // "1000".
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(number))
        return QString();
    return QString::number(number, 'g', 15);
}

QString InputMask(const QString& editMask)
{
    // The edit mask has up to three ';' parts: the mask, a middle part not read here, and the
    // blank character. The result is the converted mask, ';' and that blank, or '_' when none is
    // given; "9999/99/99;1; " gives "0000/00/00; ".
    const QString mask = editMask.section(QLatin1Char(';'), 0, 0);
    if (mask.isEmpty())
        return QString();
    const QString blank = editMask.section(QLatin1Char(';'), 2, 2);
    // Field masks name an optional digit 9 and a required one 0; the editor's letters mean the opposite.
    static const QHash<QChar, QChar> kinds = {
        {QLatin1Char('0'), QLatin1Char('9')}, {QLatin1Char('9'), QLatin1Char('0')},
        {QLatin1Char('#'), QLatin1Char('#')}, {QLatin1Char('L'), QLatin1Char('A')},
        {QLatin1Char('l'), QLatin1Char('a')}, {QLatin1Char('A'), QLatin1Char('N')},
        {QLatin1Char('a'), QLatin1Char('n')}, {QLatin1Char('C'), QLatin1Char('X')},
        {QLatin1Char('c'), QLatin1Char('x')}, {QLatin1Char('>'), QLatin1Char('>')},
        {QLatin1Char('<'), QLatin1Char('<')}};
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\");
    QString result;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        QChar c = mask.at(i);
        // The pair "<>" becomes the editor's '!', so "<>L" gives "!A".
        if (c == QLatin1Char('<') && i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
            result += QLatin1Char('!');
            ++i;
        } else if (c == QLatin1Char('!')) {
            continue; // where blanks go on the screen: the editor has no such choice
        } else if (kinds.contains(c)) {
            result += kinds.value(c);
        } else {
            // Any other character is a literal: an escaped one is taken as it stands, '_' becomes
            // a blank, and a literal that is one of the editor's mask signs gets a backslash so it
            // shows as text.
            if (c == QLatin1Char('\\') && i + 1 < mask.size())
                c = mask.at(++i);
            else if (c == QLatin1Char('_'))
                c = QLatin1Char(' ');
            if (special.contains(c))
                result += QLatin1Char('\\');
            result += c;
        }
    }
    result += QLatin1Char(';');
    result += blank.isEmpty() ? QStringLiteral("_") : blank.left(1);
    return result;
}

bool HoldsOnlyLiterals(const QString& text)
{
    // Any letter or digit means the user typed something; an empty text counts as only literals.
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

bool IsTextType(FieldType type)
{
    return type == FieldType::String || type == FieldType::FixedChar || type == FieldType::WideString;
}

bool IsNumberType(FieldType type)
{
    return dataset::IsNumericType(type);
}

// A narrower set than IsNumberType: AdvancedTerm quotes values of every other numeric type.
bool IsPlainNumberType(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Word ||
           type == FieldType::Float;
}

QString NormalSelectList(const QString& selectList)
{
    QStringList items = selectList.split(QLatin1Char(','));
    for (QString& item : items) {
        const int equals = int(item.indexOf(QLatin1Char('=')));
        if (equals < 0)
            continue;
        const QString alias = item.left(equals).trimmed();
        // An alias holding a blank is left as written; "A=T.F1,T.F2" becomes " T.F1 A,T.F2".
        if (!alias.isEmpty() && !alias.contains(QLatin1Char(' ')))
            item = QLatin1Char(' ') + item.mid(equals + 1).trimmed() + QLatin1Char(' ') + alias;
    }
    return items.join(QLatin1Char(','));
}

bool ContainsWord(const QString& text, const QString& word)
{
    if (word.isEmpty())
        return false;
    auto boundary = [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(' ') || c == QLatin1Char(',');
    };
    // Each occurrence is tried in turn and case counts: "F1" in "F10,F1" fails at 0, since '0'
    // follows, and matches at 4.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || boundary(text.at(at - 1))) && (end == text.size() || boundary(text.at(end))))
            return true;
    }
    return false;
}

QString GeneralExpression(const QString& fieldName, const QString& table, const QString& selectList, bool* offered)
{
    if (offered)
        *offered = true;
    const QString qualified = table.trimmed().isEmpty() ? fieldName : table + QLatin1Char('.') + fieldName;
    int number = 0;
    // A name ending in two digits that read as 1 or more, or the table ATTACH, is always compared
    // by its qualified name; "MEMO01" with table T gives "T.MEMO01".
    if ((readInt(fieldName.right(2), number) && number >= 1) || table.compare(QLatin1String("ATTACH")) == 0)
        return qualified;
    // A plain substring search: the text before the first occurrence, back to the previous comma,
    // is the expression, so field A in " T.F1 A,T.F2" gives "T.F1".
    const qsizetype at = selectList.indexOf(fieldName);
    if (at >= 0) {
        const QString before = selectList.left(at);
        const qsizetype comma = before.lastIndexOf(QLatin1Char(','));
        return comma >= 0 ? before.mid(comma + 1) : before.trimmed();
    }
    // Only an empty select list marks the field as not offered; a nonempty list lacking the name
    // falls back to the qualified name.
    if (selectList.isEmpty()) {
        if (offered)
            *offered = false;
        return QString();
    }
    return qualified;
}

QString GeneralCondition(const TRecordInfoList& records, const QList<TQBERow>& rows, const QStringList& operatorLines,
                         const TQBEDates& dates)
{
    QString condition;
    QString lastLogic;
    for (const TQBERow& row : rows) {
        const QString caption = row.Field.trimmed();
        QString op = operatorCode(row.Operator, operatorLines);
        QString value = row.Value;
        // Only the two logic words may join rows: the cell is typed text.
        const QString logic = row.Logic.trimmed().compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0
                                  ? QStringLiteral("OR")
                                  : QStringLiteral("AND");
        const TRecordInfo* info = records.FindByCaption(caption);
        // Skipped rows add nothing and leave lastLogic alone, so they never decide which word gets
        // chopped at the end.
        if (caption.isEmpty() || op.isEmpty() || value.trimmed().isEmpty() || !info)
            continue;
        const bool in = op.compare(QLatin1String("in"), Qt::CaseInsensitive) == 0;
        // An IN value is a comma list, so its labels are looked up item by item below rather than
        // on the whole text.
        if (!in)
            value = storedValue(*info, value);
        // Conversion runs after the label lookup; a value it cannot read becomes blank and drops
        // the row just below.
        if (info->Mask == TRecordInfo::MaskKind::Date)
            value = DateText(value, dates);
        else if (info->Mask == TRecordInfo::MaskKind::YearMonth)
            value = YearMonthText(value, dates);
        if (value.trimmed().isEmpty())
            continue;
        const bool text = IsTextType(info->DataType);
        const bool number = IsNumberType(info->DataType);
        if (number && !in)
            value = NormalNumber(value);
        const QString upper = op.toUpper();
        if (text || number) {
            // For ILIKE with abc the result is like '%abc%'. Besides the like forms, only text
            // values outside IN are quoted; numbers and IN lists are not quoted here.
            if (upper == QLatin1String("LLIKE"))
                op = QStringLiteral("like"), value = Quoted(value + QLatin1Char('%'));
            else if (upper == QLatin1String("RLIKE"))
                op = QStringLiteral("like"), value = Quoted(QLatin1Char('%') + value);
            else if (upper == QLatin1String("ILIKE"))
                op = QStringLiteral("like"), value = Quoted(QLatin1Char('%') + value + QLatin1Char('%'));
            else if (text && !in)
                value = Quoted(value);
        }
        if (number && value.isEmpty())
            continue;
        QString clause;
        if (in) {
            QStringList items;
            for (const QString& piece : value.split(QLatin1Char(','))) {
                const QString item = piece.trimmed();
                if (item.isEmpty())
                    continue;
                // Text items each pass the label lookup and are quoted; on a field that is neither
                // text nor number every item is dropped, and with it the row.
                if (text) {
                    items << Quoted(storedValue(*info, item));
                } else if (number) {
                    // Items go in without quotes, so each must be a number.
                    const QString normal = NormalNumber(item);
                    if (!normal.isEmpty())
                        items << normal;
                }
            }
            if (items.isEmpty())
                continue;
            clause = QStringLiteral("%1 %2 (%3)").arg(info->Expression, op, items.join(QLatin1Char(',')));
        } else {
            clause = QStringLiteral("%1 %2 %3").arg(info->Expression, op, value);
        }
        // The logic word is appended and the last three characters split off, which puts the
        // clause in parentheses with the word after it: " (T.F1 = 'x' ) AND", or " (T.F1 = 'x')
        // OR" where the blank before OR is among the three.
        clause = clause.trimmed() + QLatin1Char(' ') + logic;
        lastLogic = logic;
        condition += QStringLiteral(" (") + clause.left(clause.size() - 3) + QStringLiteral(") ") + clause.right(3);
    }
    // The last row joins nothing: its word goes.
    condition.chop(lastLogic.size());
    // With no usable row the result is an empty string.
    return condition;
}

QString AdvancedTerm(const TQBEFieldChoice& field, int operatorIndex, const QString& value, const QString& table,
                     const QString& selectList)
{
    static const char* const operators[] = {"=", ">=", "<=", ">", "<", "<>", "like", "like", "like"};
    // Indexes 6, 7 and 8 are the three like forms and place % after, before or around the value.
    if (value.isEmpty() || operatorIndex < 0 || operatorIndex > 8)
        return QString();
    QString v = value;
    if (operatorIndex == 6)
        v += QLatin1Char('%');
    else if (operatorIndex == 7)
        v.prepend(QLatin1Char('%'));
    else if (operatorIndex == 8)
        v = QLatin1Char('%') + v + QLatin1Char('%');
    const QString op = QLatin1String(operators[operatorIndex]);
    const bool plainNumber = IsPlainNumberType(field.DataType);
    // Only plain-number fields with operators 0 to 5 go unquoted; index 8 with 12 on an Integer
    // field gives like '%12%'.
    if (plainNumber && operatorIndex < 6) {
        // Compared without quotes, so only a number may go in.
        v = NormalNumber(v);
        if (v.isEmpty())
            return QString();
    } else {
        v = Quoted(v);
    }
    const QString dot = table.trimmed().isEmpty() ? QString() : QStringLiteral(".");
    // An expression standing alone in the select list is compared as it is, without the table.
    if (ContainsWord(selectList, field.Expression))
        return QStringLiteral("(%1 %2 %3)").arg(field.Expression, op, v);
    const QString upper = field.FieldName.toUpper();
    // These two fields, unless a plain number type, are compared on their first eight characters:
    // (SUBSTRING(T.CREATE_DATE ,1,8 ) >= '20240101').
    if (!plainNumber && (upper == QLatin1String("CREATE_DATE") || upper == QLatin1String("MODI_DATE")))
        return QStringLiteral("(SUBSTRING(%1%2%3 ,1,8 ) %4 %5)").arg(table, dot, field.FieldName, op, v);
    return QStringLiteral("(%1%2%3 %4 %5)").arg(table, dot, field.FieldName, op, v);
}

QString MemoLine(bool firstLine, const QString& logic, const QString& term)
{
    return firstLine ? term : QStringLiteral("  ") + logic + QLatin1Char(' ') + term;
}

QString CombinedCondition(const QString& headCondition, const QString& bodyCondition, const TQBEBodyFilter& body)
{
    const QString head = headCondition.trimmed();
    const QString detail = bodyCondition.trimmed();
    // Without a body condition the head condition comes back as given, untrimmed, even when blank.
    if (detail.isEmpty())
        return headCondition;
    const QString headDot = body.HeadTable.trimmed().isEmpty() ? QString() : QStringLiteral(".");
    const QString bodyDot = body.BodyTable.trimmed().isEmpty() ? QString() : QStringLiteral(".");
    const QStringList headKeys = body.HeadKeys.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList bodyKeys = body.BodyKeys.split(QLatin1Char(','));
    QString terms;
    // Keys pair by position: head keys "ID,NO" and body keys "ID,NO" give (H.ID=B.ID) and
    // (H.NO=B.NO), each followed by "and" so the detail condition can follow.
    for (int i = 0; i < headKeys.size(); ++i) {
        terms += QStringLiteral(" (%1%2%3=%4%5%6)")
                     .arg(body.HeadTable, headDot, headKeys.at(i).trimmed(), body.BodyTable, bodyDot,
                          i < bodyKeys.size() ? bodyKeys.at(i).trimmed() : QString());
        terms += QStringLiteral(" and ");
    }
    // The body table is named through Database and aliased by its own name, with BodyJoins after
    // it; a head row passes when the count is above zero.
    const QString subquery = QStringLiteral(" select count(*) FROM ") + body.Database + QStringLiteral("..") +
                             body.BodyTable + QLatin1Char(' ') + body.BodyTable + body.BodyJoins +
                             QStringLiteral(" where ") + terms + QStringLiteral(" ( ") + detail + QStringLiteral(" ) ");
    QString combined;
    // A blank head condition leaves only the subquery test.
    if (!head.isEmpty())
        combined = QLatin1Char('(') + head + QLatin1Char(')') + QStringLiteral(" and ");
    return combined + QStringLiteral(" (") + subquery + QStringLiteral(") > 0 ");
}

QString OrderList(const QList<TQBESortItem>& items, const QString& headTable, const QString& selectList)
{
    QString order;
    for (const TQBESortItem& item : items) {
        // The expression is the sort line's text after its TAB; lines without one are skipped.
        QString name = secondToken(item.Line).trimmed();
        if (name.isEmpty())
            continue;
        // With table T, F2 descending that the select list does not name alone gives "T.F2 desc".
        if (!ContainsWord(selectList, name) && !headTable.trimmed().isEmpty())
            name = headTable + QLatin1Char('.') + name;
        order += name + (item.Descending ? QStringLiteral(" desc,") : QStringLiteral(" asc,"));
    }
    // Drops the last comma; with no items the result stays empty.
    order.chop(1);
    return order;
}

QString SchemeText(const TQBEScheme& scheme)
{
    // The text is the row limit, then BEL. On page 0, each row's four cells follow, joined by CRLF
    // and each ended by BS. On other pages it is the head condition, ETX, each sort item as line,
    // BS, flag and TAB, then ETX, the body switch, ETX and the body condition.
    QString text = scheme.RowLimit + kBel;
    if (scheme.Page == 0) {
        for (const TQBERow& row : scheme.Rows) {
            // Rows with neither field nor value are not saved.
            if (row.Field.trimmed().isEmpty() && row.Value.trimmed().isEmpty())
                continue;
            text += QStringList{row.Field, row.Operator, row.Value, row.Logic}.join(kCrLf) + kBs;
        }
        return text;
    }
    text += scheme.HeadCondition + kEtx;
    for (const TQBESortItem& item : scheme.Sort)
        text += item.Line + kBs + (item.Descending ? QLatin1Char('1') : QLatin1Char('0')) + kTab;
    text += kEtx + (scheme.BodyOn ? QLatin1Char('1') : QLatin1Char('0')) + kEtx + scheme.BodyCondition;
    return text;
}

TQBEScheme ParseScheme(const QString& text, int page)
{
    TQBEScheme scheme;
    scheme.Page = page;
    const qsizetype bel = text.indexOf(kBel);
    // Without BEL the row limit is blank and the whole text is read as the rest.
    scheme.RowLimit = bel < 0 ? QString() : text.left(bel);
    const QString rest = bel < 0 ? text : text.mid(bel + 1);
    if (page == 0) {
        // SkipEmptyParts drops the empty piece after the last BS; missing cells read as empty
        // through value().
        for (const QString& record : rest.split(kBs, Qt::SkipEmptyParts)) {
            const QStringList cells = record.split(kCrLf);
            TQBERow row;
            row.Field = cells.value(0);
            row.Operator = cells.value(1);
            row.Value = cells.value(2);
            row.Logic = cells.value(3);
            scheme.Rows << row;
        }
        return scheme;
    }
    const QStringList parts = rest.split(kEtx);
    scheme.HeadCondition = parts.value(0);
    // "line BS flag TAB" per item; the line itself holds a TAB, so items are read from one BS to the next.
    const QStringList pieces = parts.value(1).split(kBs);
    QString line = pieces.value(0);
    // Each piece starts with the flag of the line before it, then TAB, then the next line: "C\tF1"
    // BS "1\tC\tF2" BS "0\t" gives F1 descending and F2 ascending.
    for (int i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        scheme.Sort << TQBESortItem{line, piece.startsWith(QLatin1Char('1'))};
        line = piece.mid(2);
    }
    // Anything but exactly "1" reads as off.
    scheme.BodyOn = parts.value(2) == QLatin1String("1");
    scheme.BodyCondition = parts.value(3);
    return scheme;
}

} // namespace qbe
} // namespace qrv
