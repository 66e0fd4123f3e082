/*
 * Reads written workbooks back for the tests in two ways: FreexlBook wraps the freexl library for
 * cell values, and the hand-written readers parse the file's raw structure. ReadCompoundStream
 * walks the compound document's header, DIFAT, FAT and directory to extract a named stream.
 * ReadBiffStream then collects fonts, formats, XFs, palette, cell references and shared strings
 * from that stream, and readStrings rejoins strings split across CONTINUE records. RowIndexFaults
 * checks that the INDEX and DBCELL offsets land on the right records, and ReadBiff chains file,
 * stream and sheet together. Every inconsistency found is reported through gtest failures, and a
 * fallback value is returned.
 */
#include "tests/export/XlsReadBack.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qrv::test {

FreexlBook::FreexlBook(const QString& path)
{
    // The path is encoded the way the platform expects file names, so non-ASCII folder names reach
    // freexl intact.
    openResult_ = freexl_open(QFile::encodeName(path).constData(), &handle_);
    // freexl answers success without a workbook for some files it cannot read.
    if (openResult_ == FREEXL_OK && !handle_)
        openResult_ = FREEXL_NULL_HANDLE;
    // After a failed open the handle is cleared so that the destructor and every getter treat the
    // book as closed.
    if (openResult_ != FREEXL_OK) {
        handle_ = nullptr;
        return;
    }
    // Rows and columns stay 0 if selecting the first sheet or reading its size fails; the failure
    // still shows up through EXPECT.
    EXPECT_EQ(freexl_select_active_worksheet(handle_, 0), FREEXL_OK);
    EXPECT_EQ(freexl_worksheet_dimensions(handle_, &rows_, &columns_), FREEXL_OK);
}

FreexlBook::~FreexlBook()
{
    if (handle_)
        freexl_close(handle_);
}

// Returns 0 when the book did not open; otherwise it asks freexl for the requested info item and
// records a test failure if freexl refuses.
unsigned FreexlBook::Info(unsigned short what) const
{
    unsigned info = 0;
    if (handle_) {
        EXPECT_EQ(freexl_get_info(handle_, what, &info), FREEXL_OK);
    }
    return info;
}

QString FreexlBook::SheetName() const
{
    const char* name = nullptr;
    if (!handle_ || freexl_get_worksheet_name(handle_, 0, &name) != FREEXL_OK || !name)
        return QString();
    return QString::fromUtf8(name);
}

// A failed read returns a cell of type FREEXL_CELL_NULL with every field empty, after recording a
// test failure.
FreexlCell FreexlBook::Cell(unsigned row, unsigned short column) const
{
    FreexlCell cell;
    FreeXL_CellValue value{};
    if (!handle_ || freexl_get_cell_value(handle_, row, column, &value) != FREEXL_OK) {
        ADD_FAILURE() << "freexl cannot read cell " << row << ", " << column;
        return cell;
    }
    cell.type = value.type;
    switch (value.type) {
    case FREEXL_CELL_INT:
        cell.integer = value.value.int_value;
        // Integer cells also fill number, so callers can compare any numeric cell through that one
        // field.
        cell.number = value.value.int_value;
        break;
    case FREEXL_CELL_DOUBLE: cell.number = value.value.double_value; break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: cell.text = QString::fromUtf8(value.value.text_value); break;
    default: break;
    }
    return cell;
}

// Returns an empty array and records a failure when the file cannot be opened.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return QByteArray();
    }
    return file.readAll();
}

namespace {

quint16 u16(const QByteArray& b, qint64 at)
{
    // Little-endian: the bytes 0x34 0x12 at `at` give 0x1234.
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 u32(const QByteArray& b, qint64 at)
{
    // Built from two little-endian halves, so the bytes 01 00 02 00 give 0x00020001.
    return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16);
}

// `count` characters at `at`: one byte each, or UTF-16 when the options byte before them says so.
QString chars(const QByteArray& b, qint64 at, int count, bool wide)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(wide ? u16(b, at + 2 * i) : quint8(b[at + i]));
    return text;
}

// The FAT value that ends a sector chain; read() stops when it reaches it.
constexpr quint32 kEndOfChain = 0xFFFFFFFEu;

} // namespace

