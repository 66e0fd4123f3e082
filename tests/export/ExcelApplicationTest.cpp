/*
 * Exercises the spreadsheet automation object registered under the Excel.Application ProgID. Tests
 * create it by name and build workbooks through late-bound OleCall, OleGet and OleSet calls on
 * Workbooks, sheets, Cells and Font. They save with SaveAs and read the .xls back, with FreexlBook
 * for cells and with ReadBiff for formats, fonts, palette and selection. They also check the
 * errors raised for bad arguments, how Quit and Close end objects, and how Visible hands a saved
 * file to a document opener.
 */
#include "platform/office/ExcelApplication.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/office/OfficeClasses.h"
#include "platform/os/System.h"
#include "tests/export/XlsReadBack.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using qrv::AutomationError;
using qrv::CreateOleObject;
using qrv::InOutError;
using qrv::OleCall;
using qrv::OleGet;
using qrv::OleSet;
using qrv::Variant;
using qrv::test::FreexlBook;
using qrv::test::ReadBiff;
using qrv::test::TempDir;
namespace xl = qrv::office::xl;

namespace {

// Cells takes a 1-based row and a column given either as a number or as letters.
Variant cells(const Variant& sheet, const Variant& row, const Variant& column)
{
    return OleCall(sheet, QStringLiteral("Cells"), {row, column});
}

// An application with one new workbook; answers the sheet.
Variant newSheet(const Variant& app)
{
    const Variant book = OleCall(OleGet(app, QStringLiteral("Workbooks")), QStringLiteral("Add"));
    return OleGet(book, QStringLiteral("ActiveSheet"));
}

// opened is shared, so every copy of the returned opener appends to the list the test reads.
// answer is copied when Opener() is called, so it must be set before that call.
struct RecordingOpener {
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
    bool answer = true;
    qrv::office::DocumentOpener Opener() const
    {
        return [opened = opened, answer = answer](const QString& path) {
            opened->append(path);
            return answer;
        };
    }
};

} // namespace

TEST(ExcelApplication, IsRegisteredUnderItsProgIdWithoutSetUp)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    EXPECT_EQ(OleGet(app, QStringLiteral("Name")).toString(), QStringLiteral("Microsoft Excel"));
    // The ProgID is matched without regard to case.
    EXPECT_TRUE(qrv::VarIsDispatch(CreateOleObject(QStringLiteral("excel.application"))));

    qrv::OleClassRegistry::Unregister(qrv::office::ExcelProgId());
    try {
        CreateOleObject(QStringLiteral("Excel.Application"));
        ADD_FAILURE() << "an unregistered class must not be created";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid class string"));
    }
    // Registering again lets tests run later in the same process still create the object.
    qrv::office::RegisterOfficeClasses();
    EXPECT_TRUE(qrv::VarIsDispatch(CreateOleObject(QStringLiteral("Excel.Application"))));
}

