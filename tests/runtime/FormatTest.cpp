/*
 * Checks Format, which fills a pattern from a list of variants. The first test pairs patterns with
 * their expected text; the second requires a ConvertError carrying the pattern for each mismatch.
 */
#include "runtime/Format.h"

#include "platform/automation/Exceptions.h"

#include <gtest/gtest.h>

using namespace qrv;

TEST(FormatTest, FillsEachKindOfSpecifier)
{
    // %*d takes its width 4 from the first argument and prints 5 as three blanks then 5. %1:s
    // picks its argument by index, %n and %m group thousands with two decimals, and a null prints
    // as nothing.
    const struct {
        const char* pattern;
        QVariantList args;
        const char* expected;
    } cases[] = {
        {"%s不存在 ", {QStringLiteral("币种")}, "币种不存在 "},
        {"[%s]-[%s]", {QStringLiteral("a"), QStringLiteral("b")}, "[a]-[b]"},
        {"%d%%", {42}, "42%"},
        {"%.2d|%5d|%-5d|", {3, 7, 7}, "03|    7|7    |"},
        {"%.3f %n %m", {1.5, 1234567.891, -9876.5}, "1.500 1,234,567.89 -9,876.50"},
        {"%x %.4x", {255, 10}, "FF 000A"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"%*d", {4, 5}, "   5"},
        {"%.2s", {QStringLiteral("abc")}, "ab"},
        {"%s", {VarNull()}, ""},
        {"没有参数 ", {}, "没有参数 "},
        {"%s ", {QString(), QStringLiteral("extra")}, " "}, // arguments left over are ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected)) << c.pattern;
}

TEST(FormatTest, APatternThatDoesNotMatchItsArgumentsRaises)
{
    // A missing argument, text for %d or %f, an array for %s, an unknown letter, a trailing % and
    // a width with no letter all raise.
    const struct {
        const char* pattern;
        QVariantList args;
    } cases[] = {
        {"%s和%s", {QStringLiteral("one")}},
        {"%d", {QStringLiteral("12")}},
        {"%f", {QStringLiteral("x")}},
        {"%s", {VarArrayOf({1, 2})}},
        {"%q", {1}},
        {"100%", {}},
        {"%5", {1}},
    };
    for (const auto& c : cases) {
        try {
            Format(QString::fromUtf8(c.pattern), c.args);
            ADD_FAILURE() << "formatted: " << c.pattern;
        } catch (const ConvertError& e) {
            EXPECT_EQ(
                e.Message(),
                QStringLiteral("Format '%1' invalid or incompatible with argument").arg(QString::fromUtf8(c.pattern)));
        }
    }
}
