/*
 * Tests TOLEExcel, the component that exports to Excel through late-bound automation: its
 * defaults, the code page it reads from the client configuration, its properties set by name, the
 * number format text it builds, and the exact calls it makes against a recording application. A
 * RecordedExcel puts a Recorder behind "Excel.Application" for one test, so each call lands as
 * text in a shared log, and Take drains that log so each case sees only its own calls. The later
 * tests use the registered office classes instead, check that their failures reach the caller, and
 * read a saved workbook back with FreexlBook and ReadBiff.
 */
#include "export/OleExcel.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/office/OfficeClasses.h"
#include "tests/export/XlsReadBack.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

using qrv::TExcelFont;
using qrv::TNumberType;
using qrv::TOLEExcel;
using qrv::Variant;
using qrv::test::TempDir;

namespace {

// An application that records every late-bound call as text and answers each with another recorder. The objects the
// component holds get short names: the application "App", the workbook "Book", the sheet "Sheet".
class Recorder : public qrv::AutomationObject {
public:
    // The path is the text prefix of every log entry; the log is shared by every recorder made
    // from this one, so nested objects all write into one list.
    Recorder(QString path, std::shared_ptr<QStringList> log) : path_(std::move(path)), log_(std::move(log)) {}

    // Logs "path.name(arg,arg)" with each argument turned to text by VarToStr, then returns a
    // recorder named after that whole call, so "App.WorkBooks()" is followed by
    // "App.WorkBooks().Add()".
    Variant invoke(const QString& name, QVariantList& args) override
    {
        QStringList texts;
        for (const Variant& arg : args)
            texts << qrv::VarToStr(arg);
        const QString call =
            path_ + QLatin1Char('.') + name + QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')');
        log_->append(call);
        return child(name, call);
    }
    // A property read is logged without parentheses and returns a recorder with that path, which
    // gives entries such as "Sheet.Cells(2,3).Font".
    Variant property(const QString& name) override
    {
        const QString path = path_ + QLatin1Char('.') + name;
        log_->append(path);
        return child(name, path);
    }
    // A property write is logged as "path.name=value" and returns no object, so nothing can be
    // chained onto it.
    void setProperty(const QString& name, const Variant& value) override
    {
        log_->append(path_ + QLatin1Char('.') + name + QLatin1Char('=') + qrv::VarToStr(value));
    }

private:
    // Any member named "Add" returns a recorder named "Book", and "ActiveSheet" returns one named
    // "Sheet", at whatever depth; every other member keeps the full path.
    Variant child(const QString& name, const QString& path)
    {
        const QString childPath = name == QLatin1String("Add")           ? QStringLiteral("Book")
                                  : name == QLatin1String("ActiveSheet") ? QStringLiteral("Sheet")
                                                                         : path;
        return qrv::VarFromDispatch(std::make_shared<Recorder>(childPath, log_));
    }

    QString path_;
    std::shared_ptr<QStringList> log_;
};

// Registers the recorder as "Excel.Application" for one test; the real stand-in comes back afterwards.
struct RecordedExcel {
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    // The log is declared first, so it exists before this factory copies its pointer; each created
    // application is a fresh "App" recorder writing into that same log.
    qrv::ScopedOleClass registered{QStringLiteral("Excel.Application"),
                                   [log = log] { return std::make_shared<Recorder>(QStringLiteral("App"), log); }};
    // The calls since the last look.
    QStringList Take()
    {
        // Copies the entries before clearing, so the next Take starts empty.
        QStringList calls = *log;
        log->clear();
        return calls;
    }
};

// Name and size are fixed, so only the four style flags differ from case to case.
TExcelFont font(bool bold, bool italic, bool underline, bool strikeOut)
{
    TExcelFont f;
    f.Name = QStringLiteral("宋体");
    f.Size = 12;
    f.Bold = bold;
    f.Italic = italic;
    f.Underline = underline;
    f.StrikeOut = strikeOut;
    return f;
}

} // namespace

