/*
 * Exercises three pickers of the work centre through their widgets. The lookup window lists rows
 * under captioned columns and returns the chosen ones. The phrase picker filters a list and
 * reports the pick by its index in the full list. The date picker is tested through its static day
 * reader. Keys are sent with QTest and text with TypeText, and each test checks what the model,
 * the dialog result and the chosen values become.
 */
#include "platform/workcenter/LookupWindow.h"
#include "platform/workcenter/DatePicker.h"
#include "platform/workcenter/PhrasePicker.h"
#include "tests/support/TypeText.h"
#include "tests/support/TestText.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::workcenter;
using qrv::test::S;
using qrv::test::TypeText;

namespace {

// Reads the horizontal header text of every model column in order, so a test can compare all
// captions at once.
QStringList Headers(const QTableView& grid)
{
    QStringList headers;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        headers.append(grid.model()->headerData(c, Qt::Horizontal).toString());
    return headers;
}

TEST(LookupWindowTest, HeadsColumnsWithCaptionsOrNames)
{
    // Each case pairs the captions given with the headers expected for the two fields A and B. A
    // missing or null caption falls back to the field's name, and captions beyond the field count
    // are dropped.
    const struct {
        QStringList captions;
        QStringList headers;
    } cases[] = {
        {{S("代号"), S("名称")}, {S("代号"), S("名称")}},
        {{S("代号")}, {S("代号"), S("B")}},
        {{S("代号"), QString()}, {S("代号"), S("B")}},
        {{S("代号"), S("名称"), S("多余")}, {S("代号"), S("名称")}},
        {{}, {S("A"), S("B")}},
    };
    for (const auto& c : cases) {
        LookupWindow window({S("查询"), c.captions, {S("A"), S("B")}, {{S("1"), S("x")}}, false, {}});
        EXPECT_EQ(Headers(*window.Grid()), c.headers) << c.captions.join(',').toStdString();
    }
}

TEST(LookupWindowTest, ShowsPaddedAndShortRowsAsText)
{
    // Row 0 has a padded text and a number, and row 1 has only one of three cells. The grid shows
    // the text trimmed, the number as its text and the missing cells empty.
    LookupWindow window({S("查询"), {}, {S("A"), S("B"), S("C")}, {{S("01  "), 3}, {S("02")}}, false, {}});
    const QAbstractItemModel* model = window.Grid()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), S("01"));
    EXPECT_EQ(model->index(0, 1).data().toString(), S("3"));
    EXPECT_EQ(model->index(1, 2).data().toString(), QString());
}

TEST(LookupWindowTest, OffersCheckBoxesOnlyWhenSeveralRowsAreAllowed)
{
    // In the multi-row case the first Space ticks row 1 and the second ticks row 2 after Down, so
    // Return gives both rows. In the single case only the Down counts, and Return gives row 2.
    for (bool multi : {false, true}) {
        LookupWindow window({S("查询"), {}, {S("A")}, {{S("1")}, {S("2")}}, multi, {}});
        const QModelIndex first = window.Grid()->model()->index(0, 0);
        EXPECT_EQ(first.flags().testFlag(Qt::ItemIsUserCheckable), multi);
        // Space must not tick anything in a single-row lookup, and Enter picks the current row.
        QTest::keyClick(window.Grid(), Qt::Key_Space);
        QTest::keyClick(window.Grid(), Qt::Key_Down);
        QTest::keyClick(window.Grid(), Qt::Key_Space);
        QTest::keyClick(window.Grid(), Qt::Key_Return);
        ASSERT_EQ(window.result(), QDialog::Accepted);
        QList<QVariantList> expected{{S("2")}};
        if (multi)
            expected = {{S("1")}, {S("2")}};
        EXPECT_EQ(window.ChosenRows(), expected) << multi;
    }
}

