/*
 * Tests TXLSExport by writing files through its call order (construct, CreateStream, optionally
 * SetSheetName, WriteData per cell, StorePage, CloseStream) and reading them back with freexl.
 * Each test works in its own TempDir, so the folder listing at the end shows every file the export
 * left behind. The tests cover how each value is stored, when the file shows up under its name,
 * how a Windows path is mapped, which errors bad input raises, and a sheet of the largest size the
 * export writes.
 */
#include "export/XLSExport.h"
#include "platform/automation/Exceptions.h"
#include "platform/office/SpreadsheetError.h"
#include "platform/os/System.h"
#include "tests/export/XlsReadBack.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using qrv::TXLSExport;
using qrv::test::FreexlBook;
using qrv::test::FreexlCell;
using qrv::test::TempDir;

namespace {

// Hidden entries are listed too, so a leftover temporary file, dotted or not, makes the listing
// comparisons fail.
QStringList entries(const TempDir& dir)
{
    return QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(TXLSExport, WritesNumbersAndTextsFromCellZeroZero)
{
    TempDir dir;
    // The file name has the shape an export uses, so the final listing proves that nothing besides
    // this name was created.
    const QString path = dir.FilePath(QStringLiteral("KTRV31C_20240101120000.xls"));
    TXLSExport file(path);
    EXPECT_EQ(file.FileName(), path);
    file.CreateStream(path);
    file.SetSheetName(QStringLiteral("KTRV31C"));
    // kind is the TXLSExport cell kind, type and number are what freexl should report, and read is
    // the text it should return; for numeric cells read stays empty.
    struct Case {
        int kind;
        QString text;
        int type;
        double number;
        QString read;
    };
    // Whole values come back as integers even when written with a sign, spaces or an exponent ("
    // -7 " gives -7, "1e3" gives 1000), fractions come back as doubles, and text stays text even
    // when it looks numeric, as "00123" does.
    const Case cases[] = {
        {TXLSExport::ckText, QStringLiteral("报表编号"), FREEXL_CELL_SST_TEXT, 0, QStringLiteral("报表编号")},
        {TXLSExport::ckText, QStringLiteral("報表名稱"), FREEXL_CELL_SST_TEXT, 0, QStringLiteral("報表名稱")},
        {TXLSExport::ckText, QStringLiteral("00123"), FREEXL_CELL_SST_TEXT, 0, QStringLiteral("00123")},
        {TXLSExport::ckNumber, QStringLiteral("1234.5"), FREEXL_CELL_DOUBLE, 1234.5, QString()},
        {TXLSExport::ckNumber, QStringLiteral("1,234,567.25"), FREEXL_CELL_DOUBLE, 1234567.25, QString()},
        {TXLSExport::ckNumber, QStringLiteral(" -7 "), FREEXL_CELL_INT, -7, QString()},
        {TXLSExport::ckNumber, QStringLiteral("1e3"), FREEXL_CELL_INT, 1000, QString()},
        {TXLSExport::ckNumber, QStringLiteral("0.1"), FREEXL_CELL_DOUBLE, 0.1, QString()},
        // What cannot be read as a number is kept as the text it was.
        {TXLSExport::ckNumber, QStringLiteral("12abc"), FREEXL_CELL_SST_TEXT, 0, QStringLiteral("12abc")},
        {TXLSExport::ckNumber, QString(), FREEXL_CELL_NULL, 0, QString()},
        {TXLSExport::ckNumber, QStringLiteral("nan"), FREEXL_CELL_SST_TEXT, 0, QStringLiteral("nan")},
    };
    // Every case goes to row 0, one column each, so the column index matches the case's position
    // in the array when it is read back.
    int column = 0;
    for (const Case& c : cases)
        file.WriteData(c.kind, 0, column++, c.text);
    // Storing and then closing is the normal end of an export; the file is only expected to exist
    // after CloseStream.
    file.StorePage();
    file.CloseStream();

    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.SheetName(), QStringLiteral("KTRV31C"));
    EXPECT_EQ(read.Rows(), 1u);
    // All eleven columns count, although one of them holds a null cell, because the last case
    // writes a text cell in the final column.
    EXPECT_EQ(read.Columns(), quint16(std::size(cases)));
    column = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const FreexlCell cell = read.Cell(0, quint16(column++));
        EXPECT_EQ(cell.type, c.type);
        // FreexlBook fills number for integer cells as well, so one comparison covers both numeric
        // types, and it stays 0 for text and null cells.
        EXPECT_EQ(cell.number, c.number);
        EXPECT_EQ(cell.text, c.read);
    }
    // Only the final file may remain in the folder: no spool or temporary file is left after
    // closing.
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("KTRV31C_20240101120000.xls")});
}