TEST(ExcelApplication, WritesAWorkbookThroughTheObjectModel)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    EXPECT_EQ(OleGet(app, QStringLiteral("SheetsInNewWorkbook")).toInt(), 3);
    OleSet(app, QStringLiteral("SheetsInNewWorkbook"), 1);
    EXPECT_EQ(OleGet(app, QStringLiteral("SheetsInNewWorkbook")).toInt(), 1);
    // Member names are matched without regard to case, and a property may be fetched by a call, as
    // here.
    const Variant books = OleCall(app, QStringLiteral("WorkBooks"));
    EXPECT_EQ(OleGet(books, QStringLiteral("Count")).toInt(), 0);
    EXPECT_FALSE(OleGet(app, QStringLiteral("ActiveSheet")).isValid());
    const Variant book = OleCall(books, QStringLiteral("Add"));
    EXPECT_EQ(OleGet(books, QStringLiteral("Count")).toInt(), 1);
    EXPECT_EQ(OleGet(book, QStringLiteral("Name")).toString(), QStringLiteral("Book1"));
    const Variant sheet = OleGet(book, QStringLiteral("ActiveSheet"));
    EXPECT_EQ(OleGet(sheet, QStringLiteral("Name")).toString(), QStringLiteral("Sheet1"));
    OleSet(sheet, QStringLiteral("Name"), QStringLiteral("合并报表"));

    struct Case {
        int row;
        Variant column;
        Variant value;
    };
    // Columns go by number or by letters. IV is column 256 and 65536 the last row, the bounds the
    // error test steps over.
    const Case cases[] = {
        {1, 1, QStringLiteral("编号")},
        {1, 2, QStringLiteral("公司名稱")},
        {2, 1, 42},
        {2, 2, 3.25},
        {2, 3, -1234567.891},
        {3, QStringLiteral("c"), QStringLiteral("by letters")},
        {3, QStringLiteral("IV"), QStringLiteral("last column")},
        {65536, 1, QStringLiteral("last row")},
    };
    for (const Case& c : cases)
        OleSet(cells(sheet, c.row, c.column), QStringLiteral("Value"), c.value);
    for (const Case& c : cases)
        EXPECT_EQ(OleGet(cells(sheet, c.row, c.column), QStringLiteral("Value")).toString(), c.value.toString());
    EXPECT_EQ(OleGet(cells(sheet, 3, 3), QStringLiteral("Column")).toInt(), 3);
    EXPECT_EQ(OleGet(cells(sheet, 3, QStringLiteral("IV")), QStringLiteral("Column")).toInt(), 256);

    // NumberFormatLocal and NumberFormat both set a cell's format, and a cell never given one
    // reads "General".
    OleSet(cells(sheet, 1, 1), QStringLiteral("NumberFormatLocal"), QStringLiteral("@"));
    OleSet(cells(sheet, 2, 1), QStringLiteral("NumberFormatLocal"), QStringLiteral("0_ "));
    OleSet(cells(sheet, 2, 2), QStringLiteral("NumberFormat"), QStringLiteral("#,##0.00_ "));
    EXPECT_EQ(OleGet(cells(sheet, 2, 1), QStringLiteral("NumberFormatLocal")).toString(), QStringLiteral("0_ "));
    EXPECT_EQ(OleGet(cells(sheet, 2, 3), QStringLiteral("NumberFormatLocal")).toString(), QStringLiteral("General"));

    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("报表.xls"));
    // SaveAs makes FullName the absolute path and Name the bare file name.
    OleCall(book, QStringLiteral("SaveAs"), {path});
    EXPECT_EQ(OleGet(book, QStringLiteral("FullName")).toString(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(OleGet(book, QStringLiteral("Name")).toString(), QStringLiteral("报表.xls"));

    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.SheetName(), QStringLiteral("合并报表"));
    // Writing the last row and the last column makes the file 65536 rows by 256 columns.
    EXPECT_EQ(read.Rows(), 65536u);
    EXPECT_EQ(read.Columns(), 256);
    // Cells(1, 1) is the file's first cell.
    EXPECT_EQ(read.Cell(0, 0).text, QStringLiteral("编号"));
    EXPECT_EQ(read.Cell(0, 1).text, QStringLiteral("公司名稱"));
    // A whole number is stored as an integer cell and a fraction as a double.
    EXPECT_EQ(read.Cell(1, 0).type, FREEXL_CELL_INT);
    EXPECT_EQ(read.Cell(1, 0).integer, 42);
    EXPECT_EQ(read.Cell(1, 1).type, FREEXL_CELL_DOUBLE);
    EXPECT_EQ(read.Cell(1, 1).number, 3.25);
    EXPECT_EQ(read.Cell(1, 2).number, -1234567.891);
    EXPECT_EQ(read.Cell(2, 2).text, QStringLiteral("by letters"));
    EXPECT_EQ(read.Cell(2, 255).text, QStringLiteral("last column"));
    EXPECT_EQ(read.Cell(65535, 0).text, QStringLiteral("last row"));
    const auto sheetRecords = ReadBiff(path);
    EXPECT_EQ(sheetRecords.FormatOf(0, 0), QStringLiteral("@"));
    EXPECT_EQ(sheetRecords.FormatOf(1, 0), QStringLiteral("0_ "));
    EXPECT_EQ(sheetRecords.FormatOf(1, 1), QStringLiteral("#,##0.00_ "));
    EXPECT_EQ(sheetRecords.FormatOf(1, 2), QStringLiteral("General"));
}