TEST(TOLEExcel, DefaultsAtCreation)
{
    const TOLEExcel excel;
    EXPECT_TRUE(excel.AutoCloseExcel());
    EXPECT_TRUE(excel.ExceptRaise());
    EXPECT_FALSE(excel.Visible());
    EXPECT_EQ(excel.Decimals(), 0);
    EXPECT_EQ(excel.DecimalSeparator(), QChar(u'.'));
    EXPECT_EQ(excel.DateType(), qrv::TDateType::tpDate_8);
    EXPECT_EQ(excel.TimeType(), qrv::TTimeType::tp_Time1);
    EXPECT_EQ(excel.DateTimeType(), qrv::TDateTimeType::tp_DateTime1);
    EXPECT_EQ(excel.NumberType(), TNumberType::tp_Number4);
    EXPECT_EQ(excel.ThousandSign(), QStringLiteral(","));
    EXPECT_FALSE(excel.Connected());
    EXPECT_FALSE(excel.ExcelApp().isValid());
    EXPECT_FALSE(excel.ExcelBook().isValid());
    EXPECT_FALSE(excel.ExcelSheet().isValid());
    // All four event handlers start empty, so none of them converts to true.
    EXPECT_FALSE(excel.BeforeConnect || excel.AfterConnect || excel.OnOpenBook || excel.OnCloseBook);
}

TEST(TOLEExcel, TheCodePageComesFromTheClientConfiguration)
{
    // Each code page gets its own directory and registry scope, because the value is read when the
    // object is constructed.
    for (const char* codePage : {"950", "936"}) {
        SCOPED_TRACE(codePage);
        TempDir dir;
        dir.Write(QStringLiteral("client/CadrelleC.ini"), QByteArray("[CodePage]\nUICodePage=") + codePage + "\n");
        // Points the installation key at the "client" directory, which is where the CadrelleC.ini
        // written above lives.
        const qrv::test::ScopedRegistry registry(dir,
                                                 qrv::test::InstallationKey(dir.FilePath(QStringLiteral("client"))));
        const TOLEExcel excel;
        EXPECT_EQ(excel.UICodePage(), QString::fromLatin1(codePage));
    }
}

TEST(TOLEExcel, PublishedPropertiesWorkByName)
{
    TOLEExcel excel;
    const std::pair<const char*, QVariant> values[] = {
        {"AutoCloseExcel", false},
        {"ExceptRaise", false},
        {"Visible", true},
        {"Decimals", 3},
        {"DecimalSeparator", QChar(u',')},
        {"ThousandSign", QString()},
        {"UICodePage", QStringLiteral("950")},
    };
    // Each value goes in through setProperty, which must report success, and has to come back
    // unchanged through property.
    for (const auto& [name, value] : values) {
        EXPECT_TRUE(excel.setProperty(name, value)) << name;
        EXPECT_EQ(excel.property(name), value) << name;
    }
    // The number type is still the default tp_Number4, so Decimals 3 and an empty ThousandSign,
    // both set by name, yield "0.000_ ".
    EXPECT_EQ(excel.NumberFormatText(), QStringLiteral("0.000_ "));
}

