/*
 * Drives the Excel automation server through late-bound calls and holds three references: the
 * application, one workbook and that workbook's active sheet. AttachApplication(true) creates the
 * application and sets the connected flag; ShowApplication and NewWorkbook return without it,
 * while the cell writers and SaveAs call straight through on whatever is held. Each cell operation
 * fetches a fresh Cells reference, and the writers can set a number format and a font before the
 * value. The destructor detaches, which quits the application when AutoCloseExcel is set.
 */
#include "export/OleExcel.h"

#include "config/CadrelleINI.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/OleClassRegistry.h"

namespace qrv {

namespace {
const QString kExcelProgId = QStringLiteral("Excel.Application");
// Excel's constants for the font members the component sets.
constexpr int xlUnderlineStyleSingle = 2;
constexpr int xlUnderlineStyleNone = -4142;
constexpr int kRed = 255;    // a colour 0xBBGGRR
constexpr int kRedIndex = 3; // red in the default palette
// WriteFloat colours a value red only below -1e-8, so rounding noise such as -1e-12 stays in the
// default colour.
constexpr double kNegative = -1e-8;
} // namespace

TOLEExcel::TOLEExcel(QObject* owner) : QObject(owner)
{
    // The hard default is replaced only by a non-empty code page from the client configuration.
    uiCodePage_ = QStringLiteral("936");
    // The client configuration names the code page of the user interface; it replaces the default.
    if (const QString configured = TCadrelleIniC().UICodePage(); !configured.isEmpty())
        uiCodePage_ = configured;
}

TOLEExcel::~TOLEExcel()
{
    // A destructor cannot report a failure of the application; quitting is best effort.
    try {
        // Detaching already quits (with AutoCloseExcel) and releases the references. If either
        // step throws, the catch drops the references without trying Quit again.
        AttachApplication(false);
        if (autoCloseExcel_ && connected_) {
            OleCall(excelApp_, QStringLiteral("Quit"));
            release();
        }
    } catch (const std::exception&) {
        release();
    }
}

void TOLEExcel::release()
{
    // Drops the references from the sheet outward to the application and marks the component
    // disconnected.
    excelSheet_ = Variant();
    excelBook_ = Variant();
    excelApp_ = Variant();
    connected_ = false;
}

void TOLEExcel::AttachApplication(bool flag)
{
    if (flag) {
        excelApp_ = CreateOleObject(kExcelProgId);
    } else if (VarIsDispatch(excelApp_)) {
        if (autoCloseExcel_)
            OleCall(excelApp_, QStringLiteral("Quit"));
        release();
    }
    // The flag follows whether a dispatch reference is held, so a failed creation leaves it false.
    connected_ = VarIsDispatch(excelApp_);
}

void TOLEExcel::ShowApplication(bool flag)
{
    if (!connected_)
        return;
    OleSet(excelApp_, QStringLiteral("Visible"), flag);
    visible_ = flag;
}

void TOLEExcel::NewWorkbook()
{
    if (!connected_)
        return;
    // Set before Add so that the new workbook gets a single sheet.
    OleSet(excelApp_, QStringLiteral("SheetsInNewWorkbook"), 1);
    const Variant books = OleCall(excelApp_, QStringLiteral("WorkBooks"));
    excelBook_ = OleCall(books, QStringLiteral("Add"));
    // The sheet reference is taken only when Add returned a dispatch.
    if (VarIsDispatch(excelBook_))
        excelSheet_ = OleGet(excelBook_, QStringLiteral("ActiveSheet"));
}

void TOLEExcel::SetSheetName(const QString& name)
{
    OleSet(excelSheet_, QStringLiteral("Name"), name);
}

void TOLEExcel::SaveAs(const QString& fileName)
{
    OleCall(excelBook_, QStringLiteral("SaveAs"), {fileName});
}

Variant TOLEExcel::cell(int row, int column) const
{
    // Fetches a new Cells reference on every call; nothing is cached, so one write may fetch the
    // same cell several times.
    return OleCall(excelSheet_, QStringLiteral("Cells"), {row, column});
}

void TOLEExcel::SelectCell(int row, int column)
{
    OleCall(cell(row, column), QStringLiteral("Select"));
}

void TOLEExcel::applyFont(const Variant& font, const TExcelFont& from, bool sizeFirst) const
{
    OleSet(font, QStringLiteral("Name"), from.Name);
    if (sizeFirst)
        OleSet(font, QStringLiteral("Size"), from.Size);
    // When the font is neither bold nor italic, FontStyle is not set and the cell keeps the style
    // it had.
    if (from.Bold && from.Italic)
        OleSet(font, QStringLiteral("FontStyle"), QStringLiteral("Bold Italic"));
    else if (from.Bold)
        OleSet(font, QStringLiteral("FontStyle"), QStringLiteral("Bold"));
    else if (from.Italic)
        OleSet(font, QStringLiteral("FontStyle"), QStringLiteral("Italic"));
    OleSet(font, QStringLiteral("Underline"), from.Underline ? xlUnderlineStyleSingle : xlUnderlineStyleNone);
    // -1 and 0 are the automation values for true and false.
    OleSet(font, QStringLiteral("Strikethrough"), from.StrikeOut ? -1 : 0);
    // WriteFloat passes sizeFirst and sets the size before the style; WriteText sets it last.
    if (!sizeFirst)
        OleSet(font, QStringLiteral("Size"), from.Size);
}

void TOLEExcel::WriteText(int row, int column, const TExcelFont* font, bool formatFlag, const QString& text)
{
    if (formatFlag) {
        SelectCell(1, 1);
        // The text format "@" is set before the value, so Excel keeps the text as typed.
        OleSet(cell(row, column), QStringLiteral("NumberFormatLocal"), QStringLiteral("@"));
    }
    if (font)
        applyFont(OleGet(cell(row, column), QStringLiteral("Font")), *font, false);
    OleSet(cell(row, column), QStringLiteral("Value"), text);
}

void TOLEExcel::WriteInteger(int row, int column, bool formatFlag, int value)
{
    if (formatFlag) {
        SelectCell(1, 1);
        OleSet(cell(row, column), QStringLiteral("NumberFormatLocal"), QStringLiteral("0_ "));
    }
    OleSet(cell(row, column), QStringLiteral("Value"), value);
}

void TOLEExcel::WriteFloat(int row, int column, const TExcelFont* font, bool formatFlag, double value)
{
    if (formatFlag) {
        SelectCell(1, 1);
        OleSet(cell(row, column), QStringLiteral("NumberFormatLocal"), NumberFormatText());
    }
    if (font) {
        const Variant cellFont = OleGet(cell(row, column), QStringLiteral("Font"));
        // The red colour is set before applyFont, and only when a font was passed.
        if (value < kNegative)
            OleSet(cellFont, QStringLiteral("color"), kRed);
        applyFont(cellFont, *font, true);
    }
    OleSet(cell(row, column), QStringLiteral("Value"), value);
}

QString TOLEExcel::NumberFormatText() const
{
    // With Decimals 2 and ThousandSign ",": d is "0.00", t is "#,##" and td is "#,##0.00"; the
    // default tp_Number4 then gives "#,##0.00_ ". With Decimals 0, d is just "0".
    const QString d =
        decimals_ == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals_, QLatin1Char('0'));
    const QString t = thousandSign_.isEmpty() ? QString() : QLatin1Char('#') + thousandSign_ + QStringLiteral("##");
    const QString td = t + d;
    // With td "#,##0.00": tp_Number1 and tp_Number2 both give "#,##0.00_);(#,##0.00)", tp_Number3
    // gives "#,##0.00;#,##0.00", and tp_Number5 gives "#,##0.00_ ;-#,##0.00 ". Any other value
    // returns td unchanged.
    switch (numberType_) {
    case TNumberType::tp_Number1: return td + QStringLiteral("_);") + QLatin1Char('(') + td + QLatin1Char(')');
    case TNumberType::tp_Number2: return td + QStringLiteral("_);(") + td + QLatin1Char(')');
    case TNumberType::tp_Number3: return td + QLatin1Char(';') + td;
    case TNumberType::tp_Number4: return td + QStringLiteral("_ ");
    case TNumberType::tp_Number5: return td + QStringLiteral("_ ;") + QLatin1Char('-') + td + QLatin1Char(' ');
    }
    return td;
}

void TOLEExcel::MarkCellFailed(int row, int column)
{
    // ColorIndex refers to the workbook palette, unlike the 0xBBGGRR colour that WriteFloat sets.
    OleSet(OleGet(cell(row, column), QStringLiteral("Font")), QStringLiteral("ColorIndex"), kRedIndex);
    OleSet(cell(row, column), QStringLiteral("Value"), QStringLiteral("Error!"));
}

} // namespace qrv
