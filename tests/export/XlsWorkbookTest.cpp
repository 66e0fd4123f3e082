/*
 * Tests XlsWorkbook, a writer of single-sheet BIFF8 .xls files, by building workbooks in memory,
 * saving them into a temporary directory and reading them back two ways. FreexlBook reports cell
 * types, values and workbook info. BiffSheet, from ReadBiff, and the raw compound-stream helpers
 * expose records freexl is not asked about: formats, fonts, palette, selection, record sizes and
 * the row index. Each test creates its own XlsWorkbook and TempDir, so no state passes between
 * tests, and the main checks run on the saved file rather than on the in-memory getters.
 */
#include "platform/office/XlsWorkbook.h"
#include "platform/office/SpreadsheetError.h"
#include "tests/export/XlsReadBack.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>

using qrv::office::SpreadsheetError;
using qrv::office::XlsCellType;
using qrv::office::XlsFont;
using qrv::office::XlsUnderline;
using qrv::office::XlsWorkbook;
using qrv::test::BiffSheet;
using qrv::test::FreexlBook;
using qrv::test::FreexlCell;
using qrv::test::ReadBiff;
using qrv::test::TempDir;

namespace {

// Simplified and Traditional Chinese texts, used both as cell values and as sheet names, so that
// non-Latin UTF-16 characters pass through the shared strings and through the sheet record.
const QString kSimplified = QStringLiteral("合并报表：母公司资料");
const QString kTraditional = QStringLiteral("合併報表：子公司資料");

// Saves the workbook under dir with the given name, book.xls by default, and returns the full
// path, so a test can open the same file with both readers.
QString save(const XlsWorkbook& book, const TempDir& dir, const QString& name = QStringLiteral("book.xls"))
{
    const QString path = dir.FilePath(name);
    book.Save(path);
    return path;
}

// Compares a freexl cell with what was written: numbers by value (integers may come back as INT), texts exactly.
void expectCell(const FreexlCell& cell, const QVariant& written)
{
    // An invalid QVariant stands for a cell that must be absent, which freexl reports as NULL.
    if (!written.isValid()) {
        EXPECT_EQ(cell.type, FREEXL_CELL_NULL);
    } else if (written.metaType().id() == QMetaType::QString) {
        EXPECT_EQ(cell.type, FREEXL_CELL_SST_TEXT);
        EXPECT_EQ(cell.text, written.toString());
    } else {
        // After the type check the number is compared with ==, so 42.0 passes whether freexl
        // reports INT or DOUBLE, while 12.34 must match exactly.
        EXPECT_TRUE(cell.type == FREEXL_CELL_INT || cell.type == FREEXL_CELL_DOUBLE) << cell.type;
        EXPECT_EQ(cell.number, written.toDouble());
    }
}

} // namespace

TEST(XlsWorkbook, NumbersAndTextsReadBackWithTheirTypes)
{
    // Each case pairs a value with the freexl type it must come back as; the type also picks
    // SetText or SetNumber below. 536870911 is 2^29 − 1 and −536870912 is −2^29, the two ends of a
    // signed 30-bit range, and 536870912, one past the top, must already come back as a double.
    struct Case {
        QVariant value;
        int type;
    };
    // Whole numbers in RK's 30 bits come back as integers; every other number as a double, bit for bit.
    const Case cases[] = {
        {0.0, FREEXL_CELL_INT},
        {42.0, FREEXL_CELL_INT},
        {-7.0, FREEXL_CELL_INT},
        {536870911.0, FREEXL_CELL_INT},
        {-536870912.0, FREEXL_CELL_INT},
        {536870912.0, FREEXL_CELL_DOUBLE},
        {2147483648.0, FREEXL_CELL_DOUBLE},
        {0.5, FREEXL_CELL_DOUBLE},
        {12.34, FREEXL_CELL_DOUBLE},
        {-0.05, FREEXL_CELL_DOUBLE},
        {1.0 / 3, FREEXL_CELL_DOUBLE},
        {-123456789.125, FREEXL_CELL_DOUBLE},
        {1e300, FREEXL_CELL_DOUBLE},
        {5e-324, FREEXL_CELL_DOUBLE},
        {QStringLiteral("plain"), FREEXL_CELL_SST_TEXT},
        {QStringLiteral("Café ñ ÿ"), FREEXL_CELL_SST_TEXT},
        {kSimplified, FREEXL_CELL_SST_TEXT},
        {kTraditional, FREEXL_CELL_SST_TEXT},
        {QStringLiteral("😀 𠀀 outside the basic plane"), FREEXL_CELL_SST_TEXT},
        {QStringLiteral("  spaces kept  "), FREEXL_CELL_SST_TEXT},
        {QStringLiteral("line\nbreak"), FREEXL_CELL_SST_TEXT},
        {QStringLiteral("12345"), FREEXL_CELL_SST_TEXT},
    };
    // One case per row, all in column 1, so column 0 stays empty and the sheet is two columns
    // wide.
    XlsWorkbook book;
    int row = 0;
    for (const Case& c : cases) {
        if (c.type == FREEXL_CELL_SST_TEXT)
            book.SetText(row, 1, c.value.toString());
        else
            book.SetNumber(row, 1, c.value.toDouble());
        ++row;
    }
    TempDir dir;
    const FreexlBook read(save(book, dir));
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), unsigned(std::size(cases)));
    EXPECT_EQ(read.Columns(), 2);
    row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        const FreexlCell cell = read.Cell(unsigned(row), 1);
        EXPECT_EQ(cell.type, c.type);
        expectCell(cell, c.value);
        // Column 0 was never written in any row, so it must read as NULL.
        EXPECT_EQ(read.Cell(unsigned(row), 0).type, FREEXL_CELL_NULL);
        ++row;
    }
    // The workbook must report BIFF version 8 and the UTF-16LE code page.
    EXPECT_EQ(read.Info(FREEXL_BIFF_VERSION), 8u);
    EXPECT_EQ(read.Info(FREEXL_BIFF_CODEPAGE), unsigned(FREEXL_BIFF_UTF16LE));
}

