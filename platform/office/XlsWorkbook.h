#pragma once

#include "platform/Export.h"
#include "platform/office/XlsStrings.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qrv::office {

class AtomicFile;

enum class XlsUnderline : quint8 {
    None = 0x00,
    Single = 0x01,
    Double = 0x02,
    SingleAccounting = 0x21,
    DoubleAccounting = 0x22
};

// The font of a cell. `color` is an index into the workbook's palette (8 … 63) or automatic.
struct QRV_EXPORT XlsFont {
    static constexpr quint16 kAutomaticColor = 0x7FFF;

    QString name = QStringLiteral("Arial");
    double size = 10; // points, kept in steps of 1/20
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    XlsUnderline underline = XlsUnderline::None;
    quint16 color = kAutomaticColor;

    bool operator==(const XlsFont& other) const = default;
};

enum class XlsCellType : quint8 { Empty, Number, Text, Boolean };

// A workbook of one sheet, written as an Excel 97-2003 file (BIFF8 in a compound document) that Excel, LibreOffice
// and freexl read. Cells are addressed from (0, 0); a cell has a value (number, text, boolean or none), a number
// format and a font. Texts are kept as Unicode. Whatever the file cannot hold raises SpreadsheetError at once, so
// a workbook can always be written.
class QRV_EXPORT XlsWorkbook {
public:
    static constexpr int kRowCount = 65536;
    static constexpr int kColumnCount = 256;
    static constexpr int kMaxTextLength = 32767;
    static constexpr int kMaxSheetNameLength = 31;
    static constexpr int kMaxFontNameLength = 31;
    static constexpr int kMaxFormatLength = 255;
    static constexpr int kFirstPaletteIndex = 8;
    static constexpr int kPaletteSize = 56;
    static constexpr int kMaxFonts = 500;
    static constexpr int kMaxFormats = 250;
    static constexpr int kMaxStyles = 4000;

    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    const QString& SheetName() const { return sheetName_; }
    void SetSheetName(const QString& name);
    // Empty when the name is allowed as a sheet name, otherwise the reason it is not.
    static QString SheetNameProblem(const QString& name);

    void SetNumber(int row, int column, double value);
    // An empty text empties the cell, as typing nothing into it would.
    void SetText(int row, int column, const QString& text);
    void SetBoolean(int row, int column, bool value);
    // Removes the value and keeps the format and font.
    void ClearValue(int row, int column);
    XlsCellType CellType(int row, int column) const;
    // A double, a QString, a bool, or an invalid variant for an empty cell.
    QVariant Value(int row, int column) const;

    // "General" (or an empty text) is the default format.
    void SetNumberFormat(int row, int column, const QString& format);
    QString NumberFormat(int row, int column) const;
    void SetFont(int row, int column, const XlsFont& font);
    XlsFont Font(int row, int column) const;

    // Colours are 0xRRGGBB. PaletteIndexFor answers an entry that shows the colour, redefining an entry no font uses
    // when none does, or the nearest entry when all are taken.
    quint32 PaletteColor(int index) const;
    int PaletteIndexFor(quint32 rgb);

    // The active cell a reader shows on opening.
    void Select(int row, int column);
    int SelectedRow() const { return selectedRow_; }
    int SelectedColumn() const { return selectedColumn_; }

    // From now on rows come in order: once a cell of a later block of 32 rows is set, the finished blocks go to a
    // spool file in `directory` and leave memory, so a sheet of any length takes little more memory than its
    // texts. Cells of rows that went to the spool can no longer be set or read (SpreadsheetError); a spool that
    // cannot be written raises InOutError.
    void StreamRows(const QString& directory);
    bool Streaming() const { return streaming_; }

    // One past the last row and column holding a cell; 0 for an empty sheet.
    int RowCount() const;
    int ColumnCount() const;

    // Writes the whole file front to back through `sink`.
    void Write(const std::function<void(const char* data, qint64 size)>& sink) const;
    void Write(AtomicFile& file) const;
    // Writes the file so that `fileName` never holds a partial file; raises InOutError when that fails.
    void Save(const QString& fileName) const;

private:
    struct Cell {
        quint16 column;
        quint16 style;
        XlsCellType type;
        union {
            double number;
            quint32 text;
            bool boolean;
        };
    };
    struct Style {
        quint16 font;
        quint16 format;
    };
    struct Format {
        QString text;
        quint16 id;
    };
    struct SheetPlan;
    struct Spool;
    // What the rows hold: their first and last row and column, and their text cells.
    struct Extent {
        bool any = false;
        quint32 firstRow = 0;
        quint32 endRow = 0;
        int firstColumn = kColumnCount;
        int endColumn = 0;
    };

    static void checkPosition(int row, int column);
    void checkHeld(int row) const;
    std::vector<Cell>* heldRow(int row);
    const std::vector<Cell>* heldRow(int row) const;
    void spoolBefore(int row);
    Extent extent() const;
    // Encodes the rows [first, last) of rows_ as one block (its ROW records, cells and DBCELL record); answers where
    // the DBCELL record starts counted from the block's start, or -1 when the rows hold no cell.
    qsizetype encodeBlock(QByteArray& out, std::size_t first, std::size_t last,
                          const std::vector<quint32>& sstIndex) const;
    Cell& cellAt(int row, int column);
    const Cell* findCell(int row, int column) const;
    void dropIfBare(int row, int column);
    Style styleOf(int row, int column) const;
    void setStyle(int row, int column, Style style);
    quint16 fontIndex(const XlsFont& font);
    quint16 formatIndex(const QString& format);

    QByteArray globals(const std::vector<quint32>& order, quint32 textCells, qsizetype& sheetOffsetAt) const;
    SheetPlan plan(quint32 sheetOffset) const;
    void writeSheet(const SheetPlan& plan, const std::vector<quint32>& sstIndex,
                    const std::function<void(const char*, qint64)>& sink) const;

    QString sheetName_ = QStringLiteral("Sheet1");
    // Rows from rowBase_ on; those before it went to the spool.
    std::vector<std::vector<Cell>> rows_;
    int rowBase_ = 0;
    bool streaming_ = false;
    QString spoolDirectory_;
    std::unique_ptr<Spool> spool_;
    XlsStrings strings_;
    std::vector<XlsFont> fonts_;
    std::vector<Format> formats_;
    std::vector<Style> styles_;
    QHash<quint32, quint16> styleIndex_;
    std::array<quint32, kPaletteSize> palette_;
    int selectedRow_ = 0;
    int selectedColumn_ = 0;
};

} // namespace qrv::office
