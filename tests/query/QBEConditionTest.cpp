/*
 * Tests the functions behind query by example. They build a WHERE condition from the general tab's
 * rows and read dates and year-months by the company's date kind. They also turn field masks into
 * editor masks and find the SQL expression of a field. Further functions build advanced terms, the
 * body subquery and the sort order, and write and read a saved scheme. statementFields supplies
 * the field list that GeneralCondition resolves captions against, and the expected strings pin the
 * exact spacing the functions produce.
 */
#include "query/QBECondition.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::qbe;
using dataset::FieldType;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The head of the statements: text keys, a number, a date and a year-month field, a field with a value list.
TRecordInfoList statementFields()
{
    // Each field is keyed by name and carries its caption, type, SQL expression, mask kind and
    // value list. A value-list entry holds the label before the tab and the stored value after it.
    TRecordInfoList list;
    auto add = [&](const char* name, const char* caption, FieldType type, const char* expression,
                   TRecordInfo::MaskKind mask = TRecordInfo::MaskKind::None, QStringList values = {}) {
        TRecordInfo info;
        info.Caption = S(caption);
        info.DataType = type;
        info.Expression = S(expression);
        info.Mask = mask;
        info.ValueList = values;
        list.Add(S(name), info);
    };
    add("TC001", "年度", FieldType::String, "FCSTC.TC001");
    add("TC004", "类别", FieldType::String, "FCSTC.TC004", TRecordInfo::MaskKind::None,
        {S("1.合并\t1"), S("2.上报\t2")});
    add("TC010", "金额", FieldType::Float, "FCSTC.TC010");
    add("TC011", "数量", FieldType::Integer, "FCSTC.TC011", TRecordInfo::MaskKind::None, {S("十\t10")});
    add("TC012", "日期", FieldType::String, "FCSTC.TC012", TRecordInfo::MaskKind::Date);
    add("TC013", "年月", FieldType::String, "FCSTC.TC013", TRecordInfo::MaskKind::YearMonth);
    add("A", "甲", FieldType::String, "T.A");
    add("B", "乙", FieldType::Integer, "T.B");
    return list;
}

// name becomes the test's name, and dateKind defaults to 1, the year-first order.
struct GeneralCase {
    const char* name;
    QList<TQBERow> rows;
    const char* condition;
    int dateKind = 1;
};

// Builds a general-tab row of caption, operator word, value and logic word; the logic word
// defaults to AND.
TQBERow row(const char* field, const char* op, const char* value, const char* logic = "AND")
{
    return {S(field), S(op), S(value), S(logic)};
}

class GeneralConditionTest : public testing::TestWithParam<GeneralCase> {};

TEST_P(GeneralConditionTest, BuildsTheGridCondition)
{
    const GeneralCase& c = GetParam();
    // Dates are read with a slash as separator and the case's date kind.
    const TQBEDates dates{c.dateKind, QStringLiteral("/")};
    EXPECT_EQ(GeneralCondition(statementFields(), c.rows, DefaultOperatorLines(), dates), S(c.condition));
}

