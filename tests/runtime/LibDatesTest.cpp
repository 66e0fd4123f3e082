/*
 * Tests the date helpers that show, mask, parse and store dates in five layouts called kinds. Kind
 * 1 is year/month/day, kind 2 month/day/year and kind 3 day/month/year. Kinds 4 and 5 write the
 * year counted from 1911, padded to at least two or three digits. Stored dates are eight-digit
 * yyyyMMdd text, and date-times are seventeen digits down to milliseconds. The round-trip test
 * ties these together: what FormatDateByKind shows, ParseDateEntry and ParseDateEntryText read
 * back to the same date and stored text.
 */
#include "runtime/LibDates.h"

#include <gtest/gtest.h>

#include <string>

using namespace qrv;

namespace {

const QDate kDec8(2026, 12, 8);
const QString kSlash = QStringLiteral("/");

std::string Show(const QDate& date)
{
    // Invalid dates print as null so a failed comparison stays readable.
    return date.isValid() ? date.toString(Qt::ISODate).toStdString() : "null";
}

TEST(LibDates, FormatsByKind)
{
    // 2026 minus 1911 gives 115, which kind 4 keeps whole although its pad is two digits. 2000
    // gives 89, or 089 for kind 5, and 1915 gives 4, padded to 04. Only the first character of the
    // separator is used, as -. shows; an empty one joins the parts. Kinds 0 and 9 format as kind
    // 1.
    struct Case {
        QDate date;
        int kind;
        const char* separator;
        const char* text;
    } cases[] = {
        {kDec8, 1, "/", "2026/12/08"},
        {kDec8, 2, "/", "12/08/2026"},
        {kDec8, 3, "/", "08/12/2026"},
        {kDec8, 4, "/", "115/12/08"},
        {kDec8, 5, "/", "115/12/08"},
        {QDate(2000, 12, 8), 4, "/", "89/12/08"},
        {QDate(2000, 12, 8), 5, "/", "089/12/08"},
        {QDate(1915, 1, 2), 4, "/", "04/01/02"},
        {kDec8, 2, "-", "12-08-2026"},
        {kDec8, 1, "-.", "2026-12-08"},
        {kDec8, 1, "", "20261208"},
        {QDate(987, 3, 4), 1, "/", "0987/03/04"},
        {kDec8, 0, "/", "2026/12/08"},
        {kDec8, 9, "/", "2026/12/08"},
        {QDate(), 1, "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.date) + " kind " + std::to_string(c.kind) + " '" + c.separator + "'");
        EXPECT_EQ(FormatDateByKind(c.date, c.kind, QString::fromUtf8(c.separator)), QString::fromUtf8(c.text));
    }
}

TEST(LibDates, EditMaskByKind)
{
    // Each mask follows its kind's layout with 9 for every digit and the separator between parts.
    // Kinds 4 and 5 give the year two and three places, and kind 7 falls back to kind 1.
    struct Case {
        int kind;
        const char* separator;
        const char* mask;
    } cases[] = {
        {1, "/", "9999/99/99;1; "}, {2, "-", "99-99-9999;1; "}, {3, ".", "99.99.9999;1; "}, {4, "/", "99/99/99;1; "},
        {5, "/", "999/99/99;1; "},  {1, "", "99999999;1; "},    {7, "/", "9999/99/99;1; "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateEditMask(c.kind, QString::fromUtf8(c.separator)), QString::fromUtf8(c.mask)) << c.kind;
}

TEST(LibDates, ParsesEntryIntoDate)
{
    // Out-of-range days roll over: 02-30-2026 reads as March 2 and 2026/01/32 as February 1.
    // 9999/12/32 would roll into year 10000 and so gives no date. Blanks around the text and
    // inside a part are ignored, and kind 4 also reads a three-digit year. Without a separator the
    // digits are split by the layout's widths, so 1151208 in kind 5 reads as 115, 12, 08.
    struct Case {
        const char* text;
        int kind;
        const char* separator;
        QDate date;
    } cases[] = {
        {"2026/12/08", 1, "/", kDec8},
        {"12-08-2026", 2, "-", kDec8},
        {"02-30-2026", 2, "-", QDate(2026, 3, 2)},
        {"08/12/2026", 3, "/", kDec8},
        {"89/12/08", 4, "/", QDate(2000, 12, 8)},
        {"115/12/08", 5, "/", kDec8},
        {"115/12/08", 4, "/", kDec8},
        {" 2026/12/08 ", 1, "/", kDec8},
        {"2026/1 /8 ", 1, "/", QDate(2026, 1, 8)},
        {"2026/01/32", 1, "/", QDate(2026, 2, 1)},
        {"2024/02/29", 1, "/", QDate(2024, 2, 29)},
        {"2026/12/08", 1, "/-", kDec8},
        {"20261208", 1, "", kDec8},
        {"12082026", 2, "", kDec8},
        {"08122026", 3, "", kDec8},
        {"1151208", 5, "", kDec8},
        {"2026/12/08", 6, "/", QDate()}, // a date field knows only the five kinds
        {"2026/13/08", 1, "/", QDate()},
        {"2026/00/08", 1, "/", QDate()},
        {"2026/12/00", 1, "/", QDate()},
        {"0/12/08", 4, "/", QDate()},
        {"-5/12/08", 1, "/", QDate()},
        {"abc/12/08", 1, "/", QDate()},
        {"2026/12", 1, "/", QDate()},
        {"2026/12/08/01", 1, "/", QDate()},
        {"2026-12-08", 1, "/", QDate()},
        {"10000/01/01", 1, "/", QDate()},
        {"9999/12/32", 1, "/", QDate()},
        {"99999999999/01/01", 1, "/", QDate()},
        {"202612081", 1, "", QDate()},
        {"", 1, "/", QDate()},
        {"  /  /  ", 1, "/", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(Show(ParseDateEntry(QString::fromUtf8(c.text), c.kind, QString::fromUtf8(c.separator))),
                  Show(c.date));
    }
}

TEST(LibDates, ParsesEntryIntoText)
{
    // A failure gives the text 0 rather than an empty string. Kind 0 reads as kind 1.
    struct Case {
        const char* text;
        int kind;
        const char* separator;
        const char* stored;
    } cases[] = {
        {"2026/12/8", 1, "/", "20261208"},
        {"12-08-2026", 2, "-", "20261208"},
        {"08/12/2026", 3, "/", "20261208"},
        {"89/1/2", 4, "/", "20000102"},
        {"115/12/08", 5, "/", "20261208"},
        // The day is not checked here; the validation does that.
        {"2026/02/30", 1, "/", "20260230"},
        {"2026/12/08", 0, "/", "20261208"},
        {"20261208", 1, "", "20261208"},
        {"08122026", 3, "", "20261208"},
        {"891208", 4, "", "20001208"},
        {"2026/0/08", 1, "/", "0"},
        {"abc/12/08", 1, "/", "0"},
        {"2026/12", 1, "/", "0"},
        {"2026/12/08/01", 1, "/", "0"},
        {"", 1, "/", "0"},
        {"", 1, "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(ParseDateEntryText(QString::fromUtf8(c.text), c.kind, QString::fromUtf8(c.separator)),
                  QString::fromUtf8(c.stored));
    }
}

TEST(LibDates, EveryKindReadsBackWhatItShows)
{
    const QDate dates[] = {QDate(1753, 1, 1),  QDate(1999, 2, 28), QDate(2000, 12, 8), QDate(2024, 2, 29), kDec8,
                           QDate(9999, 12, 31)};
    for (int kind = 1; kind <= 5; ++kind) {
        for (const char* separator : {"/", "-", ""}) {
            for (const QDate& date : dates) {
                // Kinds 4 and 5 count from 1911; without a separator the year must fit its mask (2 or 3 digits).
                const int fromRoc = date.year() - 1911;
                // For example, 1753 lies before 1911 and is skipped for kinds 4 and 5. 9999 gives
                // 8088, so it is skipped for both kinds when there is no separator, while 2000
                // gives 89, which kind 4 keeps.
                if (kind >= 4 && (fromRoc <= 0 || (*separator == 0 && fromRoc >= (kind == 4 ? 100 : 1000))))
                    continue;
                SCOPED_TRACE(Show(date) + " kind " + std::to_string(kind) + " '" + separator + "'");
                const QString shown = FormatDateByKind(date, kind, QString::fromUtf8(separator));
                EXPECT_EQ(Show(ParseDateEntry(shown, kind, QString::fromUtf8(separator))), Show(date));
                // The text form must equal DateToText, the eight-digit stored form.
                EXPECT_EQ(ParseDateEntryText(shown, kind, QString::fromUtf8(separator)), DateToText(date));
            }
        }
    }
}

TEST(LibDates, ValidatesStoredDateText)
{
    // Valid texts are exactly eight digits of a real date from 17530101 on. 17521231, February 30,
    // month 13, all zeros, wrong lengths, a letter, a blank, a sign and separators are refused.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"20261208", true},  {"17530101", true},   {"99991231", true},  {"20240229", true},  {"17521231", false},
        {"20260230", false}, {"20251301", false},  {"00000000", false}, {"2026120", false},  {"202612080", false},
        {"2026120a", false}, {"20261208 ", false}, {"", false},         {"+2026120", false}, {"2026-1-8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDateText(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(LibDates, ReadsAndWritesStoredDates)
{
    EXPECT_EQ(DateFromText(QStringLiteral("20261208")), kDec8);
    // DateFromText reads 17000101, which IsValidDateText refuses, so reading does not apply the
    // 1753 lower bound.
    EXPECT_EQ(DateFromText(QStringLiteral("17000101")), QDate(1700, 1, 1));
    for (const char* text : {"2026128", "202612089", "00000000", "20261232", " 2026120", "2026/1/8"})
        EXPECT_FALSE(DateFromText(QString::fromUtf8(text)).isValid()) << text;

    EXPECT_EQ(DateToText(kDec8), QStringLiteral("20261208"));
    // Years below 1000 are zero-padded to four digits. Year 10000 and an invalid date give an
    // empty text.
    EXPECT_EQ(DateToText(QDate(987, 3, 4)), QStringLiteral("09870304"));
    EXPECT_EQ(DateToText(QDate()), QString());
    EXPECT_EQ(DateToText(QDate(10000, 1, 1)), QString());
}

TEST(LibDates, DateTimeText)
{
    // Seventeen digits: the date, then hours, minutes, seconds and milliseconds.
    const QDateTime moment(kDec8, QTime(13, 45, 2, 7), Qt::UTC);
    EXPECT_EQ(DateTimeFromText(QStringLiteral("20261208134502007")), moment);
    EXPECT_EQ(DateTimeToText(moment), QStringLiteral("20261208134502007"));
    // A local-time value with the same fields writes the same digits.
    EXPECT_EQ(DateTimeToText(QDateTime(kDec8, QTime(13, 45, 2, 7))), QStringLiteral("20261208134502007"));
    // Sixteen or eighteen digits, hour 24, minute 60, day 32, a letter or an empty text give an
    // invalid value.
    for (const char* text : {"2026120813450200", "202612081345020070", "20261208244502007", "20261208136002007",
                             "20261232134502007", "2026120813450200x", ""})
        EXPECT_FALSE(DateTimeFromText(QString::fromUtf8(text)).isValid()) << text;
    EXPECT_EQ(DateTimeToText(QDateTime()), QString());

    // For any kind, the time follows the date after a blank, with the milliseconds joined by a
    // colon.
    EXPECT_EQ(FormatDateTimeByKind(moment, 1, kSlash), QStringLiteral("2026/12/08 13:45:02:007"));
    EXPECT_EQ(FormatDateTimeByKind(moment, 3, QStringLiteral("-")), QStringLiteral("08-12-2026 13:45:02:007"));
    EXPECT_EQ(FormatDateTimeByKind(moment, 4, kSlash), QStringLiteral("115/12/08 13:45:02:007"));
    EXPECT_EQ(FormatDateTimeByKind(QDateTime(), 1, kSlash), QString());
}

} // namespace