TEST(ExcelApplication, ValuesKeepTheirTypes)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    const Variant sheet = newSheet(app);
    struct Case {
        Variant written;
        int freexlType;
        Variant read;
    };
    // 7 is stored as an integer cell yet reads back through Value2 as 7.0. 9000000000 does not fit
    // 32 bits and is stored as a double, and true is stored as an integer. "00123" stays text
    // rather than the number 123. An empty string, a null and an empty variant all leave the cell
    // empty.
    const Case cases[] = {
        {7, FREEXL_CELL_INT, 7.0},
        {qint64(9000000000), FREEXL_CELL_DOUBLE, 9000000000.0},
        {2.5f, FREEXL_CELL_DOUBLE, 2.5},
        {true, FREEXL_CELL_INT, true},
        {QStringLiteral("00123"), FREEXL_CELL_SST_TEXT, QStringLiteral("00123")},
        {QStringLiteral("甲乙"), FREEXL_CELL_SST_TEXT, QStringLiteral("甲乙")},
        {QString(), FREEXL_CELL_NULL, Variant()},
        {qrv::VarNull(), FREEXL_CELL_NULL, Variant()},
        {Variant(), FREEXL_CELL_NULL, Variant()},
    };
    int row = 1;
    for (const Case& c : cases) {
        const Variant cell = cells(sheet, row, 2);
        // Each cell first holds text, so the empty cases show that writing them clears an existing
        // value.
        OleSet(cell, QStringLiteral("Value"), QStringLiteral("to be replaced"));
        OleSet(cell, QStringLiteral("Value"), c.written);
        EXPECT_EQ(OleGet(cell, QStringLiteral("Value2")), c.read) << row;
        ++row;
    }
    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("types.xls"));
    OleCall(OleGet(app, QStringLiteral("ActiveWorkbook")), QStringLiteral("SaveAs"), {path});
    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), 6u); // the empty cells at the end leave no rows
    row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row);
        // Stops at the last row the file holds, since the trailing empty cells produce no rows.
        if (unsigned(row) >= read.Rows())
            break;
        const auto cell = read.Cell(unsigned(row), 1);
        EXPECT_EQ(cell.type, c.freexlType);
        if (c.freexlType == FREEXL_CELL_SST_TEXT) {
            EXPECT_EQ(cell.text, c.read.toString());
        } else if (c.freexlType != FREEXL_CELL_NULL) {
            EXPECT_EQ(cell.number, c.read.toDouble());
        }
        ++row;
    }
}

