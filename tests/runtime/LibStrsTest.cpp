/*
 * Tests the string, number, duration, code-page and variant helpers of LibStrs through tables of
 * cases, each pinning inputs to exact outputs, including empty, negative, out-of-range and
 * overflowing values. The code-page tests use short byte sequences for one text in code pages 936
 * and 950. They check conversions in both directions, on plain values and nested inside lists and
 * 2-D arrays. A scoped fake registry sets the system code page, so the fallback of an unknown code
 * page to the system one, and then to UTF-8, can be checked.
 */
#include "runtime/LibStrs.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace qrv;

namespace qrv {
// Lets gtest print a TDurationSum as its seconds and text when an AddDuration expectation fails,
// instead of dumping raw bytes.
void PrintTo(const TDurationSum& sum, std::ostream* os)
{
    *os << "{" << sum.seconds << ", " << sum.text.toStdString() << "}";
}
} // namespace qrv

namespace {

// The same text, kept as a wide string and as its code page 936 bytes, so each conversion
// direction can be checked against the other.
const QString kReport = QString::fromUtf8("合并报表");
const QByteArray kReportGb("\xBA\xCF\xB2\xA2\xB1\xA8\xB1\xED");
// A second text with its code page 950 bytes, so a code page other than 936 is covered too.
const QString kReportBig5Text = QString::fromUtf8("報表");
const QByteArray kReportBig5("\xB3\xF8\xAA\xED");

// A width at or below the text's length, including a negative one, leaves the text unchanged;
// padding never truncates.
TEST(LibStrs, PadsOnlyShorterTexts)
{
    struct Case {
        const char* text;
        int width;
        QChar fill;
        const char* left;
        const char* right;
    } cases[] = {
        {"ab", 5, QLatin1Char(' '), "   ab", "ab   "}, {"7", 3, QLatin1Char('0'), "007", "700"},
        {"", 2, QLatin1Char('*'), "**", "**"},         {"abcdef", 3, QLatin1Char(' '), "abcdef", "abcdef"},
        {"abc", 3, QLatin1Char(' '), "abc", "abc"},    {"abc", -1, QLatin1Char(' '), "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // PadLeft puts the fill before the text and PadRight after it, so "7" at width 3 with '0'
        // gives "007" and "700".
        EXPECT_EQ(PadLeft(QString::fromUtf8(c.text), c.width, c.fill), QString::fromUtf8(c.left));
        EXPECT_EQ(PadRight(QString::fromUtf8(c.text), c.width, c.fill), QString::fromUtf8(c.right));
    }
    // Without a fill argument the padding is a space.
    EXPECT_EQ(PadLeft(QStringLiteral("x"), 3), QStringLiteral("  x"));
}

// Pieces are numbered from 1. A trailing separator yields a final empty piece, but an empty text
// has no pieces at all.
TEST(LibStrs, PiecesCountAndPick)
{
    struct Case {
        const char* text;
        const char* separator;
        int count;
        std::vector<const char*> items;
    } cases[] = {
        {"a,b,", ",", 3, {"a", "b", ""}}, {"", ",", 0, {}},
        {"abc", ",", 1, {"abc"}},         {",", ",", 2, {"", ""}},
        {"a,,c", ",", 3, {"a", "", "c"}}, {"a::b::c", "::", 3, {"a", "b", "c"}},
        {"aaa", "aa", 2, {"", "a"}},      {"a;b", "", 1, {"a;b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.separator);
        const QString text = QString::fromUtf8(c.text);
        const QString separator = QString::fromUtf8(c.separator);
        EXPECT_EQ(CountPieces(text, separator), c.count);
        for (int n = 1; n <= int(c.items.size()); ++n)
            EXPECT_EQ(PieceOf(text, separator, n), QString::fromUtf8(c.items[size_t(n - 1)])) << "item " << n;
        // Any index past the last piece, as well as 0 or a negative one, gives a null QString
        // rather than an error.
        EXPECT_EQ(PieceOf(text, separator, c.count + 1), QString());
        EXPECT_EQ(PieceOf(text, separator, 0), QString());
        EXPECT_EQ(PieceOf(text, separator, -1), QString());
    }
    EXPECT_EQ(PieceOf(QStringLiteral("a;b"), QStringLiteral(";"), 3), QString());
}

// SplitFirst returns the text before the first separator and rewrites its argument in place to
// what follows that separator.
TEST(LibStrs, SplitFirstTakesTheLeadingItem)
{
    struct Case {
        const char* text;
        const char* separator;
        const char* item;
        const char* rest;
    } cases[] = {
        {"a,b,c", ",", "a", "b,c"},
        {"abc", ",", "abc", ""},
        {",x", ",", "", "x"},
        {"a,", ",", "a", ""},
        {"key::value::more", "::", "key", "value::more"},
        {"", ",", "", ""},
        {"a,b", "", "a,b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(SplitFirst(text, QString::fromUtf8(c.separator)), QString::fromUtf8(c.item));
        // The argument is checked after the call because SplitFirst passes the rest back through
        // it.
        EXPECT_EQ(text, QString::fromUtf8(c.rest));
    }
}

// The width counts digits only; a minus sign is added on top, so -5 at width 3 is "-005".
TEST(LibStrs, ZeroPadFillsDigitsAfterTheSign)
{
    struct Case {
        int width;
        qint64 number;
        const char* text;
    } cases[] = {
        {4, 7, "0007"},
        {2, 123, "123"},
        {3, -5, "-005"},
        {0, 0, "0"},
        {-3, 42, "42"},
        {4, 12345678901LL, "12345678901"},
        {1, std::numeric_limits<qint64>::min(), "-9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZeroPad(c.width, c.number), QString::fromUtf8(c.text)) << c.width << ", " << c.number;
}

// Matching ignores case, and trimming is applied to the result only when asked for.
TEST(LibStrs, ReplaceAllIgnoresCaseAndTrimsOnRequest)
{
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        bool trim;
        const char* result;
    } cases[] = {
        {"Hello hello HELLO", "hello", "bye", false, "bye bye bye"},
        {"  a-b-c  ", "-", "+", true, "a+b+c"},
        {"  a-b  ", "-", "+", false, "  a+b  "},
        {"  x  ", "q", "r", true, "x"},
        // Equal texts leave other spellings alone instead of rewriting them to the new case.
        {"ABC abc", "abc", "abc", false, "ABC abc"},
        {"ABC abc", "abc", "ABC", false, "ABC ABC"},
        {"xyz", "", "-", false, "xyz"},
        {"a--b", "-", "", false, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            ReplaceAll(QString::fromUtf8(c.text), QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText), c.trim),
            QString::fromUtf8(c.result));
    }
}

// IfThen returns a Variant of whichever branch is chosen, so the two branches may hold different
// types.
TEST(LibStrs, IfThenAndEmptyOrNull)
{
    EXPECT_EQ(IfThen(true, 1, QStringLiteral("no")), Variant(1));
    EXPECT_EQ(IfThen(false, 1, QStringLiteral("no")), Variant(QStringLiteral("no")));
    EXPECT_TRUE(VarIsNull(IfThen(false, 1, VarNull())));

    EXPECT_TRUE(IsEmptyOrNull(VarEmpty()));
    EXPECT_TRUE(IsEmptyOrNull(VarNull()));
    // Only the Empty and Null variants count: a null QString, zero and an empty list are all real
    // values.
    EXPECT_FALSE(IsEmptyOrNull(QString()));
    EXPECT_FALSE(IsEmptyOrNull(0));
    EXPECT_FALSE(IsEmptyOrNull(QVariantList()));
}

// Halves go away from zero on both signs. Cases such as 1.005, which is stored slightly below
// 1.005 in binary, still round up, so a plain scale-and-round of the stored double would fail
// them.
TEST(LibStrs, RoundToSendsHalvesAwayFromZero)
{
    struct Case {
        int decimals;
        double number;
        double rounded;
    } cases[] = {
        {2, 0.125, 0.13},
        {2, -0.125, -0.13},
        {2, 2.675, 2.68},
        {2, 1.005, 1.01},
        {2, -1.005, -1.01},
        {2, 1234567.005, 1234567.01},
        {2, 98765432.125, 98765432.13},
        {0, 2.5, 3.0},
        {0, -2.5, -3.0},
        {0, 0.49999, 0.0},
        {2, 0.004, 0.0},
        {2, 0.005, 0.01},
        {2, 0.1 + 0.2, 0.3},
        {3, 1.0, 1.0},
        {4, 12.3, 12.3},
        {1, 99.96, 100.0},
        {-2, 1250.0, 1300.0},
        {-2, 1249.0, 1200.0},
        {2, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundTo(c.decimals, c.number), c.rounded) << c.decimals << ", " << c.number;
}

// A difference of 5e-11 is treated as equal, while 2e-10 is not; the result is -1, 0 or 1, like a
// three-way compare.
TEST(LibStrs, CompareFloatToleratesNoise)
{
    struct Case {
        double a;
        double b;
        int result;
    } cases[] = {
        {1.0, 1.0, 0},         {0.1 + 0.2, 0.3, 0}, {1.0, 1.0 + 5e-11, 0}, {1.0, 1.0 + 2e-10, -1},
        {1.0 + 2e-10, 1.0, 1}, {2.0, 1.0, 1},       {-1.0, 1.0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareFloat(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

// Hours are zero-padded to at least four digits, minutes and seconds to two, and a negative value
// gets a leading minus.
TEST(LibStrs, SecondsToDuration)
{
    struct Case {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {0, "0000:00:00"},         {59, "0000:00:59"},
        {3661, "0001:01:01"},      {-3661, "-0001:01:01"},
        {36000000, "10000:00:00"}, {std::numeric_limits<qint64>::min(), "-2562047788015215:30:08"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsToDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// Each duration text is split into hours, minutes and seconds, and the second is added or
// subtracted according to the sign. Any bad input gives the fixed invalid result, whose text has
// three hour digits.
TEST(LibStrs, AddDuration)
{
    const TDurationSum invalid{0, QStringLiteral("000:00:00")};
    struct Case {
        const char* first;
        const char* second;
        int sign;
        TDurationSum result;
    } cases[] = {
        {"001:00:00", "000:30:00", -1, {1800, QStringLiteral("0000:30:00")}},
        {"001:00:00", "000:30:00", 1, {5400, QStringLiteral("0001:30:00")}},
        {"000:30:00", "001:00:00", -1, {-1800, QStringLiteral("-0000:30:00")}},
        {"01:00:00", "00:00:01", 1, {3601, QStringLiteral("0001:00:01")}},
        {"000:90:00", "000:00:00", 1, {5400, QStringLiteral("0001:30:00")}},
        {"001:00:00", "000:30:00", 0, invalid},
        {"001:00:00", "000:30:00", 2, invalid},
        {"1:00:00", "000:30:00", 1, invalid},
        {"001:00:00", "0:30:00", 1, invalid},
        {"001:00:00:00", "000:30:00", 1, invalid},
        {"001-00-00", "000:30:00", 1, invalid},
        {"001:0a:00", "000:30:00", 1, invalid},
        {"001:-1:00", "000:30:00", 1, invalid},
        {"::1234567", "000:30:00", 1, invalid},
        {"99999999999999999999:00:00", "000:00:00", 1, invalid},
        {"9999999999999999:00:00", "000:00:00", 1, invalid},
        {"2562047788015215:00:00", "2562047788015215:00:00", 1, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + std::to_string(c.sign) + " " + c.second);
        EXPECT_EQ(AddDuration(QString::fromUtf8(c.first), QString::fromUtf8(c.second), c.sign), c.result);
    }
}

// The address must match the text exactly: trailing blanks, other loopback addresses, host names
// and IPv6 forms are all rejected.
TEST(LibStrs, IsLoopbackOnlyForTheExactAddress)
{
    EXPECT_TRUE(IsLoopback(QStringLiteral("127.0.0.1")));
    for (const char* address : {"127.0.0.1 ", "127.0.0.2", "localhost", "::1", ""})
        EXPECT_FALSE(IsLoopback(QString::fromUtf8(address))) << address;
}

TEST(LibStrs, CodePageConversions)
{
    EXPECT_EQ(WideToAnsi(kReport, 936), kReportGb);
    EXPECT_EQ(AnsiToWide(kReportGb, 936), kReport);
    EXPECT_EQ(WideToAnsi(kReportBig5Text, 950), kReportBig5);
    EXPECT_EQ(AnsiToWide(kReportBig5, 950), kReportBig5Text);
    // Empty input converts to empty output in both directions.
    EXPECT_EQ(WideToAnsi(QString(), 936), QByteArray());
    EXPECT_EQ(AnsiToWide(QByteArray(), 936), QString());
}

// An unknown code page falls back to the system code page read from the registry, and if that one
// is unknown too, the text is converted as UTF-8.
TEST(LibStrs, UnknownCodePageFallsBackToSystemThenUtf8)
{
    test::TempDir dir;
    {
        test::ScopedRegistry gb(dir, "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n"
                                     "ACP=936\n");
        EXPECT_EQ(WideToAnsi(kReport, 12345), kReportGb);
        EXPECT_EQ(AnsiToWide(kReportGb, 12345), kReport);
    }
    test::ScopedRegistry unsupported(dir, "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n"
                                          "ACP=12345\n");
    EXPECT_EQ(WideToAnsi(kReport, 12345), kReport.toUtf8());
    EXPECT_EQ(AnsiToWide(kReport.toUtf8(), 12345), kReport);
}

// Conversion walks into nested lists and into each cell of a VarArray2D, converting only the text
// values it finds and leaving numbers and Null as they are.
TEST(LibStrs, VariantConversionsReachEveryText)
{
    const Variant wideList = QVariantList{kReport, 5, VarNull(), QVariantList{kReport, 2.5}};
    const Variant ansiList = QVariantList{kReportGb, 5, VarNull(), QVariantList{kReportGb, 2.5}};
    EXPECT_EQ(VariantToAnsi(wideList, 936), ansiList);
    EXPECT_EQ(VariantToWide(ansiList, 936), wideList);

    VarArray2D wideGrid(2, 2);
    wideGrid.Set(0, 0, kReport);
    wideGrid.Set(0, 1, 7);
    wideGrid.Set(1, 0, QVariantList{kReport});
    VarArray2D ansiGrid(2, 2);
    ansiGrid.Set(0, 0, kReportGb);
    ansiGrid.Set(0, 1, 7);
    ansiGrid.Set(1, 0, QVariantList{kReportGb});
    EXPECT_EQ(VariantToAnsi(Variant::fromValue(wideGrid), 936).value<VarArray2D>(), ansiGrid);
    EXPECT_EQ(VariantToWide(Variant::fromValue(ansiGrid), 936).value<VarArray2D>(), wideGrid);

    // A single string converts too, here with code page 950.
    EXPECT_EQ(VariantToAnsi(kReportBig5Text, 950), Variant(kReportBig5));
    EXPECT_EQ(VariantToWide(kReportBig5, 950), Variant(kReportBig5Text));
    // Values of the other kind pass through untouched.
    EXPECT_EQ(VariantToAnsi(kReportGb, 936), Variant(kReportGb));
    EXPECT_EQ(VariantToWide(kReport, 936), Variant(kReport));
    // Empty and Null come back with their kind kept, not turned into an empty string.
    EXPECT_TRUE(VarIsEmpty(VariantToAnsi(VarEmpty(), 936)));
    EXPECT_TRUE(VarIsNull(VariantToWide(VarNull(), 936)));
}

} // namespace

// The Safe variants must give the same result as the plain conversions; here an array mixing bytes
// and a number checks the first element and the reverse direction.
TEST(LibStrs, SafeConversionsOfServerAnswersConvertLikeThePlainOnes)
{
    const qrv::Variant answer = qrv::VarArrayOf({QByteArray("\xBA\xCF\xB2\xA2"), 3});
    EXPECT_EQ(qrv::SafeVariantToWide(answer, 936), qrv::VariantToWide(answer, 936));
    EXPECT_EQ(qrv::VarArrayGet(qrv::SafeVariantToWide(answer, 936), 0), qrv::Variant(QStringLiteral("合并")));
    EXPECT_EQ(qrv::SafeVariantToAnsi(QStringLiteral("合并"), 936), qrv::Variant(QByteArray("\xBA\xCF\xB2\xA2")));
}
