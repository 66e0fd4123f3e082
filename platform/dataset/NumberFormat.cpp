/*
 * Turns doubles into text, either as a shortest form (FloatToStr) or through a sectioned format
 * string. FormatFloat splits the format into sections, parses each into a Section of digit counts
 * and literals, picks a section by sign and by whether the value rounds to zero, and writes the
 * magnitude in fixed or scientific form between that section's prefix and suffix. Parsing text
 * back is a plain C-locale conversion.
 */
#include "platform/dataset/NumberFormat.h"

#include <QStringList>

#include <cmath>

namespace qrv::dataset {

namespace {

// Everything one format section says, as parseSection reads it; apply uses it to write a
// magnitude.
struct Section {
    QString prefix;
    QString suffix;
    int minInt = 0; // "0" before the point
    int minDec = 0; // "0" after the point
    int maxDec = 0; // "0" and "#" after the point
    bool grouping = false;
    bool scientific = false;
    bool expSign = false; // E+ writes the sign of positive exponents too
    int expDigits = 0;
    bool any = false; // the section has digit placeholders
};

// Splits the format at ";" outside quotes.
QStringList splitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar ch : format) {
        // Inside quotes every character is kept, ';' included, until the matching quote; the
        // quotes stay in the text for parseSection to strip.
        if (!quote.isNull()) {
            current += ch;
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == u'"' || ch == u'\'') {
            quote = ch;
            current += ch;
        } else if (ch == u';') {
            sections << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last section is always appended, so "0.00;" gives two sections, the second empty, and
    // FormatFloat then formats negatives with the positive one.
    sections << current;
    return sections;
}

// Reads left to right: literals before the first placeholder or point form the prefix, everything
// literal after it forms the suffix. "$#,##0.00 USD" gives prefix "$", minInt 1, grouping, minDec
// and maxDec 2, suffix " USD".
Section parseSection(const QString& text)
{
    Section s;
    bool afterPoint = false;
    bool seenDigit = false;
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A quoted run adds its content without the quotes; an unclosed quote takes the rest of
        // the section.
        if (ch == u'"' || ch == u'\'') {
            const qsizetype end = text.indexOf(ch, i + 1);
            literal += text.mid(i + 1, (end < 0 ? text.size() : end) - i - 1);
            i = end < 0 ? text.size() : end;
            continue;
        }
        if (ch == u'0' || ch == u'#') {
            // Only the first placeholder closes the prefix; later literals all collect into the
            // suffix, even those between placeholders.
            if (!seenDigit) {
                s.prefix = literal;
                literal.clear();
            }
            seenDigit = true;
            s.any = true;
            // After E+ or E-, placeholders count exponent digits only.
            if (s.scientific) {
                ++s.expDigits;
                continue;
            }
            if (afterPoint) {
                ++s.maxDec;
                // minDec follows the last '0' after the point, so ".0#0" gives minDec 3 and maxDec
                // 3, while ".0##" gives 1 and 3.
                if (ch == u'0')
                    s.minDec = s.maxDec;
            } else if (ch == u'0') {
                // A '#' before the point adds nothing: integer digits are never cut, only padded
                // up to minInt.
                ++s.minInt;
            }
            continue;
        }
        // A point before any placeholder also ends the prefix; a second point, or one in the
        // exponent, becomes literal text.
        if (ch == u'.' && !afterPoint && !s.scientific) {
            if (!seenDigit) {
                s.prefix = literal;
                literal.clear();
                seenDigit = true;
            }
            afterPoint = true;
            continue;
        }
        if (ch == u',' && !s.scientific) {
            s.grouping = true;
            continue;
        }
        // E or e counts as an exponent only after a placeholder and when a sign follows; otherwise
        // it is literal text.
        if ((ch == u'E' || ch == u'e') && seenDigit && i + 1 < text.size() &&
            (text[i + 1] == u'+' || text[i + 1] == u'-')) {
            s.scientific = true;
            s.expSign = text[i + 1] == u'+';
            ++i;
            continue;
        }
        literal += ch;
    }
    // With no placeholders the whole section is literal and becomes the prefix, which apply
    // returns as it stands.
    if (seenDigit)
        s.suffix = literal;
    else
        s.prefix = literal;
    return s;
}

// Puts a comma before each group of three digits counted from the right: "1234567" becomes
// "1,234,567".
QString groupThousands(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

// Rounds to maxDec places, strips trailing zeros down to minDec, pads the integer part to minInt,
// then groups it. "#,##0.0#" with 1234.5: "1234.50" becomes "1234.5", then "1,234.5".
QString formatFixed(const Section& s, double value)
{
    QString text = QString::number(value, 'f', s.maxDec);
    QString intPart = text;
    QString decPart;
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0) {
        intPart = text.left(point);
        decPart = text.mid(point + 1);
    }
    while (decPart.size() > s.minDec && decPart.endsWith(u'0'))
        decPart.chop(1);
    // A lone zero integer part is dropped when no '0' precedes the point, so "#.00" writes 0.5 as
    // ".50".
    if (intPart == QLatin1String("0") && s.minInt == 0)
        intPart.clear();
    while (intPart.size() < s.minInt)
        intPart.prepend(u'0');
    if (s.grouping)
        intPart = groupThousands(intPart);
    QString out = intPart;
    if (!decPart.isEmpty())
        out += u'.' + decPart;
    // When both parts vanish, as with "#.##" and 0, the result falls back to "0".
    if (out.isEmpty())
        out = QStringLiteral("0");
    return out;
}

// Chooses the exponent so the mantissa has `significant` integer digits, then rounds and trims it.
// "0.00E+00" with 12345: exponent 4, mantissa "1.23", exponent padded to "04", result "1.23E+04".
QString formatScientific(const Section& s, double value)
{
    // A section with no '0' before the point still gets one mantissa digit.
    const int significant = qMax(1, s.minInt + (s.minInt == 0 ? 1 : 0));
    int exponent = value == 0.0 ? 0 : int(std::floor(std::log10(value))) - (significant - 1);
    double mantissa = value / std::pow(10.0, exponent);
    QString m = QString::number(mantissa, 'f', s.maxDec);
    // Rounding can carry the mantissa up to 10^significant, as 9.996 with two decimals gives
    // "10.00"; the exponent then grows by one and the mantissa is computed again.
    if (m.startsWith(QString::number(std::pow(10.0, significant), 'f', 0))) {
        ++exponent;
        m = QString::number(value / std::pow(10.0, exponent), 'f', s.maxDec);
    }
    if (m.contains(u'.')) {
        // Zeros stay up to minDec places after the point; a bare trailing point is then removed.
        qsizetype keep = m.indexOf(u'.') + 1 + s.minDec;
        while (m.size() > keep && m.endsWith(u'0'))
            m.chop(1);
        if (m.endsWith(u'.'))
            m.chop(1);
    }
    QString e = QString::number(std::abs(exponent));
    while (e.size() < s.expDigits)
        e.prepend(u'0');
    // Negative exponents always show '-'; positive ones show '+' only for E+, so "0E-0" writes
    // 1200 as "1E3".
    const QString sign = exponent < 0 ? QStringLiteral("-") : (s.expSign ? QStringLiteral("+") : QString());
    return m + u'E' + sign + e;
}

// The sign is never written here; FormatFloat adds it or the negative section's literals carry it.
QString apply(const Section& s, double magnitude)
{
    if (!s.any)
        return s.prefix + s.suffix;
    const QString number = s.scientific ? formatScientific(s, magnitude) : formatFixed(s, magnitude);
    return s.prefix + number + s.suffix;
}

// Decides whether the zero section applies: in fixed form, whether rounding to maxDec places gives
// 0, so "0.0" treats 0.04 as zero; in scientific form only an exact zero counts.
bool roundsToZero(const Section& s, double magnitude)
{
    if (s.scientific)
        return magnitude == 0.0;
    return QString::number(magnitude, 'f', s.maxDec).toDouble() == 0.0;
}

} // namespace