TEST(ExcelApplication, FontMembersReadBackAndReachTheFile)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    const Variant sheet = newSheet(app);
    struct Step {
        const char* member;
        Variant value;
        const char* readMember;
        Variant expected;
    };
    // Steps run in order on one font, each reading its effect back, often through another member.
    // "Regular" clears bold, and Bold true with italic already on gives "Bold Italic". Underline
    // true means single, and a Strikethrough of -1 counts as true. Color and ColorIndex convert
    // both ways, e.g. index 3 reads as Color 255. The last step, with lower-case names, leaves
    // ColorIndex 3.
    const Step steps[] = {
        {"Name", QStringLiteral("宋体"), "Name", QStringLiteral("宋体")},
        {"Size", 10.5, "Size", 10.5},
        {"FontStyle", QStringLiteral("Bold Italic"), "FontStyle", QStringLiteral("Bold Italic")},
        {"FontStyle", QStringLiteral("Regular"), "Bold", false},
        {"FontStyle", QStringLiteral("加粗"), "FontStyle", QStringLiteral("Bold")},
        {"FontStyle", QStringLiteral("Italic"), "Italic", true},
        {"Bold", true, "FontStyle", QStringLiteral("Bold Italic")},
        {"Underline", xl::UnderlineStyleDouble, "Underline", xl::UnderlineStyleDouble},
        {"Underline", true, "Underline", xl::UnderlineStyleSingle},
        {"Underline", xl::UnderlineStyleNone, "Underline", xl::UnderlineStyleNone},
        {"Underline", xl::UnderlineStyleSingle, "Underline", xl::UnderlineStyleSingle},
        {"Strikethrough", -1, "Strikethrough", true},
        {"Strikethrough", 0, "Strikethrough", false},
        {"Strikethrough", true, "Strikethrough", true},
        {"ColorIndex", 3, "Color", 255},
        {"Color", 0xFF0000, "ColorIndex", 5}, // 0xBBGGRR: blue
        {"Color", 0x563412, "Color", 0x563412},
        {"ColorIndex", xl::ColorIndexAutomatic, "ColorIndex", xl::ColorIndexAutomatic},
        {"color", 255, "colorindex", 3},
    };
    // Cells(2, 2) is the file's row 1, column 1, which FontOf(1, 1) reads below.
    const Variant font = OleGet(cells(sheet, 2, 2), QStringLiteral("Font"));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.member);
        OleSet(font, QString::fromLatin1(s.member), s.value);
        EXPECT_EQ(OleGet(font, QString::fromLatin1(s.readMember)), s.expected);
    }
    // A second font object of the same cell sees the same font.
    EXPECT_EQ(OleGet(OleGet(cells(sheet, 2, 2), QStringLiteral("Font")), QStringLiteral("Size")).toDouble(), 10.5);
    OleSet(cells(sheet, 2, 2), QStringLiteral("Value"), QStringLiteral("红色"));
    OleSet(OleGet(cells(sheet, 3, 3), QStringLiteral("Font")), QStringLiteral("Color"), 0x563412);

    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("fonts.xls"));
    OleCall(OleGet(app, QStringLiteral("ActiveWorkbook")), QStringLiteral("SaveAs"), {path});
    const auto records = ReadBiff(path);
    const auto written = records.FontOf(1, 1);
    EXPECT_EQ(written.name, QStringLiteral("宋体"));
    // Heights are in twentieths of a point: 10.5 × 20 = 210.
    EXPECT_EQ(written.height, 210);
    EXPECT_TRUE(written.bold);
    EXPECT_TRUE(written.italic);
    EXPECT_TRUE(written.strikeOut);
    EXPECT_EQ(written.underline, 1);
    // The last ColorIndex was 3; the file's colour indices put the first palette entry at 8, so 3
    // is written as 10.
    EXPECT_EQ(written.color, 10);
    const int custom = records.FontOf(2, 2).color;
    ASSERT_GE(custom, 8);
    // The custom Color 0x563412, given in the model's BBGGRR order, reads back from the palette as
    // 0x123456.
    EXPECT_EQ(records.palette.at(size_t(custom - 8)), 0x123456u);
}

