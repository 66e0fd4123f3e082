/*
 * Tests CalcExpression from the outside. Evaluate turns an arithmetic string into a double or
 * throws a ConvertError, and the tests compare that error's message word for word. Format turns a
 * double back into plain text. The cases pin precedence, left-to-right grouping, unary signs,
 * thousands separators, full-width operators, 1-based character positions, the kMaxDepth limit and
 * range checks.
 */
#include "platform/workcenter/CalcExpression.h"
#include "platform/automation/Exceptions.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

using qrv::test::S;
using qrv::workcenter::CalcExpression;

namespace {

// Returns the ConvertError message, or a marker when Evaluate succeeds, so a table of cases can
// compare text. Any other exception type is not caught and fails the test.
QString ErrorOf(const QString& text)
{
    try {
        CalcExpression::Evaluate(text);
    } catch (const qrv::ConvertError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

TEST(CalcExpressionTest, EvaluatesWellFormedExpressions)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"42", 42},
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"10-4-3", 3}, // left to right
        {"100/10/5", 2},
        {"-3+5", 2},
        {"--3", 3},
        {"2*-3", -6},
        {"-(2+3)*2", -10},
        {"+7", 7},
        {"1,234.5+0.5", 1235},
        {"1,234,567", 1234567},
        {".5*4", 2},
        {"5.", 5},
        {"  1 +\t2 ", 3},
        {"6×7", 42},
        {"84÷2", 42},
        {"50−8", 42},
        {"５０－８", 42},
        {"（１＋２）＊３", 9},
        {"１，０００／４", 250},
        {"1/3*3", 1},
        {"0.1+0.2", 0.3},
    };
    // The 1e-9 tolerance lets 0.1+0.2 and 1/3*3 pass despite binary rounding, and the streamed
    // text names the failing case.
    for (const auto& c : cases)
        EXPECT_NEAR(CalcExpression::Evaluate(S(c.text)), c.value, 1e-9) << c.text;
}

TEST(CalcExpressionTest, RefusesMalformedExpressionsWithAReason)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "算式有误：算式为空"},
        {"   ", "算式有误：算式为空"},
        {"1+", "算式有误：结尾缺少数字"},
        {"*2", "算式有误：第1个字符“*”不能出现在这里"},
        {"1 2", "算式有误：第3个字符“2”不能出现在这里"},
        {"2x3", "算式有误：第2个字符“x”不能出现在这里"},
        {"1e5", "算式有误：第2个字符“e”不能出现在这里"},
        {"(1+2", "算式有误：第1个字符的左括号缺少右括号"},
        {"1+2)", "算式有误：第4个字符处多了右括号"},
        {"()", "算式有误：第2个字符“)”不能出现在这里"},
        {"1,2", "算式有误：数字“1,2”写法不对"},
        {"1,2345", "算式有误：数字“1,2345”写法不对"},
        {"1234,567", "算式有误：数字“1234,567”写法不对"},
        {",5", "算式有误：数字“,5”写法不对"},
        {"1,,000", "算式有误：数字“1,,000”写法不对"},
        {"1.2.3", "算式有误：数字“1.2.3”写法不对"},
        {"1.000,5", "算式有误：数字“1.000,5”写法不对"},
        {".", "算式有误：数字“.”写法不对"},
        {"1/0", "除数不能为零"},
        {"1/(2-2)", "除数不能为零"},
        {"5/-0", "除数不能为零"},
        {"select 1", "算式有误：第1个字符“s”不能出现在这里"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(S(c.text)), S(c.message)) << c.text;
}

TEST(CalcExpressionTest, LimitsNestingInsteadOfOverflowingTheStack)
{
    const int limit = CalcExpression::kMaxDepth;
    auto nested = [](int depth) {
        return QString(depth, QLatin1Char('(')) + QStringLiteral("1") + QString(depth, QLatin1Char(')'));
    };
    // Exactly kMaxDepth brackets or stacked signs are accepted, and one more is refused.
    EXPECT_EQ(CalcExpression::Evaluate(nested(limit)), 1);
    EXPECT_EQ(ErrorOf(nested(limit + 1)), S("算式嵌套过深"));
    EXPECT_EQ(CalcExpression::Evaluate(QString(limit, QLatin1Char('-')) + QStringLiteral("1")), 1);
    EXPECT_EQ(ErrorOf(QString(limit + 1, QLatin1Char('-')) + QStringLiteral("1")), S("算式嵌套过深"));
    // With 100000 unclosed brackets the depth message is reported, not the missing-bracket one, so
    // depth is checked while the input is still being read.
    EXPECT_EQ(ErrorOf(QString(100000, QLatin1Char('(')) + QStringLiteral("1")), S("算式嵌套过深"));
    EXPECT_EQ(ErrorOf(QString(100000, QLatin1Char('-')) + QStringLiteral("1")), S("算式嵌套过深"));
}

TEST(CalcExpressionTest, RefusesResultsOutOfRange)
{
    // 1 followed by 300 zeros is 1e300, a valid double, but the product 1e600 exceeds the double
    // range and gives the out-of-range message.
    const QString big = QStringLiteral("1") + QString(300, QLatin1Char('0'));
    EXPECT_EQ(ErrorOf(big + QStringLiteral("*") + big), S("计算结果超出范围"));
    // A 401-digit literal cannot be held as a double at all, so it is refused as a malformed
    // number, with the whole literal quoted.
    EXPECT_EQ(ErrorOf(QStringLiteral("1") + QString(400, QLatin1Char('0'))),
              S("算式有误：数字“1") + QString(400, QLatin1Char('0')) + S("”写法不对"));
}

TEST(CalcExpressionTest, FormatsPlainNumbers)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1234567.5, "1234567.5"},
        {3600, "3600"},
        {-2.25, "-2.25"},
        {1.0 / 3, "0.3333333333"},
        {2.0 / 3, "0.6666666667"},
        {-1e-11, "0"},
        {1e15, "1000000000000000"},
        {0.1 + 0.2, "0.3"},
    };
    // 1/3 rounds to ten decimals, -1e-11 and -0.0 both print as 0 with no sign, and 1e15 prints
    // every digit with no exponent.
    for (const auto& c : cases)
        EXPECT_EQ(CalcExpression::Format(c.value), S(c.text)) << c.value;
}

} // namespace