QByteArray ReadCompoundStream(const QByteArray& file, const QString& name, int* difatSectors)
{
    // A file shorter than one 512-byte header, or with different first eight bytes, is not parsed
    // any further.
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (file.size() < 512 || std::memcmp(file.constData(), signature, 8) != 0) {
        ADD_FAILURE() << "not a compound document";
        return QByteArray();
    }
    // These header fields must match what the rest of this reader assumes: 512-byte sectors and
    // the 4096-byte mini-stream cutoff that the stream-size check below relies on.
    EXPECT_EQ(u16(file, 0x1A), 3);
    EXPECT_EQ(u16(file, 0x1E), 9);
    EXPECT_EQ(u32(file, 0x38), 4096u);
    const qint64 sectorSize = 512;
    // The header takes the first 512 bytes, so a 2048-byte file has three sectors, numbered 0 to
    // 2.
    const qint64 sectorCount = file.size() / sectorSize - 1;
    EXPECT_EQ(file.size() % sectorSize, 0) << "the file is not made of whole sectors";
    // Sector n starts after the header at (n + 1) * 512, so sector 0 starts at 512 and sector 3 at
    // 2048.
    auto offset = [&](quint32 sector) { return (qint64(sector) + 1) * sectorSize; };
    auto valid = [&](quint32 sector) { return qint64(sector) < sectorCount; };

    // The header lists up to 109 FAT sector numbers; if there are more, the rest come from the
    // DIFAT chain.
    const quint32 fatCount = u32(file, 0x2C);
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32(file, 0x4C + 4 * i));
    // Each DIFAT sector holds 127 FAT sector numbers, and its last four bytes, at offset 508, hold
    // the next DIFAT sector.
    quint32 difat = u32(file, 0x44);
    int seen = 0;
    std::vector<quint32> difatChain;
    while (fatSectors.size() < fatCount) {
        difatChain.push_back(difat);
        // The seen counter is checked against the header's DIFAT count, so a chain that loops or
        // runs longer than declared fails instead of spinning forever.
        if (!valid(difat) || quint32(seen) > u32(file, 0x48)) {
            ADD_FAILURE() << "the DIFAT chain is broken";
            return QByteArray();
        }
        for (int i = 0; i < 127 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(file, offset(difat) + 4 * i));
        difat = u32(file, offset(difat) + 508);
        ++seen;
    }
    // The number of DIFAT sectors walked must equal the header's count even when the last one is
    // only partly used.
    EXPECT_EQ(quint32(seen), u32(file, 0x48));
    if (difatSectors)
        *difatSectors = seen;

    std::vector<quint32> fat;
    for (quint32 sector : fatSectors) {
        if (!valid(sector)) {
            ADD_FAILURE() << "a FAT sector lies outside the file";
            return QByteArray();
        }
        // Each FAT sector holds 128 four-byte entries, so the FAT index of an entry is 128 times
        // its position in fatSectors plus its slot.
        for (int i = 0; i < 128; ++i)
            fat.push_back(u32(file, offset(sector) + 4 * i));
    }
    // Every sector the FAT marks as a FAT sector is listed exactly once, and the DIFAT sectors are marked as such.
    std::vector<quint32> marked;
    // Only entries for sectors that exist in the file are checked, because the last FAT sector may
    // have unused slots past the end.
    for (quint32 s = 0; s < quint32(std::min<qint64>(qint64(fat.size()), sectorCount)); ++s) {
        if (fat[s] == 0xFFFFFFFDu)
            marked.push_back(s);
    }
    std::vector<quint32> listed = fatSectors;
    std::sort(listed.begin(), listed.end());
    EXPECT_TRUE(listed == marked) << "the DIFAT does not list the FAT sectors";
    // at() rather than operator[] makes a DIFAT sector beyond the FAT throw instead of reading
    // outside the vector.
    for (quint32 sector : difatChain)
        EXPECT_EQ(fat.at(sector), 0xFFFFFFFCu) << "DIFAT sector " << sector << " is not marked as one";

    // Follows a chain through the FAT from start; a step count above the FAT size means the chain
    // loops.
    auto read = [&](quint32 start) {
        QByteArray data;
        size_t steps = 0;
        for (quint32 s = start; s != kEndOfChain; s = fat.at(s)) {
            // Any broken chain returns an empty array, so the caller sees an empty directory or
            // stream instead of stray bytes.
            if (!valid(s) || s >= fat.size() || ++steps > fat.size()) {
                ADD_FAILURE() << "a sector chain is broken at " << s;
                return QByteArray();
            }
            data += file.mid(offset(s), sectorSize);
        }
        return data;
    };

    // Each directory entry is 128 bytes; the name length at 0x40 counts bytes and includes the
    // terminating zero, so a 10-byte length is four characters.
    const QByteArray directory = read(u32(file, 0x30));
    for (qint64 at = 0; at + 128 <= directory.size(); at += 128) {
        // Entries that are not of type 2 (a stream) or that have no name are skipped.
        const int length = u16(directory, at + 0x40);
        if (directory[at + 0x42] != 2 || length < 2)
            continue;
        if (chars(directory, at, length / 2 - 1, true) != name)
            continue;
        EXPECT_EQ(u32(directory, at + 0x7C), 0u);
        const quint32 size = u32(directory, at + 0x78);
        // Streams under 4096 bytes would be kept in the mini stream, which this reader does not
        // follow, so the test fails at this point.
        if (size < 4096) {
            ADD_FAILURE() << "the stream would live in the mini stream";
            return QByteArray();
        }
        QByteArray stream = read(u32(directory, at + 0x74));
        // A chain always covers whole sectors: a 5000-byte stream takes 10 sectors, 5120 bytes,
        // and is then cut to 5000.
        EXPECT_EQ(stream.size(), (qint64(size) + sectorSize - 1) / sectorSize * sectorSize);
        stream.truncate(size);
        return stream;
    }
    ADD_FAILURE() << "no stream named " << name.toStdString();
    return QByteArray();
}

