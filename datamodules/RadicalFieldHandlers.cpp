/*
 * Converts between the stored forms of these fields and what the user sees and types, using the
 * data module's DateKind and DateSeparator. Stored values are fixed-width digit texts: "hhmm" for
 * times, "MMDD", "YYYYMM", "YYYY", a fraction for percentages and a count of seconds for
 * durations. Each SetText builds the stored text from an entry, and each Validate checks it
 * afterwards through refuse with a message code. Kinds 4 and 5 show years reduced by a fixed
 * offset and add it back on entry. Changing DateKind or DateSeparator affects every later call,
 * but masks already set keep the old layout until their EditMask handler runs again.
 */
#include "datamodules/RadicalCD.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "runtime/LibDates.h"
#include "runtime/LibStrs.h"

#include <QStringList>

// The published field handlers: masks, display and entry conversions and the validations of times, days,
// months, dates, month-days, year-months, years, percentages, durations and numbers. An entry that cannot
// be read stores the empty value or the value its validation then refuses with a coded message; none of
// them raises anything else.
namespace qrv {

using dataset::Field;
using dataset::FieldType;

namespace {

// Kinds 4 and 5 show a year this much below the stored four-digit year, and entries add it back;
// stored 2024 shows as 113 under kind 5.
constexpr int kRocYearOffset = 1911;

// Only the first character of the configured separator counts; an empty separator gives masks and
// entries with no separator at all.
QString Sep(const QString& separator)
{
    return separator.left(1);
}

bool IsTextField(const Field& field)
{
    return field.Storage() == dataset::StorageKind::Text;
}

bool IsDateField(const Field& field)
{
    return field.DataType() == FieldType::Date || field.DataType() == FieldType::DateTime;
}

// Trims before parsing; text that is not a whole number gives the fallback, so " 7 " gives 7 and
// "ab" gives the fallback.
int NumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Whether a text field has room for what an entry became; an entry too long for it is refused like a wrong
// one instead of failing on the field's size.
bool Fits(const Field& field, const QString& text)
{
    // Non-text fields, and text fields without a positive size, always count as having room.
    return field.Storage() != dataset::StorageKind::Text || field.Size() <= 0 || text.size() <= field.Size();
}

// A mask's blank entry ("  :  ", "  /  ") and an entry of nothing at all both clear the field.
bool IsBlankEntry(const QString& text, const QString& separator)
{
    // Every occurrence of the separator is removed before the rest is tested, so "  :  " counts as
    // blank.
    QString rest = text;
    if (!separator.isEmpty())
        rest.remove(separator);
    return rest.trimmed().isEmpty();
}

// The width of the year of a date kind as it is typed and shown.
QString YearMask(int kind)
{
    // Kind 4 gives a two-digit year, kind 5 three digits, and every other kind, including
    // out-of-range ones, four digits.
    return kind == 4 ? QStringLiteral("99") : kind == 5 ? QStringLiteral("999") : QStringLiteral("9999");
}

// A year that is not a number comes back unchanged; "1990" with width 2 gives "79".
QString RocYear(const QString& year, int width)
{
    bool ok = false;
    const int value = year.toInt(&ok);
    return ok ? ZeroPad(width, value - kRocYearOffset) : year;
}

// Two parts of a year-month or month-day entry: split at the separator, or by position without one.
QStringList TwoParts(const QString& text, const QString& separator, int firstWidth)
{
    // Splitting at the separator can give more or fewer than two parts; callers read only the
    // first two. Without a separator "0524" with firstWidth 2 gives "05" and "24".
    if (!separator.isEmpty())
        return text.split(separator);
    return {text.left(firstWidth), text.mid(firstWidth)};
}

} // namespace

// ---- time "hhmm" ----

void TdmRadical::TimeFieldEditMask(Field& field)
{
    field.SetEditMask(QStringLiteral("99:99;1; "));
}

void TdmRadical::TimeFieldGetText(Field& field, QString& text, bool /*displayText*/)
{
    if (field.IsNull()) {
        text.clear();
        return;
    }
    // The colon goes after the first two characters, or at the end of a shorter value, so "0905"
    // shows "09:05" and "9" shows "9:".
    text = field.AsString();
    text.insert(qMin<qsizetype>(2, text.size()), QLatin1Char(':'));
}

void TdmRadical::TimeFieldSetText(Field& field, const QString& text)
{
    if (IsBlankEntry(text, QStringLiteral(":"))) {
        field.Clear();
        return;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    // Each part is read and padded, so "9:5" gives "0905"; a missing or unreadable part becomes
    // "00". Hour and minute ranges are left to TimeFieldValidate.
    const QString time = ZeroPad(2, NumberOr(parts.value(0), 0)) + ZeroPad(2, NumberOr(parts.value(1), 0));
    // A part wider than two digits makes the text longer than four characters and is refused here.
    if (time.size() != 4)
        refuse(QStringLiteral("100187"), field);
    field.SetAsString(time);
}

void TdmRadical::TimeFieldValidate(Field& field)
{
    if (!editing(field))
        return;
    const QString value = field.AsString();
    if (value.isEmpty())
        return;
    // The fallback of -1 makes an unreadable part fail the range test; "2460" is refused because
    // minutes reach 60.
    const int hours = NumberOr(value.left(2), -1);
    const int minutes = NumberOr(value.mid(2), -1);
    if (value.size() != 4 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        refuse(QStringLiteral("100187"), field);
}

// ---- day and month ----

void TdmRadical::DayFieldEditMask(Field& field)
{
    field.SetEditMask(QStringLiteral("99;1; "));
}

void TdmRadical::MonthFieldEditMask(Field& field)
{
    field.SetEditMask(QStringLiteral("99;1; "));
}

void TdmRadical::DayFieldSetText(Field& field, const QString& text)
{
    // The padded day is built before the blank test, but a blank entry still clears. "ab" becomes
    // "00", which DayFieldValidate then refuses.
    const QString day = ZeroPad(2, NumberOr(text, 0));
    if (text.trimmed().isEmpty())
        field.Clear();
    else if (!Fits(field, day))
        refuse(QStringLiteral("000005"), field);
    else
        field.SetAsString(day);
}

void TdmRadical::MonthFieldSetText(Field& field, const QString& text)
{
    const QString month = ZeroPad(2, NumberOr(text, 0));
    if (text.trimmed().isEmpty())
        field.Clear();
    else if (!Fits(field, month))
        refuse(QStringLiteral("100002"), field);
    else
        field.SetAsString(month);
}

void TdmRadical::DayFieldValidate(Field& field)
{
    if (!editing(field) || field.AsString().isEmpty())
        return;
    const int day = NumberOr(field.AsString(), 0);
    // The range does not depend on the month, so day 31 passes even for a month that has fewer
    // days.
    if (day < 1 || day > 31)
        refuse(QStringLiteral("000005"), field);
}

void TdmRadical::MonthFieldValidate(Field& field)
{
    if (!editing(field) || field.AsString().isEmpty())
        return;
    const int month = NumberOr(field.AsString(), 0);
    if (month < 1 || month > 12)
        refuse(QStringLiteral("100002"), field);
}

// ---- date ----

void TdmRadical::DateFieldEditMask(Field& field)
{
    field.SetEditMask(DateEditMask(DateKind, DateSeparator));
}

void TdmRadical::DateFieldGetText(Field& field, QString& text, bool /*displayText*/)
{
    // Date-typed fields format their date, while text fields hold a date text read through
    // DateFromText.
    if (field.IsNull())
        text.clear();
    else if (IsDateField(field))
        text = FormatDateByKind(field.AsDateTime().date(), DateKind, DateSeparator);
    else
        text = FormatDateByKind(DateFromText(field.AsString()), DateKind, DateSeparator);
}

void TdmRadical::DateFieldSetText(Field& field, const QString& text)
{
    // For date-typed fields an unreadable entry clears the field instead of being refused.
    if (IsDateField(field)) {
        const QDate date = ParseDateEntry(text, DateKind, DateSeparator);
        if (date.isValid())
            field.SetAsVariant(date);
        else
            field.Clear();
        return;
    }
    const QString stored = ParseDateEntryText(text, DateKind, DateSeparator);
    // A result of "0" clears the field rather than storing it.
    if (stored == QLatin1String("0"))
        field.Clear();
    else if (!Fits(field, stored))
        refuse(QStringLiteral("000005"), field);
    else
        field.SetAsString(stored);
}

void TdmRadical::DateFieldValidate(Field& field)
{
    // Only text fields need this check; date-typed fields already hold a date or are cleared by
    // DateFieldSetText.
    if (!editing(field) || !IsTextField(field))
        return;
    const QString value = field.AsString();
    if (!value.isEmpty() && !IsValidDateText(value))
        refuse(QStringLiteral("000005"), field);
}

// ---- month and day "MMDD" ----

void TdmRadical::MDFieldEditMask(Field& field)
{
    field.SetEditMask(QStringLiteral("99") + Sep(DateSeparator) + QStringLiteral("99;1; "));
}

void TdmRadical::MDFieldGetText(Field& field, QString& text, bool /*displayText*/)
{
    const QString value = field.AsString();
    if (value.isEmpty()) {
        text.clear();
        return;
    }
    const QString month = value.left(2);
    const QString day = value.mid(2, 2);
    // With "/", stored "0524" shows "24/05" under kind 3 (day first) and "05/24" under every other
    // kind.
    text = DateKind == 3 ? day + Sep(DateSeparator) + month : month + Sep(DateSeparator) + day;
}

void TdmRadical::MDFieldSetText(Field& field, const QString& text)
{
    const QString sep = Sep(DateSeparator);
    if (IsBlankEntry(text, sep)) {
        field.Clear();
        return;
    }
    const QStringList parts = TwoParts(text, sep, 2);
    const QString first = PadLeft(parts.value(0).trimmed(), 2, QLatin1Char('0'));
    const QString second = PadLeft(parts.value(1).trimmed(), 2, QLatin1Char('0'));
    // Under kind 3 the entry is day first and is swapped back, so "24/5" gives first "24", second
    // "05" and stores "0524".
    const QString monthDay = DateKind == 3 ? second + first : first + second;
    // A part longer than two characters makes the text longer than four and is refused.
    if (monthDay.size() != 4)
        refuse(QStringLiteral("000005"), field);
    field.SetAsString(monthDay);
}

void TdmRadical::MDFieldValidate(Field& field)
{
    if (!editing(field))
        return;
    const QString value = field.AsString();
    if (value.isEmpty())
        return;
    const QDate today = DateFromText(Today);
    // The month-day is checked in the year of Today, or the current year when Today is unreadable,
    // so "0229" passes only when that year is a leap year.
    const int year = today.isValid() ? today.year() : QDate::currentDate().year();
    if (!DateFromText(ZeroPad(4, year) + value).isValid())
        refuse(QStringLiteral("000005"), field);
}

// ---- year and month "YYYYMM" ----

void TdmRadical::YMFieldEditMask(Field& field)
{
    const QString sep = Sep(DateSeparator);
    const QString year = YearMask(DateKind);
    // Kinds 2 and 3 put the month first; the other kinds put the year first.
    const bool monthFirst = DateKind == 2 || DateKind == 3;
    field.SetEditMask((monthFirst ? QStringLiteral("99") + sep + year : year + sep + QStringLiteral("99")) +
                      QStringLiteral(";1; "));
}

void TdmRadical::YMFieldGetText(Field& field, QString& text, bool /*displayText*/)
{
    const QString value = field.AsString();
    if (value.isEmpty()) {
        text.clear();
        return;
    }
    const QString sep = Sep(DateSeparator);
    const QString year = value.left(4);
    const QString month = value.mid(4, 2);
    // Stored "202405" with "/" shows "2024/05" under kind 1, "05/2024" under kinds 2 and 3, and
    // "113/05" under kind 5.
    switch (DateKind) {
    case 2:
    case 3: text = month + sep + year; break;
    case 4: text = RocYear(year, 2) + sep + month; break;
    case 5: text = RocYear(year, 3) + sep + month; break;
    default: text = year + sep + month; break;
    }
}

void TdmRadical::YMFieldSetText(Field& field, const QString& text)
{
    const QString sep = Sep(DateSeparator);
    const bool monthFirst = DateKind == 2 || DateKind == 3;
    // Without a separator the entry is cut after the month's two digits, or after the year's width
    // for this kind.
    const QStringList parts = TwoParts(text, sep, monthFirst ? 2 : YearMask(DateKind).size());
    const QString first = parts.value(0).trimmed();
    const QString second = parts.value(1).trimmed();
    const QString zero = QStringLiteral("0");
    // An entry not in exactly two parts, a kind outside 1-5, or a part that compares as text no
    // greater than "0" (empty or "0") stores an empty text.
    if (parts.size() != 2 || DateKind < 1 || DateKind > 5 || first <= zero || second <= zero) {
        field.SetAsString(QString());
        return;
    }
    const QString year = monthFirst ? second : first;
    const QString month = monthFirst ? first : second;
    const int offset = DateKind >= 4 ? kRocYearOffset : 0;
    // Under kinds 4 and 5 a typed year of 113 is stored as 2024; a year that is not a number
    // counts as 0 before the offset is added.
    const QString stored = ZeroPad(4, NumberOr(year, 0) + offset);
    const QString storedMonth = PadLeft(month, 2, QLatin1Char('0'));
    if (!Fits(field, stored + storedMonth))
        refuse(stored.size() > 4 ? QStringLiteral("200820") : QStringLiteral("100002"), field);
    field.SetAsString(stored + storedMonth);
}

void TdmRadical::YMFieldValidate(Field& field)
{
    if (!editing(field))
        return;
    const QString value = field.AsString();
    if (value.isEmpty())
        return;
    const int year = NumberOr(value.left(4), 0);
    // The year must lie in 1753-9999, and it is checked before the month.
    if (year < 1753 || year > 9999)
        refuse(QStringLiteral("200820"), field);
    const int month = NumberOr(value.mid(4, 2), 0);
    if (value.size() < 6 || month < 1 || month > 12)
        refuse(QStringLiteral("100002"), field);
}

// ---- year ----

void TdmRadical::YearFieldEditMask(Field& field)
{
    field.SetEditMask(YearMask(DateKind) + QStringLiteral(";1; "));
}

void TdmRadical::YearFieldGetText(Field& field, QString& text, bool /*displayText*/)
{
    const QString value = field.AsString();
    // Kinds 4 and 5 show the stored year reduced by the offset, in two or three digits; an empty
    // value or any other kind shows the value as it is.
    if (DateKind == 4 && !value.isEmpty())
        text = RocYear(value, 2);
    else if (DateKind == 5 && !value.isEmpty())
        text = RocYear(value, 3);
    else
        text = value;
}

void TdmRadical::YearFieldSetText(Field& field, const QString& text)
{
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    // An entry that is no number, or a kind that has no year, leaves the year empty; so does a year too long
    // for the field.
    if (!ok || DateKind < 1 || DateKind > 5) {
        field.SetAsString(QString());
        return;
    }
    // Under kind 5 an entry of "113" stores "2024".
    const QString stored = ZeroPad(4, DateKind >= 4 ? year + kRocYearOffset : year);
    field.SetAsString(Fits(field, stored) ? stored : QString());
}

// ---- percentage ----

void TdmRadical::PercentFieldEditMask(Field& field)
{
    field.SetEditMask(PercentEditMask());
}

void TdmRadical::PercentFieldGetText(Field& field, QString& text, bool /*displayText*/)
{
    // The stored fraction is shown times 100 with two decimals, so 0.125 shows "12.50%".
    text = field.IsNull() ? QString() : QString::asprintf("%3.2f%%", field.AsFloat() * 100);
}

void TdmRadical::PercentFieldSetText(Field& field, const QString& text)
{
    bool ok = false;
    // Only the text before the first '%' is read, so "12.5%" stores 0.125; an unreadable entry
    // stores 0 rather than clearing the field.
    const double number = text.section(QLatin1Char('%'), 0, 0).trimmed().toDouble(&ok);
    field.SetAsFloat(ok ? number / 100 : 0);
}

// ---- duration in seconds ----

void TdmRadical::SecondFieldEditMask(Field& field)
{
    field.SetEditMask(QStringLiteral("9999:99:99;1; "));
}

void TdmRadical::SecondFldGetText(Field& field, QString& text, bool /*displayText*/)
{
    text = field.IsNull() ? QString() : SecondsToDuration(field.AsLargeInt());
}

void TdmRadical::SecondFldSetText(Field& field, const QString& text)
{
    // An entry of "0" stores zero seconds directly.
    if (text == QLatin1String("0")) {
        field.SetAsLargeInt(0);
        return;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    // "1:2:3" is rebuilt as "0001:02:03" and stores 3723 seconds; more than four hour digits makes
    // the text longer than ten characters, which is refused.
    const QString rebuilt = ZeroPad(4, NumberOr(parts.value(0), 0)) + QLatin1Char(':') +
                            ZeroPad(2, NumberOr(parts.value(1), 0)) + QLatin1Char(':') +
                            ZeroPad(2, NumberOr(parts.value(2), 0));
    // The rebuilt text must have the layout the display shows: hhhh:mm:ss.
    const int hours = NumberOr(rebuilt.left(4), -1);
    const int minutes = NumberOr(rebuilt.mid(5, 2), -1);
    const int seconds = NumberOr(rebuilt.mid(8, 2), -1);
    if (rebuilt.size() != 10 || hours < 0 || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 60)
        refuse(QStringLiteral("100187"), field);
    field.SetAsLargeInt(qint64(hours) * 3600 + minutes * 60 + seconds);
}

// ---- numbers and code pages ----

void TdmRadical::NumberFieldDisplayFormat(Field& field, int decimals)
{
    // With no positive decimals up to seven optional decimals show; otherwise that many fixed
    // decimals, at most 11, so 2 gives "#,##0.00".
    field.SetDisplayFormat(decimals <= 0 ? QStringLiteral("#,##0.#######")
                                         : QStringLiteral("#,##0.") + QString(qMin(decimals, 11), QLatin1Char('0')));
}

void TdmRadical::NumberFieldEditFormat(Field& field)
{
    field.SetEditFormat(QStringLiteral("##0.#######"));
}

void TdmRadical::DOGetText(Field& field, QString& text, bool /*displayText*/)
{
    // DOGetText and DOSetText form a pair: stored text passes through toDisplay on the way out and
    // entries through toData on the way in.
    text = toDisplay(field.AsString());
}

void TdmRadical::DOSetText(Field& field, const QString& text)
{
    field.SetAsString(toData(text));
}

void TdmRadical::DateTimeFieldGetText(Field& field, QString& text, bool /*displayText*/)
{
    if (field.IsNull()) {
        text.clear();
        return;
    }
    if (IsDateField(field)) {
        text = FormatDateTimeByKind(field.AsDateTime(), DateKind, DateSeparator);
        return;
    }
    const QString value = field.AsString();
    // The audit stamps hold the date alone.
    text = value.size() == 8 ? FormatDateByKind(DateFromText(value), DateKind, DateSeparator)
                             : FormatDateTimeByKind(DateTimeFromText(value), DateKind, DateSeparator);
}

} // namespace qrv