TEST(TXLSExport, TheFileAppearsUnderItsNameOnlyWhenClosed)
{
    TempDir dir;
    // The inner scope lets the export object be destroyed before the file is opened for reading.
    const QString path = dir.FilePath(QStringLiteral("export.xls"));
    {
        TXLSExport file(path);
        file.CreateStream(path);
        file.WriteData(TXLSExport::ckText, 0, 0, QStringLiteral("first"));
        file.StorePage();
        // A stored page is not yet visible under the target name, so a reader never finds a
        // half-written workbook at that path.
        EXPECT_FALSE(QFileInfo::exists(path));
        // Cells written after a page was stored go in with the next store, and closing stores what is pending.
        file.WriteData(TXLSExport::ckText, 1, 0, QStringLiteral("second"));
        file.StorePage();
        file.WriteData(TXLSExport::ckNumber, 2, 0, QStringLiteral("3"));
        // Row 2 is still pending and has not been stored, yet closing must still write it; Rows()
        // == 3 below checks this.
        EXPECT_FALSE(QFileInfo::exists(path));
        file.CloseStream();
        EXPECT_TRUE(QFileInfo::exists(path));
        // A second close must not throw, write again or change the finished file.
        file.CloseStream(); // closed already: nothing happens
    }
    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), 3u);
    EXPECT_EQ(read.Cell(0, 0).text, QStringLiteral("first"));
    EXPECT_EQ(read.Cell(1, 0).text, QStringLiteral("second"));
    // "3" written as a number is read back as an integer cell, so the integer field holds 3.
    EXPECT_EQ(read.Cell(2, 0).integer, 3);

    // Given up before closing: no file, no temporary file, an older file untouched.
    const QString older = dir.Write(QStringLiteral("older.xls"), "older export");
    // Both targets are dropped without CloseStream, one new and one already on disk, and the
    // destructor has to throw the pending data away.
    for (const QString& target : {dir.FilePath(QStringLiteral("abandoned.xls")), older}) {
        TXLSExport file(target);
        file.CreateStream(target);
        file.WriteData(TXLSExport::ckText, 0, 0, QStringLiteral("never shown"));
        file.StorePage();
    }
    // The listing has only the two expected files, so neither the abandoned export nor any
    // temporary file survived, and older.xls was not replaced.
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("export.xls"), QStringLiteral("older.xls")}));
    EXPECT_EQ(qrv::test::ReadFile(older), QByteArray("older export"));
}

TEST(TXLSExport, AWindowsPathNamesTheMatchingPosixFile)
{
    // The drive and Temp prefix become the platform temp folder and the backslashes become
    // slashes; the rest of the path is kept as written.
    const TXLSExport file(QStringLiteral("C:\\Temp\\c_data\\DS\\KTRV31C_1.xls"));
    EXPECT_EQ(file.FileName(), qrv::os::TempFolder() + QStringLiteral("c_data/DS/KTRV31C_1.xls"));
}

TEST(TXLSExport, BadInputIsAClearErrorAndLeavesNoFile)
{
    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("bad.xls"));
    struct Case {
        const char* what;
        std::function<void(TXLSExport&)> act;
        const char* message;
    };
    // Kinds are passed as raw numbers; 1 is an unknown kind, and rows run 0 to 65535 and columns 0
    // to 255, so 65536, 256 and -1 all fall outside the sheet.
    const Case cases[] = {
        {"unknown kind", [](TXLSExport& f) { f.WriteData(1, 0, 0, QStringLiteral("1")); }, "Unknown cell kind 1"},
        {"row after the sheet", [](TXLSExport& f) { f.WriteData(3, 65536, 0, QStringLiteral("x")); },
         "outside the sheet"},
        {"column after the sheet", [](TXLSExport& f) { f.WriteData(2, 0, 256, QStringLiteral("1")); },
         "outside the sheet"},
        {"negative row", [](TXLSExport& f) { f.WriteData(2, -1, 0, QStringLiteral("1")); }, "outside the sheet"},
        {"text too long", [](TXLSExport& f) { f.WriteData(3, 0, 0, QString(32768, QChar(0x6587))); },
         "at most 32767 characters"},
        {"sheet name", [](TXLSExport& f) { f.SetSheetName(QStringLiteral("a?b")); }, "cannot contain \"?\""},
        {"a row already in the file",
         [](TXLSExport& f) {
             // Writing row 40 first moves the earlier rows to the file, so going back to row 0
             // must be rejected rather than silently reordered.
             f.WriteData(3, 40, 0, QStringLiteral("later"));
             f.WriteData(3, 0, 0, QStringLiteral("earlier"));
         },
         "Row 0 went to the file already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXLSExport file(path);
        file.CreateStream(path);
        try {
            c.act(file);
            ADD_FAILURE() << "no error";
        } catch (const qrv::office::SpreadsheetError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
    }
    // None of the failed exports was closed, so the folder must stay empty after all seven cases.
    EXPECT_TRUE(entries(dir).isEmpty());

    TXLSExport unopened(path);
    unopened.WriteData(TXLSExport::ckText, 0, 0, QStringLiteral("x"));
    // WriteData works without an open stream because it only keeps the cell, but StorePage needs
    // the stream and fails with a file error.
    EXPECT_THROW(unopened.StorePage(), qrv::InOutError);
    unopened.CloseStream();
    EXPECT_FALSE(QFileInfo::exists(path));

    // The folder does not exist, so CreateStream fails at once, and the message must name the path
    // it could not use.
    const QString missing = dir.FilePath(QStringLiteral("no folder/bad.xls"));
    TXLSExport unwritable(missing);
    try {
        unwritable.CreateStream(missing);
        ADD_FAILURE() << "no error";
    } catch (const qrv::InOutError& e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.Message().toStdString();
    }

    // /dev/full accepts an open but fails every write, so the error only appears when StorePage
    // writes, and it carries ENOSPC.
    TXLSExport full(QStringLiteral("/dev/full"));
    full.CreateStream(QStringLiteral("/dev/full"));
    full.WriteData(TXLSExport::ckText, 0, 0, QStringLiteral("no room"));
    try {
        full.StorePage();
        ADD_FAILURE() << "no error";
    } catch (const qrv::InOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOSPC);
    }
    // The folder must stay empty as well, so the failed export left no temporary file in it.
    full.CloseStream(); // the failed stream is gone: nothing left to close
    EXPECT_TRUE(entries(dir).isEmpty());
}

