/*
 * Builds one worksheet in memory and writes it as an Excel 97-2003 workbook stream inside a
 * compound file. Each row is a vector of cells sorted by column. A cell holds a type, an index
 * into styles_ (a pair of a font and a format) and a number, a boolean or a text id from strings_.
 * With StreamRows, rows must be set in order, and each complete 32-row block before the current
 * one is encoded into a temporary spool file. Write gives texts their shared-string places, builds
 * the globals and plans every byte position of the sheet for its INDEX record. It then streams
 * globals, spool and held rows through the sink, checking the result against the plan.
 */
#include "platform/office/XlsWorkbook.h"

#include "platform/automation/Exceptions.h"
#include "platform/office/AtomicFile.h"
#include "platform/office/CompoundFile.h"
#include "platform/office/SpreadsheetError.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace qrv::office {

namespace {

// The colours of a new workbook, palette entries 8 … 63.
constexpr std::array<quint32, XlsWorkbook::kPaletteSize> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Formats every reader knows by number; they need no FORMAT record.
struct BuiltinFormat {
    quint16 id;
    const char* text;
};
// formatIndex matches a text against these exactly; any text not listed gets a custom id instead.
constexpr BuiltinFormat kBuiltinFormats[] = {{0, "General"}, {1, "0"},         {2, "0.00"},
                                             {3, "#,##0"},   {4, "#,##0.00"},  {9, "0%"},
                                             {10, "0.00%"},  {11, "0.00E+00"}, {49, "@"}};
// Custom ids count up from here, so the third custom format gets 166.
constexpr quint16 kFirstCustomFormat = 164;

// The largest data part of one record. Longer contents, such as the shared strings, go on in
// CONTINUE records.
constexpr qsizetype kMaxRecordData = 8224;
constexpr quint16 kBiff8 = 0x0600;
// The fifteen style records every file starts with; cell formats follow them.
constexpr int kStyleXfCount = 15;
// Marks a text that no counted cell uses yet, so it has no place among the shared strings.
constexpr quint32 kNoString = std::numeric_limits<quint32>::max();
// Rows are written in blocks of this size. Each block ends with a DBCELL record and has one entry
// in the INDEX record.
constexpr int kRowsPerBlock = 32;
constexpr qsizetype kFlushSize = 64 * 1024;

// Each record is its id and its data length, two bytes each, followed by the data.
enum RecordId : quint16 {
    rBOF = 0x0809,
    rEOF = 0x000A,
    rCodePage = 0x0042,
    rWindow1 = 0x003D,
    rDateMode = 0x0022,
    rFont = 0x0031,
    rFormat = 0x041E,
    rXF = 0x00E0,
    rStyle = 0x0293,
    rPalette = 0x0092,
    rBoundSheet = 0x0085,
    rSST = 0x00FC,
    rContinue = 0x003C,
    rExtSST = 0x00FF,
    rIndex = 0x020B,
    rDefColWidth = 0x0055,
    rDimensions = 0x0200,
    rRow = 0x0208,
    rNumber = 0x0203,
    rRK = 0x027E,
    rLabelSST = 0x00FD,
    rBoolErr = 0x0205,
    rBlank = 0x0201,
    rDBCell = 0x00D7,
    rWindow2 = 0x023E,
    rSelection = 0x001D,
};

// Little-endian, low byte first: 0x1234 becomes 34 12.
void put16(char* at, quint16 v)
{
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}

void put32(char* at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}

// Records assembled in memory, little-endian. Begin and End bracket one record and fill in its length.
class Biff {
public:
    // Writes the id and a zero length that End later patches. start_ holds only the latest Begin,
    // so records cannot nest.
    void Begin(quint16 id)
    {
        start_ = data_.size();
        U16(id);
        U16(0);
    }
    void End()
    {
        // The length counts only the data, not the 4-byte header.
        const qsizetype length = data_.size() - start_ - 4;
        Q_ASSERT(length <= kMaxRecordData);
        put16(data_.data() + start_ + 2, quint16(length));
    }
    void U8(quint8 v) { data_.append(char(v)); }
    void U16(quint16 v)
    {
        char b[2];
        put16(b, v);
        data_.append(b, 2);
    }
    void U32(quint32 v)
    {
        char b[4];
        put32(b, v);
        data_.append(b, 4);
    }
    void Raw(const char* bytes, qsizetype n) { data_.append(bytes, n); }
    // Characters one byte each when every one fits in a byte, else UTF-16.
    void Chars(const QChar* chars, qsizetype n, bool wide)
    {
        for (qsizetype i = 0; i < n; ++i) {
            if (wide)
                U16(chars[i].unicode());
            else
                U8(quint8(chars[i].unicode()));
        }
    }
    // A string with a 1-byte (short) or 2-byte length, an options byte and the characters.
    void String(const QString& text, bool shortLength);