// A cell that was never written gives "<no cell>"; a format number with no FORMAT record or
// built-in entry gives "<unknown format>".
QString BiffSheet::FormatOf(int row, int column) const
{
    auto it = cellXf.find({row, column});
    if (it == cellXf.end())
        return QStringLiteral("<no cell>");
    // Each XF entry is a (font, format) pair, so second is the format number looked up in formats.
    return formats.value(xfs.at(size_t(it->second)).second, QStringLiteral("<unknown format>"));
}

BiffFont BiffSheet::FontOf(int row, int column) const
{
    auto it = cellXf.find({row, column});
    if (it == cellXf.end())
        return BiffFont{QStringLiteral("<no cell>")};
    // fonts contains a placeholder at entry 4, so the XF's font number can index it directly.
    return fonts.at(size_t(xfs.at(size_t(it->second)).first));
}

QString BiffSheet::TextOf(int row, int column) const
{
    auto it = cellString.find({row, column});
    // A shared-string index past the end of the strings list is reported as a missing text cell
    // rather than read out of range.
    if (it == cellString.end() || it->second >= quint32(strings.size()))
        return QStringLiteral("<no text cell>");
    return strings.at(it->second);
}

namespace {

// The shared strings of an SST record and the CONTINUE records after it. A string's characters may go on in the next
// record, which then starts with a fresh options byte; a string's length and options never split.
QStringList readStrings(const QList<QByteArray>& segments)
{
    // Without an SST record there are no shared strings, and the list stays empty.
    QStringList strings;
    if (segments.isEmpty())
        return strings;
    int segment = 0;
    // The first SST segment begins with two counts; the strings start after them at byte 8, and
    // the second count, at byte 4, is the number of unique strings.
    qint64 at = 8;
    const quint32 unique = u32(segments[0], 4);
    auto atEnd = [&] { return at >= segments[segment].size(); };
    auto next = [&] {
        ++segment;
        at = 0;
        return segment < segments.size();
    };
    for (quint32 i = 0; i < unique; ++i) {
        // A string may begin in the next record only when the current one ends exactly at a string
        // boundary.
        if (atEnd() && !next()) {
            ADD_FAILURE() << "the shared strings end after " << i << " of " << unique;
            return strings;
        }
        const QByteArray* data = &segments[segment];
        // Three bytes are the length and options, which the format keeps together in one record.
        if (at + 3 > data->size()) {
            ADD_FAILURE() << "the header of string " << i << " is split";
            return strings;
        }
        int remaining = u16(*data, at);
        const quint8 options = quint8((*data)[at + 2]);
        // Together the two masks allow only the lowest options bit (wide characters), so rich-text
        // runs and extended data fail the test.
        if ((options & 0xF2) != 0 || (options & 0x0C) != 0) {
            ADD_FAILURE() << "string " << i << " has options " << int(options) << ": no rich text is written";
            return strings;
        }
        bool wide = options & 1;
        at += 3;
        QString text;
        while (remaining > 0) {
            if (atEnd()) {
                if (!next()) {
                    ADD_FAILURE() << "string " << i << " runs past the records";
                    return strings;
                }
                data = &segments[segment];
                // A continued string restarts with its own options byte, which may change width: 0
                // means one byte per character and 1 means UTF-16.
                if (quint8((*data)[at]) > 1) {
                    ADD_FAILURE() << "string " << i << " goes on with options " << int(quint8((*data)[at]));
                    return strings;
                }
                wide = quint8((*data)[at]) & 1;
                ++at;
            }
            // With 100 bytes left in a segment and wide characters, 50 characters fit; a
            // 300-character string takes those and goes on with 250 in the next segment.
            const int fits = int((data->size() - at) / (wide ? 2 : 1));
            const int n = std::min(fits, remaining);
            text += chars(*data, at, n, wide);
            at += qint64(n) * (wide ? 2 : 1);
            remaining -= n;
        }
        strings << text;
    }
    // Bytes left after the declared count of strings, or unused CONTINUE records, mean the SST
    // size was wrong.
    EXPECT_TRUE(atEnd() && segment + 1 == segments.size()) << "bytes are left after the shared strings";
    return strings;
}

} // namespace

