/*
 * Provides text, number, duration and code-page helpers for the runtime. Number comparison and
 * rounding both go through the 15-significant-digit decimal form of a double, so values that print
 * alike count as equal and halves round as they print. DurationSeconds reads durations into
 * seconds with overflow checks, and SecondsToDuration writes them back. The code-page conversions
 * apply WideToAnsi or AnsiToWide to every leaf of a variant through ConvertLeaves. The Safe
 * variants wrap these so that a thrown std::exception is logged through WriteLog and the input is
 * returned.
 */
#include "runtime/LibStrs.h"

#include "runtime/LogFile.h"

#include "platform/os/CodePage.h"

#include <QStringList>
#include <QtNumeric>

#include <cmath>
#include <optional>

namespace qrv {

namespace {

// Both Normalised and RoundTo work at this precision, the count of decimal digits a double holds
// reliably.
constexpr int kSignificantDigits = 15;
const QString kDefaultDuration = QStringLiteral("000:00:00");

QStringList Pieces(const QString& text, const QString& separator)
{
    // An empty text has no pieces, and an empty separator makes the whole text one piece; "a,,b"
    // with "," gives three pieces, the middle one empty.
    if (text.isEmpty())
        return {};
    if (separator.isEmpty())
        return {text};
    return text.split(separator);
}

// The value as a user reads it, so binary noise below 15 significant digits does not count.
double Normalised(double number)
{
    if (!std::isfinite(number))
        return number;
    // Printing with 15 significant digits and reading the result back drops the last binary
    // digits, so 0.1 + 0.2 comes back as 0.3.
    return QString::number(number, 'g', kSignificantDigits).toDouble();
}

// Seconds of an "h:mm:ss" text of digits and exactly two colons, at least 8 characters long.
std::optional<qint64> DurationSeconds(const QString& text)
{
    // Eight characters is the shortest "hh:mm:ss". A longer hour part is allowed, so "1234:00:00"
    // is 1234 hours.
    if (text.size() < 8 || text.count(QLatin1Char(':')) != 2)
        return std::nullopt;
    for (const QChar c : text) {
        if (c != QLatin1Char(':') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    qint64 total = 0;
    const qint64 factors[] = {3600, 60, 1};
    const QStringList parts = text.split(QLatin1Char(':'));
    // An empty part, as in "123456::", fails toLongLong. Minutes and seconds are not limited to
    // 59, so "00:99:99" gives 99 * 60 + 99 = 6039. Overflow in either step gives nothing instead
    // of a wrapped value.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qint64 value = parts.at(i).toLongLong(&ok);
        qint64 scaled = 0;
        if (!ok || qMulOverflow(value, factors[i], &scaled) || qAddOverflow(total, scaled, &total))
            return std::nullopt;
    }
    return total;
}

// Rebuilds the value with convert applied to every element of type leafType, descending into lists
// and VarArray2D arrays to any depth. The leaf test comes first, and elements of any other type
// come back as they were.
template <typename Convert> Variant ConvertLeaves(const Variant& value, int leafType, const Convert& convert)
{
    if (value.typeId() == leafType)
        return convert(value);
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (Variant& item : list)
            item = ConvertLeaves(item, leafType, convert);
        return list;
    }
    if (value.metaType() == QMetaType::fromType<VarArray2D>()) {
        VarArray2D array = value.value<VarArray2D>();
        // Every cell from index 0 up to below Count(1) and Count(2) is replaced in a copy, and the
        // copy is returned wrapped again.
        for (int i = 0; i < array.Count(1); ++i) {
            for (int j = 0; j < array.Count(2); ++j)
                array.Set(i, j, ConvertLeaves(array.At(i, j), leafType, convert));
        }
        return Variant::fromValue(array);
    }
    return value;
}

} // namespace

QString PadLeft(const QString& text, int width, QChar fill)
{
    return text.size() < width ? QString(width - text.size(), fill) + text : text;
}

QString PadRight(const QString& text, int width, QChar fill)
{
    return text.size() < width ? text + QString(width - text.size(), fill) : text;
}

QString PieceOf(const QString& text, const QString& separator, int n)
{
    const QStringList pieces = Pieces(text, separator);
    // n counts from 1; zero, negatives and any n past the last piece give an empty text.
    return n >= 1 && n <= pieces.size() ? pieces.at(n - 1) : QString();
}

int CountPieces(const QString& text, const QString& separator)
{
    return int(Pieces(text, separator).size());
}

QString SplitFirst(QString& text, const QString& separator)
{
    // An empty separator is treated as not found, so the whole text is taken.
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    QString item;
    if (at < 0) {
        // swap hands the text over and leaves the caller's string empty in one step.
        item.swap(text);
        return item;
    }
    item = text.left(at);
    // The separator goes with the item, so "a,b,c" with "," returns "a" and leaves "b,c".
    text.remove(0, at + separator.size());
    return item;
}

QString ZeroPad(int width, qint64 number)
{
    // Through the unsigned magnitude so that the smallest qint64 has a magnitude too.
    const quint64 magnitude = number < 0 ? 0 - quint64(number) : quint64(number);
    // Width counts digits only, so ZeroPad(4, -7) gives "-0007", five characters.
    const QString digits = PadLeft(QString::number(magnitude), width, QLatin1Char('0'));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText, bool trim)
{
    QString result = text;
    // The match ignores case, so oldText "ab" also replaces "AB" and "aB".
    if (!oldText.isEmpty() && oldText != newText)
        result.replace(oldText, newText, Qt::CaseInsensitive);
    return trim ? result.trimmed() : result;
}

Variant IfThen(bool condition, const Variant& whenTrue, const Variant& whenFalse)
{
    return condition ? whenTrue : whenFalse;
}

bool IsEmptyOrNull(const Variant& value)
{
    return VarIsEmptyOrNull(value);
}

double RoundTo(int decimals, double number)
{
    // Zero, infinities and NaN come back unchanged.
    if (!std::isfinite(number) || number == 0)
        return number;
    // Rounding the decimal digits instead of adding a tiny offset keeps halves going away from
    // zero at every magnitude (1234567.005 is stored as 1234567.00499999…).
    const QString scientific = QString::number(std::fabs(number), 'e', kSignificantDigits - 1);
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    const qint64 exponent = scientific.mid(e + 1).toInt();
    const QString digits = scientific.left(e).remove(QLatin1Char('.'));
    // keep is how many leading significant digits to hold: 2.345 with 2 decimals prints as
    // "2.34500000000000e+00", exponent 0, so keep = 0 + 1 + 2 = 3 and digits is "234500000000000".
    const qint64 keep = exponent + 1 + decimals;
    // When all 15 digits would be kept, nothing is rounded and only the binary noise is dropped.
    if (keep >= kSignificantDigits)
        return Normalised(number);
    // A keep below zero means the number is below half of the last decimal: 0.004 with 0 decimals
    // has exponent -3, keep -2, and gives 0.
    if (keep < 0)
        return 0.0;
    // The digit after the kept ones decides: "234" plus 1 for the "5" gives 235. With keep 0 only
    // that first digit counts, so 0.6 with 0 decimals gives 1.
    qint64 kept = keep == 0 ? 0 : digits.left(keep).toLongLong();
    if (digits.at(keep) >= QLatin1Char('5'))
        ++kept;
    if (kept == 0)
        return 0.0;
    // Building "235e-2" as text and reading it back gives the double nearest to the decimal, 2.35,
    // rather than 235 * 0.01.
    const double magnitude = QStringLiteral("%1e%2").arg(kept).arg(-decimals).toDouble();
    return number < 0 ? -magnitude : magnitude;
}

int CompareFloat(double a, double b)
{
    const double x = Normalised(a);
    const double y = Normalised(b);
    // The 1e-10 tolerance is absolute and does not scale with the size of the values.
    if (std::fabs(x - y) < 1e-10)
        return 0;
    return x > y ? 1 : -1;
}

QString SecondsToDuration(qint64 seconds)
{
    const quint64 magnitude = seconds < 0 ? 0 - quint64(seconds) : quint64(seconds);
    // Hours take at least four digits and do not wrap at 24: 90061 seconds gives "0025:01:01".
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(magnitude / 3600, 4, 10, QLatin1Char('0'))
                             .arg(magnitude / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    return seconds < 0 ? QLatin1Char('-') + text : text;
}

TDurationSum AddDuration(const QString& first, const QString& second, int sign)
{
    const std::optional<qint64> a = DurationSeconds(first);
    const std::optional<qint64> b = DurationSeconds(second);
    qint64 sum = 0;
    // A sign other than 1 or -1, or either text failing to read, gives zero seconds with the fixed
    // default text.
    if ((sign != 1 && sign != -1) || !a || !b)
        return {0, kDefaultDuration};
    // An overflowing sum or difference is treated like bad input; a difference that is only
    // negative is kept and written with "-".
    if (sign == 1 ? qAddOverflow(*a, *b, &sum) : qSubOverflow(*a, *b, &sum))
        return {0, kDefaultDuration};
    return {sum, SecondsToDuration(sum)};
}

bool IsLoopback(const QString& address)
{
    return address == QLatin1String("127.0.0.1");
}

QByteArray WideToAnsi(const QString& text, int codePage)
{
    // An empty result for a non-empty text counts as a failed conversion. The system code page is
    // tried next and UTF-8 last, so a non-empty text never comes back empty.
    QByteArray result = os::CodePage::FromUnicode(text, codePage);
    if (result.isEmpty() && !text.isEmpty())
        result = os::CodePage::FromUnicode(text, os::CodePage::SystemAnsi());
    if (result.isEmpty() && !text.isEmpty())
        result = text.toUtf8();
    return result;
}

QString AnsiToWide(const QByteArray& text, int codePage)
{
    QString result = os::CodePage::ToUnicode(text, codePage);
    if (result.isEmpty() && !text.isEmpty())
        result = os::CodePage::ToUnicode(text, os::CodePage::SystemAnsi());
    if (result.isEmpty() && !text.isEmpty())
        result = QString::fromUtf8(text);
    return result;
}

Variant VariantToAnsi(const Variant& value, int codePage)
{
    // Only QString leaves are converted; a QByteArray already in the value is left as it is.
    return ConvertLeaves(value, QMetaType::QString,
                         [codePage](const Variant& leaf) { return Variant(WideToAnsi(leaf.toString(), codePage)); });
}

Variant VariantToWide(const Variant& value, int codePage)
{
    return ConvertLeaves(value, QMetaType::QByteArray,
                         [codePage](const Variant& leaf) { return Variant(AnsiToWide(leaf.toByteArray(), codePage)); });
}

namespace {
Variant convertLogged(const Variant& value, Variant (*convert)(const Variant&, int), int codePage)
{
    // Only std::exception is caught. Period "D" is neither "M" nor "Y", so the log file is named
    // by day.
    try {
        return convert(value, codePage);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("libstrs"), QString::fromUtf8(e.what()), QStringLiteral("D"));
        return value;
    }
}
} // namespace

Variant SafeVariantToAnsi(const Variant& value, int codePage)
{
    return convertLogged(value, &VariantToAnsi, codePage);
}

Variant SafeVariantToWide(const Variant& value, int codePage)
{
    return convertLogged(value, &VariantToWide, codePage);
}

} // namespace qrv