    qsizetype Size() const { return data_.size(); }
    qsizetype RecordStart() const { return start_; }
    // SST writing uses this to decide when a record is full and a CONTINUE must start.
    qsizetype RecordLength() const { return data_.size() - start_ - 4; }
    QByteArray& Data() { return data_; }

private:
    QByteArray data_;
    qsizetype start_ = 0;
};

bool isWide(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
}

// The length is the character count, not the byte count. The short form keeps only the low byte of
// that count.
void Biff::String(const QString& text, bool shortLength)
{
    const bool wide = isWide(text);
    if (shortLength)
        U8(quint8(text.size()));
    else
        U16(quint16(text.size()));
    U8(wide ? 1 : 0);
    Chars(text.constData(), text.size(), wide);
}

// kind tells the substreams apart: globals passes 0x0005 and the sheet passes 0x0010.
void bof(Biff& out, quint16 kind)
{
    out.Begin(rBOF);
    out.U16(kBiff8);
    out.U16(kind);
    out.U16(0x0DBB); // build and year of the application that wrote the file
    out.U16(0x07CC);
    out.U32(0);
    out.U32(0x06); // lowest version that can read it: BIFF8
    out.End();
}

void eof(Biff& out)
{
    out.Begin(rEOF);
    out.End();
}

// A number as the 30-bit RK form when that keeps it exactly: an integer, an integer hundredth, or a double whose low
// 34 bits are zero.
bool toRk(double value, quint32& rk)
{
    constexpr double kLimit = 536870912.0; // 2^29
    if (value == 0 && std::signbit(value))
        return false; // keep the sign of a negative zero
    // Integers in [-2^29, 2^29) are shifted left by 2 with bit 1 set; 5 gives 5 << 2 | 2 = 22.
    if (value == std::floor(value) && value >= -kLimit && value < kLimit) {
        rk = (quint32(qint32(value)) << 2) | 0x2;
        return true;
    }
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Here the top 32 bits of the double stand in for it, with flag bits 00. For example, 0.5 is
    // 0x3FE0000000000000, so rk is 0x3FE00000.
    if ((bits & 0x3FFFFFFFFull) == 0) {
        rk = quint32(bits >> 32);
        return true;
    }
    // Integer hundredths: 1.25 * 100 = 125, and 125 / 100 gives 1.25 back, so rk = 125 << 2 | 3 =
    // 503. The division check rejects values whose product only rounded to a whole number.
    const double hundred = value * 100;
    if (hundred == std::floor(hundred) && hundred >= -kLimit && hundred < kLimit) {
        const qint32 n = qint32(hundred);
        if (double(n) / 100 == value) {
            rk = (quint32(n) << 2) | 0x3;
            return true;
        }
    }
    return false;
}

// Gives a cell record's size including its 4-byte header; plan sums these to place the DBCELL
// records. It must agree with encodeBlock: an RK number is 4 + 10 bytes, any other number 4 + 14.
int cellRecordSize(XlsCellType type, double number)
{
    quint32 rk;
    switch (type) {
    case XlsCellType::Number: return toRk(number, rk) ? 14 : 18;
    case XlsCellType::Text: return 14;
    case XlsCellType::Boolean: return 12;
    case XlsCellType::Empty: return 10;
    }
    return 0;
}

// The sheet's records go out through a buffer that is handed on whenever it grows large; the stream position of the
// next byte is always known, which the row index and the block records need.
class SheetOut {
public:
    // sink_ is held by reference, so the function passed in must outlive this object.
    SheetOut(quint32 start, const std::function<void(const char*, qint64)>& sink) : start_(start), sink_(sink) {}
    Biff& Out() { return biff_; }
    // start_ is where the sheet begins in the stream. Starting at 3000, with 65536 bytes flushed
    // and 20 buffered, the next byte goes to 68556.
    quint32 Position() const { return start_ + quint32(flushed_ + biff_.Size()); }
    // Bytes that go out as they are, after what the buffer holds.
    void Pass(const char* data, qint64 size)
    {
        // The buffer is emptied first, so the passed bytes follow what was queued before them.
        Flush(true);
        sink_(data, size);
        flushed_ += size;
    }
    // Unless always is set, the buffer is handed on only once it reaches kFlushSize, so small
    // blocks gather into larger writes.
    void Flush(bool always = false)
    {
        if (biff_.Size() == 0 || (!always && biff_.Size() < kFlushSize))
            return;
        sink_(biff_.Data().constData(), biff_.Size());
        flushed_ += biff_.Size();
        biff_.Data().resize(0);
    }

private:
    quint32 start_;
    const std::function<void(const char*, qint64)>& sink_;
    Biff biff_;
    qint64 flushed_ = 0;
};

void putRaw16(QByteArray& out, quint16 v)
{
    char b[2];
    put16(b, v);
    out.append(b, 2);
}

} // namespace

// Blocks of rows already encoded, in a temporary file beside the workbook's target, with what the globals and the
// row index need of them at the end.
struct XlsWorkbook::Spool {
    QTemporaryFile file;
    QByteArray pending;          // encoded, not yet in the file
    quint64 size = 0;            // the file's bytes and the pending ones
    std::vector<quint64> blocks; // where each block's DBCELL record starts in the spool
    // Covers only the spooled rows; extent() widens it with the rows still held.
    Extent extent;
    std::vector<quint32> sstIndex; // by text id: its place in the shared strings, kNoString while no cell shows it
    std::vector<quint32> order;    // text ids in the order of the shared strings
    // Counts the text cells in spooled rows; globals writes this total into the SST header.
    quint32 textCells = 0;

    void flush()
    {
        if (pending.isEmpty())
            return;
        // errno is cleared first so a stale value from an earlier call is not reported. When the
        // write sets none, EIO is used.
        errno = 0;
        if (file.write(pending) != pending.size()) {
            const int error = errno != 0 ? errno : EIO;
            throw InOutError(
                QStringLiteral("Cannot write the spool file \"%1\": %2").arg(file.fileName(), file.errorString()),
                error);
        }
        // Keeps the allocation for the next blocks.
        pending.resize(0);
    }
};

// The sheet's layout, computed before anything is written, because the INDEX record near the start
// must hold positions of records that come later. writeSheet checks that its output lands exactly
// there.
struct XlsWorkbook::SheetPlan {
    // start is the stream offset of the sheet's BOF record, and size is the byte count through its
    // EOF. The row and column ranges are half-open.
    quint32 start = 0;
    quint32 size = 0;
    quint32 firstRow = 0;
    quint32 endRow = 0;
    quint16 firstColumn = 0;
    quint16 endColumn = 0;
    std::vector<quint32> blockPositions; // stream positions of the DBCELL records
};

// Entry 0 of fonts_, formats_ and styles_ is the default: the default font, "General", and style
// {0, 0}. setStyle and dropIfBare treat style 0 as a cell without formatting.
XlsWorkbook::XlsWorkbook() : fonts_{XlsFont()}, formats_{{QStringLiteral("General"), 0}}, styles_{{0, 0}}
{
    styleIndex_.insert(0, 0);
    palette_ = kDefaultPalette;
}

XlsWorkbook::~XlsWorkbook() = default;

// Returns the reason a name is refused, or an empty string when it is accepted; SetSheetName
// throws that reason as a SpreadsheetError.
QString XlsWorkbook::SheetNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("A sheet name cannot be empty");
    if (name.size() > kMaxSheetNameLength)
        return QStringLiteral("A sheet name has at most %1 characters; \"%2\" has %3")
            .arg(kMaxSheetNameLength)
            .arg(name)
            .arg(name.size());
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar c : name) {
        if (forbidden.contains(c))
            return QStringLiteral("A sheet name cannot contain \"%1\": \"%2\"").arg(c).arg(name);
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("A sheet name cannot begin or end with an apostrophe: \"%1\"").arg(name);
    return QString();
}

void XlsWorkbook::SetSheetName(const QString& name)
{
    if (const QString problem = SheetNameProblem(name); !problem.isEmpty())
        throw SpreadsheetError(problem);
    sheetName_ = name;
}

