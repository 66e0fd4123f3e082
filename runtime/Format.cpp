/*
 * Builds text from a printf-like pattern and a QVariantList. Each specifier takes the next
 * argument, or the one an index names, checks its type, renders it and pads it to the width. A
 * malformed specifier, a missing argument or an argument of the wrong type raises ConvertError
 * naming the pattern.
 */
#include "runtime/Format.h"

#include "platform/automation/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace qrv {

namespace {

[[noreturn]] void Invalid(const QString& pattern)
{
    throw ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
}

// Only integral types count; bool, double and strings fail "%d", "%u", "%x" and "*".
bool IsInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar: return true;
    default: return false;
    }
}

bool IsNumber(const QVariant& v)
{
    return IsInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Digits with a thousands separator every three, as the "n" and "m" types write them.
QString Grouped(double value, int decimals)
{
    // Groups the absolute value, e.g. 1234567.891 with 2 decimals gives "1234567.89", and commas
    // go in at 4 then 1, giving "1,234,567.89".
    QString text = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    for (qsizetype i = (point < 0 ? text.size() : point) - 3; i > 0; i -= 3)
        text.insert(i, QLatin1Char(','));
    // The minus is added only if a nonzero digit remains, so -0.001 with 2 decimals gives "0.00".
    const bool nonZero = std::any_of(text.begin(), text.end(), [](QChar ch) { return ch >= u'1' && ch <= u'9'; });
    return value < 0 && nonZero ? QLatin1Char('-') + text : text;
}

} // namespace

QString Format(const QString& pattern, const QVariantList& args)
{
    QString out;
    qsizetype next = 0; // the argument the next specifier takes
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        // A lone "%" at the end of the pattern is invalid.
        if (++i >= n)
            Invalid(pattern);
        if (pattern[i] == u'%') {
            out += u'%';
            continue;
        }
        // Either "*" takes the next argument, which must be an integer, or digits are read; a
        // value over 100000 is rejected. With no digits the value stays as given, so "%.f" means
        // precision 0.
        const auto number = [&](int& value) {
            if (i < n && pattern[i] == u'*') {
                if (next >= args.size() || !IsInteger(args[next]))
                    Invalid(pattern);
                value = args[next++].toInt();
                ++i;
                return true;
            }
            bool any = false;
            while (i < n && pattern[i].isDigit()) {
                value = value * 10 + pattern[i].digitValue();
                if (value > 100000)
                    Invalid(pattern);
                ++i;
                any = true;
            }
            return any;
        };
        bool left = false;
        // An index ("%1:s") moves to that argument; other digits are the width.
        qsizetype digitsEnd = i;
        while (digitsEnd < n && pattern[digitsEnd].isDigit())
            ++digitsEnd;
        if (digitsEnd > i && digitsEnd < n && pattern[digitsEnd] == u':') {
            next = pattern.mid(i, digitsEnd - i).toInt();
            i = digitsEnd + 1;
        }
        if (i < n && pattern[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        number(width);
        int precision = -1;
        if (i < n && pattern[i] == u'.') {
            ++i;
            precision = 0;
            number(precision);
        }
        if (i >= n)
            Invalid(pattern);
        // The type letter is matched case-insensitively.
        const QChar type = pattern[i].toLower();
        if (next >= args.size())
            Invalid(pattern);
        const QVariant arg = args[next++];
        QString piece;
        switch (type.unicode()) {
        case u'd':
        case u'u': {
            if (!IsInteger(arg))
                Invalid(pattern);
            const qlonglong v = arg.toLongLong();
            // 'u' keeps the low 32 bits, so -1 gives 4294967295. 'd' zero-pads the absolute value
            // before the sign goes on, so "%.4d" of -7 gives "-0007".
            piece = QString::number(type == u'u' ? qlonglong(quint32(v)) : std::llabs(v));
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            if (type == u'd' && v < 0)
                piece.prepend(u'-');
            break;
        }
        case u'x': {
            if (!IsInteger(arg))
                Invalid(pattern);
            // Upper-case hex, zero-padded to the precision, e.g. "%.4x" of 255 gives "00FF".
            piece = QString::number(arg.toULongLong(), 16).toUpper();
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            break;
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm': {
            if (!IsNumber(arg))
                Invalid(pattern);
            const double v = arg.toDouble();
            // For 'e' the precision counts significant digits, so one fewer goes after the point.
            // With no precision 'e' and 'g' use 15 and 'f', 'n' and 'm' use 2.
            if (type == u'e')
                piece = QString::number(v, 'E', precision < 0 ? 15 : qMax(0, precision - 1));
            else if (type == u'g')
                piece = QString::number(v, 'g', precision < 0 ? 15 : precision);
            else if (type == u'f')
                piece = QString::number(v, 'f', precision < 0 ? 2 : precision);
            else
                piece = Grouped(v, precision < 0 ? 2 : precision);
            break;
        }
        case u's': {
            // Arrays are rejected, and empty or null values are accepted; the precision cuts the
            // text to that many characters.
            if (VarIsArray(arg) || (!arg.canConvert<QString>() && !VarIsEmptyOrNull(arg)))
                Invalid(pattern);
            piece = VarToStr(arg);
            if (precision >= 0 && piece.size() > precision)
                piece.truncate(precision);
            break;
        }
        default: Invalid(pattern);
        }
        // Width only pads with spaces and never truncates, e.g. "%-5d" of 42 gives "42   ".
        if (piece.size() < width)
            piece = left ? piece + QString(width - piece.size(), u' ') : QString(width - piece.size(), u' ') + piece;
        out += piece;
    }
    return out;
}

} // namespace qrv