// Walks the records one by one (two-byte id, two-byte length, data), fills a BiffSheet, and stops
// after the second EOF, where the single sheet ends.
BiffSheet ReadBiffStream(const QByteArray& s)
{
    QList<QByteArray> stringSegments;
    int lastMain = 0; // the last record that is not a CONTINUE, the one a CONTINUE goes on
    BiffSheet sheet;
    // Format numbers that have no FORMAT record in the file are resolved through these built-in
    // entries.
    const std::pair<int, const char*> builtins[] = {{0, "General"}, {1, "0"},         {2, "0.00"},
                                                    {3, "#,##0"},   {4, "#,##0.00"},  {9, "0%"},
                                                    {10, "0.00%"},  {11, "0.00E+00"}, {49, "@"}};
    for (const auto& [id, text] : builtins)
        sheet.formats.insert(id, QString::fromLatin1(text));
    int eofs = 0;
    // Stopping after the second EOF keeps any padding after the sheet from being read as records.
    for (qint64 at = 0; at + 4 <= s.size() && eofs < 2;) {
        const int id = u16(s, at);
        const int length = u16(s, at + 2);
        const qint64 d = at + 4;
        // A length running past the stream ends the walk instead of reading outside the buffer.
        if (d + length > s.size()) {
            ADD_FAILURE() << "record " << id << " runs past the stream";
            break;
        }
        sheet.recordIds.push_back(id);
        // longestRecord lets tests check the size limit of a single record.
        sheet.longestRecord = std::max(sheet.longestRecord, length);
        switch (id) {
        case 0x0031: {
            // Font index 4 is skipped by cells, so a placeholder goes in before the fifth font
            // record is stored; the next real font then gets index 5.
            if (sheet.fonts.size() == 4)
                sheet.fonts.push_back(BiffFont{QStringLiteral("<font 4 is never used>")});
            BiffFont font;
            font.height = u16(s, d);
            font.italic = u16(s, d + 2) & 0x02;
            font.strikeOut = u16(s, d + 2) & 0x08;
            font.color = u16(s, d + 4);
            // A weight of 700 or more is read as bold.
            font.bold = u16(s, d + 6) >= 700;
            font.underline = quint8(s[d + 10]);
            // The name's length is the byte at offset 14, and the byte after it selects one-byte
            // or UTF-16 characters.
            font.name = chars(s, d + 16, quint8(s[d + 14]), s[d + 15] & 1);
            sheet.fonts.push_back(font);
            break;
        }
        // The FORMAT record supplies a format number, a character count and an options byte before
        // the text.
        case 0x041E: sheet.formats.insert(u16(s, d), chars(s, d + 5, u16(s, d + 2), s[d + 4] & 1)); break;
        case 0x00E0: sheet.xfs.push_back({u16(s, d), u16(s, d + 2)}); break;
        case 0x0092:
            // The count comes first, then four bytes per colour, of which the first three are
            // packed as 0xRRGGBB.
            for (int i = 0; i < u16(s, d); ++i)
                sheet.palette.push_back((quint32(quint8(s[d + 2 + 4 * i])) << 16) |
                                        (quint32(quint8(s[d + 3 + 4 * i])) << 8) | quint8(s[d + 4 + 4 * i]));
            break;
        // The SST's bytes start the string segments, and the CONTINUE records that follow it are
        // added below.
        case 0x00FC: stringSegments << s.mid(d, length); break;
        // A CONTINUE record only adds to the strings when the record it continues is the SST;
        // continuations of other records are ignored.
        case 0x003C:
            if (lastMain == 0x00FC)
                stringSegments << s.mid(d, length);
            break;
        case 0x00FD:
            // Text cells give row, column, XF and then a four-byte shared-string index.
            sheet.cellString[{u16(s, d), u16(s, d + 2)}] = u32(s, d + 6);
            sheet.cellXf[{u16(s, d), u16(s, d + 2)}] = u16(s, d + 4);
            break;
        case 0x0203:
        case 0x027E:
        case 0x0205:
        // The other cell records share the row, column, XF layout, so each one records only its
        // XF.
        case 0x0201: sheet.cellXf[{u16(s, d), u16(s, d + 2)}] = u16(s, d + 4); break;
        case 0x001D:
            // The selected row and column start one byte into the record's data.
            sheet.selectedRow = u16(s, d + 1);
            sheet.selectedColumn = u16(s, d + 3);
            break;
        // EOF records are counted; the loop condition stops after two.
        case 0x000A: ++eofs; break;
        default: break;
        }
        // CONTINUE does not replace lastMain, so a chain of CONTINUE records after an SST all
        // attach to it.
        if (id != 0x003C)
            lastMain = id;
        at = d + length;
    }
    sheet.strings = readStrings(stringSegments);
    EXPECT_EQ(eofs, 2) << "a workbook stream has a globals part and one sheet, each ending in EOF";
    return sheet;
}

