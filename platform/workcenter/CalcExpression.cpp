/*
 * Evaluates calculator text by recursive descent over a normalised copy of it. Parser first maps
 * full-width and typographic signs to ASCII. Then expression handles + and −, term handles × and
 * ÷, unary handles signs, and primary handles parentheses and numbers, each calling the next.
 * Errors are raised as ConvertError, with a message that gives the 1-based position and the
 * character as the user typed it. Evaluate refuses a result that is not finite, and Format turns
 * the value into plain text.
 */
#include "platform/workcenter/CalcExpression.h"

#include "platform/automation/Exceptions.h"

#include <cmath>

namespace qrv::workcenter {

namespace {

// Full-width forms and the typographic signs become their ASCII counterparts, so the parser sees one
// alphabet; positions stay the same because every mapping is one character to one.
QChar Normalised(QChar c)
{
    const char16_t u = c.unicode();
    // Full-width digits form one contiguous run, so the offset from the run's first code gives the
    // ASCII digit: the third full-width digit maps to '0' + 2, which is '2'.
    if (u >= 0xFF10 && u <= 0xFF19)
        return QChar(char16_t(u'0' + (u - 0xFF10)));
    switch (u) {
    case 0xFF0B: return QLatin1Char('+');
    case 0x2212:
    case 0xFF0D: return QLatin1Char('-');
    case 0x00D7:
    case 0xFF0A: return QLatin1Char('*');
    case 0x00F7:
    case 0xFF0F: return QLatin1Char('/');
    case 0xFF08: return QLatin1Char('(');
    case 0xFF09: return QLatin1Char(')');
    case 0xFF0C: return QLatin1Char(',');
    case 0xFF0E: return QLatin1Char('.');
    case 0x3000: return QLatin1Char(' ');
    default: return c;
    }
}

[[noreturn]] void Fail(const QString& reason)
{
    throw ConvertError(QStringLiteral("算式有误：") + reason);
}

class Parser {
public:
    // original_ is only a reference; it stays valid because Evaluate builds the Parser as a
    // temporary and runs it in the same expression. All scanning uses text_, while messages quote
    // original_ at the same index.
    Parser(const QString& original) : original_(original)
    {
        text_.reserve(original.size());
        for (QChar c : original)
            text_.append(Normalised(c));
    }

    double Run()
    {
        skipSpace();
        if (atEnd())
            Fail(QStringLiteral("算式为空"));
        const double value = expression();
        // Anything left after a whole expression is an error, and a stray ')' gets its own
        // message: "1+2)" stops at index 3 and reports character 4.
        if (!atEnd()) {
            if (peek() == QLatin1Char(')'))
                Fail(QStringLiteral("第%1个字符处多了右括号").arg(pos_ + 1));
            unexpected();
        }
        return value;
    }

private:
    // Every parenthesis and sign nests one level deeper, so a text like "((((…" or "----…" ends in
    // an error instead of exhausting the stack.
    class Level {
    public:
        explicit Level(int& depth) : depth_(depth)
        {
            if (++depth_ > CalcExpression::kMaxDepth)
                throw ConvertError(QStringLiteral("算式嵌套过深"));
        }
        ~Level() { --depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        int& depth_;
    };

    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    void skipSpace()
    {
        while (!atEnd() && text_[pos_].isSpace())
            ++pos_;
    }

    [[noreturn]] void unexpected() const
    {
        if (atEnd())
            Fail(QStringLiteral("结尾缺少数字"));
        Fail(QStringLiteral("第%1个字符“%2”不能出现在这里").arg(pos_ + 1).arg(original_[pos_]));
    }

    // The operators are left-associative: the loop folds each further term into value, so "10-4-3"
    // is (10-4)-3 = 3. Binary chains loop rather than recurse, so only parentheses and signs count
    // toward kMaxDepth.
    double expression()
    {
        double value = term();
        for (;;) {
            const QChar op = peek();
            if (op != QLatin1Char('+') && op != QLatin1Char('-'))
                return value;
            ++pos_;
            skipSpace();
            const double right = term();
            value = op == QLatin1Char('+') ? value + right : value - right;
        }
    }

