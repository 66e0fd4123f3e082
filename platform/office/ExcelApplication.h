#pragma once

#include "platform/automation/AutomationObject.h"

#include <functional>

namespace qrv::office {

// Shows a saved document with the desktop's program for it; false when nothing could be started.
using DocumentOpener = std::function<bool(const QString& path)>;

// The stand-in for the spreadsheet application "Excel.Application". It keeps workbooks of one sheet in memory and
// saves them as Excel 97-2003 files; it has no window of its own, so making it visible shows the active workbook's
// saved file with the desktop's program (`opener`, by default the shell's "open"). Members, by object:
//   Application: Visible, SheetsInNewWorkbook, DisplayAlerts, Name, Workbooks, ActiveWorkbook, ActiveSheet,
//                ActiveCell, Quit
//   Workbooks:   Add, Count, Item(index or name)
//   Workbook:    ActiveSheet, Worksheets(1), Sheets(1), Name, FullName, SaveAs(file name), Save, Close
//   Worksheet:   Name, Index, Cells(row, column) with rows and columns from 1 (a column may be given as letters),
//                Select, Activate
//   Range:       Value, Value2, NumberFormat, NumberFormatLocal, Font, Row, Column, Select, Activate, ClearContents
//   Font:        Name, Size, FontStyle, Bold, Italic, Underline, Strikethrough, Color, ColorIndex
// After Quit every object of the application raises "disconnected"; what a file cannot hold raises an automation
// error with the reason, and a failed save raises InOutError.
QRV_EXPORT Dispatch CreateExcelApplication(DocumentOpener opener = {});

// Excel's constants for the members above.
namespace xl {
constexpr int UnderlineStyleNone = -4142;
constexpr int UnderlineStyleSingle = 2;
constexpr int UnderlineStyleDouble = -4119;
constexpr int UnderlineStyleSingleAccounting = 4;
constexpr int UnderlineStyleDoubleAccounting = 5;
constexpr int ColorIndexAutomatic = -4105;
constexpr int ColorIndexNone = -4142;
} // namespace xl

} // namespace qrv::office