TEST(XlsWorkbook, SheetNameAndSelectionAreWritten)
{
    XlsWorkbook book;
    // A new workbook starts with the name Sheet1.
    EXPECT_EQ(book.SheetName(), QStringLiteral("Sheet1"));
    // One book is renamed and saved again for each name; the last name is 31 copies of one
    // character, the longest accepted, since 32 is refused in the error test.
    for (const QString& name : {QStringLiteral("KTRV31C"), kSimplified, kTraditional, QString(31, QChar(0x8868))}) {
        SCOPED_TRACE(name.toStdString());
        book.SetSheetName(name);
        book.SetText(0, 0, name);
        book.Select(3, 4);
        TempDir dir;
        const QString path = save(book, dir);
        const FreexlBook read(path);
        ASSERT_EQ(read.OpenResult(), FREEXL_OK);
        EXPECT_EQ(read.SheetName(), name);
        EXPECT_EQ(read.Info(FREEXL_BIFF_SHEET_COUNT), 1u);
        // The selection is read from the raw records through ReadBiff and must match the row and
        // column given to Select.
        const BiffSheet sheet = ReadBiff(path);
        EXPECT_EQ(sheet.selectedRow, 3);
        EXPECT_EQ(sheet.selectedColumn, 4);
    }
}

TEST(XlsWorkbook, AnEmptyWorkbookIsAValidFile)
{
    XlsWorkbook book;
    EXPECT_EQ(book.RowCount(), 0);
    EXPECT_EQ(book.ColumnCount(), 0);
    TempDir dir;
    const QString path = save(book, dir);
    // The stream is padded so that it does not belong in the mini stream, which ReadBiff would refuse.
    ReadBiff(path);
    // freexl must also open the file and report zero rows and columns.
    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), 0u);
    EXPECT_EQ(read.Columns(), 0);
}

TEST(XlsWorkbook, NumberFormatsKeepTheirExactTexts)
{
    // Custom texts with padding, two sections or a quoted suffix are mixed with built-in ones;
    // every one must be stored and read back unchanged.
    const QString formats[] = {
        QStringLiteral("@"),
        QStringLiteral("0_ "),
        QStringLiteral("#,##0.00_ "),
        QStringLiteral("#,##0_ "),
        QStringLiteral("#,##0.00_);(#,##0.00)"),
        QStringLiteral("#,##0.000;#,##0.000"),
        QStringLiteral("0.000_ ;-0.000 "),
        QStringLiteral("0"),
        QStringLiteral("0.00"),
        QStringLiteral("0.00\"元\""),
        QStringLiteral("General"),
    };
    XlsWorkbook book;
    int row = 0;
    for (const QString& format : formats) {
        // Column 0 holds a negative value, and column 1 repeats the same format on another cell.
        book.SetNumber(row, 0, -1234.5);
        book.SetNumberFormat(row, 0, format);
        // The same format again shares the record.
        book.SetNumber(row, 1, 1);
        book.SetNumberFormat(row, 1, format);
        EXPECT_EQ(book.NumberFormat(row, 0), format);
        ++row;
    }
    // A lower-case "general" is reported as "General", and so is a cell that was never given a
    // format.
    book.SetNumberFormat(row, 0, QStringLiteral("general"));
    EXPECT_EQ(book.NumberFormat(row, 0), QStringLiteral("General"));
    EXPECT_EQ(book.NumberFormat(row + 1, 0), QStringLiteral("General"));

    TempDir dir;
    const QString path = save(book, dir);
    const BiffSheet sheet = ReadBiff(path);
    row = 0;
    for (const QString& format : formats) {
        EXPECT_EQ(sheet.FormatOf(row, 0), format);
        EXPECT_EQ(sheet.FormatOf(row, 1), format);
        ++row;
    }
    // Seven of the texts are not built in ("@", "0", "0.00" and "General" are); each is written once.
    EXPECT_EQ(std::count(sheet.recordIds.begin(), sheet.recordIds.end(), 0x041E), 7);
    // The formatted number itself must still read back unchanged.
    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    expectCell(read.Cell(0, 0), -1234.5);
}