// A row's logic word joins it to the next row, and on the last row AND and OR change only the
// closing spacing; an unknown logic word joins with AND. A row is left out if it lacks a caption,
// operator or non-blank value, has an unknown caption or operator, or has a number or date that
// does not read. Apostrophes are doubled, numbers normalised and value-list labels replaced by
// their stored values. A number list keeps only the items that read as numbers, here just 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, GeneralConditionTest,
    testing::Values(
        GeneralCase{"OneRowAnd", {row("年度", "等于", "2024", "AND")}, " (FCSTC.TC001 = '2024' ) "},
        GeneralCase{"OneRowOr", {row("年度", "等于", "2024", "OR")}, " (FCSTC.TC001 = '2024')  "},
        GeneralCase{"TwoRowsJoinedByTheFirstWord",
                    {row("甲", "等于", "x", "OR"), row("乙", "等于", "1", "AND")},
                    " (T.A = 'x')  OR (T.B = 1 ) "},
        GeneralCase{"StartsWith", {row("甲", "起始于", "AB")}, " (T.A like 'AB%' ) "},
        GeneralCase{"EndsWith", {row("甲", "终止于", "AB")}, " (T.A like '%AB' ) "},
        GeneralCase{"Contains", {row("甲", "包含", "AB")}, " (T.A like '%AB%' ) "},
        GeneralCase{"ApostropheDoubled", {row("甲", "等于", "O'Brien")}, " (T.A = 'O''Brien' ) "},
        GeneralCase{"ApostropheInPattern", {row("甲", "包含", "x' or '1'='1")}, " (T.A like '%x'' or ''1''=''1%' ) "},
        GeneralCase{"TextInList", {row("甲", "存在于", "a, b ,c")}, " (T.A IN ('a','b','c') ) "},
        GeneralCase{"NumberInList", {row("乙", "存在于", "1, 2")}, " (T.B IN (1,2) ) "},
        GeneralCase{"NumberInListDropsWhatIsNoNumber", {row("乙", "存在于", "1, 2); drop table x")}, " (T.B IN (1) ) "},
        GeneralCase{
            "InListTakesStoredValues", {row("类别", "存在于", "1.合并,2.上报")}, " (FCSTC.TC004 IN ('1','2') ) "},
        GeneralCase{"ValueListLabel", {row("类别", "等于", "2.上报")}, " (FCSTC.TC004 = '2' ) "},
        GeneralCase{"NumberValueListLabel", {row("数量", "大于", "十")}, " (FCSTC.TC011 > 10 ) "},
        GeneralCase{"NumberNormalised", {row("金额", "大于或等于", "1.50")}, " (FCSTC.TC010 >= 1.5 ) "},
        GeneralCase{"NumberThatDoesNotParse", {row("金额", "等于", "12a")}, ""},
        GeneralCase{"NumberThatDoesNotParseLeavesOthers",
                    {row("金额", "等于", "1 or 1=1", "OR"), row("年度", "不等于", "2023")},
                    " (FCSTC.TC001 <> '2023' ) "},
        GeneralCase{"EmptyRowsSkipped",
                    {row("年度", "等于", "2024", "OR"), row("", "", "", ""), row("甲", "等于", " "),
                     row("年度", "", "x"), row("甲", "等于", "y")},
                    " (FCSTC.TC001 = '2024')  OR (T.A = 'y' ) "},
        GeneralCase{"UnknownCaptionSkipped", {row("无此字段", "等于", "1")}, ""},
        GeneralCase{"TypedOperatorCode", {row("年度", "<>", "2024")}, " (FCSTC.TC001 <> '2024' ) "},
        GeneralCase{"TypedTextIsNoOperator", {row("年度", "= '1' or 1=1 or", "2024")}, ""},
        GeneralCase{"TypedLogicIsNoJoin",
                    {row("年度", "等于", "1", "; drop"), row("甲", "等于", "2")},
                    " (FCSTC.TC001 = '1' ) AND (T.A = '2' ) "},
        GeneralCase{"DateKind1", {row("日期", "大于", "2024/05/01")}, " (FCSTC.TC012 > '20240501' ) "},
        GeneralCase{"DateKind2", {row("日期", "大于", "05/01/2024")}, " (FCSTC.TC012 > '20240501' ) ", 2},
        GeneralCase{"DateKind3", {row("日期", "大于", "01/05/2024")}, " (FCSTC.TC012 > '20240501' ) ", 3},
        GeneralCase{"DateKind4", {row("日期", "大于", "113/05/01")}, " (FCSTC.TC012 > '20240501' ) ", 4},
        GeneralCase{"DateKind5", {row("日期", "大于", "113/05/01")}, " (FCSTC.TC012 > '20240501' ) ", 5},
        GeneralCase{"DateNotADate", {row("日期", "等于", "2024/05")}, ""},
        GeneralCase{"YearMonthKind1", {row("年月", "等于", "2024/5")}, " (FCSTC.TC013 = '202405' ) "},
        GeneralCase{"YearMonthKind2", {row("年月", "等于", "05/2024")}, " (FCSTC.TC013 = '202405' ) ", 2},
        GeneralCase{"YearMonthKind4", {row("年月", "等于", "113/05")}, " (FCSTC.TC013 = '202405' ) ", 4},
        GeneralCase{"YearMonthSeparatorsOnly", {row("年月", "等于", "  /  ")}, ""}),
    [](const testing::TestParamInfo<GeneralCase>& info) { return std::string(info.param.name); });