TEST(ExcelApplication, BadArgumentsRaiseAutomationErrors)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    const Variant sheet = newSheet(app);
    const Variant cell = cells(sheet, 1, 1);
    const Variant font = OleGet(cell, QStringLiteral("Font"));
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* message;
    };
    // Each case steps just past a bound or gives the wrong kind of value, and only part of the
    // message is compared. Rows run 1 to 65536 and columns 1 to 256 (IV). Sheet names allow at
    // most 31 characters and no "/", text allows 32767 characters, and SheetsInNewWorkbook runs 1
    // to 255.
    const Case cases[] = {
        {"row 0", [&] { cells(sheet, 0, 1); }, "outside the sheet"},
        {"row 65537", [&] { cells(sheet, 65537, 1); }, "outside the sheet"},
        {"column 257", [&] { cells(sheet, 1, 257); }, "outside the sheet"},
        {"column IW", [&] { cells(sheet, 1, QStringLiteral("IW")); }, "outside the sheet"},
        {"column not a number", [&] { cells(sheet, 1, QStringLiteral("1x")); }, "Type mismatch"},
        {"one index", [&] { OleCall(sheet, QStringLiteral("Cells"), {1}); }, "Invalid number of parameters"},
        {"sheet name with /", [&] { OleSet(sheet, QStringLiteral("Name"), QStringLiteral("2024/01")); },
         "cannot contain \"/\""},
        {"sheet name too long", [&] { OleSet(sheet, QStringLiteral("Name"), QString(32, QLatin1Char('n'))); },
         "at most 31 characters"},
        {"text too long", [&] { OleSet(cell, QStringLiteral("Value"), QString(32768, QLatin1Char('t'))); },
         "at most 32767 characters"},
        {"not a number", [&] { OleSet(cell, QStringLiteral("Value"), std::nan("")); }, "not a number"},
        {"an array",
         [&] {
             OleSet(cell, QStringLiteral("Value"), qrv::VarArrayOf({1, 2}));
         },
         "Type mismatch"},
        {"font size 0", [&] { OleSet(font, QStringLiteral("Size"), 0); }, "font size"},
        {"colour index 57", [&] { OleSet(font, QStringLiteral("ColorIndex"), 57); }, "colour index"},
        {"underline 7", [&] { OleSet(font, QStringLiteral("Underline"), 7); }, "underline style"},
        {"font style", [&] { OleSet(font, QStringLiteral("FontStyle"), QStringLiteral("Fancy")); }, "font style"},
        {"no sheets", [&] { OleSet(app, QStringLiteral("SheetsInNewWorkbook"), 0); }, "between 1 and 255"},
        {"unknown member", [&] { OleGet(cell, QStringLiteral("Formula")); }, "Unknown name"},
        {"second workbook", [&] { OleCall(OleGet(app, QStringLiteral("Workbooks")), QStringLiteral("Item"), {2}); },
         "Subscript out of range"},
        {"second sheet",
         [&] { OleCall(OleGet(app, QStringLiteral("ActiveWorkbook")), QStringLiteral("Worksheets"), {2}); },
         "Subscript out of range"},
        {"save without a name", [&] { OleCall(OleGet(app, QStringLiteral("ActiveWorkbook")), QStringLiteral("Save")); },
         "no file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act();
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
    }
    // None of the failed calls changed anything: the sheet keeps its name and the cell stays
    // empty.
    EXPECT_EQ(OleGet(sheet, QStringLiteral("Name")).toString(), QStringLiteral("Sheet1"));
    EXPECT_FALSE(OleGet(cell, QStringLiteral("Value")).isValid());
}

TEST(ExcelApplication, BecomingVisibleShowsTheSavedWorkbook)
{
    RecordingOpener opener;
    const Variant app = qrv::VarFromDispatch(qrv::office::CreateExcelApplication(opener.Opener()));
    const Variant sheet = newSheet(app);
    OleSet(cells(sheet, 1, 1), QStringLiteral("Value"), QStringLiteral("shown"));
    // Nothing saved yet: there is nothing to show.
    OleSet(app, QStringLiteral("Visible"), true);
    EXPECT_TRUE(OleGet(app, QStringLiteral("Visible")).toBool());
    EXPECT_TRUE(opener.opened->isEmpty());
    OleSet(app, QStringLiteral("Visible"), false);

    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("shown.xls"));
    OleCall(OleGet(app, QStringLiteral("ActiveWorkbook")), QStringLiteral("SaveAs"), {path});
    OleSet(app, QStringLiteral("Visible"), true);
    OleSet(app, QStringLiteral("Visible"), true); // already visible
    // Showing the saved workbook passes its absolute path to the opener once, and setting Visible
    // true again while already visible opens nothing more.
    EXPECT_EQ(*opener.opened, QStringList{QFileInfo(path).absoluteFilePath()});
    OleSet(app, QStringLiteral("Visible"), false);
    // Hiding and showing again opens the file a second time.
    OleSet(app, QStringLiteral("Visible"), true);
    EXPECT_EQ(opener.opened->size(), 2);

    RecordingOpener failing;
    failing.answer = false;
    const Variant other = qrv::VarFromDispatch(qrv::office::CreateExcelApplication(failing.Opener()));
    newSheet(other);
    OleCall(OleGet(other, QStringLiteral("ActiveWorkbook")), QStringLiteral("SaveAs"), {path});
    // An opener that answers false makes Visible raise an AutomationError and leaves the
    // application hidden.
    EXPECT_THROW(OleSet(other, QStringLiteral("Visible"), true), AutomationError);
    EXPECT_FALSE(OleGet(other, QStringLiteral("Visible")).toBool());
}

