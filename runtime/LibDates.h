#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Date kinds: 1 year-month-day, 2 month-day-year, 3 day-month-year, 4 and 5 year-month-day with
// the year counted from 1911 (at least two digits for 4, three for 5). A kind outside 1-5 is
// shown and read like kind 1, except that a date field then takes no date. Only the first character of a separator is
// used; an empty one means none.
namespace qrv {

// The date shown by kind, e.g. "2026/12/08" for kind 1; empty for a null date.
QString FormatDateByKind(const QDate& date, int kind, const QString& separator);
// The date by kind followed by " hh:nn:ss:zzz"; empty for an invalid value.
QString FormatDateTimeByKind(const QDateTime& value, int kind, const QString& separator);

// A date typed by kind into a date field; days past the month's end roll into the next month;
// a null date when the text holds no date or the kind is not one of the five.
QDate ParseDateEntry(const QString& text, int kind, const QString& separator);
// A date typed by kind into a text field as "YYYYMMDD", or "0" (store null) when a part is
// missing or not positive; the day is left to IsValidDateText.
QString ParseDateEntryText(const QString& text, int kind, const QString& separator);

// True for an 8-digit "YYYYMMDD" that is a real date from 17530101 to 99991231.
bool IsValidDateText(const QString& text);
// The date of an 8-digit "YYYYMMDD"; a null date for anything else.
QDate DateFromText(const QString& text);
// The date as "YYYYMMDD"; empty for a null date or a year outside 1-9999.
QString DateToText(const QDate& date);
// The wall-clock date-time (as UTC) of a 17-digit "YYYYMMDDhhnnsszzz"; invalid for anything else.
QDateTime DateTimeFromText(const QString& text);
// The date-time as the 17-digit "YYYYMMDDhhnnsszzz"; empty for an invalid value.
QString DateTimeToText(const QDateTime& value);

// The entry mask of a date by kind, e.g. "9999/99/99;1; " for kind 1 with "/".
QString DateEditMask(int kind, const QString& separator);

} // namespace qrv
