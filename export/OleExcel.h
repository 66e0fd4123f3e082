#pragma once

#include "platform/automation/Variant.h"

#include <QObject>
#include <QString>

#include <functional>

namespace qrv {

enum class TDateType {
    tpDate_1,
    tpDate_2,
    tpDate_3,
    tpDate_4,
    tpDate_5,
    tpDate_6,
    tpDate_7,
    tpDate_8,
    tpDate_9,
    tpDate_10,
    tpDate_11
};
enum class TTimeType { tp_Time1, tp_Time2, tp_Time3, tp_Time4, tp_Time5, tp_Time6, tp_Time7, tp_Time8 };
enum class TDateTimeType { tp_DateTime1, tp_DateTime2 };
enum class TNumberType { tp_Number1, tp_Number2, tp_Number3, tp_Number4, tp_Number5 };

// What the component reads from a font when it writes a cell with one.
struct TExcelFont {
    QString Name = QStringLiteral("Arial");
    int Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// Drives the spreadsheet application "Excel.Application" by late-bound calls: starts and quits it, creates a
// workbook of one sheet, names the sheet, writes text, integer and floating-point cells with a number format and an
// optional font, selects cells and saves the workbook. Cells are addressed from (1, 1). Failures of the application
// are not caught here; they reach the caller.
class TOLEExcel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool AutoCloseExcel READ AutoCloseExcel WRITE SetAutoCloseExcel)
    Q_PROPERTY(bool ExceptRaise READ ExceptRaise WRITE SetExceptRaise)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(QChar DecimalSeparator READ DecimalSeparator WRITE SetDecimalSeparator)
    Q_PROPERTY(QString ThousandSign READ ThousandSign WRITE SetThousandSign)
    Q_PROPERTY(QString UICodePage READ UICodePage WRITE SetUICodePage)
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TOLEExcel(QObject* owner = nullptr);
    // Disconnects: with AutoCloseExcel the application quits.
    ~TOLEExcel() override;

    bool AutoCloseExcel() const { return autoCloseExcel_; }
    void SetAutoCloseExcel(bool value) { autoCloseExcel_ = value; }
    bool ExceptRaise() const { return exceptRaise_; }
    void SetExceptRaise(bool value) { exceptRaise_ = value; }
    // The last visibility given to the application.
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }
    quint16 Decimals() const { return decimals_; }
    void SetDecimals(int value) { decimals_ = quint16(value); }
    QChar DecimalSeparator() const { return decimalSeparator_; }
    void SetDecimalSeparator(QChar value) { decimalSeparator_ = value; }
    TDateType DateType() const { return dateType_; }
    void SetDateType(TDateType value) { dateType_ = value; }
    TTimeType TimeType() const { return timeType_; }
    void SetTimeType(TTimeType value) { timeType_ = value; }
    TDateTimeType DateTimeType() const { return dateTimeType_; }
    void SetDateTimeType(TDateTimeType value) { dateTimeType_ = value; }
    TNumberType NumberType() const { return numberType_; }
    void SetNumberType(TNumberType value) { numberType_ = value; }
    // Put into number formats as the thousands separator; empty means none.
    const QString& ThousandSign() const { return thousandSign_; }
    void SetThousandSign(const QString& value) { thousandSign_ = value; }
    const QString& UICodePage() const { return uiCodePage_; }
    void SetUICodePage(const QString& value) { uiCodePage_ = value; }

    // Kept for the designer's sake; no operation calls them.
    TNotifyEvent BeforeConnect;
    TNotifyEvent AfterConnect;
    TNotifyEvent OnOpenBook;
    TNotifyEvent OnCloseBook;

    // The held automation references (Empty when not held) and whether an application is held.
    const Variant& ExcelApp() const { return excelApp_; }
    const Variant& ExcelBook() const { return excelBook_; }
    const Variant& ExcelSheet() const { return excelSheet_; }
    bool Connected() const { return connected_; }

    // True creates and holds the application; false quits it (with AutoCloseExcel) and releases everything.
    void AttachApplication(bool flag);
    void ShowApplication(bool flag);
    // A workbook of one sheet; its active sheet becomes the sheet written to.
    void NewWorkbook();
    void SetSheetName(const QString& name);
    void SaveAs(const QString& fileName);
    void SelectCell(int row, int column);
    // With formatFlag the cell gets the text format "@" first; a font, when given, is applied before the text.
    void WriteText(int row, int column, const TExcelFont* font, bool formatFlag, const QString& text);
    // With formatFlag the cell gets the format "0_ " first.
    void WriteInteger(int row, int column, bool formatFlag, int value);
    // With formatFlag the cell gets NumberFormatText first; with a font a negative value is shown in red.
    void WriteFloat(int row, int column, const TExcelFont* font, bool formatFlag, double value);
    // The number format built from Decimals, ThousandSign and NumberType.
    QString NumberFormatText() const;
    // Marks a cell whose value could not be written: red font (colour index 3) and the text "Error!".
    void MarkCellFailed(int row, int column);

private:
    Variant cell(int row, int column) const;
    void applyFont(const Variant& font, const TExcelFont& from, bool sizeFirst) const;
    void release();

    bool autoCloseExcel_ = true;
    bool exceptRaise_ = true;
    bool visible_ = false;
    quint16 decimals_ = 0;
    QChar decimalSeparator_ = QLatin1Char('.');
    TDateType dateType_ = TDateType::tpDate_8;
    TTimeType timeType_ = TTimeType::tp_Time1;
    TDateTimeType dateTimeType_ = TDateTimeType::tp_DateTime1;
    TNumberType numberType_ = TNumberType::tp_Number4;
    QString thousandSign_ = QStringLiteral(",");
    QString uiCodePage_ = QStringLiteral("936");

    Variant excelApp_;
    Variant excelBook_;
    Variant excelSheet_;
    bool connected_ = false;
};

} // namespace qrv