TEST(XlsWorkbook, ADateFormatMakesFreexlReadTheNumberAsADate)
{
    // freexl follows the cell's XF to its FORMAT record and reads the text, which proves the links between them.
    XlsWorkbook book;
    // 45000 as a serial day number with the format yyyy-mm-dd must come back as the date
    // 2023-03-15; the same number under a thousands format stays an INT.
    book.SetNumber(0, 0, 45000);
    book.SetNumberFormat(0, 0, QStringLiteral("yyyy-mm-dd"));
    book.SetNumber(0, 1, 45000);
    book.SetNumberFormat(0, 1, QStringLiteral("#,##0_ "));
    TempDir dir;
    const FreexlBook read(save(book, dir));
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    const FreexlCell date = read.Cell(0, 0);
    EXPECT_EQ(date.type, FREEXL_CELL_DATE);
    EXPECT_EQ(date.text, QStringLiteral("2023-03-15"));
    EXPECT_EQ(read.Cell(0, 1).type, FREEXL_CELL_INT);
}

TEST(XlsWorkbook, FontsKeepEveryAttribute)
{
    // height is the stored size in twentieths of a point: 10 gives 200, 10.5 gives 210, 409 gives
    // 8180 and 1 gives 20.
    struct Case {
        XlsFont font;
        int height;
    };
    // Builds an XlsFont from every attribute at once, since XlsFont is filled field by field.
    auto font = [](QString name, double size, bool bold, bool italic, bool strike, XlsUnderline underline,
                   quint16 color) {
        XlsFont f;
        f.name = name;
        f.size = size;
        f.bold = bold;
        f.italic = italic;
        f.strikeOut = strike;
        f.underline = underline;
        f.color = color;
        return f;
    };
    // The cases span the accepted size range (1 and 409, while 0.5 and 410 are refused below),
    // every underline kind, CJK font names, and both the automatic colour and palette indexes.
    const Case cases[] = {
        {font(QStringLiteral("Arial"), 10, false, false, false, XlsUnderline::None, XlsFont::kAutomaticColor), 200},
        {font(QStringLiteral("宋体"), 10.5, true, false, false, XlsUnderline::None, 10), 210},
        {font(QStringLiteral("細明體"), 12, false, true, false, XlsUnderline::Single, 12), 240},
        {font(QStringLiteral("Times New Roman"), 9, true, true, true, XlsUnderline::Double, 63), 180},
        {font(QStringLiteral("Courier"), 409, false, false, true, XlsUnderline::SingleAccounting, 8), 8180},
        {font(QStringLiteral("Courier"), 1, false, false, false, XlsUnderline::DoubleAccounting, 8), 20},
    };
    XlsWorkbook book;
    int row = 0;
    for (const Case& c : cases) {
        book.SetText(row, 0, c.font.name);
        book.SetFont(row, 0, c.font);
        book.SetFont(row, 1, c.font); // a font without a value makes an empty formatted cell
        // Font returns exactly the font that was set, before any save.
        EXPECT_TRUE(book.Font(row, 0) == c.font);
        ++row;
    }
    TempDir dir;
    const BiffSheet sheet = ReadBiff(save(book, dir));
    row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row);
        for (int column : {0, 1}) {
            // The default font on an empty cell leaves nothing to write.
            if (column == 1 && c.font == XlsFont()) {
                EXPECT_FALSE(sheet.HasCell(row, column));
                continue;
            }
            // FontOf follows the cell's format to its font record; every attribute is compared,
            // the underline by its enum's number.
            const qrv::test::BiffFont read = sheet.FontOf(row, column);
            EXPECT_EQ(read.name, c.font.name);
            EXPECT_EQ(read.height, c.height);
            EXPECT_EQ(read.bold, c.font.bold);
            EXPECT_EQ(read.italic, c.font.italic);
            EXPECT_EQ(read.strikeOut, c.font.strikeOut);
            EXPECT_EQ(read.underline, int(c.font.underline));
            EXPECT_EQ(read.color, c.font.color);
        }
        ++row;
    }
}

