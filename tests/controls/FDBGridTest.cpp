/*
 * Tests TFDBGrid over the head data set of the fixture documents, shown in a window through a
 * DataSource. GridWindow gives cell rectangles by row and field, points in the blank area below
 * the last row, and screenshots. The tests sample those screenshots to check the stripe, focus and
 * line colours. Other tests drive the grid through named properties and a layout document, or
 * click below the rows, where a writable grid appends a record.
 */
#include "controls/FDBGrid.h"
#include "layout/MT_Doc.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/DataSetTableModel.h"
#include "platform/widgets/NamedProperty.h"
#include "tests/platform/dataset/DocumentFixture.h"
#include "tests/support/WindowHarness.h"

#include <QHeaderView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::dataset::ClientDataSet;
using qrv::dataset::DataSetState;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The default odd, even and focus record colours, which match the GridColors property values
// checked in ColoursAreNamedPropertiesOfTheGridColours.
const QColor kOdd(251, 255, 236);
const QColor kEven(206, 249, 231);
const QColor kFocus(183, 220, 242);

// A browse grid over three documents, room for several more rows below them.
struct GridWindow {
    explicit GridWindow(int heads = 3)
    {
        docs.Open();
        source.SetDataSet(docs.head);
        window.resize(640, 300);
        auto* layout = new QVBoxLayout(&window);
        grid = new TFDBGrid(&window);
        grid->setObjectName(S("gdMain"));
        layout->addWidget(grid);
        grid->SetDataSource(&source);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        (void)heads;
    }
    ClientDataSet* Head() const { return docs.head; }
    int Column(const char* field) const { return grid->Model()->ColumnOf(docs.head->FieldByName(S(field))); }
    QRect Cell(int row, const char* field) const { return grid->visualRect(grid->Model()->index(row, Column(field))); }
    // The colour painted a few pixels inside a point of the viewport.
    QColor Pixel(const QImage& shot, const QPoint& at) const
    {
        // Maps a viewport point to window coordinates, because the screenshot is of the whole
        // window.
        return shot.pixelColor(grid->viewport()->mapTo(&window, at));
    }
    QImage Shot(const char* name) const
    {
        return qrv::test::WindowHarness::Screenshot(const_cast<QWidget*>(&window), S(name));
    }
    // Below the last row, inside blank row n (from 0), in the column of the field.
    QPoint Blank(int n, const char* field) const
    {
        const QRect last = Cell(grid->Model()->rowCount() - 1, field);
        // Steps down from the last row by whole default row heights, landing 6 pixels in from the
        // left and top of the blank row so that no grid line is sampled.
        return QPoint(last.left() + 6, last.bottom() + 1 + n * grid->verticalHeader()->defaultSectionSize() + 6);
    }

    dataset::test::Documents docs{3, 1};
    dataset::DataSource source;
    QWidget window;
    TFDBGrid* grid = nullptr;
};

TEST(StripedGrid, RowsAreStripedByRecordNumberWithTheCurrentRecordInTheFocusColour)
{
    GridWindow w;
    // With record 2 current, rows 0 and 2 hold records 1 and 3, both odd, and row 1 takes the
    // focus colour.
    w.Head()->SetRecNo(2);
    const QImage shot = w.Shot("fdbgrid-stripes");
    const auto at = [&](int row) { return w.Pixel(shot, w.Cell(row, "TC008").topLeft() + QPoint(2, 2)); };
    EXPECT_EQ(at(0), kOdd);
    EXPECT_EQ(at(1), kFocus);
    EXPECT_EQ(at(2), kOdd);
    w.Head()->SetRecNo(1);
    // This check grabs the grid itself, so points are mapped to the grid rather than to the
    // window.
    const QImage moved = w.grid->grab().toImage();
    const auto movedAt = [&](int row) {
        return moved.pixelColor(w.grid->viewport()->mapTo(w.grid, w.Cell(row, "TC008").topLeft() + QPoint(2, 2)));
    };
    EXPECT_EQ(movedAt(0), kFocus);
    // With record 1 current, record 2 shows the even colour.
    EXPECT_EQ(movedAt(1), kEven);
}

TEST(StripedGrid, TheBlankAreaGoesOnWithTheStripesAndTheColumnLines)
{
    GridWindow w;
    QImage shot = w.Shot("fdbgrid-blank");
    // Three records: the blank rows start with the even colour.
    EXPECT_EQ(w.Pixel(shot, w.Blank(0, "TC008")), kEven);
    EXPECT_EQ(w.Pixel(shot, w.Blank(1, "TC008")), kOdd);
    EXPECT_EQ(w.Pixel(shot, w.Blank(2, "TC008")), kEven);
    // The column line between two columns runs on through the blank rows.
    const QRect cell = w.Cell(2, "TC001");
    const QPoint line(cell.right() + 1, w.Blank(1, "TC001").y());
    // The line is sampled at the first pixel after the cell of row 2 and compared with the same
    // column line in a data row.
    EXPECT_NE(w.Pixel(shot, line), kOdd);
    EXPECT_EQ(w.Pixel(shot, line), w.Pixel(shot, QPoint(cell.right() + 1, cell.center().y())));

    // The property name is used as the grid spells it; switching it off leaves the blank area in
    // the viewport's base colour.
    SetPropValue(w.grid, S("GrawGridInBlank"), S("False"));
    shot = w.Shot("fdbgrid-noblank");
    EXPECT_EQ(w.Pixel(shot, w.Blank(1, "TC008")), w.grid->viewport()->palette().color(QPalette::Base));
}