// Kind 1 reads year first and kind 2 month first. Kind 4 reads a year such as 113 as 2024, that
// is, 113 plus 1911. Kind 6, a non-digit part or a missing day all give an empty text.
TEST(QBEDates, ConvertByKind)
{
    const struct {
        const char* text;
        int kind;
        const char* sep;
        const char* expected;
    } cases[] = {{"113/05/01", 4, "/", "20240501"}, {"05/01/2024", 2, "/", "20240501"},
                 {"2024-5-1", 1, "-", "20240501"},  {"2024/05/01", 6, "/", ""},
                 {"2024/05/xx", 1, "/", ""},        {"2024/05", 1, "/", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DateText(S(c.text), {c.kind, S(c.sep)}), S(c.expected)) << c.text << " kind " << c.kind;
}

TEST(QBEEditMask, FieldMasksBecomeEditorMasks)
{
    // The field mask's optional digit 9 and required digit 0 swap into the editor's 0 and 9, and L
    // and l become A and a. The blank character after the last semicolon is kept, or defaults to
    // an underscore.
    const struct {
        const char* field;
        const char* editor;
    } cases[] = {{"9999/99/99;1; ", "0000/00/00; "}, // optional digits, the company's separator kept
                 {"999-99;1; ", "000-00; "},
                 {"99:99;1; ", "00:00; "},
                 {"000;0;_", "999;_"},             // required digits; blank as written
                 {">LL<ll;1", ">AA<aa;_"},         // letters and case
                 {"<>Aa\\9C-c_!", "!Nn\\9X-x ;_"}, // escaped digit; a blank literal; '!' dropped
                 {"9D.H", "0\\D.\\H;_"},           // letters the editor reads as kinds are literals here
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(InputMask(S(c.field)), S(c.editor)) << c.field;
    // A text made only of blanks and separators is a mask left empty; any digit means it holds a
    // value.
    EXPECT_TRUE(HoldsOnlyLiterals(S("  /  /  ")));
    EXPECT_TRUE(HoldsOnlyLiterals(S("//")));
    EXPECT_FALSE(HoldsOnlyLiterals(S("2024/ /")));
}

TEST(QBEExpression, GeneralTabExpressions)
{
    // The select list pairs expressions with aliases. A field named by an alias gets that
    // expression, spacing included, and other fields get the table prefix. With no select list, a
    // field of FCSTC is not offered and gets an empty expression, while one of ATTACH still is.
    const QString select = QStringLiteral(" FCSTA.TA002 TC003C, FCSTA.TA003 TC003C1, CMSMF.MF002 TC005C");
    const struct {
        const char* field;
        const char* table;
        QString select;
        const char* expected;
        bool offered;
    } cases[] = {{"TC001", "FCSTC", select, "FCSTC.TC001", true},
                 {"TC005C", "FCSTC", select, " CMSMF.MF002 ", true},
                 {"NAME", "FCSTC", QStringLiteral("X.MA002 NAME"), "X.MA002", true},
                 {"OTHER", "FCSTC", select, "FCSTC.OTHER", true},
                 {"OTHER", "FCSTC", QString(), "", false},
                 {"DocName", "ATTACH", QString(), "ATTACH.DocName", true}};
    for (const auto& c : cases) {
        // offered starts as the opposite of the expected value, so the check fails unless
        // GeneralExpression writes it.
        bool offered = !c.offered;
        EXPECT_EQ(GeneralExpression(S(c.field), S(c.table), c.select, &offered), S(c.expected)) << c.field;
        EXPECT_EQ(offered, c.offered) << c.field;
    }
    // An alias=expression item is rewritten as the expression followed by the alias, and items are
    // separated by a comma and a space.
    EXPECT_EQ(NormalSelectList(QStringLiteral("A.X Y,NAME=B.MA002")), QStringLiteral("A.X Y, B.MA002 NAME"));
}

TEST(QBEAdvanced, TermsByOperatorAndField)
{
    const QString select = QStringLiteral(" FCSTA.TA002 TC003C, CMSMF.MF002 TC005C");
    const TQBEFieldChoice text{QStringLiteral("TC008"), QStringLiteral("TC008"), FieldType::String};
    const TQBEFieldChoice number{QStringLiteral("TC010"), QStringLiteral("TC010"), FieldType::Integer};
    const TQBEFieldChoice joined{QStringLiteral("TC003C"), QStringLiteral("FCSTA.TA002"), FieldType::String};
    const TQBEFieldChoice stamp{QStringLiteral("create_date"), QStringLiteral("create_date"), FieldType::String};
    // op is an operator index: 0 equals, 1 at least, 3 greater, 5 not equal, and 6 to 8 are starts
    // with, ends with and contains. An empty table leaves the field bare, and a joined field uses
    // its own expression. create_date is compared on its first eight characters. An empty value,
    // or a number that does not read, gives no term.
    const struct {
        TQBEFieldChoice field;
        int op;
        const char* value;
        const char* table;
        const char* expected;
    } cases[] = {{text, 0, "a'b", "FCSTC", "(FCSTC.TC008 = 'a''b')"},
                 {text, 6, "AB", "FCSTC", "(FCSTC.TC008 like 'AB%')"},
                 {text, 7, "AB", "FCSTC", "(FCSTC.TC008 like '%AB')"},
                 {text, 8, "AB", "", "(TC008 like '%AB%')"},
                 {number, 1, "3", "FCSTC", "(FCSTC.TC010 >= 3)"},
                 {number, 5, "3 or 1=1", "FCSTC", ""},
                 {joined, 5, "x", "FCSTC", "(FCSTA.TA002 <> 'x')"},
                 {stamp, 3, "20240101", "FCSTC", "(SUBSTRING(FCSTC.create_date ,1,8 ) > '20240101')"},
                 {text, 0, "", "FCSTC", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(AdvancedTerm(c.field, c.op, S(c.value), S(c.table), select), S(c.expected)) << c.expected;
    // A first line is the term alone, and any later line is indented by two spaces and led by its
    // logic word.
    EXPECT_EQ(MemoLine(false, QStringLiteral("OR"), QStringLiteral("(FCSTC.TC002 >= 3)")),
              QStringLiteral("  OR (FCSTC.TC002 >= 3)"));
    EXPECT_EQ(MemoLine(true, QStringLiteral("OR"), QStringLiteral("(X = 1)")), QStringLiteral("(X = 1)"));
}

TEST(QBEAdvanced, BodyFilterIsACountOfMatchingLines)
{
    const TQBEBodyFilter body{QStringLiteral("FCSTC"),
                              QStringLiteral("FCSTD"),
                              QStringLiteral("TC001,TC002"),
                              QStringLiteral("TD001,TD002,TD005"),
                              QStringLiteral(" LEFT JOIN X ON X.A = FCSTD.TD006"),
                              QStringLiteral("DEMO")};
    // The head condition is wrapped in one more pair of parentheses and joined with and to a count
    // of body lines in the DEMO database whose keys match the head. Keys pair in order, TC001 with
    // TD001 and TC002 with TD002; TD005 has no head partner and is not used.
    EXPECT_EQ(
        CombinedCondition(QStringLiteral(" (FCSTC.TC001 = '2024') "), QStringLiteral(" (FCSTD.TD007 > 5) "), body),
        QStringLiteral("((FCSTC.TC001 = '2024')) and  ( select count(*) FROM DEMO..FCSTD FCSTD LEFT JOIN X ON "
                       "X.A = FCSTD.TD006 where  (FCSTC.TC001=FCSTD.TD001) and  (FCSTC.TC002=FCSTD.TD002) and "
                       " ( (FCSTD.TD007 > 5) ) ) > 0 "));
    // Without a head condition the result is the subquery alone.
    EXPECT_EQ(CombinedCondition(QString(), QStringLiteral("(FCSTD.TD007 > 5)"), body).left(25),
              QStringLiteral(" ( select count(*) FROM D"));
    // An empty body memo leaves the head memo as it is.
    EXPECT_EQ(CombinedCondition(QStringLiteral(" (A = 1)\n"), QStringLiteral("  "), body),
              QStringLiteral(" (A = 1)\n"));
}

TEST(QBEOrder, SortListGivesTheOrder)
{
    const QString select = QStringLiteral(" CMSMF.MF002 TC005C");
    // Each sort line carries its field after the tab. The alias TC005C from the select list stays
    // bare, other fields take the table prefix, and the flag chooses desc.
    EXPECT_EQ(OrderList({{QStringLiteral("年度          \tTC001"), false},
                         {QStringLiteral("币种名称      \tTC005C"), true},
                         {QStringLiteral("期间          \tTC002"), true}},
                        QStringLiteral("FCSTC"), select),
              QStringLiteral("FCSTC.TC001 asc,TC005C desc,FCSTC.TC002 desc"));
    // No sort lines give an empty order.
    EXPECT_EQ(OrderList({}, QStringLiteral("FCSTC"), select), QString());
}

TEST(QBEScheme, TextsKeepTheirControlCharactersAndReadBack)
{
    TQBEScheme general;
    general.RowLimit = QStringLiteral("500");
    general.Rows = {row("年度", "等于", "2024", "AND"), row("", "等于", "", "AND"), row("甲", "包含", "x", "OR")};
    // A general scheme is the row limit and a bell character, then each row that has a caption as
    // four lines joined by CR LF and ended by a backspace. The row with no caption is not written.
    const QString text = SchemeText(general);
    EXPECT_EQ(text, S("500\a年度\r\n等于\r\n2024\r\nAND\b甲\r\n包含\r\nx\r\nOR\b"));
    const TQBEScheme back = ParseScheme(text, 0);
    EXPECT_EQ(back.RowLimit, QStringLiteral("500"));
    ASSERT_EQ(back.Rows.size(), 2);
    EXPECT_EQ(back.Rows.at(1).Value, QStringLiteral("x"));
    EXPECT_EQ(back.Rows.at(1).Logic, QStringLiteral("OR"));

    TQBEScheme advanced;
    advanced.Page = 2;
    advanced.RowLimit = QStringLiteral("100");
    advanced.HeadCondition = QStringLiteral("(FCSTC.TC001 = '2024')\r\n  OR (FCSTC.TC002 >= '06')");
    advanced.Sort = {{S("年度\tTC001"), true}, {S("期间\tTC002"), false}};
    advanced.BodyOn = true;
    advanced.BodyCondition = QStringLiteral("(FCSTD.TD007 > 5)");
    // The advanced page writes the limit and a bell, then the head condition, then the sort
    // entries as line, backspace, flag and tab, then the body switch and the body condition. The
    // sections after the head condition are separated by 0x03.
    const QString saved = SchemeText(advanced);
    EXPECT_EQ(saved, S("100\a(FCSTC.TC001 = '2024')\r\n  OR (FCSTC.TC002 >= '06')\x03年度\tTC001\b1\t期间\tTC002\b0\t"
                       "\x03"
                       "1\x03(FCSTD.TD007 > 5)"));
    // ParseScheme needs the page the text was written for: 2 for the advanced page and 0 for the
    // general one.
    const TQBEScheme read = ParseScheme(saved, 2);
    EXPECT_EQ(read.HeadCondition, advanced.HeadCondition);
    ASSERT_EQ(read.Sort.size(), 2);
    EXPECT_EQ(read.Sort.at(0).Line, S("年度\tTC001"));
    EXPECT_TRUE(read.Sort.at(0).Descending);
    EXPECT_EQ(read.Sort.at(1).Line, S("期间\tTC002"));
    EXPECT_FALSE(read.Sort.at(1).Descending);
    EXPECT_TRUE(read.BodyOn);
    EXPECT_EQ(read.BodyCondition, advanced.BodyCondition);
}

} // namespace