// Collects the position of every record, then checks that INDEX points to DEFCOLWIDTH and lists
// exactly the DBCELL positions, and that each DBCELL's offsets land on ROW records and on their
// first cells.
QStringList RowIndexFaults(const QByteArray& s)
{
    QStringList faults;
    std::map<qint64, int> ids; // record id by stream position
    qint64 index = -1;
    std::vector<qint64> blocks;
    for (qint64 at = 0; at + 4 <= s.size();) {
        const int id = u16(s, at);
        const int length = u16(s, at + 2);
        // A zero id with a zero length is the padding that fills the last sector, not a record.
        if (id == 0 && length == 0)
            break; // the padding after the last record
        // ids is read with operator[] below, so any position that is not a record start reads as
        // id 0 and fails the checks.
        ids[at] = id;
        if (id == 0x020B)
            index = at;
        if (id == 0x00D7)
            blocks.push_back(at);
        at += 4 + length;
    }
    auto isCell = [](int id) { return id == 0x0203 || id == 0x027E || id == 0x00FD || id == 0x0205 || id == 0x0201; };
    if (index < 0)
        return {QStringLiteral("no INDEX record")};
    const int indexLength = u16(s, index + 2);
    // The INDEX data holds the DEFCOLWIDTH position at byte 12 (16 counting the record header) and
    // then one DBCELL position per block from byte 16.
    if (ids[qint64(u32(s, index + 16))] != 0x0055)
        faults << QStringLiteral("INDEX does not point at DEFCOLWIDTH");
    std::vector<qint64> listed;
    // indexLength + 4 is the end of the record counted from its header, so every four bytes from
    // offset 20 up to it give a block position.
    for (int i = 20; i < indexLength + 4; i += 4)
        listed.push_back(u32(s, index + i));
    if (listed != blocks)
        faults << QStringLiteral("INDEX lists %1 blocks, the sheet has %2").arg(listed.size()).arg(blocks.size());
    for (qint64 block : blocks) {
        // A DBCELL's first field is the distance back to the first ROW record of its block.
        const qint64 firstRow = block - qint64(u32(s, block + 4));
        if (ids[firstRow] != 0x0208) {
            faults << QStringLiteral("DBCELL at %1 does not point at a ROW").arg(block);
            continue;
        }
        // After that four-byte distance come two-byte offsets, one per row, so a 12-byte DBCELL
        // covers four rows.
        int rowsInBlock = (u16(s, block + 2) - 4) / 2;
        // ROW records are 20 bytes with their header, and the first offset is measured from just
        // after the first ROW.
        qint64 cell = firstRow + 20;
        for (int i = 0; i < rowsInBlock; ++i) {
            cell += u16(s, block + 8 + 2 * i);
            // The block's ROW records are consecutive, so row i of the block sits 20 * i bytes
            // after the first.
            const qint64 row = firstRow + 20 * i;
            // A match needs a ROW record, a cell record at the offset, and the same row number in
            // both, read at data offset 0.
            if (ids[row] != 0x0208 || !isCell(ids[cell]) || u16(s, cell + 4) != u16(s, row + 4))
                faults << QStringLiteral("DBCELL at %1: row %2 of the block is misplaced").arg(block).arg(i);
        }
    }
    return faults;
}

BiffSheet ReadBiff(const QString& path)
{
    // The sheet data is read from the compound stream named "Workbook".
    return ReadBiffStream(ReadCompoundStream(ReadFile(path), QStringLiteral("Workbook")));
}

} // namespace qrv::test
