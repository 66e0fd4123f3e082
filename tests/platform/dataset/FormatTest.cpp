/*
 * Tests the text helpers a dataset relies on: number and date format patterns, the shortest float
 * text, and the byte measure, code and ordering of text in code page 936. It also tests the packed
 * row codec. GbText is checked against the platform's own 936 conversion, sample by sample and for
 * every character of the basic plane, so the two must agree. The row codec test encodes one row
 * per value set, decodes it and demands the same values back, including Null and an empty text
 * kept apart.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/DateTimeFormat.h"
#include "platform/dataset/GbText.h"
#include "platform/dataset/NumberFormat.h"
#include "platform/dataset/RowCodec.h"
#include "platform/os/CodePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qrv;
using namespace qrv::dataset;

namespace {

// One pattern, the value, and the exact text FormatFloat must give for them.
struct FormatCase {
    const char* format;
    double value;
    const char* text;
};

} // namespace

TEST(NumberFormat, FormatFloatFollowsTheSuitesPatterns)
{
    // #,##0. with no decimals rounds the exact half 1234.5 up to 1,235. Sections split by ; serve
    // positive, negative and zero values, the negative one without a sign. 0.001 rounds to 0.00
    // under the first section, so it takes the zero section. Quoted text is copied, % multiplies
    // by 100, E+00 gives a signed two-digit exponent, and an empty pattern gives plain text.
    const FormatCase cases[] = {
        {"#,##0.00", 1234.567, "1,234.57"},
        {"#,##0.00", -1234.567, "-1,234.57"},
        {"#,##0.00", 0.0, "0.00"},
        {"#,##0.#######", 1234.5, "1,234.5"},
        {"#,##0.#######", 1234.0, "1,234"},
        {"##0.#######", 1234567.125, "1234567.125"},
        {"#,##0.", 1234.5, "1,235"},
        {"0.000", 0.0005, "0.001"},
        {"#.##", 0.5, ".5"},
        {"000", 7.0, "007"},
        {"#,##0.00;(#,##0.00);zero", -5.0, "(5.00)"},
        {"#,##0.00;(#,##0.00);zero", 0.001, "zero"},
        {"\"$\"#,##0.00", 12.0, "$12.00"},
        {"0.00%", 12.5, "12.50%"},
        {"0.00E+00", 12345.0, "1.23E+04"},
        {"", 0.1, "0.1"},
        {"#,##0", 1234567890123.0, "1,234,567,890,123"},
    };
    // Failure messages name the pattern and value, since all cases share one test.
    for (const FormatCase& c : cases)
        EXPECT_EQ(NumberFormat::FormatFloat(QString::fromLatin1(c.format), c.value).toStdString(), c.text)
            << c.format << " " << c.value;
}

TEST(NumberFormat, FloatToStrIsTheShortestText)
{
    EXPECT_EQ(NumberFormat::FloatToStr(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(NumberFormat::FloatToStr(1234567), QStringLiteral("1234567"));
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet prints as 0.3, so the text keeps fewer digits
    // than an exact round trip would need.
    EXPECT_EQ(NumberFormat::FloatToStr(0.1 + 0.2), QStringLiteral("0.3"));
    // Exponent form uses E with no plus sign and no leading zeros.
    EXPECT_EQ(NumberFormat::FloatToStr(1e20), QStringLiteral("1E20"));
    EXPECT_EQ(NumberFormat::FloatToStr(-2.5e-7), QStringLiteral("-2.5E-7"));
}

TEST(DateTimeFormat, FormatsWithTheSuitesTokens)
{
    const QDateTime t(QDate(2026, 12, 8), QTime(9, 5, 7, 42));
    // mm right after yyyy/ is the month; after hh it means minutes, and nn gives minutes too.
    EXPECT_EQ(DateTimeFormat::Format(QStringLiteral("yyyy/mm/dd"), t), QStringLiteral("2026/12/08"));
    EXPECT_EQ(DateTimeFormat::Format(QStringLiteral("yy-m-d"), t), QStringLiteral("26-12-8"));
    // zzz is milliseconds padded to three digits.
    EXPECT_EQ(DateTimeFormat::Format(QStringLiteral("hh:nn:ss.zzz"), t), QStringLiteral("09:05:07.042"));
    EXPECT_EQ(DateTimeFormat::Format(QStringLiteral("hh:mm"), t), QStringLiteral("09:05")) << "m after an hour";
    // am/pm switches h to the 12-hour clock and prints PM in capitals.
    EXPECT_EQ(DateTimeFormat::Format(QStringLiteral("h:nn am/pm"), QDateTime(QDate(2026, 1, 1), QTime(15, 30))),
              QStringLiteral("3:30 PM"));
    // Text in single quotes is copied as it stands.
    EXPECT_EQ(DateTimeFormat::Format(QStringLiteral("yyyy'年'm'月'"), t), QStringLiteral("2026年12月"));
}

TEST(GbText, MeasuresAsCodePage936Does)
{
    const QString samples[] = {QStringLiteral("2026"), QStringLiteral("合并报表"), QStringLiteral("abc中文€"),
                               QStringLiteral("𠀀x"),  QStringLiteral("ｱ"),        QString()};
    // The samples include a character outside the basic plane, a half-width form and the empty
    // string.
    for (const QString& s : samples)
        EXPECT_EQ(GbText::ByteLength(s), os::CodePage::ByteLength(s, 936)) << s.toStdString();
    EXPECT_EQ(GbText::ByteLength(QStringLiteral("中文abc")), 7);
    EXPECT_EQ(GbText::Code(U'中'), 0xD6D0);
    EXPECT_EQ(GbText::Code(U'A'), 'A');
    // The result counts characters: ab takes 2 bytes and 中 2 more, so 3 bytes fit 2 characters and
    // 4 fit 3.
    EXPECT_EQ(GbText::FitLength(QStringLiteral("ab中文"), 3), 2) << "half a character does not fit";
    EXPECT_EQ(GbText::FitLength(QStringLiteral("ab中文"), 4), 3);
    EXPECT_EQ(GbText::FitLength(QStringLiteral("ab中文"), 100), 4);
}

TEST(GbText, EveryCharacterHasTheCodeItsOwnConversionGives)
{
    int wrong = 0;
    // Walks the basic plane above ASCII, skipping surrogate code units, which are not characters
    // on their own.
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QByteArray one = os::CodePage::FromUnicode(QString(QChar(char16_t(c))), 936);
        quint16 expected = 0;
        // Two bytes combine high byte first; a single byte other than ? is its own code; anything
        // else, a lone ? included, expects 0.
        if (one.size() == 2)
            expected = quint16(quint8(one[0]) << 8 | quint8(one[1]));
        else if (one.size() == 1 && one[0] != '?')
            expected = quint8(one[0]);
        // Only the first five mismatches are reported, but every one is counted.
        if (GbText::Code(c) != expected && ++wrong <= 5)
            ADD_FAILURE() << "U+" << std::hex << unsigned(c) << ": " << GbText::Code(c) << " instead of " << expected;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(GbText, ComparesInGbOrder)
{
    const auto cmp = [](const QString& a, const QString& b, bool ci = false) {
        // Compare works on UTF-8 bytes with explicit lengths.
        const QByteArray x = a.toUtf8();
        const QByteArray y = b.toUtf8();
        return GbText::Compare(x.constData(), int(x.size()), y.constData(), int(y.size()), ci);
    };
    EXPECT_LT(cmp(QStringLiteral("阿"), QStringLiteral("张")), 0) << "by GB code, not by Unicode";
    EXPECT_GT(cmp(QStringLiteral("张"), QStringLiteral("Z")), 0);
    // A prefix sorts before the longer text.
    EXPECT_LT(cmp(QStringLiteral("AB"), QStringLiteral("ABC")), 0);
    EXPECT_NE(cmp(QStringLiteral("ab"), QStringLiteral("AB")), 0);
    // The last argument makes the comparison ignore case.
    EXPECT_EQ(cmp(QStringLiteral("ab"), QStringLiteral("AB"), true), 0);
    EXPECT_GT(cmp(QStringLiteral("𠀀"), QStringLiteral("齐")), 0) << "what GB lacks sorts last";
}

TEST(RowCodec, ValuesComeBackAsTheyWent)
{
    // One column per listed type, each stored as StorageOf gives.
    auto schema = std::make_shared<Schema>();
    const std::pair<const char*, FieldType> cols[] = {
        {"S", FieldType::String}, {"I", FieldType::LargeInt}, {"F", FieldType::Float},     {"B", FieldType::Boolean},
        {"D", FieldType::Date},   {"T", FieldType::Time},     {"DT", FieldType::DateTime}, {"X", FieldType::Blob}};
    for (const auto& [name, type] : cols) {
        Column c;
        c.name = QString::fromLatin1(name);
        c.type = type;
        c.storage = StorageOf(type);
        schema->columns.push_back(c);
    }
    // Values at the edges of a double: zero, fractions with no exact binary form, 1e300, the
    // smallest denormal, and a literal past 2^53 that already rounds when parsed.
    const double floats[] = {0.0,
                             1.0,
                             -1.5,
                             12.25,
                             0.1,
                             1234.5678,
                             1e300,
                             -3.14159265358979,
                             123456789012.34,
                             std::numeric_limits<double>::denorm_min(),
                             9007199254740993.0};
    for (const double f : floats) {
        // The other columns test long text, a large negative integer, the first day of year 1, a
        // millisecond before midnight, a stamp 1 ms after 1899-12-30 and a 1000-byte blob.
        const QVariantList values{QString(300, u'长'),
                                  qlonglong(-1) << 62,
                                  f,
                                  true,
                                  QDate(1, 1, 1),
                                  QTime(23, 59, 59, 999),
                                  QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0, 1)),
                                  QByteArray(1000, '\x01')};
        const PackedRow row = RowEncoder::Encode(*schema, values);
        const QVariantList back = RowCodec::DecodeAll(*schema, row.data());
        EXPECT_EQ(back, values) << f;
        // Compares the double exactly, so any lost bit fails.
        EXPECT_EQ(back[2].toDouble(), f);
    }
    QVariantList nulls;
    for (int i = 0; i < schema->Count(); ++i)
        nulls.append(i == 0 ? QVariant(QString()) : VarNull());
    const PackedRow row = RowEncoder::Encode(*schema, nulls);
    const QVariantList back = RowCodec::DecodeAll(*schema, row.data());
    EXPECT_FALSE(VarIsNull(back[0])) << "an empty text is not Null";
    EXPECT_EQ(back[0].toString(), QString());
    for (int i = 1; i < schema->Count(); ++i)
        EXPECT_TRUE(VarIsNull(back[i])) << i;
    // Size reads the encoded length from the data and the column count alone.
    EXPECT_EQ(RowCodec::Size(row.data(), schema->Count()), std::size_t(schema->Count()))
        << "a row of Nulls takes a byte per column";
}
