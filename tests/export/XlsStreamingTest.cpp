/*
 * Tests XlsWorkbook's streaming mode, in which finished rows go to a spool file in a given folder
 * while rows keep being set in order. fillRow fills sheets with a fixed pattern, including empty
 * rows and two fully empty 32-row blocks, so that block boundaries and skipped blocks occur. The
 * tests check that streamed and in-memory workbooks save to identical bytes with a consistent row
 * index, that the largest sheet reads back through freexl, that rows already spooled are rejected,
 * and that a spool folder which cannot be used gives a file error.
 */
#include "platform/automation/Exceptions.h"
#include "platform/office/SpreadsheetError.h"
#include "platform/office/XlsWorkbook.h"
#include "tests/export/XlsReadBack.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using qrv::office::SpreadsheetError;
using qrv::office::XlsFont;
using qrv::office::XlsWorkbook;
using qrv::test::FreexlBook;
using qrv::test::TempDir;

namespace {

// Row r of the sheets below: every seventh row and the rows 96 … 159 (two whole blocks) stay empty; the others
// hold texts that repeat and texts that do not, numbers of both record kinds and a boolean, ten columns in all.
void fillRow(XlsWorkbook& book, int row)
{
    // Rows 96 to 159 are exactly the blocks 3 and 4 of 32 rows, so whole blocks of the sheet hold
    // no row at all.
    if (row % 7 == 6 || (row >= 96 && row < 160))
        return;
    book.SetText(row, 0, QStringLiteral("KTRV31C"));
    book.SetText(row, 1, QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0')));
    book.SetText(row, 3, row % 2 ? QStringLiteral("母公司资料") : QStringLiteral("子公司資料 %1").arg(row % 300));
    book.SetNumber(row, 4, row * 1.25);
    book.SetNumber(row, 5, -row / 3.0);
    book.SetBoolean(row, 6, row % 3 == 0);
    for (int column = 7; column < 10; ++column)
        book.SetNumber(row, column, row / double(column));
    // Rows 1, 101, 201 and so on carry a bold font and a number format, so the files also hold
    // fonts, formats and XFs beyond the defaults.
    if (row % 100 == 1) {
        XlsFont bold;
        bold.bold = true;
        book.SetFont(row, 1, bold);
        book.SetNumberFormat(row, 4, QStringLiteral("#,##0.00"));
    }
}

// Only files are listed, hidden ones included, so a spool file left behind shows up in the
// comparison.
QStringList filesIn(const TempDir& dir)
{
    return QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A sheet whose finished rows went to the spool is the same file, byte for byte, as the one kept whole in memory,
// from an empty sheet to the largest, whose stream needs more FAT sectors than the header lists.
TEST(XlsStreaming, AStreamedSheetIsTheSameFileAsOneKeptInMemory)
{
    // The row counts sit around block edges: 31, 32 and 33 around the first, 97 inside the empty
    // blocks, 161 just after them, and kRowCount for the largest sheet.
    for (const int rows : {0, 1, 31, 32, 33, 97, 161, 1000, XlsWorkbook::kRowCount}) {
        SCOPED_TRACE(rows);
        TempDir dir;
        XlsWorkbook whole;
        XlsWorkbook streamed;
        // Only this workbook spools its rows, so any difference between the saved files comes from
        // streaming.
        streamed.StreamRows(dir.Path());
        for (XlsWorkbook* book : {&whole, &streamed}) {
            book->SetSheetName(QStringLiteral("合并"));
            for (int row = 0; row < rows; ++row)
                fillRow(*book, row);
            // For an empty sheet the selection falls back to row 0; otherwise it is on the last
            // row.
            book->Select(rows > 0 ? rows - 1 : 0, 2);
        }
        EXPECT_EQ(streamed.RowCount(), whole.RowCount());
        EXPECT_EQ(streamed.ColumnCount(), whole.ColumnCount());
        const QString wholePath = dir.FilePath(QStringLiteral("whole.xls"));
        const QString streamedPath = dir.FilePath(QStringLiteral("streamed.xls"));
        whole.Save(wholePath);
        streamed.Save(streamedPath);
        // Saving twice gives the same file: the spool is read again, not used up.
        streamed.Save(streamedPath);
        const QByteArray file = qrv::test::ReadFile(streamedPath);
        // ASSERT stops this iteration, so the structure checks below run only on files that are
        // identical byte for byte.
        ASSERT_TRUE(file == qrv::test::ReadFile(wholePath));
        int difat = 0;
        const QByteArray stream = qrv::test::ReadCompoundStream(file, QStringLiteral("Workbook"), &difat);
        EXPECT_EQ(qrv::test::RowIndexFaults(stream), QStringList());
        // Only the largest sheet needs more FAT sectors than the header can list, so only then are
        // DIFAT sectors expected.
        if (rows == XlsWorkbook::kRowCount) {
            EXPECT_GT(difat, 0) << "the stream's FAT goes on in DIFAT sectors";
        }
    }
}

TEST(XlsStreaming, TheLargestStreamedSheetReadsBackCellForCell)
{
    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("large.xls"));
    {
        XlsWorkbook book;
        book.StreamRows(dir.Path());
        for (int row = 0; row < XlsWorkbook::kRowCount; ++row)
            fillRow(book, row);
        book.Save(path);
    }
    // The workbook has been destroyed before this point, and its spool file must have gone with
    // it.
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("large.xls")}) << "the spool goes with the workbook";
    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), unsigned(XlsWorkbook::kRowCount));
    EXPECT_EQ(read.Columns(), 10);
    int wrong = 0;
    for (int row = 0; row < XlsWorkbook::kRowCount; ++row) {
        const bool empty = row % 7 == 6 || (row >= 96 && row < 160);
        const auto text = [&](unsigned short column) { return read.Cell(unsigned(row), column).text; };
        if (empty) {
            wrong += read.Cell(unsigned(row), 0).type == FREEXL_CELL_NULL ? 0 : 1;
            continue;
        }
        wrong += text(0) == QLatin1String("KTRV31C") ? 0 : 1;
        wrong += text(1) == QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0')) ? 0 : 1;
        // fillRow never sets column 2, so each of its cells must read as null.
        wrong += read.Cell(unsigned(row), 2).type == FREEXL_CELL_NULL ? 0 : 1;
        wrong += text(3) == (row % 2 ? QStringLiteral("母公司资料") : QStringLiteral("子公司資料 %1").arg(row % 300))
                     ? 0
                     : 1;
        wrong += read.Cell(unsigned(row), 4).number == row * 1.25 ? 0 : 1;
        wrong += read.Cell(unsigned(row), 5).number == -row / 3.0 ? 0 : 1;
        // Booleans come back as integers, 1 for true and 0 for false.
        wrong += read.Cell(unsigned(row), 6).integer == (row % 3 == 0 ? 1 : 0) ? 0 : 1;
        for (unsigned short column = 7; column < 10; ++column)
            wrong += read.Cell(unsigned(row), column).number == row / double(column) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

// Rows of a block before the one last written went to the file: touching them is an error that says so, while the
// rows of the current block still change.
TEST(XlsStreaming, RowsThatWentToTheFileCannotBeTouched)
{
    // With rows 0 to 31 in the first block, setting row 40 moves that block to the spool, and rows
    // 32 to 63 stay in memory.
    TempDir dir;
    XlsWorkbook book;
    book.StreamRows(dir.Path());
    book.SetText(5, 0, QStringLiteral("early"));
    book.SetText(40, 0, QStringLiteral("later"));
    struct Case {
        const char* what;
        std::function<void()> act;
        int row;
    };
    // Every case touches a row in the first block (0, 5, 12 or 31), and reads are rejected as well
    // as writes.
    const Case cases[] = {
        {"a text", [&] { book.SetText(5, 0, QStringLiteral("again")); }, 5},
        {"a number", [&] { book.SetNumber(31, 1, 1); }, 31},
        {"a value read", [&] { (void)book.Value(5, 0); }, 5},
        {"a cleared value", [&] { book.ClearValue(0, 0); }, 0},
        {"a font", [&] { book.SetFont(5, 0, XlsFont()); }, 5},
        {"a format read", [&] { (void)book.NumberFormat(12, 3); }, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act();
            ADD_FAILURE() << "no error";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Row %1 went to the file already: the rows of a streamed sheet are set in order")
                          .arg(c.row));
        }
    }
    // Rows 32 and 40 belong to the block still in memory, so going back within it is allowed, even
    // to a row set earlier.
    book.SetText(32, 0, QStringLiteral("same block"));
    book.SetText(40, 0, QStringLiteral("changed"));
    EXPECT_EQ(book.Value(40, 0).toString(), QStringLiteral("changed"));
    // The row count is the last row used plus one, 40 + 1 = 41.
    EXPECT_EQ(book.RowCount(), 41);
}

TEST(XlsStreaming, ASpoolThatCannotBeCreatedIsAFileError)
{
    TempDir dir;
    const QString missing = dir.FilePath(QStringLiteral("no folder"));
    XlsWorkbook book;
    // The folder does not exist, yet nothing fails here: the spool is only created when the first
    // block has to leave memory.
    book.StreamRows(missing);
    for (int row = 0; row < 32; ++row)
        book.SetNumber(row, 0, row);
    try {
        // Row 32 starts the second block, and that is when rows 0 to 31 would be written to the
        // spool.
        book.SetNumber(32, 0, 32);
        ADD_FAILURE() << "no error";
    } catch (const qrv::InOutError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create a spool file in \"%1\"").arg(missing)))
            << e.Message().toStdString();
        // The error carries the system's error code, which for a missing folder is ENOENT.
        EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
    // After the failed spool write the first block is still in memory and can be read.
    EXPECT_EQ(book.Value(31, 0).toDouble(), 31.0) << "the rows stay in memory";
}