TEST(TXLSExport, AnExportOfTheLargestSizeReadsBack)
{
    // A header and 65,535 lines, the most an export writes, ten columns of texts and numbers.
    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("large.xls"));
    TXLSExport file(path);
    file.CreateStream(path);
    // Row 0 holds the header; the loop below adds 65535 data rows, 65536 in all, which is the full
    // row range.
    for (int column = 0; column < 10; ++column)
        file.WriteData(TXLSExport::ckText, 0, column, QStringLiteral("栏位%1").arg(column));
    for (int row = 1; row <= 65535; ++row) {
        file.WriteData(TXLSExport::ckText, row, 0, QStringLiteral("KTRV31C"));
        file.WriteData(TXLSExport::ckText, row, 1, QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0')));
        file.WriteData(TXLSExport::ckText, row, 2, row % 2 ? QStringLiteral("母公司") : QStringLiteral("子公司資料"));
        file.WriteData(TXLSExport::ckNumber, row, 3, QString::number(row));
        // Multiples of 1.25 have an exact binary value, so two decimals give back the same double.
        file.WriteData(TXLSExport::ckNumber, row, 4, QString::number(row * 1.25, 'f', 2));
        // Seventeen significant digits are enough for a double to round-trip, so the
        // exact-equality check on the read-back value holds.
        file.WriteData(TXLSExport::ckNumber, row, 5, QString::number(-row / 3.0, 'g', 17));
        file.WriteData(TXLSExport::ckText, row, 6, QStringLiteral("项目%1").arg(row % 500));
        file.WriteData(TXLSExport::ckNumber, row, 7, QString::number(row % 7));
        // An empty text is written as no cell at all, and the read-back expects a null cell in
        // column 8.
        file.WriteData(TXLSExport::ckText, row, 8, QString());
        file.WriteData(TXLSExport::ckNumber, row, 9, QStringLiteral("1e6"));
    }
    file.StorePage();
    file.CloseStream();

    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), 65536u);
    EXPECT_EQ(read.Columns(), 10);
    EXPECT_EQ(read.Cell(0, 9).text, QStringLiteral("栏位9"));
    // Mismatches are counted rather than asserted cell by cell, so a systematic fault gives one
    // failure instead of hundreds of thousands.
    int wrong = 0;
    for (unsigned row = 1; row <= 65535; ++row) {
        wrong += read.Cell(row, 0).text == QLatin1String("KTRV31C") ? 0 : 1;
        wrong += read.Cell(row, 1).text == QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0')) ? 0 : 1;
        wrong += read.Cell(row, 2).text == (row % 2 ? QStringLiteral("母公司") : QStringLiteral("子公司資料")) ? 0 : 1;
        wrong += read.Cell(row, 3).integer == row ? 0 : 1;
        wrong += read.Cell(row, 4).number == row * 1.25 ? 0 : 1;
        wrong += read.Cell(row, 5).number == -double(row) / 3.0 ? 0 : 1;
        wrong += read.Cell(row, 6).text == QStringLiteral("项目%1").arg(row % 500) ? 0 : 1;
        wrong += read.Cell(row, 7).integer == row % 7 ? 0 : 1;
        wrong += read.Cell(row, 8).type == FREEXL_CELL_NULL ? 0 : 1;
        wrong += read.Cell(row, 9).integer == 1000000 ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}