TEST(XlsWorkbook, ColoursFindOrRedefineAPaletteEntry)
{
    XlsWorkbook book;
    // The starting palette already holds pure red at index 10 and black at 8, so both are found
    // without redefining an entry.
    EXPECT_EQ(book.PaletteIndexFor(0xFF0000), 10);
    EXPECT_EQ(book.PaletteIndexFor(0x000000), 8);
    EXPECT_EQ(book.PaletteColor(10), 0xFF0000u);

    // New colours take entries from the end; an entry a font uses is never taken again.
    std::vector<int> indexes;
    // 48 distinct colours are requested, each kept in use by a font on its own row; for i = 0 the
    // colour is 0x010203 + 1 = 0x010204.
    for (int i = 0; i < 48; ++i) {
        const quint32 rgb = 0x010203u * quint32(i + 1) + 0x000001u;
        const int index = book.PaletteIndexFor(rgb);
        EXPECT_EQ(book.PaletteColor(index), rgb);
        XlsFont font;
        font.color = quint16(index);
        book.SetFont(i, 0, font);
        book.SetText(i, 0, QString::number(rgb, 16));
        indexes.push_back(index);
    }
    // The first new colour takes entry 63 and the 48th takes entry 16, so entries 8 to 15 are left
    // as they were.
    EXPECT_EQ(indexes.front(), 63);
    EXPECT_EQ(indexes.back(), 16);
    // With every free entry taken, the nearest colour answers.
    EXPECT_EQ(book.PaletteColor(book.PaletteIndexFor(0xFE0101)), 0xFF0000u);

    TempDir dir;
    const BiffSheet sheet = ReadBiff(save(book, dir));
    // The saved palette holds all 56 entries for indexes 8 to 63, so index n sits at position n −
    // 8; red at 10 is position 2.
    ASSERT_EQ(sheet.palette.size(), 56u);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(sheet.palette.at(size_t(indexes[size_t(i)] - 8)), 0x010203u * quint32(i + 1) + 1u);
    EXPECT_EQ(sheet.palette.at(2), 0xFF0000u);
}

TEST(XlsWorkbook, ValuesCanBeReplacedAndCleared)
{
    XlsWorkbook book;
    // Each pair of calls on one cell below replaces a value with one of another kind, or removes
    // it.
    book.SetNumber(0, 0, 1);
    book.SetText(0, 0, QStringLiteral("now text"));
    book.SetText(0, 1, QStringLiteral("gone"));
    book.SetText(0, 1, QString()); // no format: the cell disappears
    book.SetNumber(0, 2, 3);
    book.SetNumberFormat(0, 2, QStringLiteral("0.00"));
    book.ClearValue(0, 2); // the format stays on an empty cell
    book.SetText(0, 3, QStringLiteral("old"));
    book.SetNumber(0, 3, 2.5);
    book.SetBoolean(0, 4, true);
    book.ClearValue(5, 5); // nothing there: nothing happens
    // The last write decides each cell's type; clearing a value leaves the cell Empty, whether or
    // not a format stays.
    EXPECT_EQ(book.CellType(0, 0), XlsCellType::Text);
    EXPECT_EQ(book.CellType(0, 1), XlsCellType::Empty);
    EXPECT_EQ(book.CellType(0, 2), XlsCellType::Empty);
    EXPECT_EQ(book.Value(0, 4), QVariant(true));
    // Clearing row 5 added nothing, so there is one row; columns run up to index 4, so five are
    // counted, the emptied ones included.
    EXPECT_EQ(book.RowCount(), 1);
    EXPECT_EQ(book.ColumnCount(), 5);

    TempDir dir;
    const QString path = save(book, dir);
    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    expectCell(read.Cell(0, 0), QStringLiteral("now text"));
    expectCell(read.Cell(0, 1), QVariant());
    expectCell(read.Cell(0, 2), QVariant());
    expectCell(read.Cell(0, 3), 2.5);
    // freexl reports the boolean as an INT of 1.
    const FreexlCell boolean = read.Cell(0, 4);
    EXPECT_EQ(boolean.type, FREEXL_CELL_INT);
    EXPECT_EQ(boolean.integer, 1);
    const BiffSheet sheet = ReadBiff(path);
    // Column 1 had neither value nor format left, so no cell record exists; column 2 is written
    // empty to carry its format.
    EXPECT_FALSE(sheet.HasCell(0, 1));
    EXPECT_EQ(sheet.FormatOf(0, 2), QStringLiteral("0.00"));
    // "gone" and "old" are no longer shown, so the shared strings hold only the one text.
    EXPECT_EQ(read.Info(FREEXL_BIFF_STRING_COUNT), 1u);
}