TEST(TOLEExcel, NumberFormatTextForEveryNumberType)
{
    struct Case {
        TNumberType type;
        int decimals;
        QString thousandSign;
        QString format;
    };
    // The format text depends on the type, the decimals and the thousand sign: zero decimals drop
    // the decimal point ("#,##0_ "), an empty sign drops the "#,##" group ("0.000_ ;-0.000 "), and
    // another sign takes the comma's place ("#'##0.0").
    const Case cases[] = {
        {TNumberType::tp_Number1, 2, QStringLiteral(","), QStringLiteral("#,##0.00_);(#,##0.00)")},
        {TNumberType::tp_Number2, 2, QStringLiteral(","), QStringLiteral("#,##0.00_);(#,##0.00)")},
        {TNumberType::tp_Number3, 2, QStringLiteral(","), QStringLiteral("#,##0.00;#,##0.00")},
        {TNumberType::tp_Number4, 2, QStringLiteral(","), QStringLiteral("#,##0.00_ ")},
        {TNumberType::tp_Number5, 2, QStringLiteral(","), QStringLiteral("#,##0.00_ ;-#,##0.00 ")},
        {TNumberType::tp_Number4, 0, QStringLiteral(","), QStringLiteral("#,##0_ ")},
        {TNumberType::tp_Number5, 3, QString(), QStringLiteral("0.000_ ;-0.000 ")},
        {TNumberType::tp_Number1, 0, QString(), QStringLiteral("0_);(0)")},
        {TNumberType::tp_Number3, 1, QStringLiteral("'"), QStringLiteral("#'##0.0;#'##0.0")},
        {TNumberType::tp_Number4, 7, QStringLiteral(","), QStringLiteral("#,##0.0000000_ ")},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps one case's settings out of the next.
        TOLEExcel excel;
        excel.SetNumberType(c.type);
        excel.SetDecimals(c.decimals);
        excel.SetThousandSign(c.thousandSign);
        EXPECT_EQ(excel.NumberFormatText(), c.format);
    }
}

