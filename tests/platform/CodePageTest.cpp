/*
 * Tests CodePage conversion between QString and bytes in numbered code pages. It covers round
 * trips of Chinese text in GB (936) and Big5 (950) and byte counts that must equal the real
 * converted size. It also checks that unmappable or truncated input is replaced rather than
 * aborting, and how locale names map to a code page. An unsupported code page yields empty output
 * and a zero count instead of an error.
 */
#include "platform/os/CodePage.h"

#include <gtest/gtest.h>

#include <string>

using qrv::os::CodePage;

TEST(CodePage, RoundTripsChineseInGbAndBig5)
{
    const QString simplified = QStringLiteral("合并报表");
    const QByteArray gb = CodePage::FromUnicode(simplified, 936);
    // The GB bytes are pinned exactly: four characters become eight bytes, two per character.
    EXPECT_EQ(gb, QByteArray("\xBA\xCF\xB2\xA2\xB1\xA8\xB1\xED"));
    EXPECT_EQ(CodePage::ToUnicode(gb, 936), simplified);

    const QString traditional = QStringLiteral("合併報表");
    const QByteArray big5 = CodePage::FromUnicode(traditional, 950);
    // Only the size is pinned for Big5; the round trip back to the same text is the real check.
    EXPECT_EQ(big5.size(), 8);
    EXPECT_EQ(CodePage::ToUnicode(big5, 950), traditional);
}

TEST(CodePage, ByteLengthCountsDoubleByteCharacters)
{
    // Two ASCII letters take one byte each and two Chinese characters two each, so 2 + 4 = 6.
    EXPECT_EQ(CodePage::ByteLength(QStringLiteral("ab合并"), 936), 6);
    EXPECT_EQ(CodePage::ByteLength(QString(), 936), 0);
}

// Plain ASCII texts are counted without converting them; the count must stay the converted one,
// and a code page the suite does not know still counts nothing.
TEST(CodePage, ByteLengthOfPlainTextsIsTheConvertedLength)
{
    struct Case {
        QString text;
        int codePage;
        int bytes;
    };
    // café counts 4 bytes in 1252 but 5 in 65001, where é takes two; ab合并 counts 6 in 936 but 8 in
    // 65001, where each Chinese character takes three.
    const Case cases[] = {
        {QStringLiteral("TC001 remark"), 936, 12},   {QStringLiteral("TC001 remark"), 950, 12},
        {QStringLiteral("TC001 remark"), 65001, 12}, {QStringLiteral("a\tb\n~"), 1252, 5},
        {QStringLiteral("ab合并"), 936, 6},          {QStringLiteral("ab合并"), 65001, 8},
        {QStringLiteral("caf\u00e9"), 1252, 4},      {QStringLiteral("caf\u00e9"), 65001, 5},
        {QStringLiteral("TC001 remark"), 1234, 0},   {QString(), 1234, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.codePage));
        EXPECT_EQ(CodePage::ByteLength(c.text, c.codePage), c.bytes);
        // Comparing each count with a real conversion keeps any ASCII shortcut in ByteLength from
        // drifting from FromUnicode; for 1234 both sides are 0.
        EXPECT_EQ(CodePage::ByteLength(c.text, c.codePage), CodePage::FromUnicode(c.text, c.codePage).size());
    }
}

TEST(CodePage, UnmappableAndBrokenInputDoNotStopTheConversion)
{
    // A character outside GB becomes "?", the rest is kept.
    EXPECT_EQ(CodePage::FromUnicode(QStringLiteral("a\U0001F600b"), 936), QByteArray("a?b"));
    // A truncated double-byte sequence at the end is replaced, not dropped silently.
    const QString decoded = CodePage::ToUnicode(QByteArray("A\xBA"), 936);
    // The result keeps A and adds one replacement character for the lone trailing byte, so the
    // length is 2.
    EXPECT_EQ(decoded.left(1), QStringLiteral("A"));
    EXPECT_EQ(decoded.size(), 2);
    EXPECT_FALSE(CodePage::IsSupported(12345));
    // An unsupported code page converts to nothing rather than throwing.
    EXPECT_TRUE(CodePage::FromUnicode(QStringLiteral("x"), 12345).isEmpty());
}

TEST(CodePage, LocaleNames)
{
    struct Case {
        const char* locale;
        int codePage;
    };
    // zh_CN maps to 936, and zh_TW and zh_HK map to 950; other languages, the C locale and an
    // empty name fall back to 1252.
    for (const Case& c : {Case{"zh_CN.UTF-8", 936}, Case{"zh_TW.UTF-8", 950}, Case{"zh_HK", 950},
                          Case{"en_US.UTF-8", 1252}, Case{"C.UTF-8", 1252}, Case{"", 1252}})
        EXPECT_EQ(CodePage::FromLocaleName(QString::fromLatin1(c.locale)), c.codePage) << c.locale;
}