TEST(XlsWorkbook, TheRowIndexPointsAtEveryBlockOfRows)
{
    // Readers that jump to a row follow INDEX to DBCELL to ROW to the row's first cell; freexl reads sequentially,
    // so the offsets are checked here.
    const std::vector<std::vector<int>> layouts = {
        {0}, {5, 6, 7}, {0, 31, 32, 63, 64}, {3, 100, 101, 2000, 65535}, {},
    };
    // Layouts: a single row, consecutive rows, rows on both sides of block boundaries, rows far
    // apart up to the last one, and no rows at all.
    for (const auto& rows : layouts) {
        SCOPED_TRACE(testing::Message() << rows.size() << " rows");
        XlsWorkbook book;
        for (int row : rows) {
            // Row r gets 1 + r % 3 texts starting at column r % 5, seven columns apart; row 5 gets
            // columns 0, 7 and 14, and every row also gets a number in column 200.
            for (int column = row % 5; column < row % 5 + 1 + row % 3; ++column)
                book.SetText(row, column * 7, QStringLiteral("r%1c%2").arg(row).arg(column));
            book.SetNumber(row, 200, row);
        }
        TempDir dir;
        const QString path = save(book, dir);
        // RowIndexFaults takes the Workbook stream out of the compound file and lists every index
        // offset that does not lead where it should; an empty list means all matched.
        const QStringList faults = qrv::test::RowIndexFaults(
            qrv::test::ReadCompoundStream(qrv::test::ReadFile(path), QStringLiteral("Workbook")));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(XlsWorkbook, CellsWrittenInAnyOrderComeOutInRows)
{
    // Rows on both sides of the 32-row block boundaries, columns out of order.
    const int rows[] = {1000, 64, 33, 32, 31, 0, 65535};
    const int columns[] = {255, 3, 0, 17, 1};
    // Cells are added in the listed order, sorted neither by row nor by column.
    XlsWorkbook book;
    for (int r : rows) {
        for (int c : columns)
            book.SetNumber(r, c, r * 1000 + c);
    }
    // The highest row and column set the counts: row 65535 gives 65536 rows and column 255 gives
    // 256 columns.
    EXPECT_EQ(book.RowCount(), 65536);
    EXPECT_EQ(book.ColumnCount(), 256);
    TempDir dir;
    const FreexlBook read(save(book, dir));
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), 65536u);
    EXPECT_EQ(read.Columns(), 256);
    for (int r : rows) {
        for (int c : columns)
            expectCell(read.Cell(unsigned(r), quint16(c)), double(r * 1000 + c));
        // Column 2 was never written in any row, and row 2 never at all, so both must read as
        // absent.
        expectCell(read.Cell(unsigned(r), 2), QVariant());
    }
    expectCell(read.Cell(2, 0), QVariant());
}