TEST(TOLEExcel, DrivesTheApplicationCallByCall)
{
    RecordedExcel excel;
    TOLEExcel ole;
    // Attaching creates "Excel.Application" through the class registry, which here yields the
    // recorder.
    ole.AttachApplication(true);
    EXPECT_TRUE(ole.Connected());
    ole.NewWorkbook();
    ole.SetSheetName(QStringLiteral("KTRV31C"));
    // A new workbook sets one sheet per workbook, adds a workbook through WorkBooks(), and reads
    // its ActiveSheet; naming the sheet is then a single property write.
    EXPECT_EQ(excel.Take(), (QStringList{QStringLiteral("App.SheetsInNewWorkbook=1"), QStringLiteral("App.WorkBooks()"),
                                         QStringLiteral("App.WorkBooks().Add()"), QStringLiteral("Book.ActiveSheet"),
                                         QStringLiteral("Sheet.Name=KTRV31C")}));

    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList calls;
    };
    const TExcelFont boldUnderlined = font(true, false, true, false);
    const TExcelFont regular = font(false, false, false, false);
    const TExcelFont everything = font(true, true, false, true);
    // The cases run in order on the same object. Whenever a format is requested, cell (1,1) is
    // selected before NumberFormatLocal is set. Text fonts are written in the order Name,
    // FontStyle, Underline, Strikethrough, Size, while float fonts put Size right after Name. A
    // regular font leaves FontStyle unset and sets Underline to -4142. A negative float first sets
    // the font color to 255, but -1e-9 does not.
    const Case cases[] = {
        {"text with format",
         [&] { ole.WriteText(2, 3, nullptr, true, QStringLiteral("甲")); },
         {"Sheet.Cells(1,1)", "Sheet.Cells(1,1).Select()", "Sheet.Cells(2,3)", "Sheet.Cells(2,3).NumberFormatLocal=@",
          "Sheet.Cells(2,3)", "Sheet.Cells(2,3).Value=甲"}},
        {"text with a font",
         [&] { ole.WriteText(2, 3, &boldUnderlined, false, QStringLiteral("乙")); },
         {"Sheet.Cells(2,3)", "Sheet.Cells(2,3).Font", "Sheet.Cells(2,3).Font.Name=宋体",
          "Sheet.Cells(2,3).Font.FontStyle=Bold", "Sheet.Cells(2,3).Font.Underline=2",
          "Sheet.Cells(2,3).Font.Strikethrough=0", "Sheet.Cells(2,3).Font.Size=12", "Sheet.Cells(2,3)",
          "Sheet.Cells(2,3).Value=乙"}},
        {"text with a regular font leaves the style alone",
         [&] { ole.WriteText(1, 1, &regular, false, QStringLiteral("丙")); },
         {"Sheet.Cells(1,1)", "Sheet.Cells(1,1).Font", "Sheet.Cells(1,1).Font.Name=宋体",
          "Sheet.Cells(1,1).Font.Underline=-4142", "Sheet.Cells(1,1).Font.Strikethrough=0",
          "Sheet.Cells(1,1).Font.Size=12", "Sheet.Cells(1,1)", "Sheet.Cells(1,1).Value=丙"}},
        {"integer with format",
         [&] { ole.WriteInteger(5, 1, true, 7); },
         {"Sheet.Cells(1,1)", "Sheet.Cells(1,1).Select()", "Sheet.Cells(5,1)", "Sheet.Cells(5,1).NumberFormatLocal=0_ ",
          "Sheet.Cells(5,1)", "Sheet.Cells(5,1).Value=7"}},
        {"integer without format",
         [&] { ole.WriteInteger(5, 1, false, -3); },
         {"Sheet.Cells(5,1)", "Sheet.Cells(5,1).Value=-3"}},
        {"negative float with format and font",
         [&] { ole.WriteFloat(6, 2, &everything, true, -0.5); },
         {"Sheet.Cells(1,1)", "Sheet.Cells(1,1).Select()", "Sheet.Cells(6,2)",
          "Sheet.Cells(6,2).NumberFormatLocal=#,##0_ ", "Sheet.Cells(6,2)", "Sheet.Cells(6,2).Font",
          "Sheet.Cells(6,2).Font.color=255", "Sheet.Cells(6,2).Font.Name=宋体", "Sheet.Cells(6,2).Font.Size=12",
          "Sheet.Cells(6,2).Font.FontStyle=Bold Italic", "Sheet.Cells(6,2).Font.Underline=-4142",
          "Sheet.Cells(6,2).Font.Strikethrough=-1", "Sheet.Cells(6,2)", "Sheet.Cells(6,2).Value=-0.5"}},
        {"a float just below zero is not shown in red",
         [&] { ole.WriteFloat(6, 2, &regular, false, -1e-9); },
         {"Sheet.Cells(6,2)", "Sheet.Cells(6,2).Font", "Sheet.Cells(6,2).Font.Name=宋体",
          "Sheet.Cells(6,2).Font.Size=12", "Sheet.Cells(6,2).Font.Underline=-4142",
          "Sheet.Cells(6,2).Font.Strikethrough=0", "Sheet.Cells(6,2)", "Sheet.Cells(6,2).Value=-1e-09"}},
        {"float without font",
         [&] { ole.WriteFloat(7, 2, nullptr, false, 2.5); },
         {"Sheet.Cells(7,2)", "Sheet.Cells(7,2).Value=2.5"}},
        {"failure marking",
         [&] { ole.MarkCellFailed(8, 4); },
         {"Sheet.Cells(8,4)", "Sheet.Cells(8,4).Font", "Sheet.Cells(8,4).Font.ColorIndex=3", "Sheet.Cells(8,4)",
          "Sheet.Cells(8,4).Value=Error!"}},
        {"select", [&] { ole.SelectCell(3, 2); }, {"Sheet.Cells(3,2)", "Sheet.Cells(3,2).Select()"}},
        {"save", [&] { ole.SaveAs(QStringLiteral("/tmp/x.xls")); }, {"Book.SaveAs(/tmp/x.xls)"}},
        {"show", [&] { ole.ShowApplication(true); }, {"App.Visible=True"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        // Taking the log after each action leaves only that case's calls in it.
        EXPECT_EQ(excel.Take(), c.calls);
    }
    // ShowApplication also updates the Visible property, not just the application.
    EXPECT_TRUE(ole.Visible());
    // AutoCloseExcel is still at its default of true, so detaching sends Quit and clears the
    // application, book and sheet handles.
    ole.AttachApplication(false);
    EXPECT_EQ(excel.Take(), QStringList{QStringLiteral("App.Quit()")});
    EXPECT_FALSE(ole.Connected());
    EXPECT_FALSE(ole.ExcelApp().isValid() || ole.ExcelBook().isValid() || ole.ExcelSheet().isValid());
}

TEST(TOLEExcel, DisconnectingAndDestructionQuitOnlyWithAutoCloseExcel)
{
    // The inner scope makes the destructor run before the last Take, so that Take holds exactly
    // what destruction called.
    for (bool autoClose : {true, false}) {
        SCOPED_TRACE(autoClose);
        RecordedExcel excel;
        {
            TOLEExcel ole;
            ole.SetAutoCloseExcel(autoClose);
            ole.AttachApplication(true);
            ole.NewWorkbook();
            // Discards the attach and workbook calls so that only the detach is checked.
            excel.Take();
            ole.AttachApplication(false);
            EXPECT_EQ(excel.Take().contains(QStringLiteral("App.Quit()")), autoClose);
            EXPECT_FALSE(ole.Connected());
            EXPECT_FALSE(ole.ExcelApp().isValid() || ole.ExcelBook().isValid() || ole.ExcelSheet().isValid());
            // Reattaching leaves a live application for the destructor, which sends Quit only with
            // autoClose.
            ole.AttachApplication(true);
        }
        EXPECT_EQ(excel.Take(), autoClose ? QStringList{QStringLiteral("App.Quit()")} : QStringList());
    }
}

// With no attached application, showing, adding a workbook and detaching call nothing and log
// nothing, while the calls that need a sheet or book throw VariantError.
TEST(TOLEExcel, WithoutAnApplicationNothingIsCalledAndTheRestFails)
{
    RecordedExcel excel;
    TOLEExcel ole;
    ole.ShowApplication(true);
    ole.NewWorkbook();
    ole.AttachApplication(false);
    EXPECT_FALSE(ole.Visible());
    EXPECT_TRUE(excel.Take().isEmpty());
    EXPECT_THROW(ole.SetSheetName(QStringLiteral("x")), qrv::VariantError);
    EXPECT_THROW(ole.WriteText(1, 1, nullptr, false, QStringLiteral("x")), qrv::VariantError);
    EXPECT_THROW(ole.SaveAs(QStringLiteral("/tmp/x.xls")), qrv::VariantError);
}

TEST(TOLEExcel, FailuresOfTheApplicationReachTheCaller)
{
    {
        // With the class unregistered, attaching throws AutomationError and leaves the object
        // disconnected; RegisterOfficeClasses then restores the registered classes for the rest of
        // the test.
        qrv::OleClassRegistry::Unregister(QStringLiteral("Excel.Application"));
        TOLEExcel ole;
        EXPECT_THROW(ole.AttachApplication(true), qrv::AutomationError);
        EXPECT_FALSE(ole.Connected());
        qrv::office::RegisterOfficeClasses();
    }
    TOLEExcel ole;
    ole.AttachApplication(true);
    ole.NewWorkbook();
    // The registered application rejects a sheet name containing a colon, text of 40000 characters
    // and row 0, since rows start at 1. Saving into a directory that does not exist throws
    // InOutError instead.
    EXPECT_THROW(ole.SetSheetName(QStringLiteral("2024:01")), qrv::AutomationError);
    EXPECT_THROW(ole.WriteText(1, 1, nullptr, false, QString(40000, QLatin1Char('x'))), qrv::AutomationError);
    EXPECT_THROW(ole.SelectCell(0, 1), qrv::AutomationError);
    TempDir dir;
    EXPECT_THROW(ole.SaveAs(dir.FilePath(QStringLiteral("missing/x.xls"))), qrv::InOutError);
}

// Drives the registered application end to end with Decimals 2, then checks the saved file's
// values, formats, fonts, palette and selection.
TEST(TOLEExcel, WritesARealWorkbook)
{
    TOLEExcel ole;
    ole.SetDecimals(2);
    ole.AttachApplication(true);
    ole.ShowApplication(false);
    ole.NewWorkbook();
    ole.SetSheetName(QStringLiteral("KTRV31C"));
    const TExcelFont bold = font(true, false, false, false);
    ole.WriteText(1, 1, &bold, true, QStringLiteral("公司编号"));
    ole.WriteText(1, 2, nullptr, true, QStringLiteral("公司名稱"));
    ole.WriteText(1, 3, nullptr, true, QStringLiteral("金额"));
    ole.WriteText(2, 1, nullptr, true, QStringLiteral("00123"));
    ole.WriteInteger(2, 2, true, 2024);
    ole.WriteFloat(2, 3, &bold, true, -1234.5);
    ole.WriteFloat(3, 3, nullptr, true, 0.125);
    ole.MarkCellFailed(3, 1);
    ole.SelectCell(1, 1);
    TempDir dir;
    const QString path = dir.FilePath(QStringLiteral("KTRV31C_20240101120000.xls"));
    ole.SaveAs(path);
    ole.AttachApplication(false);

    // The reader counts rows and columns from zero, so the cell written at (1,1) is read as
    // Cell(0,0).
    const qrv::test::FreexlBook read(path);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.SheetName(), QStringLiteral("KTRV31C"));
    EXPECT_EQ(read.Rows(), 3u);
    EXPECT_EQ(read.Columns(), 3);
    EXPECT_EQ(read.Cell(0, 0).text, QStringLiteral("公司编号"));
    EXPECT_EQ(read.Cell(0, 1).text, QStringLiteral("公司名稱"));
    // "00123" keeps its leading zeros because the cell was given the "@" text format before the
    // value was written.
    EXPECT_EQ(read.Cell(1, 0).text, QStringLiteral("00123"));
    EXPECT_EQ(read.Cell(1, 1).type, FREEXL_CELL_INT);
    EXPECT_EQ(read.Cell(1, 1).integer, 2024);
    EXPECT_EQ(read.Cell(1, 2).type, FREEXL_CELL_DOUBLE);
    EXPECT_EQ(read.Cell(1, 2).number, -1234.5);
    EXPECT_EQ(read.Cell(2, 2).number, 0.125);
    EXPECT_EQ(read.Cell(2, 0).type, FREEXL_CELL_SST_TEXT);
    EXPECT_EQ(read.Cell(2, 0).text, QStringLiteral("Error!"));

    const auto records = qrv::test::ReadBiff(path);
    EXPECT_EQ(records.FormatOf(0, 0), QStringLiteral("@"));
    EXPECT_EQ(records.FormatOf(1, 1), QStringLiteral("0_ "));
    // Decimals 2 with the default type and thousand sign gives "#,##0.00_ " for both float cells.
    EXPECT_EQ(records.FormatOf(1, 2), QStringLiteral("#,##0.00_ "));
    EXPECT_EQ(records.FormatOf(2, 2), QStringLiteral("#,##0.00_ "));
    EXPECT_EQ(records.FontOf(0, 0).name, QStringLiteral("宋体"));
    EXPECT_TRUE(records.FontOf(0, 0).bold);
    // Size 12 is stored in twentieths of a point: 12 × 20 = 240.
    EXPECT_EQ(records.FontOf(0, 0).height, 240);
    EXPECT_EQ(records.FontOf(1, 2).color, 10); // red: the value is negative
    EXPECT_EQ(records.FontOf(2, 0).color, 10); // colour index 3
    // Both the negative value and ColorIndex 3 end up as font colour 10, and the palette entry at
    // position 2 holds 0xFF0000.
    EXPECT_EQ(records.palette.at(2), 0xFF0000u);
    // The float written without a font keeps colour 0x7FFF, the automatic colour.
    EXPECT_EQ(records.FontOf(2, 2).color, 0x7FFF);
    // The final SelectCell(1,1) is saved as the zero-based selection (0,0).
    EXPECT_EQ(records.selectedRow, 0);
    EXPECT_EQ(records.selectedColumn, 0);
}