TEST(ExcelApplication, BecomingVisibleRunsTheDesktopsOpenCommand)
{
    // A stand-in for xdg-open, first on the path, records what it was asked to open.
    TempDir bin;
    const QString marker = bin.FilePath(QStringLiteral("opened.txt"));
    // The script writes to a ".part" file and then renames it, so the marker appears only with its
    // whole content and the polling loop never reads half a path.
    const QString script =
        bin.Write(QStringLiteral("xdg-open"), QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"%1.part\" && "
                                                             "mv \"%1.part\" \"%1\"\n")
                                                  .arg(marker)
                                                  .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Puts the script's folder first on PATH, so the command is found there before any other.
    qrv::test::ScopedEnv path("PATH", bin.Path().toUtf8() + ":" + qgetenv("PATH"));

    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    newSheet(app);
    TempDir dir;
    // The space in the name checks that the path reaches the command as one argument.
    const QString file = dir.FilePath(QStringLiteral("open me.xls"));
    OleCall(OleGet(app, QStringLiteral("ActiveWorkbook")), QStringLiteral("SaveAs"), {file});
    OleSet(app, QStringLiteral("Visible"), true);
    // The program runs detached; wait for its trace rather than for a time.
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(marker) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(qrv::test::ReadFile(marker), QFileInfo(file).absoluteFilePath().toUtf8());
}

TEST(ExcelApplication, SelectingACellMakesItTheActiveCell)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    const Variant sheet = newSheet(app);
    OleCall(cells(sheet, 4, 5), QStringLiteral("Select"));
    const Variant active = OleGet(app, QStringLiteral("ActiveCell"));
    EXPECT_EQ(OleGet(active, QStringLiteral("Row")).toInt(), 4);
    EXPECT_EQ(OleGet(active, QStringLiteral("Column")).toInt(), 5);
    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("selected.xls"));
    OleCall(OleGet(app, QStringLiteral("ActiveWorkbook")), QStringLiteral("SaveAs"), {path});
    const auto records = ReadBiff(path);
    // The saved selection is zero-based: Cells(4, 5) becomes row 3, column 4.
    EXPECT_EQ(records.selectedRow, 3);
    EXPECT_EQ(records.selectedColumn, 4);
}

TEST(ExcelApplication, AfterQuitEveryObjectIsDisconnected)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    const Variant sheet = newSheet(app);
    const Variant book = OleGet(app, QStringLiteral("ActiveWorkbook"));
    const Variant cell = cells(sheet, 1, 1);
    const Variant font = OleGet(cell, QStringLiteral("Font"));
    // After Quit, each call on any object made before it, the application included, fails with a
    // "disconnected" error.
    OleCall(app, QStringLiteral("Quit"));
    const std::function<void()> calls[] = {
        [&] { OleGet(app, QStringLiteral("Visible")); },
        [&] { OleCall(OleGet(app, QStringLiteral("Workbooks")), QStringLiteral("Add")); },
        [&] { OleGet(book, QStringLiteral("Name")); },
        [&] { OleSet(sheet, QStringLiteral("Name"), QStringLiteral("x")); },
        [&] { OleSet(cell, QStringLiteral("Value"), 1); },
        [&] { OleGet(font, QStringLiteral("Size")); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "a call after Quit must fail";
        } catch (const AutomationError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("disconnected"))) << e.Message().toStdString();
        }
    }
}