// Only sets the mode. The spool file is created in directory when the first cell is touched in a
// row whose block starts past rowBase_.
void XlsWorkbook::StreamRows(const QString& directory)
{
    streaming_ = true;
    spoolDirectory_ = directory;
}

// rowBase_ is the first row still in memory. It stays 0 until rows are spooled, and rows before it
// can no longer be read or changed.
void XlsWorkbook::checkHeld(int row) const
{
    if (row < rowBase_)
        throw SpreadsheetError(
            QStringLiteral("Row %1 went to the file already: the rows of a streamed sheet are set in order").arg(row));
}

// Returns null for rows before rowBase_ or past the rows held. With rowBase_ 64 and 10 rows held,
// rows 64 to 73 are found.
std::vector<XlsWorkbook::Cell>* XlsWorkbook::heldRow(int row)
{
    const std::ptrdiff_t i = std::ptrdiff_t(row) - rowBase_;
    return i >= 0 && size_t(i) < rows_.size() ? &rows_[size_t(i)] : nullptr;
}

const std::vector<XlsWorkbook::Cell>* XlsWorkbook::heldRow(int row) const
{
    const std::ptrdiff_t i = std::ptrdiff_t(row) - rowBase_;
    return i >= 0 && size_t(i) < rows_.size() ? &rows_[size_t(i)] : nullptr;
}

namespace {
// Rows arrive in increasing order, so only the first sets firstRow and each later one moves
// endRow. Columns come from the ends of the sorted cells, so cells must not be empty.
template <class Extent, class Cells> void extend(Extent& e, quint32 row, const Cells& cells)
{
    if (!e.any)
        e.firstRow = row;
    e.any = true;
    e.endRow = row + 1;
    e.firstColumn = std::min<int>(e.firstColumn, cells.front().column);
    e.endColumn = std::max<int>(e.endColumn, cells.back().column + 1);
}
} // namespace

// All spooled rows lie before rowBase_, so adding the held rows afterwards keeps the rows in
// increasing order.
XlsWorkbook::Extent XlsWorkbook::extent() const
{
    Extent e = spool_ ? spool_->extent : Extent();
    for (size_t r = 0; r < rows_.size(); ++r)
        if (!rows_[r].empty())
            extend(e, quint32(rowBase_ + int(r)), rows_[r]);
    return e;
}

// The blocks before the one of `row` are complete: they go to the spool and leave memory.
void XlsWorkbook::spoolBefore(int row)
{
    // Finds the start of row's block: row 70 gives block 64. Nothing happens unless that block
    // starts past rowBase_.
    const int block = row / kRowsPerBlock * kRowsPerBlock;
    if (block <= rowBase_)
        return;
    if (!spool_) {
        auto spool = std::make_unique<Spool>();
        spool->file.setFileTemplate(QDir(spoolDirectory_).filePath(QStringLiteral(".xls-rows-XXXXXX")));
        errno = 0;
        if (!spool->file.open()) {
            const int error = errno != 0 ? errno : EIO;
            throw InOutError(QStringLiteral("Cannot create a spool file in \"%1\": %2")
                                 .arg(spoolDirectory_, spool->file.errorString()),
                             error);
        }
        spool_ = std::move(spool);
    }
    Spool& spool = *spool_;
    // Text ids added since the last call get a kNoString entry before they are looked up.
    spool.sstIndex.resize(strings_.Count(), kNoString);
    // done is capped by the rows held. With rowBase_ 0, block 64 and 40 rows held, only those 40
    // rows go out.
    const size_t done = std::min(rows_.size(), size_t(block - rowBase_));
    // rowBase_ is always a multiple of 32, so these groups match the file's blocks.
    for (size_t first = 0; first < done; first += kRowsPerBlock) {
        const size_t last = std::min(done, first + kRowsPerBlock);
        for (size_t r = first; r < last; ++r) {
            if (rows_[r].empty())
                continue;
            extend(spool.extent, quint32(rowBase_ + int(r)), rows_[r]);
            for (const Cell& c : rows_[r]) {
                if (c.type != XlsCellType::Text)
                    continue;
                ++spool.textCells;
                // Places are given in the order spooled cells first use a text. Write keeps them,
                // so the LABELSST indexes already encoded stay valid.
                if (spool.sstIndex[c.text] == kNoString) {
                    spool.sstIndex[c.text] = quint32(spool.order.size());
                    spool.order.push_back(c.text);
                }
            }
        }
        const qsizetype before = spool.pending.size();
        // encodeBlock returns -1 for a block of empty rows. Such a block gets no DBCELL and no
        // INDEX entry, and it adds nothing to the spool.
        const qsizetype dbcell = encodeBlock(spool.pending, first, last, spool.sstIndex);
        if (dbcell >= 0) {
            // Stores the DBCELL's offset within the spool; plan shifts it by where the spool lands
            // in the stream.
            spool.blocks.push_back(spool.size + quint64(dbcell));
            spool.size += quint64(spool.pending.size() - before);
        }
    }
    // Memory now starts at the block, and checkHeld refuses the rows that went out.
    rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(done));
    rowBase_ = block;
    // The spool file is written to only in chunks of at least kFlushSize.
    if (spool.pending.size() >= kFlushSize)
        spool.flush();
}

// Rows and columns count from 0 here.
void XlsWorkbook::checkPosition(int row, int column)
{
    if (row < 0 || row >= kRowCount || column < 0 || column >= kColumnCount)
        throw SpreadsheetError(QStringLiteral("Cell (%1, %2) lies outside the sheet of %3 rows and %4 columns")
                                   .arg(row)
                                   .arg(column)
                                   .arg(kRowCount)
                                   .arg(kColumnCount));
}

// Returns the cell, creating an Empty cell with style 0 when it is absent, and keeps cells sorted
// by column. While streaming, touching a later block first spools the complete blocks before it.
XlsWorkbook::Cell& XlsWorkbook::cellAt(int row, int column)
{
    checkPosition(row, column);
    checkHeld(row);
    if (streaming_)
        spoolBefore(row);
    // spoolBefore may have moved rowBase_, so the index is taken after that call.
    const size_t i = size_t(row - rowBase_);
    if (rows_.size() <= i)
        rows_.resize(i + 1);
    auto& cells = rows_[i];
    // Exports write rows left to right, so the common case appends.
    if (cells.empty() || cells.back().column < column) {
        cells.push_back(Cell{quint16(column), 0, XlsCellType::Empty, {0.0}});
        return cells.back();
    }
    // For an out-of-order column, a binary search finds the place, and a new cell is inserted
    // there unless the column exists.
    auto it =
        std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& cell, int c) { return cell.column < c; });
    if (it == cells.end() || it->column != column)
        it = cells.insert(it, Cell{quint16(column), 0, XlsCellType::Empty, {0.0}});
    return *it;
}