TEST(XlsWorkbook, WhatAFileCannotHoldIsAClearErrorAndChangesNothing)
{
    // Each case names a call that must be refused and a fragment its error message must contain.
    struct Case {
        const char* what;
        std::function<void(XlsWorkbook&)> act;
        const char* message;
    };
    // One character more than kMaxTextLength.
    const QString tooLong(XlsWorkbook::kMaxTextLength + 1, QLatin1Char('x'));
    const Case cases[] = {
        {"row before the sheet", [](XlsWorkbook& b) { b.SetNumber(-1, 0, 1); }, "outside the sheet"},
        {"row after the sheet", [](XlsWorkbook& b) { b.SetText(65536, 0, QStringLiteral("x")); }, "outside the sheet"},
        {"column after the sheet", [](XlsWorkbook& b) { b.SetNumber(0, 256, 1); }, "outside the sheet"},
        {"format outside the sheet", [](XlsWorkbook& b) { b.SetNumberFormat(0, -1, QStringLiteral("0")); },
         "outside the sheet"},
        {"text too long", [&](XlsWorkbook& b) { b.SetText(0, 0, tooLong); }, "at most 32767 characters"},
        {"not a number", [](XlsWorkbook& b) { b.SetNumber(0, 0, std::nan("")); }, "not a number"},
        {"infinite", [](XlsWorkbook& b) { b.SetNumber(0, 0, INFINITY); }, "not a number"},
        {"empty sheet name", [](XlsWorkbook& b) { b.SetSheetName(QString()); }, "cannot be empty"},
        {"sheet name too long", [](XlsWorkbook& b) { b.SetSheetName(QString(32, QLatin1Char('s'))); },
         "at most 31 characters"},
        {"sheet name with [", [](XlsWorkbook& b) { b.SetSheetName(QStringLiteral("a[b")); }, "cannot contain \"[\""},
        {"sheet name with ]", [](XlsWorkbook& b) { b.SetSheetName(QStringLiteral("a]b")); }, "cannot contain \"]\""},
        {"sheet name with :", [](XlsWorkbook& b) { b.SetSheetName(QStringLiteral("a:b")); }, "cannot contain \":\""},
        {"sheet name with *", [](XlsWorkbook& b) { b.SetSheetName(QStringLiteral("a*b")); }, "cannot contain \"*\""},
        {"sheet name with ?", [](XlsWorkbook& b) { b.SetSheetName(QStringLiteral("a?b")); }, "cannot contain \"?\""},
        {"sheet name with /", [](XlsWorkbook& b) { b.SetSheetName(QStringLiteral("a/b")); }, "cannot contain \"/\""},
        {"sheet name with \\", [](XlsWorkbook& b) { b.SetSheetName(QStringLiteral("a\\b")); }, "cannot contain \"\\\""},
        {"sheet name in apostrophes", [](XlsWorkbook& b) { b.SetSheetName(QStringLiteral("'ab'")); }, "apostrophe"},
        {"format too long", [](XlsWorkbook& b) { b.SetNumberFormat(0, 0, QString(256, QLatin1Char('0'))); },
         "at most 255 characters"},
        {"font without a name",
         [](XlsWorkbook& b) {
             XlsFont f;
             f.name.clear();
             b.SetFont(0, 0, f);
         },
         "font name"},
        {"font name too long",
         [](XlsWorkbook& b) {
             XlsFont f;
             f.name = QString(32, QLatin1Char('f'));
             b.SetFont(0, 0, f);
         },
         "font name"},
        {"font too small",
         [](XlsWorkbook& b) {
             XlsFont f;
             f.size = 0.5;
             b.SetFont(0, 0, f);
         },
         "font size"},
        {"font too large",
         [](XlsWorkbook& b) {
             XlsFont f;
             f.size = 410;
             b.SetFont(0, 0, f);
         },
         "font size"},
        {"colour outside the palette",
         [](XlsWorkbook& b) {
             XlsFont f;
             f.color = 64;
             b.SetFont(0, 0, f);
         },
         "palette index"},
    };
    // Each case starts from a fresh book with a sheet name and one text, so that its unchanged
    // state can be checked after the refused call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XlsWorkbook book;
        book.SetSheetName(QStringLiteral("Before"));
        book.SetText(0, 0, QStringLiteral("kept"));
        try {
            c.act(book);
            // Reached only when act did not throw.
            ADD_FAILURE() << "no error";
        } catch (const SpreadsheetError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
            // Besides its message, the error must report the class name ESpreadsheetError.
            EXPECT_EQ(e.ClassName(), QStringLiteral("ESpreadsheetError"));
        }
        // Sheet name, value, format and font of the first cell must be just as before the call,
        // and the book must still save and read back.
        EXPECT_EQ(book.SheetName(), QStringLiteral("Before"));
        EXPECT_EQ(book.Value(0, 0), QVariant(QStringLiteral("kept")));
        EXPECT_EQ(book.NumberFormat(0, 0), QStringLiteral("General"));
        EXPECT_TRUE(book.Font(0, 0) == XlsFont());
        TempDir dir;
        const FreexlBook read(save(book, dir));
        ASSERT_EQ(read.OpenResult(), FREEXL_OK);
        expectCell(read.Cell(0, 0), QStringLiteral("kept"));
    }
}