TEST(ExcelApplication, ClosingAWorkbookSavesItWhenAskedAndEndsItsObjects)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    const Variant books = OleGet(app, QStringLiteral("Workbooks"));
    const Variant first = OleCall(books, QStringLiteral("Add"));
    const Variant second = OleCall(books, QStringLiteral("Add"));
    // Item also takes a workbook name, matched without regard to case.
    EXPECT_EQ(OleGet(OleCall(books, QStringLiteral("Item"), {QStringLiteral("book1")}), QStringLiteral("Name")),
              Variant(QStringLiteral("Book1")));
    const Variant sheet = OleGet(second, QStringLiteral("ActiveSheet"));
    OleSet(cells(sheet, 1, 1), QStringLiteral("Value"), QStringLiteral("saved on close"));
    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("closed.xls"));
    // Close with true and a path saves the workbook there before closing it. The other workbook
    // then becomes active, and objects from the closed one raise errors.
    OleCall(second, QStringLiteral("Close"), {true, path});
    EXPECT_EQ(OleGet(books, QStringLiteral("Count")).toInt(), 1);
    EXPECT_EQ(OleGet(OleGet(app, QStringLiteral("ActiveWorkbook")), QStringLiteral("Name")).toString(),
              QStringLiteral("Book1"));
    EXPECT_THROW(OleGet(sheet, QStringLiteral("Name")), AutomationError);
    // Closing with false saves nothing, and with no workbook left there is no active one.
    OleCall(first, QStringLiteral("Close"), {false});
    EXPECT_EQ(OleGet(books, QStringLiteral("Count")).toInt(), 0);
    EXPECT_FALSE(OleGet(app, QStringLiteral("ActiveWorkbook")).isValid());
    const FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Cell(0, 0).text, QStringLiteral("saved on close"));
}

TEST(ExcelApplication, SaveAsTakesWindowsPathsAndReportsFailuresAsFileErrors)
{
    const Variant app = CreateOleObject(QStringLiteral("Excel.Application"));
    const Variant sheet = newSheet(app);
    const Variant book = OleGet(app, QStringLiteral("ActiveWorkbook"));
    OleSet(cells(sheet, 1, 1), QStringLiteral("Value"), 1);

    TempDir dir;
    const QString missing = dir.FilePath(QStringLiteral("no such folder/x.xls"));
    EXPECT_THROW(OleCall(book, QStringLiteral("SaveAs"), {missing}), InOutError);
    // Failures while writing surface as InOutError, a file error, while an empty name is an
    // AutomationError.
    EXPECT_THROW(OleCall(book, QStringLiteral("SaveAs"), {QStringLiteral("/dev/full")}), InOutError);
    EXPECT_THROW(OleCall(book, QStringLiteral("SaveAs"), {QString()}), AutomationError);

    // The name borrows the temporary folder's own name, with chopped(1) dropping the path's last
    // character first, so each run writes a file of its own.
    const QString name = QStringLiteral("qrv-excel-%1.xls").arg(QFileInfo(dir.Path().chopped(1)).fileName());
    OleCall(book, QStringLiteral("SaveAs"), {QStringLiteral("C:\\Temp\\") + name});
    const QString posixPath = qrv::os::TempFolder() + name;
    EXPECT_TRUE(QFileInfo::exists(posixPath));
    EXPECT_EQ(OleGet(book, QStringLiteral("FullName")).toString(), QFileInfo(posixPath).absoluteFilePath());
    // The file lies outside TempDir, so it is removed here by hand.
    QFile::remove(posixPath);
}