TEST(LookupWindowTest, ShowsCodesWithTheirMeaningAndReturnsTheCodes)
{
    LookupWindow::Content content{S("查询"), {}, {S("A"), S("B")}, {{S("1"), S("1")}, {S("7"), S("2")}}, false, {}};
    // valueTexts maps field B's code 1 to a meaning, so that column shows code and meaning joined
    // by a colon.
    content.valueTexts.insert(S("B"), {{S("1"), S("资产负债表")}});
    LookupWindow window(content);
    const QAbstractItemModel* model = window.Grid()->model();
    EXPECT_EQ(model->index(0, 1).data().toString(), S("1:资产负债表"));
    EXPECT_EQ(model->index(1, 1).data().toString(), S("2")); // a code without a text stays as it is
    EXPECT_EQ(model->index(0, 0).data().toString(), S("1")); // only the named column
    // The filter matches the meaning, not the code, and leaves one row; Return in the filter takes
    // that row with its raw codes.
    TypeText(window.FilterEdit(), S("资产"));
    QTest::keyClick(window.FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(window.ChosenRows(), QList<QVariantList>{QVariantList({S("1"), S("1")})});
}

TEST(LookupWindowTest, TheLastColumnFillsTheGrid)
{
    LookupWindow window({S("查询"), {}, {S("A"), S("B")}, {{S("1"), S("x")}}, false, {}});
    // Showing lays the header out against the viewport; before that the section sizes say nothing
    // about the stretch.
    window.show();
    const QHeaderView* header = window.Grid()->horizontalHeader();
    EXPECT_EQ(header->sectionViewportPosition(1) + header->sectionSize(1), window.Grid()->viewport()->width());
    EXPECT_GT(header->sectionSize(1), header->sectionSize(0));
}

TEST(LookupWindowTest, EnterWithNothingLeftKeepsTheWindowOpen)
{
    // The last Content member is the starting filter. zzz matches no row, so Return has no row to
    // take and the dialog stays rejected.
    LookupWindow window({S("查询"), {}, {S("A")}, {{S("abc")}}, false, S("zzz")});
    EXPECT_EQ(window.VisibleRowCount(), 0);
    QTest::keyClick(window.FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_TRUE(window.ChosenRows().isEmpty());
}

TEST(PhrasePickerTest, FiltersAndPicksByIndexInTheFullList)
{
    const QStringList phrases{S("货款"), S("运费"), S("预付运费"), S("Freight")};
    // visible is the count left after typing the filter, downs is the number of Down presses from
    // the first visible row, and chosen is the expected index in the unfiltered phrases. The
    // FREIGHT case shows that matching ignores case.
    const struct {
        const char* filter;
        int visible;
        int downs;
        int chosen;
    } cases[] = {
        {"", 4, 0, 0},
        {"运", 2, 1, 2},
        {"FREIGHT", 1, 0, 3},
        {"运费", 2, 0, 1},
    };
    for (const auto& c : cases) {
        PhrasePicker picker(phrases, QString());
        TypeText(picker.FilterEdit(), S(c.filter));
        EXPECT_EQ(picker.VisibleCount(), c.visible) << c.filter;
        for (int i = 0; i < c.downs; ++i)
            QTest::keyClick(picker.FilterEdit(), Qt::Key_Down);
        QTest::keyClick(picker.FilterEdit(), Qt::Key_Return);
        EXPECT_EQ(picker.ChosenIndex(), c.chosen) << c.filter;
        EXPECT_EQ(picker.ChosenText(), phrases.value(c.chosen)) << c.filter;
    }
}

TEST(PhrasePickerTest, StartsOnTheFieldsPhraseAndIgnoresEnterWhenNothingMatches)
{
    // The second argument is the field's current phrase, which selects its row when the picker
    // opens.
    PhrasePicker picker({S("货款"), S("运费")}, S("运费"));
    EXPECT_EQ(picker.List()->currentRow(), 1);
    TypeText(picker.FilterEdit(), S("无此短语"));
    QTest::keyClick(picker.FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_EQ(picker.ChosenIndex(), -1);
}

TEST(DatePickerTest, ReadsDayTexts)
{
    // Only eight digits, or year, month and day split by a slash or a dash, read as a day, with
    // surrounding blanks trimmed. An impossible day such as 29 February 2023, a wrong digit count,
    // letters, an empty text and full-width digits all give an invalid QDate.
    const struct {
        const char* text;
        QDate date;
    } cases[] = {
        {"20240229", QDate(2024, 2, 29)},
        {"2024/02/29", QDate(2024, 2, 29)},
        {" 2024-01-05 ", QDate(2024, 1, 5)},
        {"20230229", QDate()},
        {"2024022", QDate()},
        {"202402291", QDate()},
        {"abcdefgh", QDate()},
        {"", QDate()},
        {"２０２４０２２９", QDate()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatePicker::ParseDay(S(c.text)), c.date) << c.text;
}

} // namespace