// Only looks: it never creates a cell or spools, and it returns null for any row not held.
const XlsWorkbook::Cell* XlsWorkbook::findCell(int row, int column) const
{
    const std::vector<Cell>* held = heldRow(row);
    if (!held)
        return nullptr;
    const auto& cells = *held;
    auto it =
        std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& cell, int c) { return cell.column < c; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

// Removes a cell with no value and the default style, so it writes no BLANK record. The row may
// become empty, and the writers skip empty rows.
void XlsWorkbook::dropIfBare(int row, int column)
{
    std::vector<Cell>* held = heldRow(row);
    if (!held)
        return;
    auto& cells = *held;
    auto it = std::find_if(cells.begin(), cells.end(), [column](const Cell& c) { return c.column == column; });
    if (it != cells.end() && it->type == XlsCellType::Empty && it->style == 0)
        cells.erase(it);
}

void XlsWorkbook::SetNumber(int row, int column, double value)
{
    // Infinities and NaN are refused, since the records cannot hold them.
    if (!std::isfinite(value))
        throw SpreadsheetError(
            QStringLiteral("Cell (%1, %2): %3 is not a number a sheet can hold").arg(row).arg(column).arg(value));
    Cell& cell = cellAt(row, column);
    cell.type = XlsCellType::Number;
    cell.number = value;
}

void XlsWorkbook::SetText(int row, int column, const QString& text)
{
    // An empty text clears the cell instead, so no cell holds an empty string.
    if (text.isEmpty()) {
        ClearValue(row, column);
        return;
    }
    if (text.size() > kMaxTextLength)
        throw SpreadsheetError(QStringLiteral("Cell (%1, %2): a cell holds at most %3 characters, the text has %4")
                                   .arg(row)
                                   .arg(column)
                                   .arg(kMaxTextLength)
                                   .arg(text.size()));
    Cell& cell = cellAt(row, column);
    cell.type = XlsCellType::Text;
    // Texts are interned, so repeated texts share one id. Ids stay in strings_ even when no cell
    // uses them, and Write leaves such texts out of the file.
    cell.text = strings_.Add(text);
}

void XlsWorkbook::SetBoolean(int row, int column, bool value)
{
    Cell& cell = cellAt(row, column);
    cell.type = XlsCellType::Boolean;
    cell.boolean = value;
}

void XlsWorkbook::ClearValue(int row, int column)
{
    checkPosition(row, column);
    checkHeld(row);
    // An absent cell is left as it is, so clearing it creates nothing. A styled cell stays as
    // Empty and is written as a BLANK record.
    if (!findCell(row, column))
        return;
    Cell& cell = cellAt(row, column);
    cell.type = XlsCellType::Empty;
    cell.number = 0;
    dropIfBare(row, column);
}

XlsCellType XlsWorkbook::CellType(int row, int column) const
{
    checkPosition(row, column);
    checkHeld(row);
    const Cell* cell = findCell(row, column);
    return cell ? cell->type : XlsCellType::Empty;
}

// Returns an invalid QVariant for an absent cell or an Empty one.
QVariant XlsWorkbook::Value(int row, int column) const
{
    checkPosition(row, column);
    checkHeld(row);
    const Cell* cell = findCell(row, column);
    if (!cell)
        return QVariant();
    switch (cell->type) {
    case XlsCellType::Number: return cell->number;
    case XlsCellType::Text: return strings_.At(cell->text);
    case XlsCellType::Boolean: return cell->boolean;
    case XlsCellType::Empty: break;
    }
    return QVariant();
}

XlsWorkbook::Style XlsWorkbook::styleOf(int row, int column) const
{
    checkPosition(row, column);
    checkHeld(row);
    const Cell* cell = findCell(row, column);
    // An absent cell reports style 0.
    return styles_[cell ? cell->style : 0];
}

void XlsWorkbook::setStyle(int row, int column, Style style)
{
    // Combinations are shared by the key font << 16 | format; font 2 with format 3 gives
    // 0x00020003. A new combination is appended until kMaxStyles is reached.
    const quint32 key = (quint32(style.font) << 16) | style.format;
    auto it = styleIndex_.constFind(key);
    quint16 index;
    if (it != styleIndex_.constEnd()) {
        index = *it;
    } else {
        if (styles_.size() >= size_t(kMaxStyles))
            throw SpreadsheetError(
                QStringLiteral("A workbook holds at most %1 different combinations of font and format")
                    .arg(kMaxStyles));
        index = quint16(styles_.size());
        styles_.push_back(style);
        styleIndex_.insert(key, index);
    }
    // Giving the default style to an absent cell would only create a bare cell, so nothing is
    // done.
    if (index == 0 && !findCell(row, column))
        return;
    cellAt(row, column).style = index;
    // A cell returned to style 0 without a value is removed.
    dropIfBare(row, column);
}

// Returns a position in formats_, not the format id. The id, a built-in number or the next custom
// one, is stored beside the text. The lookup is exact and case-sensitive.
quint16 XlsWorkbook::formatIndex(const QString& format)
{
    for (size_t i = 0; i < formats_.size(); ++i) {
        if (formats_[i].text == format)
            return quint16(i);
    }
    quint16 id = 0;
    bool builtin = false;
    for (const auto& b : kBuiltinFormats) {
        if (format == QLatin1String(b.text)) {
            id = b.id;
            builtin = true;
        }
    }
    if (!builtin) {
        // The next custom id follows from the custom ids already taken: with two custom formats,
        // the next is 166.
        int custom = 0;
        for (const auto& f : formats_)
            custom += f.id >= kFirstCustomFormat ? 1 : 0;
        if (custom >= kMaxFormats)
            throw SpreadsheetError(QStringLiteral("A workbook holds at most %1 number formats").arg(kMaxFormats));
        id = quint16(kFirstCustomFormat + custom);
    }
    formats_.push_back({format, id});
    return quint16(formats_.size() - 1);
}

void XlsWorkbook::SetNumberFormat(int row, int column, const QString& format)
{
    checkPosition(row, column);
    QString text = format;
    // An empty text, or any capitalization of "General", becomes "General", which is formats_[0].
    if (text.isEmpty() || text.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        text = QStringLiteral("General");
    if (text.size() > kMaxFormatLength)
        throw SpreadsheetError(QStringLiteral("A number format has at most %1 characters, this one has %2")
                                   .arg(kMaxFormatLength)
                                   .arg(text.size()));
    Style style = styleOf(row, column);
    style.format = formatIndex(text);
    setStyle(row, column, style);
}

QString XlsWorkbook::NumberFormat(int row, int column) const
{
    return formats_[styleOf(row, column).format].text;
}

quint16 XlsWorkbook::fontIndex(const XlsFont& font)
{
    // Fonts are compared whole, so equal fonts share one index.
    auto it = std::find(fonts_.begin(), fonts_.end(), font);
    if (it != fonts_.end())
        return quint16(it - fonts_.begin());
    if (fonts_.size() >= size_t(kMaxFonts))
        throw SpreadsheetError(QStringLiteral("A workbook holds at most %1 fonts").arg(kMaxFonts));
    fonts_.push_back(font);
    return quint16(fonts_.size() - 1);
}

void XlsWorkbook::SetFont(int row, int column, const XlsFont& font)
{
    checkPosition(row, column);
    if (font.name.isEmpty() || font.name.size() > kMaxFontNameLength)
        throw SpreadsheetError(
            QStringLiteral("A font name has 1 to %1 characters: \"%2\"").arg(kMaxFontNameLength).arg(font.name));
    if (!(font.size >= 1 && font.size <= 409))
        throw SpreadsheetError(QStringLiteral("A font size lies between 1 and 409 points, not %1").arg(font.size));
    if (font.color != XlsFont::kAutomaticColor &&
        (font.color < kFirstPaletteIndex || font.color >= kFirstPaletteIndex + kPaletteSize))
        throw SpreadsheetError(QStringLiteral("%1 is not a palette index").arg(font.color));
    switch (font.underline) {
    case XlsUnderline::None:
    case XlsUnderline::Single:
    case XlsUnderline::Double:
    case XlsUnderline::SingleAccounting:
    case XlsUnderline::DoubleAccounting: break;
    default: throw SpreadsheetError(QStringLiteral("Unknown underline style %1").arg(int(font.underline)));
    }
    XlsFont stored = font;
    // Sizes are kept in twentieths of a point, as the FONT record stores them. 10.33 becomes
    // round(206.6) / 20 = 10.35, so a font set again with the same size finds this entry.
    stored.size = std::round(font.size * 20) / 20;
    Style style = styleOf(row, column);
    style.font = fontIndex(stored);
    setStyle(row, column, style);
}

XlsFont XlsWorkbook::Font(int row, int column) const
{
    return fonts_[styleOf(row, column).font];
}

quint32 XlsWorkbook::PaletteColor(int index) const
{
    if (index < kFirstPaletteIndex || index >= kFirstPaletteIndex + kPaletteSize)
        throw SpreadsheetError(QStringLiteral("%1 is not a palette index").arg(index));
    return palette_[size_t(index - kFirstPaletteIndex)];
}

int XlsWorkbook::PaletteIndexFor(quint32 rgb)
{
    // Compares colours as 0xRRGGBB and drops any higher bits. An exact match in the palette is
    // returned as it is.
    rgb &= 0xFFFFFF;
    for (int i = 0; i < kPaletteSize; ++i) {
        if (palette_[size_t(i)] == rgb)
            return kFirstPaletteIndex + i;
    }
    // Redefine an entry from the end, where the rarely chosen colours are, leaving the eight basic ones alone.
    for (int i = kPaletteSize - 1; i >= 8; --i) {
        const int index = kFirstPaletteIndex + i;
        const bool used =
            std::any_of(fonts_.begin(), fonts_.end(), [index](const XlsFont& f) { return f.color == index; });
        if (!used) {
            palette_[size_t(i)] = rgb;
            return index;
        }
    }
    // Every entry from 8 up is used by some font, so the nearest colour by squared RGB distance is
    // returned. 0x102030 against black gives 16² + 32² + 48² = 3584.
    auto distance = [rgb](quint32 other) {
        const int dr = int((rgb >> 16) & 0xFF) - int((other >> 16) & 0xFF);
        const int dg = int((rgb >> 8) & 0xFF) - int((other >> 8) & 0xFF);
        const int db = int(rgb & 0xFF) - int(other & 0xFF);
        return dr * dr + dg * dg + db * db;
    };
    int best = 0;
    for (int i = 1; i < kPaletteSize; ++i) {
        if (distance(palette_[size_t(i)]) < distance(palette_[size_t(best)]))
            best = i;
    }
    return kFirstPaletteIndex + best;
}

// Only recorded; writeSheet writes this cell into the SELECTION record.
void XlsWorkbook::Select(int row, int column)
{
    checkPosition(row, column);
    selectedRow_ = row;
    selectedColumn_ = column;
}

// Returns the end of the used range, not the number of used rows. A sheet whose only cell is in
// row 9 reports 10.
int XlsWorkbook::RowCount() const
{
    return int(extent().endRow);
}

int XlsWorkbook::ColumnCount() const
{
    return extent().endColumn;
}

// Builds the globals substream in one buffer. order lists text ids in shared-string order, and
// textCells counts the cells that use them. sheetOffsetAt receives where the BOUNDSHEET's offset
// field lies, for Write to fill once the size of the globals is known.
QByteArray XlsWorkbook::globals(const std::vector<quint32>& order, quint32 textCells, qsizetype& sheetOffsetAt) const
{
    Biff out;
    // Room for everything at once: the shared strings of a large sheet take megabytes, and a buffer that grows by
    // doubling would hold them up to three times over while it moves.
    qsizetype strings = 0;
    for (const quint32 id : order)
        strings += 3 + qsizetype(strings_.Length(id)) * (strings_.Wide(id) ? 2 : 1);
    // Estimates the CONTINUE records, each of which adds a 4-byte header and possibly a repeated
    // options byte.
    const qsizetype records = strings / (kMaxRecordData - 5) + 2;
    out.Data().reserve(8192 + qsizetype(fonts_.size()) * 80 + qsizetype(formats_.size()) * (8 + 2 * kMaxFormatLength) +
                       qsizetype(kStyleXfCount + styles_.size()) * 24 + 12 + strings + records * 5 + 8 * 130 + 8);
    bof(out, 0x0005);
    out.Begin(rCodePage);
    out.U16(1200); // texts are UTF-16
    out.End();
    out.Begin(rWindow1);
    for (quint16 v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 600})
        out.U16(v);
    out.End();
    out.Begin(rDateMode);
    out.U16(0);
    out.End();

    // Readers skip font number 4, so the default font is written four times and the others follow it.
    auto font = [&out](const XlsFont& f) {
        out.Begin(rFont);
        // The size is written in twentieths of a point and the weight as 700 for bold or 400
        // otherwise.
        out.U16(quint16(std::lround(f.size * 20)));
        out.U16(quint16((f.italic ? 0x02 : 0) | (f.strikeOut ? 0x08 : 0)));
        out.U16(f.color);
        out.U16(f.bold ? 700 : 400);
        out.U16(0);
        out.U8(quint8(f.underline));
        out.U8(0);
        const bool ascii = std::all_of(f.name.cbegin(), f.name.cend(), [](QChar c) { return c.unicode() < 0x80; });
        out.U8(ascii ? 0 : 1);
        out.U8(0);
        out.String(f.name, true);
        out.End();
    };
    for (int i = 0; i < 4; ++i)
        font(fonts_[0]);
    for (size_t i = 1; i < fonts_.size(); ++i)
        font(fonts_[i]);

    for (const auto& f : formats_) {
        // Built-in formats have known ids and need no FORMAT record.
        if (f.id < kFirstCustomFormat)
            continue;
        out.Begin(rFormat);
        out.U16(f.id);
        out.String(f.text, false);
        out.End();
    }

    auto xf = [&out](quint16 fontIndex, quint16 format, bool styleRecord) {
        out.Begin(rXF);
        out.U16(fontIndex);
        out.U16(format);
        out.U16(styleRecord ? 0xFFF5 : 0x0001); // locked; a style has no parent, a cell's parent is style 0
        out.U8(0x20);                           // aligned to the bottom
        out.U8(0);
        out.U8(0);
        out.U8(styleRecord ? 0 : 0xFC); // a cell's own number format, font and the rest apply
        out.U32(0);
        out.U32(0);
        out.U16(0x20C0); // pattern colours: window text and window background
        out.End();
    };
    for (int i = 0; i < kStyleXfCount; ++i)
        xf(0, 0, true);
    // Cell format n becomes XF record kStyleXfCount + n, which is what encodeBlock writes into
    // each cell. fonts_[i] for i ≥ 1 is written after four copies of the default font; since
    // readers skip number 4, it is number 4 + i, so fonts_[1] is font 5.
    for (const Style& s : styles_)
        xf(s.font == 0 ? 0 : quint16(s.font + 4), formats_[s.format].id, false);
    out.Begin(rStyle);
    out.U16(0x8000); // the built-in style "Normal" is style record 0
    out.U8(0);
    out.U8(0xFF);
    out.End();

    out.Begin(rPalette);
    out.U16(kPaletteSize);
    for (quint32 rgb : palette_) {
        out.U8(quint8(rgb >> 16));
        out.U8(quint8(rgb >> 8));
        out.U8(quint8(rgb));
        out.U8(0);
    }
    out.End();

    out.Begin(rBoundSheet);
    // The sheet's stream offset is unknown until the globals are complete; Write patches these
    // four bytes.
    sheetOffsetAt = out.Size();
    out.U32(0);
    out.U8(0); // visible
    out.U8(0); // worksheet
    out.String(sheetName_, true);
    out.End();

    // Shared strings. A record holds at most 8224 bytes; the rest goes on in CONTINUE records. A string's length
    // and options never split, and a string whose characters split repeats its options byte in the next record.
    const quint32 unique = quint32(order.size());
    // EXTSST has one bucket for every perBucket strings, never fewer than 8 strings each. 3000
    // strings give (3000 + 127) / 128 = 24 strings per bucket.
    const quint32 perBucket = std::max<quint32>(8, (unique + 127) / 128);
    struct Bucket {
        quint32 position;
        quint16 offset;
    };
    std::vector<Bucket> buckets;
    out.Begin(rSST);
    // The total of text cells, then the count of distinct strings.
    out.U32(textCells);
    out.U32(unique);
    for (quint32 i = 0; i < unique; ++i) {
        const quint32 id = order[i];
        const qsizetype length = strings_.Length(id);
        const bool wide = strings_.Wide(id);
        const char* chars = strings_.Chars(id);
        const int charSize = wide ? 2 : 1;
        // The length, the options byte and at least one character must fit. Otherwise a CONTINUE
        // record starts before the string.
        if (out.RecordLength() + 3 + charSize > kMaxRecordData) {
            out.End();
            out.Begin(rContinue);
        }
        // A bucket records where its first string starts, both in the stream (the globals begin at
        // 0) and within the current record.
        if (i % perBucket == 0)
            buckets.push_back({quint32(out.Size()), quint16(out.Size() - out.RecordStart())});
        out.U16(quint16(length));
        out.U8(wide ? 1 : 0);
        qsizetype done = 0;
        while (done < length) {
            // room is 0 when fewer bytes than one character remain, so a two-byte character never
            // splits across records.
            const qsizetype room = (kMaxRecordData - out.RecordLength()) / charSize;
            if (room == 0) {
                out.End();
                out.Begin(rContinue);
                out.U8(wide ? 1 : 0);
                continue;
            }
            const qsizetype n = std::min(room, length - done);
            out.Raw(chars + done * charSize, n * charSize);
            done += n;
        }
    }
    out.End();
    out.Begin(rExtSST);
    out.U16(quint16(perBucket));
    for (const Bucket& b : buckets) {
        out.U32(b.position);
        out.U16(b.offset);
        out.U16(0);
    }
    out.End();
    eof(out);
    return std::move(out.Data());
}

// Adds up the record sizes without encoding anything: BOF 20, INDEX 20 + 4 per block, DEFCOLWIDTH
// 6 and DIMENSIONS 18. Then come the spool and the held blocks, and finally WINDOW2 22, SELECTION
// 19 and EOF 4. writeSheet must produce the same bytes.
XlsWorkbook::SheetPlan XlsWorkbook::plan(quint32 sheetOffset) const
{
    SheetPlan p;
    p.start = sheetOffset;
    const Extent e = extent();
    if (e.any) {
        p.firstRow = e.firstRow;
        p.endRow = e.endRow;
        p.firstColumn = quint16(e.firstColumn);
        p.endColumn = quint16(e.endColumn);
    }
    const auto blockUsed = [this](size_t b) {
        for (size_t r = b * kRowsPerBlock; r < std::min(rows_.size(), (b + 1) * kRowsPerBlock); ++r)
            if (!rows_[r].empty())
                return true;
        return false;
    };
    // The INDEX record's size depends on the number of blocks, so those are counted before any
    // position is known.
    quint64 blocks = spool_ ? spool_->blocks.size() : 0;
    for (size_t b = 0; b * kRowsPerBlock < rows_.size(); ++b)
        blocks += blockUsed(b) ? 1 : 0;
    quint64 position = sheetOffset;
    position += 20;                  // BOF
    position += 4 + 16 + 4 * blocks; // INDEX
    position += 6 + 18;              // DEFCOLWIDTH, DIMENSIONS
    if (spool_) {
        if (position + spool_->size > CompoundFileWriter::kMaxStreamSize)
            throw SpreadsheetError(QStringLiteral("The workbook is too large for an Excel 97-2003 file"));
        // The spool follows DIMENSIONS, so each spooled DBCELL position is that point plus its
        // offset within the spool.
        for (const quint64 at : spool_->blocks)
            p.blockPositions.push_back(quint32(position + at));
        position += spool_->size;
    }
    for (size_t b = 0; b * kRowsPerBlock < rows_.size(); ++b) {
        int rowsInBlock = 0;
        for (size_t r = b * kRowsPerBlock; r < std::min(rows_.size(), (b + 1) * kRowsPerBlock); ++r) {
            if (rows_[r].empty())
                continue;
            ++rowsInBlock;
            // Each non-empty row adds a 20-byte ROW record, then its cells.
            position += 20;
            for (const Cell& c : rows_[r])
                position += quint64(cellRecordSize(c.type, c.number));
        }
        if (rowsInBlock == 0)
            continue;
        // Positions are stored as 32 bits, so they are checked against the stream limit before the
        // cast.
        if (position > CompoundFileWriter::kMaxStreamSize)
            throw SpreadsheetError(QStringLiteral("The workbook is too large for an Excel 97-2003 file"));
        p.blockPositions.push_back(quint32(position));
        // A DBCELL is a 4-byte header, a 4-byte back offset and 2 bytes per row.
        position += 8 + 2 * quint64(rowsInBlock);
    }
    position += 22 + 19 + 4; // WINDOW2, SELECTION, EOF
    if (position > CompoundFileWriter::kMaxStreamSize)
        throw SpreadsheetError(QStringLiteral("The workbook is too large for an Excel 97-2003 file"));
    p.size = quint32(position - sheetOffset);
    return p;
}

// Appends one block to out: a ROW record for each non-empty row, then all their cells, then a
// DBCELL. Returns the DBCELL's offset from the block's start, or -1, appending nothing, when every
// row is empty. sstIndex maps text ids to shared-string places.
qsizetype XlsWorkbook::encodeBlock(QByteArray& out, std::size_t first, std::size_t last,
                                   const std::vector<quint32>& sstIndex) const
{
    const qsizetype start = out.size();
    int rowsInBlock = 0;
    for (size_t r = first; r < last; ++r) {
        const auto& cells = rows_[r];
        if (cells.empty())
            continue;
        ++rowsInBlock;
        // Each ROW record is 20 bytes, id and length 16 included, as plan counts it; its column
        // range is half-open.
        for (quint16 v : {quint16(rRow), quint16(16), quint16(rowBase_ + int(r)), cells.front().column,
                          quint16(cells.back().column + 1),
                          quint16(0x00FF), // the default height, 12.75 points
                          quint16(0), quint16(0), quint16(0x0100), quint16(kStyleXfCount)})
            putRaw16(out, v);
    }
    if (rowsInBlock == 0)
        return -1;
    // Offsets of each row's first cell: the first from the end of the first ROW record, the others from the
    // previous row's first cell.
    std::vector<quint16> offsets;
    // With three rows, the first offset runs from the end of the first ROW record to the first
    // cell: 3 × 20 - 20 = 40.
    qsizetype previous = start + 20;
    char record[18];
    for (size_t r = first; r < last; ++r) {
        const auto& cells = rows_[r];
        if (cells.empty())
            continue;
        offsets.push_back(quint16(out.size() - previous));
        previous = out.size();
        for (const Cell& c : cells) {
            put16(record + 4, quint16(rowBase_ + int(r)));
            put16(record + 6, c.column);
            // A cell's format is its style shifted past the kStyleXfCount style records.
            put16(record + 8, quint16(kStyleXfCount + c.style));
            int length = 6;
            quint16 id = rBlank;
            quint32 rk;
            switch (c.type) {
            case XlsCellType::Number:
                if (toRk(c.number, rk)) {
                    id = rRK;
                    put32(record + 10, rk);
                    length = 10;
                } else {
                    id = rNumber;
                    std::memcpy(record + 10, &c.number, 8);
                    length = 14;
                }
                break;
            case XlsCellType::Text:
                id = rLabelSST;
                put32(record + 10, sstIndex[c.text]);
                length = 10;
                break;
            case XlsCellType::Boolean:
                id = rBoolErr;
                record[10] = c.boolean ? 1 : 0;
                record[11] = 0;
                length = 8;
                break;
            case XlsCellType::Empty: break;
            }
            put16(record, id);
            put16(record + 2, quint16(length));
            out.append(record, 4 + length);
        }
    }
    const qsizetype dbcell = out.size();
    putRaw16(out, rDBCell);
    putRaw16(out, quint16(4 + 2 * offsets.size()));
    char b[4];
    // The DBCELL first gives its distance back to the block's first ROW record.
    put32(b, quint32(dbcell - start));
    out.append(b, 4);
    for (quint16 offset : offsets)
        putRaw16(out, offset);
    return dbcell - start;
}

// Writes the sheet exactly as plan laid it out: header records, the spooled bytes copied as they
// are, the held blocks, then window, selection and EOF. Any mismatch with the plan throws.
void XlsWorkbook::writeSheet(const SheetPlan& plan, const std::vector<quint32>& sstIndex,
                             const std::function<void(const char*, qint64)>& sink) const
{
    SheetOut sheet(plan.start, sink);
    Biff& out = sheet.Out();
    bof(out, 0x0010);
    out.Begin(rIndex);
    out.U32(0);
    out.U32(plan.firstRow);
    out.U32(plan.endRow);
    // The position here is just before this field. Adding this field's 4 bytes and the block list
    // gives the end of INDEX, where DEFCOLWIDTH starts.
    out.U32(sheet.Position() + quint32(4 * plan.blockPositions.size()) + 4); // the DEFCOLWIDTH record below
    for (quint32 position : plan.blockPositions)
        out.U32(position);
    out.End();
    out.Begin(rDefColWidth);
    out.U16(8);
    out.End();
    out.Begin(rDimensions);
    out.U32(plan.firstRow);
    out.U32(plan.endRow);
    out.U16(plan.firstColumn);
    out.U16(plan.endColumn);
    out.U16(0);
    out.End();

    size_t block = 0;
    if (spool_) {
        Spool& spool = *spool_;
        const qint64 rowsStart = sheet.Position();
        // Pending bytes are written first, so the file holds the whole spool before it is read
        // back.
        spool.flush();
        if (!spool.file.seek(0))
            throw InOutError(QStringLiteral("Cannot read the spool file \"%1\": %2")
                                 .arg(spool.file.fileName(), spool.file.errorString()),
                             EIO);
        QByteArray chunk(qsizetype(kFlushSize), Qt::Uninitialized);
        quint64 left = spool.size;
        while (left > 0) {
            const qint64 n = spool.file.read(chunk.data(), qint64(std::min<quint64>(left, quint64(chunk.size()))));
            if (n <= 0)
                throw InOutError(QStringLiteral("Cannot read the spool file \"%1\": %2")
                                     .arg(spool.file.fileName(), spool.file.errorString()),
                                 EIO);
            sheet.Pass(chunk.constData(), n);
            left -= quint64(n);
        }
        // Seeks back to the end, so rows spooled after this save are appended rather than written
        // over the start.
        spool.file.seek(spool.file.size());
        // The held blocks follow the spooled ones in plan.blockPositions.
        block = spool.blocks.size();
        if (sheet.Position() != rowsStart + qint64(spool.size))
            throw SpreadsheetError(QStringLiteral("The sheet's row index does not match its rows"));
    }
    for (size_t b = 0; b * kRowsPerBlock < rows_.size(); ++b) {
        const size_t first = b * kRowsPerBlock;
        const size_t last = std::min(rows_.size(), first + kRowsPerBlock);
        const quint32 blockStart = sheet.Position();
        const qsizetype dbcell = encodeBlock(out.Data(), first, last, sstIndex);
        if (dbcell < 0)
            continue;
        if (block >= plan.blockPositions.size() || blockStart + quint32(dbcell) != plan.blockPositions[block])
            throw SpreadsheetError(QStringLiteral("The sheet's row index does not match its rows"));
        ++block;
        // The held blocks are handed on in chunks once the buffer reaches kFlushSize.
        sheet.Flush();
    }

    out.Begin(rWindow2);
    for (quint16 v : {0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0})
        out.U16(v);
    out.End();
    out.Begin(rSelection);
    out.U8(3);
    out.U16(quint16(selectedRow_));
    out.U16(quint16(selectedColumn_));
    out.U16(0);
    out.U16(1);
    out.U16(quint16(selectedRow_));
    out.U16(quint16(selectedRow_));
    out.U8(quint8(selectedColumn_));
    out.U8(quint8(selectedColumn_));
    out.End();
    eof(out);
    // Compares the final position with the planned end, which also catches size errors in the
    // window, selection and EOF records.
    if (sheet.Position() != plan.start + plan.size)
        throw SpreadsheetError(QStringLiteral("The sheet's size does not match its plan"));
    sheet.Flush(true);
}

// Writes the whole file to sink: it gives texts their places, builds the globals and plans the
// sheet. It fills the sheet offset into BOUNDSHEET, then streams everything into the compound
// file's "Workbook" stream.
void XlsWorkbook::Write(const std::function<void(const char* data, qint64 size)>& sink) const
{
    // Strings go into the shared table in the order the cells use them; texts no cell shows any more stay out.
    // Those of spooled rows have their places already.
    // The places of the spooled rows' texts are used as they stand; those the rows in memory add are taken back
    // afterwards, as those rows may still change.
    std::vector<quint32> ownIndex;
    std::vector<quint32> ownOrder;
    std::vector<quint32>& sstIndex = spool_ ? spool_->sstIndex : ownIndex;
    std::vector<quint32>& order = spool_ ? spool_->order : ownOrder;
    quint32 textCells = spool_ ? spool_->textCells : 0;
    // Its destructor runs on every exit, including a throw. It clears the places given to the held
    // rows' texts, so a later save, after those rows change, starts again from the spooled state.
    struct TakeBack {
        std::vector<quint32>& index;
        std::vector<quint32>& order;
        std::size_t keep;
        ~TakeBack()
        {
            for (std::size_t i = keep; i < order.size(); ++i)
                index[order[i]] = kNoString;
            order.resize(keep);
        }
    } takeBack{sstIndex, order, order.size()};
    sstIndex.resize(strings_.Count(), kNoString);
    for (const auto& cells : rows_) {
        for (const Cell& c : cells) {
            if (c.type != XlsCellType::Text)
                continue;
            ++textCells;
            if (sstIndex[c.text] == kNoString) {
                sstIndex[c.text] = quint32(order.size());
                order.push_back(c.text);
            }
        }
    }
    qsizetype sheetOffsetAt = 0;
    QByteArray head = globals(order, textCells, sheetOffsetAt);
    const SheetPlan p = plan(quint32(head.size()));
    // The sheet begins right after the globals, so their size is the offset BOUNDSHEET needs.
    put32(head.data() + sheetOffsetAt, quint32(head.size()));

    const quint64 contentSize = quint64(head.size()) + p.size;
    // Small contents are padded up to kMinStreamSize.
    const quint64 streamSize = std::max<quint64>(contentSize, CompoundFileWriter::kMinStreamSize);
    CompoundFileWriter file(sink, QStringLiteral("Workbook"), streamSize);
    file.Write(head.constData(), head.size());
    // Frees the globals buffer before the sheet is streamed.
    head = QByteArray();
    writeSheet(p, sstIndex, [&file](const char* data, qint64 size) { file.Write(data, size); });
    // Readers stop at the sheet's end record; the zeros after it only keep the stream out of the mini stream.
    if (streamSize > contentSize) {
        const QByteArray padding(qsizetype(streamSize - contentSize), '\0');
        file.Write(padding.constData(), padding.size());
    }
    file.Finish();
}

void XlsWorkbook::Write(AtomicFile& file) const
{
    Write([&file](const char* data, qint64 size) { file.Write(data, size); });
}

// Commit is reached only when Write returns without throwing.
void XlsWorkbook::Save(const QString& fileName) const
{
    AtomicFile file(fileName);
    Write(file);
    file.Commit();
}

} // namespace qrv::office