TEST(XlsWorkbook, LongTextsSplitAcrossContinueRecords)
{
    // Two texts of kMaxTextLength characters: cjk cycles through 20000 consecutive code points
    // starting at 0x4E00, and mixed puts é at every third place and a letter at the others.
    QString cjk;
    QString mixed;
    for (int i = 0; i < XlsWorkbook::kMaxTextLength; ++i) {
        cjk += QChar(0x4E00 + i % 20000);
        mixed += i % 3 == 0 ? QChar(0x00E9) : QChar(u'a' + i % 26);
    }
    struct Case {
        QString text;
        bool twoRecords;
    };
    // Alone in the table, a text of one-byte characters fills the SST record with 8213 characters and a CONTINUE
    // record with 8223 more; UTF-16 ones take 4106 and 4111.
    const Case cases[] = {
        {QString(16436, QLatin1Char('a')), true},
        {cjk.left(8217), true},
        {QString(XlsWorkbook::kMaxTextLength, QLatin1Char('a')), false},
        {cjk, false},
        {mixed, false},
        {QString(16437, QLatin1Char('a')), false},
    };
    // Worked numbers: 8213 + 8223 = 16436, so 16436 one-byte characters just fill the SST record
    // and one CONTINUE, while 16437 need a second CONTINUE; for UTF-16, 4106 + 4111 = 8217.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " characters");
        XlsWorkbook book;
        book.SetText(0, 0, c.text);
        // A number in the next row shows in freexl that reading went on past the long text.
        book.SetNumber(1, 0, 1);
        TempDir dir;
        const QString path = save(book, dir);
        const BiffSheet sheet = ReadBiff(path);
        // 8224 bytes is the largest record body BIFF8 allows.
        EXPECT_LE(sheet.longestRecord, 8224);
        EXPECT_TRUE(sheet.TextOf(0, 0) == c.text);
        const auto continues = std::count(sheet.recordIds.begin(), sheet.recordIds.end(), 0x003C);
        // The two-record cases must have exactly one CONTINUE; the others must not.
        EXPECT_EQ(continues == 1, c.twoRecords) << continues;
        // freexl 1.0 gives up on a text that goes on over more than one CONTINUE record (it answers success
        // without a workbook); LibreOffice reads those, and the record reader above checks them.
        if (c.twoRecords) {
            const FreexlBook read(path);
            ASSERT_EQ(read.OpenResult(), FREEXL_OK);
            EXPECT_TRUE(read.Cell(0, 0).text == c.text);
            EXPECT_EQ(read.Cell(1, 0).integer, 1);
        }
    }
}

TEST(XlsWorkbook, RandomWorkbooksReadBackCellForCell)
{
    // Texts of every length and script, split at every possible place, numbers of every kind, overwrites, formats.
    const unsigned seeds[] = {1, 2, 3, 20240601};
    // Five scripts: ASCII with digits and punctuation, Latin letters with accents, Simplified and
    // Traditional Chinese, and characters that need surrogate pairs.
    const QString scripts[] = {QStringLiteral("abcXYZ 019,.;"), QStringLiteral("éàüßñÿ"),
                               QStringLiteral("合并报表资料母子公司"), QStringLiteral("合併報表資料"),
                               QStringLiteral("😀𠀀")};
    const QString formats[] = {QStringLiteral("General"), QStringLiteral("@"), QStringLiteral("0_ "),
                               QStringLiteral("#,##0.00_ "), QStringLiteral("0.000_ ;-0.000 ")};
    // Each seed gives the same workbook on every run, and SCOPED_TRACE names the seed on failure.
    for (unsigned seed : seeds) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // pick(n) returns a number from 0 to n − 1.
        auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        XlsWorkbook book;
        // values and cellFormats mirror the last value and last format written to each cell, since
        // later writes to a cell replace earlier ones in the workbook too.
        std::map<std::pair<int, int>, QVariant> values;
        std::map<std::pair<int, int>, QString> cellFormats;
        // 3000 writes into a 300 by 30 grid, so many cells are written more than once.
        for (int i = 0; i < 3000; ++i) {
            const int row = pick(300);
            const int column = pick(30);
            // Cases 0 and 1 write numbers, 2 and 3 (default) write texts, and 4 sets a format.
            switch (pick(5)) {
            case 0: {
                // Whole numbers, or the same divided by 100, taken from a remainder of 2000000
                // shifted down by a million.
                const double v = double(int(random()) % 2000000 - 1000000) / (pick(2) ? 1 : 100);
                book.SetNumber(row, column, v);
                values[{row, column}] = v;
                break;
            }
            case 1: {
                double v;
                do {
                    // Two 32-bit draws make a 64-bit pattern; patterns that give NaN or infinity
                    // are drawn again, since SetNumber refuses them.
                    const quint64 bits = (quint64(random()) << 32) | random();
                    std::memcpy(&v, &bits, sizeof v);
                } while (!std::isfinite(v));
                book.SetNumber(row, column, v);
                values[{row, column}] = v;
                break;
            }
            case 4: {
                const QString& format = formats[pick(5)];
                book.SetNumberFormat(row, column, format);
                cellFormats[{row, column}] = format;
                break;
            }
            default: {
                // At most 4000 characters, so that no text needs more than one CONTINUE record and freexl reads all.
                const int length = pick(4) == 0 ? pick(4000) : pick(40);
                QString text;
                const QString& script = scripts[pick(5)];
                while (text.size() < length) {
                    const int at = pick(int(script.size()));
                    // Keep surrogate pairs whole.
                    if (script.at(at).isLowSurrogate())
                        continue;
                    text += script.at(at);
                    // A high surrogate brings its partner with it, so a text can end one character
                    // longer than length.
                    if (script.at(at).isHighSurrogate())
                        text += script.at(at + 1);
                }
                book.SetText(row, column, text);
                // Setting an empty text removes the value, so that cell is expected to read as
                // absent.
                values[{row, column}] = text.isEmpty() ? QVariant() : QVariant(text);
                break;
            }
            }
        }
        TempDir dir;
        const QString path = save(book, dir);
        const FreexlBook read(path);
        ASSERT_EQ(read.OpenResult(), FREEXL_OK);
        // Every cell of the grid is checked, including those never written, which must read as
        // absent.
        for (int row = 0; row < 300; ++row) {
            for (int column = 0; column < 30; ++column) {
                auto it = values.find({row, column});
                SCOPED_TRACE(testing::Message() << row << ", " << column);
                expectCell(read.Cell(unsigned(row), quint16(column)), it == values.end() ? QVariant() : it->second);
            }
        }
        const BiffSheet sheet = ReadBiff(path);
        // No record, not even a split shared-string record, may exceed 8224 bytes.
        EXPECT_LE(sheet.longestRecord, 8224);
        for (const auto& [cell, format] : cellFormats) {
            // "General" on a cell without a value leaves no cell.
            const bool written = sheet.HasCell(cell.first, cell.second);
            EXPECT_EQ(written ? sheet.FormatOf(cell.first, cell.second) : QStringLiteral("General"), format);
        }
        // Texts are also read from the raw shared-string records, apart from freexl.
        for (const auto& [cell, value] : values) {
            if (value.metaType().id() == QMetaType::QString) {
                EXPECT_TRUE(sheet.TextOf(cell.first, cell.second) == value.toString());
            }
        }
    }
}

