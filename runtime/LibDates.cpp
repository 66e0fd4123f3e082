/*
 * Converts dates between the screen forms of five date kinds, the 8-digit "YYYYMMDD" text and the
 * 17-digit date-time text. LayoutOf turns a kind into the order of the three parts, the year's
 * width and a year offset. Formatting, the entry mask and entry reading all walk that same order,
 * so they agree for each kind. Reading an entry goes through EntryParts and then ReadEntry;
 * ParseDateEntry then builds a QDate from the result and ParseDateEntryText builds text. The
 * stored-text readers share the digit check AllDigits.
 */
#include "runtime/LibDates.h"

#include "runtime/LibStrs.h"

#include <QStringList>
#include <QTime>

#include <array>
#include <optional>

namespace qrv {

namespace {

enum class Part { Year, Month, Day };

// How a kind lays out a date: the order of its three parts, the digits the year takes (month and
// day always take two), and the amount subtracted from the year when shown and added back when
// read.
struct Layout {
    std::array<Part, 3> order;
    int yearWidth;
    int yearOffset;
};

struct YearMonthDay {
    qint64 year;
    qint64 month;
    qint64 day;
};

// Kinds 2 to 5 have their own layouts; every other kind, 1 included, gets the four-digit
// year-month-day layout.
Layout LayoutOf(int kind)
{
    switch (kind) {
    case 2: return {{Part::Month, Part::Day, Part::Year}, 4, 0};
    case 3: return {{Part::Day, Part::Month, Part::Year}, 4, 0};
    case 4: return {{Part::Year, Part::Month, Part::Day}, 2, 1911};
    case 5: return {{Part::Year, Part::Month, Part::Day}, 3, 1911};
    default: return {{Part::Year, Part::Month, Part::Day}, 4, 0};
    }
}

int WidthOf(const Layout& layout, Part part)
{
    return part == Part::Year ? layout.yearWidth : 2;
}

// Only the first character counts, so "//" separates like "/", and an empty text gives no
// separator.
QString SeparatorOf(const QString& separator)
{
    return separator.left(1);
}

// An empty text passes, so callers check the length first.
bool AllDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The three parts of an entry in the kind's order: split at the separator, or without one read
// at the positions of the kind's entry mask; empty when the entry has another shape.
QStringList EntryParts(const QString& text, const Layout& layout, const QString& separator)
{
    const QString entry = text.trimmed();
    if (!separator.isEmpty()) {
        // With a separator exactly three pieces are needed; "1/2" or "1/2/3/4" give no parts.
        const QStringList parts = entry.split(separator);
        return parts.size() == 3 ? parts : QStringList();
    }
    // Without a separator the parts are cut at fixed widths, so kind 1 cuts "12345678" into
    // "1234", "56" and "78". A shorter entry leaves short or empty parts, which ReadEntry's number
    // check refuses; a longer one is refused here.
    QStringList parts;
    qsizetype at = 0;
    for (const Part part : layout.order) {
        parts << entry.mid(at, WidthOf(layout, part));
        at += WidthOf(layout, part);
    }
    return entry.size() > at ? QStringList() : parts;
}

// Year, month and day of an entry, the year offset applied; nothing unless all three parts
// are positive numbers.
std::optional<YearMonthDay> ReadEntry(const QString& text, int kind, const QString& separator)
{
    const Layout layout = LayoutOf(kind);
    const QStringList parts = EntryParts(text, layout, SeparatorOf(separator));
    if (parts.isEmpty())
        return std::nullopt;
    YearMonthDay ymd{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Spaces around a part are allowed; zero, a negative value or a non-number ends the
        // reading with nothing.
        const int value = parts.at(i).trimmed().toInt(&ok);
        if (!ok || value <= 0)
            return std::nullopt;
        switch (layout.order.at(i)) {
        // The offset is added in 64 bits. Kind 4 reads "89" as year 2000.
        case Part::Year: ymd.year = qint64(value) + layout.yearOffset; break;
        case Part::Month: ymd.month = value; break;
        case Part::Day: ymd.day = value; break;
        }
    }
    return ymd;
}

} // namespace

QString FormatDateByKind(const QDate& date, int kind, const QString& separator)
{
    if (!date.isValid())
        return QString();
    const Layout layout = LayoutOf(kind);
    QStringList parts;
    for (const Part part : layout.order) {
        switch (part) {
        // The shown year is the real year minus the offset, padded to the kind's width but never
        // cut: year 2000 is "89" for kind 4 and "089" for kind 5.
        case Part::Year: parts << ZeroPad(layout.yearWidth, date.year() - layout.yearOffset); break;
        case Part::Month: parts << ZeroPad(2, date.month()); break;
        case Part::Day: parts << ZeroPad(2, date.day()); break;
        }
    }
    return parts.join(SeparatorOf(separator));
}

QString FormatDateTimeByKind(const QDateTime& value, int kind, const QString& separator)
{
    if (!value.isValid())
        return QString();
    const QTime time = value.time();
    return FormatDateByKind(value.date(), kind, separator) +
           QStringLiteral(" %1:%2:%3:%4")
               .arg(ZeroPad(2, time.hour()), ZeroPad(2, time.minute()), ZeroPad(2, time.second()),
                    ZeroPad(3, time.msec()));
}

QDate ParseDateEntry(const QString& text, int kind, const QString& separator)
{
    if (kind < 1 || kind > 5)
        return QDate();
    const std::optional<YearMonthDay> ymd = ReadEntry(text, kind, separator);
    // A date field holds only what "YYYYMMDD" can store, so years past 9999 give no date.
    if (!ymd || ymd->month > 12 || ymd->year > 9999)
        return QDate();
    // The day is added to the first of the month rather than passed to QDate, so an overlong day
    // rolls forward. In a non-leap year, month 2 day 30 becomes the second of March; the month is
    // already known to be 1-12.
    const QDate date = QDate(int(ymd->year), int(ymd->month), 1).addDays(ymd->day - 1);
    // Rolled days can carry 9999 into the next year, so the year is checked again.
    return date.year() <= 9999 ? date : QDate();
}

QString ParseDateEntryText(const QString& text, int kind, const QString& separator)
{
    const std::optional<YearMonthDay> ymd = ReadEntry(text, kind, separator);
    if (!ymd)
        return QStringLiteral("0");
    // Month and day are not range-checked here; a part wider than two digits, such as month 123,
    // makes the text longer than eight characters.
    return ZeroPad(4, ymd->year) + ZeroPad(2, ymd->month) + ZeroPad(2, ymd->day);
}

bool IsValidDateText(const QString& text)
{
    // Comparing the bounds as text works because DateFromText has already required exactly eight
    // digits, and for those text order equals numeric order.
    return DateFromText(text).isValid() && text >= QLatin1String("17530101") && text <= QLatin1String("99991231");
}

QDate DateFromText(const QString& text)
{
    if (text.size() != 8 || !AllDigits(text))
        return QDate();
    // QDate gives an invalid date for an impossible month or day, such as month 13 or day 30 of
    // month 2.
    return QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
}

QString DateToText(const QDate& date)
{
    // QDate allows years below 1 and above 9999; only years 1-9999 fit four digits.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QString();
    return ZeroPad(4, date.year()) + ZeroPad(2, date.month()) + ZeroPad(2, date.day());
}

QDateTime DateTimeFromText(const QString& text)
{
    if (text.size() != 17 || !AllDigits(text))
        return QDateTime();
    const QDate date = DateFromText(text.left(8));
    // The last three digits are the milliseconds; an hour of 24 or a minute of 60 makes the time
    // invalid.
    const QTime time(text.mid(8, 2).toInt(), text.mid(10, 2).toInt(), text.mid(12, 2).toInt(), text.mid(14, 3).toInt());
    // UTC keeps the stored wall-clock time as it is; a local time could fall into a daylight-saving gap.
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

QString DateTimeToText(const QDateTime& value)
{
    const QString date = value.isValid() ? DateToText(value.date()) : QString();
    if (date.isEmpty())
        return QString();
    const QTime time = value.time();
    return date + ZeroPad(2, time.hour()) + ZeroPad(2, time.minute()) + ZeroPad(2, time.second()) +
           ZeroPad(3, time.msec());
}

QString DateEditMask(int kind, const QString& separator)
{
    const Layout layout = LayoutOf(kind);
    QStringList parts;
    for (const Part part : layout.order)
        parts << QString(WidthOf(layout, part), QLatin1Char('9'));
    // Each digit position becomes "9", so kind 5 with "-" gives "999-99-99;1; ".
    return parts.join(SeparatorOf(separator)) + QStringLiteral(";1; ");
}

} // namespace qrv
