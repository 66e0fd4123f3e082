/*
 * Tests how a ClientDataSet orders its view under field-name and named indexes: multi-field,
 * descending and case-insensitive keys, Chinese text, numbers, and where edited, inserted,
 * appended and undone records land. Items builds a six-row table whose arrival order matches none
 * of the tested orders. Its names() walks the whole view and then returns to a bookmark, so order
 * checks leave the current record unchanged. A parameterized StableOrder table then checks that,
 * after each action, the view equals a fresh sort in which equal keys keep their arrival order.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/IntegerField.h"
#include "platform/dataset/StringField.h"
#include "tests/platform/dataset/LocalDataSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

// Fixture rows mix upper-case kinds, a lower-case "a" and a null KIND, and the KIND/NO pairs
// repeat, so each index shows both its ordering and its tie-breaking.
struct Items {
    ClientDataSet ds;
    Items()
    {
        ds.setObjectName(QStringLiteral("cdsItems"));
        Declare<StringField>(ds, QStringLiteral("KIND"), 4);
        Declare<IntegerField>(ds, QStringLiteral("NO"));
        Declare<StringField>(ds, QStringLiteral("NAME"), 20);
        // Fields are declared before CreateDataSet, and each AppendRecord list follows the
        // declaration order KIND, NO, NAME.
        ds.CreateDataSet();
        ds.AppendRecord({QStringLiteral("B"), 2, QStringLiteral("b2")});
        ds.AppendRecord({QStringLiteral("A"), 3, QStringLiteral("a3")});
        ds.AppendRecord({QStringLiteral("B"), 1, QStringLiteral("b1")});
        ds.AppendRecord({QStringLiteral("A"), 1, QStringLiteral("a1")});
        // Under a KIND index this null row sorts before every text kind, so "n9" leads each KIND
        // order below.
        ds.AppendRecord({VarNull(), 9, QStringLiteral("n9")});
        // Under the case-sensitive KIND;NO order this row follows every "B" row; under the
        // case-insensitive byKind index it joins the "A" rows.
        ds.AppendRecord({QStringLiteral("a"), 5, QStringLiteral("lower")});
    }
    // Controls are disabled while the loop moves the cursor, and the saved bookmark is restored
    // afterwards. Tests call current() after names() and rely on that restore.
    QString names()
    {
        QStringList out;
        const Bookmark here = ds.GetBookmark();
        ds.DisableControls();
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QStringLiteral("NAME"))->AsString();
        ds.GotoBookmark(here);
        ds.EnableControls();
        return out.join(u' ');
    }
    QString current() { return ds.FieldByName(QStringLiteral("NAME"))->AsString(); }
};

} // namespace

TEST(Index, FieldNamesOrderByTwoFieldsAndKeepTheCurrentRecord)
{
    Items items;
    items.ds.Locate(QStringLiteral("NAME"), QStringLiteral("b1"));
    items.ds.SetIndexFieldNames(QStringLiteral("KIND;NO"));
    EXPECT_EQ(items.current(), QStringLiteral("b1"));
    // The order is now n9 a1 a3 b1, so b1 is fourth. RecNo follows the view, not b1's arrival
    // position of 3.
    EXPECT_EQ(items.ds.RecNo(), 4);
    // Null first, then by text; ties broken by the second field.
    EXPECT_EQ(items.names(), QStringLiteral("n9 a1 a3 b1 b2 lower"));
    // An empty field list drops the index. The view returns to append order, and b1 stays current.
    items.ds.SetIndexFieldNames(QString());
    EXPECT_EQ(items.names(), QStringLiteral("b2 a3 b1 a1 n9 lower")) << "back to arrival order";
    EXPECT_EQ(items.current(), QStringLiteral("b1"));
}

TEST(Index, ADescendingIndexToggleKeepsTheCurrentRecord)
{
    Items items;
    items.ds.SetIndexFieldNames(QStringLiteral("NO"));
    items.ds.Locate(QStringLiteral("NAME"), QStringLiteral("a3"));
    // As a grid title click does: the same column again switches to a descending index of it.
    items.ds.AddIndex(QStringLiteral("NO"), QStringLiteral("NO"), IndexOption::Descending, QStringLiteral("NO"));
    // The descending index on NO gives n9(9) lower(5) a3(3) b2(2), then b1 and a1. Both have NO 1,
    // so they keep their arrival order.
    items.ds.SetIndexName(QStringLiteral("NO"));
    EXPECT_EQ(items.current(), QStringLiteral("a3"));
    EXPECT_EQ(items.names(), QStringLiteral("n9 lower a3 b2 b1 a1"));
    EXPECT_EQ(items.ds.IndexFieldNames(), QString()) << "a named index replaces the field names";
    // Switching back to a field list clears IndexName, as checked below. The ascending order keeps
    // b1 before a1 on the same tie.
    items.ds.SetIndexFieldNames(QStringLiteral("NO"));
    EXPECT_EQ(items.current(), QStringLiteral("a3"));
    EXPECT_EQ(items.names(), QStringLiteral("b1 a1 b2 a3 lower n9"));
    EXPECT_EQ(items.ds.IndexName(), QString());
}

TEST(Index, NamedIndexesMixDescendingAndCaseInsensitiveFields)
{
    Items items;
    // The expected order shows NO descending within each KIND, and "lower" grouped with the "A"
    // rows, so the fourth argument names NO and the fifth names KIND.
    items.ds.AddIndex(QStringLiteral("byKind"), QStringLiteral("KIND;NO"), {}, QStringLiteral("NO"),
                      QStringLiteral("KIND"));
    items.ds.SetIndexName(QStringLiteral("byKind"));
    EXPECT_EQ(items.names(), QStringLiteral("n9 lower a3 a1 b2 b1"));
    // An unknown index name throws DatabaseError and leaves byKind in force, as the next check
    // shows.
    EXPECT_THROW(items.ds.SetIndexName(QStringLiteral("missing")), DatabaseError);
    EXPECT_EQ(items.ds.IndexName(), QStringLiteral("byKind")) << "a refused order leaves the previous one";
    // A field list naming an unknown field throws in the same way, and the view keeps its previous
    // order.
    EXPECT_THROW(items.ds.SetIndexFieldNames(QStringLiteral("KIND;NOPE")), DatabaseError);
    EXPECT_EQ(items.names(), QStringLiteral("n9 lower a3 a1 b2 b1"));
}

TEST(Index, ChineseTextSortsInGbOrder)
{
    ClientDataSet ds;
    Declare<StringField>(ds, QStringLiteral("NAME"), 20);
    ds.CreateDataSet();
    for (const char16_t* n : {u"张三", u"李四", u"王五", u"阿明", u"Zed", u"李三"})
        ds.AppendRecord({QString::fromUtf16(n)});
    // Plain UTF-16 order would put 张 (U+5F20) before 阿 (U+963F). The expected order therefore
    // needs a comparison other than code-unit order.
    ds.SetIndexFieldNames(QStringLiteral("NAME"));
    QStringList order;
    for (ds.First(); !ds.Eof(); ds.Next())
        order << ds.FieldByName(QStringLiteral("NAME"))->AsString();
    // GB codes: 阿 B0A2, 李 C0EE, 三 C8FD, 四 CBC4, 王 CDF5, 张 D5C5; ASCII before them all.
    EXPECT_EQ(order.join(u' '), QStringLiteral("Zed 阿明 李三 李四 王五 张三"));
}

TEST(Index, PostedAndAppendedRecordsTakeTheirPlaceInTheOrder)
{
    Items items;
    // With NO;NAME the order starts a1 b1 b2 a3, because NAME breaks the NO 1 tie between a1 and
    // b1.
    items.ds.SetIndexFieldNames(QStringLiteral("NO;NAME"));
    items.ds.Locate(QStringLiteral("NAME"), QStringLiteral("a3"));
    items.ds.Edit();
    items.ds.FieldByName(QStringLiteral("NO"))->SetAsInteger(0);
    // NO 0 moves a3 ahead of every row, so after Post it is current at RecNo 1.
    items.ds.Post();
    EXPECT_EQ(items.current(), QStringLiteral("a3"));
    EXPECT_EQ(items.ds.RecNo(), 1);
    // c4 has NO 4, so it lands between b2(2) and lower(5) instead of at the end, and it becomes
    // the current record.
    items.ds.AppendRecord({QStringLiteral("C"), 4, QStringLiteral("c4")});
    EXPECT_EQ(items.current(), QStringLiteral("c4"));
    EXPECT_EQ(items.names(), QStringLiteral("a3 a1 b1 b2 c4 lower n9"));
}

TEST(Index, NumbersOrderByValue)
{
    ClientDataSet ds;
    Declare<FloatField>(ds, QStringLiteral("AMOUNT"));
    ds.CreateDataSet();
    for (double v : {10.5, -3.0, 2.25, 100.0, 0.0})
        ds.AppendRecord({v});
    // Text order would give "-3 0 10.5 100 2.25". The expected order is numeric.
    ds.SetIndexFieldNames(QStringLiteral("AMOUNT"));
    QStringList order;
    for (ds.First(); !ds.Eof(); ds.Next())
        order << ds.FieldByName(QStringLiteral("AMOUNT"))->AsString();
    EXPECT_EQ(order.join(u' '), QStringLiteral("-3 0 2.25 10.5 100"));
}

namespace {

// Rows (KEY, NO, NAME) appended in the order given, then ordered by `order`: field names, or
// "-NO" for a descending index on NO.
struct StableCase {
    // Also used, through the name generator below, as the gtest name of the case.
    const char* name;
    std::vector<std::tuple<const char*, int, const char*>> rows;
    const char* order;
    // Runs after the index is set; its result is checked against expected, current and recNo.
    std::function<void(ClientDataSet&)> act;
    const char* expected; // NAME in view order
    const char* current;
    int recNo;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const StableCase& c, std::ostream* os)
{
    *os << c.name;
}

// ASSERT_TRUE needs a void function. On failure it returns from go, and the failure is recorded on
// the running test.
void go(ClientDataSet& ds, const char* name)
{
    ASSERT_TRUE(ds.Locate(QStringLiteral("NAME"), QString::fromLatin1(name)));
}

// The record is found by NAME, so the NAME values within a case are all distinct. Post lets the
// index reposition the edited record.
void change(ClientDataSet& ds, const char* name, const char* field, const QVariant& value)
{
    go(ds, name);
    ds.Edit();
    ds.FieldByName(QString::fromLatin1(field))->SetAsVariant(value);
    ds.Post();
}

// Like Items::names but without DisableControls. It returns to the current record through the
// bookmark.
QString names(ClientDataSet& ds)
{
    QStringList out;
    const Bookmark here = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(QStringLiteral("NAME"))->AsString();
    ds.GotoBookmark(here);
    return out.join(u' ');
}

// All three rows share KEY and NO, so only arrival order separates them.
const std::vector<std::tuple<const char*, int, const char*>> kThreeEqual{{"1", 1, "a"}, {"1", 1, "b"}, {"1", 1, "c"}};

class StableOrder : public ::testing::TestWithParam<StableCase> {};

} // namespace

// Whatever was done, the view is what sorting the rows afresh gives: by the index, equals in the
// order the rows have without one.
TEST_P(StableOrder, TheViewIsWhatAFreshSortGives)
{
    const StableCase& c = GetParam();
    ClientDataSet ds;
    ds.setObjectName(QStringLiteral("cdsItems"));
    Declare<StringField>(ds, QStringLiteral("KEY"), 4);
    Declare<IntegerField>(ds, QStringLiteral("NO"));
    Declare<StringField>(ds, QStringLiteral("NAME"), 20);
    ds.CreateDataSet();
    for (const auto& [key, no, name] : c.rows)
        ds.AppendRecord({QString::fromLatin1(key), no, QString::fromLatin1(name)});
    const QString order = QString::fromLatin1(c.order);
    // "-NO" stands for a descending named index on NO. Any other text is used as a field list.
    if (order == QLatin1String("-NO")) {
        ds.AddIndex(QStringLiteral("NO"), QStringLiteral("NO"), IndexOption::Descending, QStringLiteral("NO"));
        ds.SetIndexName(QStringLiteral("NO"));
    } else {
        ds.SetIndexFieldNames(order);
    }
    c.act(ds);
    EXPECT_EQ(names(ds), QString::fromLatin1(c.expected));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QString::fromLatin1(c.current));
    EXPECT_EQ(ds.RecNo(), c.recNo);
    // Dropping the index and applying it again sorts the rows from scratch. The incrementally
    // maintained view must match that fresh sort.
    const QString kept = names(ds);
    const QString index = ds.IndexName();
    const QString fields = ds.IndexFieldNames();
    ds.SetIndexFieldNames(QString());
    if (!index.isEmpty())
        ds.SetIndexName(index);
    else
        ds.SetIndexFieldNames(fields);
    EXPECT_EQ(names(ds), kept) << "sorted afresh";
}

// The name generator turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, StableOrder,
    ::testing::Values(StableCase{"AnEditThatKeepsTheKeyKeepsThePlace", kThreeEqual, "KEY",
                                 [](ClientDataSet& ds) { change(ds, "a", "NAME", QStringLiteral("a2")); }, "a2 b c",
                                 "a2", 1},
                      StableCase{"EachOfEqualsEditedInTurnKeepsItsPlace", kThreeEqual, "KEY",
                                 [](ClientDataSet& ds) {
                                     // The loop steps by Next after each Post, so it visits each
                                     // equal row once only if the posted record keeps its place.
                                     for (ds.First(); !ds.Eof(); ds.Next()) {
                                         ds.Edit();
                                         ds.FieldByName(QStringLiteral("NO"))->SetAsInteger(7);
                                         ds.Post();
                                     }
                                     go(ds, "b");
                                 },
                                 "a b c", "b", 2},
                      StableCase{"AKeyChangedToThatOfOthersGoesWhereItsArrivalPutsIt",
                                 {{"2", 1, "a"}, {"1", 1, "b"}, {"1", 1, "c"}},
                                 "KEY",
                                 [](ClientDataSet& ds) { change(ds, "a", "KEY", QStringLiteral("1")); },
                                 "a b c",
                                 "a",
                                 1},
                      StableCase{"AKeyChangedAwayAndBackReturnsToItsPlace", kThreeEqual, "KEY",
                                 [](ClientDataSet& ds) {
                                     // With KEY 2, b moves after c. Back at KEY 1, it sits between
                                     // a and c again.
                                     change(ds, "b", "KEY", QStringLiteral("2"));
                                     change(ds, "b", "KEY", QStringLiteral("1"));
                                 },
                                 "a b c", "b", 2},
                      StableCase{"ARecordInsertedAmongEqualsGoesWhereItsArrivalPutsIt", kThreeEqual, "KEY",
                                 [](ClientDataSet& ds) {
                                     go(ds, "b");
                                     // Inserted while b is current, new takes b's place at RecNo
                                     // 2, and b moves down.
                                     ds.InsertRecord({QStringLiteral("1"), 1, QStringLiteral("new")});
                                 },
                                 "a new b c", "new", 2},
                      StableCase{"AnAppendedRecordGoesAfterItsEquals", kThreeEqual, "KEY",
                                 [](ClientDataSet& ds) {
                                     go(ds, "a");
                                     // Even with a current, the appended row goes after all three
                                     // equals, at RecNo 4.
                                     ds.AppendRecord({QStringLiteral("1"), 1, QStringLiteral("new")});
                                 },
                                 "a b c new", "new", 4},
                      StableCase{"ADescendingIndexKeepsEqualsInArrivalOrder",
                                 {{"1", 1, "a"}, {"1", 2, "b"}, {"1", 2, "c"}},
                                 "-NO",
                                 [](ClientDataSet& ds) {
                                     // The initial descending order is b c a. Renaming b keeps its
                                     // place.
                                     change(ds, "b", "NAME", QStringLiteral("b2"));
                                     // Giving a NO 2 makes all three equal, so arrival order puts
                                     // a first.
                                     change(ds, "a", "NO", 2);
                                 },
                                 "a b2 c",
                                 "a",
                                 1},
                      StableCase{"AnUndoneDeletionReturnsToItsPlace", kThreeEqual, "KEY",
                                 [](ClientDataSet& ds) {
                                     go(ds, "b");
                                     ds.Delete();
                                     // Undoing the deletion puts b back between a and c.
                                     ds.UndoLastChange(true);
                                 },
                                 "a b c", "b", 2},
                      StableCase{"AnUndoneKeyChangeReturnsToItsPlace", kThreeEqual, "KEY",
                                 [](ClientDataSet& ds) {
                                     change(ds, "a", "KEY", QStringLiteral("2"));
                                     // Undoing the key change puts a back first, and it remains
                                     // current.
                                     ds.UndoLastChange(true);
                                 },
                                 "a b c", "a", 1}),
    [](const ::testing::TestParamInfo<StableCase>& info) { return std::string(info.param.name); });