// Formats with 'g' at 15 significant digits, then rewrites Qt's exponent form: 1e+20 becomes
// "1E20", 1.5e-05 becomes "1.5E-5".
QString NumberFormat::FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return text;
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    if (exponent.startsWith(u'+') || negative)
        exponent.remove(0, 1);
    // Leading exponent zeros go, but one digit always stays.
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
}

QString NumberFormat::FormatFloat(const QString& format, double value)
{
    if (format.isEmpty())
        return FloatToStr(value);
    const QStringList sections = splitSections(format);
    const Section positive = parseSection(sections[0]);
    const double magnitude = std::abs(value);
    // A non-empty zero section wins for any value that rounds to zero under the positive section,
    // negatives included: "0.0;-0.0;nil" writes -0.04 as "nil".
    if (sections.size() >= 3 && !sections[2].isEmpty()) {
        const Section zero = parseSection(sections[2]);
        if (roundsToZero(positive, magnitude))
            return apply(zero, 0.0);
    }
    if (value < 0) {
        // The negative section gets the magnitude, so any minus must come from its own literals:
        // "0;(0)" writes -5 as "(5)".
        if (sections.size() >= 2 && !sections[1].isEmpty())
            return apply(parseSection(sections[1]), magnitude);
        // Without a negative section a minus is prefixed only when the rounded value is nonzero,
        // so "0.0" writes -0.04 as "0.0", not "-0.0".
        if (!roundsToZero(positive, magnitude))
            return u'-' + apply(positive, magnitude);
        return apply(positive, 0.0);
    }
    return apply(positive, magnitude);
}

bool NumberFormat::TryParseFloat(const QString& text, double* value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

} // namespace qrv::dataset