TEST(StripedGrid, ColoursAreNamedPropertiesOfTheGridColours)
{
    GridWindow w;
    // Colours are numbers with red in the low byte: 0x00ECFFFB is red 251, green 255, blue 236,
    // which is the odd colour, and 15202766 and 15916215 are the even and focus colours in the
    // same form.
    EXPECT_EQ(GetPropValue(w.grid, S("GridColors.OddRecColor")), QString::number(0x00ECFFFB));
    EXPECT_EQ(GetOrdProp(w.grid, S("GridColors.EvenRecColor")), 15202766);
    EXPECT_EQ(GetOrdProp(w.grid, S("GridColors.FocusRecColor")), 15916215);
    // A $-prefixed hex text is read in the same byte order, so "$00FFFF" gives red 255, green 255,
    // blue 0.
    ASSERT_TRUE(SetPropValue(w.grid, S("GridColors.OddRecColor"), S("$00FFFF")));
    EXPECT_EQ(w.grid->GridColors()->OddRecColor(), QColor(255, 255, 0));
    w.Head()->SetRecNo(2);
    const QImage shot = w.Shot("fdbgrid-colours");
    // Row 0 is not current, so it shows the new odd colour.
    EXPECT_EQ(w.Pixel(shot, w.Cell(0, "TC008").topLeft() + QPoint(2, 2)), QColor(255, 255, 0));
}

TEST(StripedGrid, ColumnsFollowTheFieldsTitlesWidthsAndOrder)
{
    GridWindow w;
    EXPECT_EQ(w.grid->model()->headerData(0, Qt::Horizontal).toString(), S("合并报表年度"));
    EXPECT_EQ(GetPropValue(w.grid, S("Columns_0.Caption")), S("合并报表年度"));
    // Columns_N addresses the column at index N; by default TC008 is the fifth column.
    EXPECT_EQ(GetPropValue(w.grid, S("Columns_4.FieldName")), S("TC008"));
    const int narrow = w.grid->columnWidth(w.Column("TC004"));
    const int wide = w.grid->columnWidth(w.Column("TC008"));
    // Column widths follow the fields, so the TC008 column is wider than the TC004 column.
    EXPECT_GT(wide, narrow);

    // The layout document drives the grid through the fields.
    const auto doc = TMT_Doc::CreateFromXml(
        S("<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"\" ProgID=\"\"><Components/>"
          "<gdMain><Field ID=\"TC008\"><DisplayLabel>说明</DisplayLabel><Index>0</Index></Field></gdMain></MT_User>"));
    // Index 0 moves TC008 to the front, and DisplayLabel renames it in both the named property and
    // the header.
    doc->ApplyToGrid(*w.grid, S("gdMain"));
    EXPECT_EQ(GetPropValue(w.grid, S("Columns_0.Caption")), S("说明"));
    EXPECT_EQ(w.grid->model()->headerData(0, Qt::Horizontal).toString(), S("说明"));
    EXPECT_EQ(w.grid->FieldNames().first(), S("TC008"));
    SetOrdProp(w.grid, S("Columns_1.Width"), 77);
    // After the move, column 1 is sized directly through its Width property.
    EXPECT_EQ(w.grid->columnWidth(1), 77);
}

TEST(StripedGrid, AClickBelowTheLastRowAppendsARowAndSelectsTheColumnUnderThePointer)
{
    GridWindow w;
    // Blank row 2 lies below the three records; the click appends a fourth record and puts the
    // current cell there, in the clicked column.
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.Blank(2, "TC003"));
    EXPECT_EQ(w.Head()->State(), DataSetState::Insert);
    EXPECT_EQ(w.grid->Model()->rowCount(), 4);
    EXPECT_EQ(w.grid->currentIndex().row(), 3);
    EXPECT_EQ(w.grid->currentIndex().column(), w.Column("TC003"));
    // Again on the untouched new row at the end: only the column changes.
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.Blank(1, "TC008"));
    EXPECT_EQ(w.grid->Model()->rowCount(), 4);
    EXPECT_EQ(w.grid->currentIndex().column(), w.Column("TC008"));
}

TEST(StripedGrid, AClickBelowTheRowsOfAReadOnlyGridChangesNothing)
{
    GridWindow w;
    // Read-only on the grid and read-only on the data set each block the append.
    w.grid->SetReadOnly(true);
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.Blank(1, "TC003"));
    EXPECT_EQ(w.Head()->State(), DataSetState::Browse);
    EXPECT_EQ(w.grid->Model()->rowCount(), 3);

    w.grid->SetReadOnly(false);
    w.Head()->SetReadOnly(true);
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.Blank(1, "TC003"));
    EXPECT_EQ(w.Head()->State(), DataSetState::Browse);
    EXPECT_EQ(w.grid->Model()->rowCount(), 3);
}

TEST(StripedGrid, CheckBoxCellsShowTheirBitmapCentredAndToggleOnAClick)
{
    GridWindow w;
    w.Head()->SetControlType({S("TC004;CheckBox;1;0")});
    // Rebinding the source makes the grid take up the new control type for TC004.
    w.source.SetDataSet(nullptr);
    w.source.SetDataSet(w.Head());
    const QRect cell = w.Cell(0, "TC004");
    const QImage shot = w.Shot("fdbgrid-checkbox");
    // The bitmap's frame sits at the centred position (13 x 13 bitmap).
    const QPoint frame(cell.left() + (cell.width() - 13) / 2 + 2, cell.top() + (cell.height() - 13) / 2 + 1);
    EXPECT_EQ(w.Pixel(shot, frame), QColor(28, 81, 128));
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The click toggles the value of the first record to 0.
    EXPECT_EQ(w.Head()->FieldByName(S("TC004"))->AsString(), S("0"));
}

} // namespace