TEST(XlsWorkbook, AFullSheetOf65536RowsNeedsTheDifat)
{
    // 65536 rows of eight cells, plus a text in the very last cell, make a Workbook stream whose
    // FAT needs more than the 109 sector entries the compound file header can list.
    XlsWorkbook book;
    for (int row = 0; row < XlsWorkbook::kRowCount; ++row) {
        for (int column = 0; column < 4; ++column)
            book.SetNumber(row, column, row * 4.0 + column + (column % 2 ? 0.25 : 0));
        book.SetText(row, 4, QStringLiteral("第%1行").arg(row));
        book.SetText(row, 5, row % 2 ? kSimplified : kTraditional);
        book.SetText(row, 6, QStringLiteral("row %1 of many").arg(row));
        book.SetNumber(row, 7, -row);
    }
    book.SetText(XlsWorkbook::kRowCount - 1, XlsWorkbook::kColumnCount - 1, QStringLiteral("last cell"));
    TempDir dir;
    const QString path = save(book, dir);
    int difat = 0;
    const QByteArray stream =
        qrv::test::ReadCompoundStream(qrv::test::ReadFile(path), QStringLiteral("Workbook"), &difat);
    EXPECT_GT(difat, 0);
    EXPECT_TRUE(qrv::test::RowIndexFaults(stream).isEmpty());

    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), 65536u);
    EXPECT_EQ(read.Columns(), 256);
    // The FAT must take more than 109 sectors, the count that makes the DIFAT necessary.
    EXPECT_GT(read.Info(FREEXL_CFBF_FAT_COUNT), 109u);
    // Mismatches are counted rather than asserted one by one, so a failure gives one count instead
    // of hundreds of thousands of messages.
    int wrong = 0;
    for (unsigned row = 0; row < 65536; ++row) {
        for (quint16 column = 0; column < 4; ++column)
            wrong += read.Cell(row, column).number == row * 4.0 + column + (column % 2 ? 0.25 : 0) ? 0 : 1;
        wrong += read.Cell(row, 4).text == QStringLiteral("第%1行").arg(row) ? 0 : 1;
        wrong += read.Cell(row, 5).text == (row % 2 ? kSimplified : kTraditional) ? 0 : 1;
        wrong += read.Cell(row, 6).text == QStringLiteral("row %1 of many").arg(row) ? 0 : 1;
        wrong += read.Cell(row, 7).number == -double(row) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
    // The cell at the last row and column must read back.
    EXPECT_EQ(read.Cell(65535, 255).text, QStringLiteral("last cell"));
}