    double term()
    {
        double value = unary();
        for (;;) {
            const QChar op = peek();
            if (op != QLatin1Char('*') && op != QLatin1Char('/'))
                return value;
            ++pos_;
            skipSpace();
            const double right = unary();
            if (op == QLatin1Char('*')) {
                value *= right;
            } else {
                if (right == 0)
                    throw ConvertError(QStringLiteral("除数不能为零"));
                value /= right;
            }
        }
    }

    double unary()
    {
        const QChar c = peek();
        // Signs may repeat, so "--3" recurses twice and gives 3, each recursion counted by a
        // Level.
        if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            Level level(depth_);
            ++pos_;
            skipSpace();
            const double value = unary();
            return c == QLatin1Char('-') ? -value : value;
        }
        return primary();
    }

    double primary()
    {
        if (peek() == QLatin1Char('(')) {
            Level level(depth_);
            const qsizetype open = pos_;
            ++pos_;
            skipSpace();
            const double value = expression();
            // If the text ends before ')', the message names where the unmatched '(' stood; any
            // other character there goes to unexpected.
            if (peek() != QLatin1Char(')')) {
                if (atEnd())
                    Fail(QStringLiteral("第%1个字符的左括号缺少右括号").arg(open + 1));
                unexpected();
            }
            ++pos_;
            skipSpace();
            return value;
        }
        return number();
    }

    // Digits with optional "," between groups of three in the integer part, and an optional
    // fraction; a misplaced separator is refused rather than guessed at.
    double number()
    {
        const qsizetype start = pos_;
        QString plain;
        int groupDigits = 0;
        bool grouped = false;
        // groupDigits counts the digits since the last ','. The first group may hold one to three
        // digits and every later group exactly three. "1,200" passes and becomes "1200". "12,34"
        // ends on a two-digit group and "1234,567" reaches a comma after four digits, so both are
        // refused.
        while (!atEnd()) {
            const QChar c = text_[pos_];
            if (c.isDigit() && c.unicode() < 128) {
                plain.append(c);
                ++groupDigits;
            } else if (c == QLatin1Char(',')) {
                if (groupDigits == 0 || (grouped && groupDigits != 3) || (!grouped && groupDigits > 3))
                    badNumber(start);
                grouped = true;
                groupDigits = 0;
            } else {
                break;
            }
            ++pos_;
        }
        if (grouped && groupDigits != 3)
            badNumber(start);
        // No separators are taken in the fraction. ".5" is read as 0.5 and a lone "." is refused.
        // A '.' or ',' right after the number, as in "1.2.3", is refused rather than read as a new
        // token.
        if (peek() == QLatin1Char('.')) {
            plain.append(QLatin1Char('.'));
            ++pos_;
            while (!atEnd() && text_[pos_].isDigit() && text_[pos_].unicode() < 128)
                plain.append(text_[pos_++]);
        }
        if (plain.isEmpty())
            unexpected();
        if (plain == QLatin1String("."))
            badNumber(start);
        if (!atEnd() && (text_[pos_] == QLatin1Char('.') || text_[pos_] == QLatin1Char(',')))
            badNumber(start);
        bool ok = false;
        const double value = plain.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            badNumber(start);
        skipSpace();
        return value;
    }

    // The message quotes the whole run of digits, ',' and '.' from start, not only the part read
    // so far, so the user sees the number as typed.
    [[noreturn]] void badNumber(qsizetype start)
    {
        qsizetype end = pos_;
        while (end < text_.size() &&
               (text_[end].isDigit() || text_[end] == QLatin1Char(',') || text_[end] == QLatin1Char('.')))
            ++end;
        Fail(QStringLiteral("数字“%1”写法不对").arg(original_.mid(start, end - start)));
    }

    const QString& original_;
    QString text_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

} // namespace

double CalcExpression::Evaluate(const QString& text)
{
    const double value = Parser(text).Run();
    // Each literal is finite, but arithmetic can still overflow, as when two 200-digit numbers are
    // multiplied.
    if (!std::isfinite(value))
        throw ConvertError(QStringLiteral("计算结果超出范围"));
    return value;
}

QString CalcExpression::Format(double value)
{
    // Fixed notation never uses an exponent. Trailing zeros and then a bare '.' are trimmed, so
    // 1234.5 gives "1234.5" and 3 gives "3". A tiny negative value rounds to "-0.0000000000", is
    // trimmed to "-0", and is shown as "0".
    QString text = QString::number(value, 'f', 10);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

} // namespace qrv::workcenter
