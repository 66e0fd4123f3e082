/*
 * Writes a version-3 compound document with one stream as a strictly sequential run of bytes
 * handed to a sink. CompoundLayout::For fixes every sector number from the stream size up front,
 * so the constructor can emit the header at once. Write then passes stream bytes straight through,
 * and Finish pads the last stream sector before appending the directory sector, the FAT sectors
 * and the DIFAT sectors. Calls must follow that order, and the stream must match its announced
 * size exactly, or SpreadsheetError is thrown.
 */
#include "platform/office/CompoundFile.h"

#include "platform/office/SpreadsheetError.h"

#include <QByteArray>

#include <cstring>

namespace qrv::office {

namespace {
// Special sector numbers written into FAT, DIFAT and directory fields; kNoStream marks an absent
// sibling or child entry.
constexpr quint32 kFreeSector = 0xFFFFFFFFu;
constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr quint32 kFatSector = 0xFFFFFFFDu;
constexpr quint32 kDifatSector = 0xFFFFFFFCu;
constexpr quint32 kNoStream = 0xFFFFFFFFu;
// 512 / 4 gives 128 four-byte sector numbers per sector.
constexpr quint32 kEntriesPerSector = CompoundFileWriter::kSectorSize / 4;
constexpr quint32 kHeaderDifatEntries = 109;

// Both helpers store little-endian, low byte first.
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

// Rounds up, so ceilDiv(4097, 512) gives 9; the result is cut to 32 bits.
quint32 ceilDiv(quint64 a, quint64 b)
{
    return quint32((a + b - 1) / b);
}

// One 128-byte directory entry; names are UTF-16 with a terminating zero.
void putEntry(char* at, const QString& name, quint8 type, quint32 child, quint32 start, quint64 size)
{
    // Zeroing first leaves the rest of the 64-byte name field and every unused field at zero.
    std::memset(at, 0, 128);
    for (qsizetype i = 0; i < name.size(); ++i)
        put16(at + 2 * i, name.at(i).unicode());
    // The name length counts bytes including the terminator: "Root Entry" has 10 characters,
    // giving 22, and an empty name gives 0.
    put16(at + 0x40, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
    at[0x42] = char(type);
    at[0x43] = type == 0 ? 0 : 1; // black: a tree of one node is trivially balanced
    // No entry has left or right siblings; the root reaches the stream only through its child
    // field.
    put32(at + 0x44, kNoStream);
    put32(at + 0x48, kNoStream);
    put32(at + 0x4C, child);
    put32(at + 0x74, start);
    // The 64-bit size is split into a low word and a high word.
    put32(at + 0x78, quint32(size));
    put32(at + 0x7C, quint32(size >> 32));
}
} // namespace

CompoundLayout CompoundLayout::For(quint64 streamSize)
{
    CompoundLayout layout;
    // For example, 5000 bytes need 10 stream sectors, and the directory sector follows them as
    // sector 10.
    layout.streamSectors = ceilDiv(streamSize, CompoundFileWriter::kSectorSize);
    // The FAT must also describe its own sectors and the DIFAT's, so grow both until they cover everything.
    for (;;) {
        // Each pass recomputes the table sizes from the current total. For 5000 bytes, the first
        // pass sees 11 sectors and needs 1 FAT sector; the second pass sees 12 sectors, still
        // needs 1 FAT sector and no DIFAT, and returns.
        const quint32 fat = ceilDiv(quint64(layout.SectorCount()), kEntriesPerSector);
        // The header lists the first 109 FAT sectors. Each DIFAT sector lists 127 more, because
        // its last slot links to the next DIFAT sector.
        const quint32 difat = fat > kHeaderDifatEntries ? ceilDiv(fat - kHeaderDifatEntries, kEntriesPerSector - 1) : 0;
        if (fat == layout.fatSectors && difat == layout.difatSectors)
            return layout;
        layout.fatSectors = fat;
        layout.difatSectors = difat;
    }
}

CompoundFileWriter::CompoundFileWriter(Sink sink, const QString& streamName, quint64 streamSize)
    : sink_(std::move(sink)), streamName_(streamName), streamSize_(streamSize)
{
    // Sizes outside kMinStreamSize to kMaxStreamSize are rejected before any byte reaches the
    // sink.
    if (streamSize < kMinStreamSize || streamSize > kMaxStreamSize)
        throw SpreadsheetError(QStringLiteral("A stream of %1 bytes does not fit a compound document").arg(streamSize));
    // 31 characters plus the terminator fill the 64-byte name field of a directory entry.
    if (streamName.isEmpty() || streamName.size() > 31)
        throw SpreadsheetError(QStringLiteral("Invalid stream name \"%1\"").arg(streamName));
    layout_ = CompoundLayout::For(streamSize);
    writeHeader();
}

void CompoundFileWriter::Write(const char* data, qint64 size)
{
    // Checked before the sink is called, so a chunk that would overrun never reaches the output.
    if (written_ + quint64(size) > streamSize_)
        throw SpreadsheetError(QStringLiteral("The stream is longer than announced"));
    sink_(data, size);
    written_ += quint64(size);
}

void CompoundFileWriter::Finish()
{
    if (written_ != streamSize_)
        throw SpreadsheetError(QStringLiteral("The stream is shorter than announced"));
    // Zero bytes fill out the last stream sector: 5000 bytes in 10 sectors leave 120 bytes of
    // padding.
    const quint64 tail = quint64(layout_.streamSectors) * kSectorSize - streamSize_;
    if (tail > 0)
        sink_(QByteArray(qsizetype(tail), '\0').constData(), qint64(tail));
    writeDirectory();
    writeTables();
}

void CompoundFileWriter::writeHeader()
{
    char header[kSectorSize];
    std::memset(header, 0, sizeof header);
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header, signature, sizeof signature);
    put16(header + 0x18, 0x003E);
    put16(header + 0x1A, 0x0003);
    put16(header + 0x1C, 0xFFFE);
    put16(header + 0x1E, 9);
    put16(header + 0x20, 6);
    put32(header + 0x2C, layout_.fatSectors);
    put32(header + 0x30, layout_.DirectorySector());
    put32(header + 0x38, quint32(kMinStreamSize));
    // No mini FAT is written, so its chain field holds end of chain.
    put32(header + 0x3C, kEndOfChain);
    // Without DIFAT sectors, the DIFAT chain start is end of chain and its count is zero.
    put32(header + 0x44, layout_.difatSectors > 0 ? layout_.FirstDifatSector() : kEndOfChain);
    put32(header + 0x48, layout_.difatSectors);
    // The header's 109 DIFAT slots name the FAT sectors in order, starting right after the
    // directory, and mark unused slots free.
    for (quint32 i = 0; i < kHeaderDifatEntries; ++i)
        put32(header + 0x4C + 4 * i, i < layout_.fatSectors ? layout_.FirstFatSector() + i : kFreeSector);
    sink_(header, sizeof header);
}

void CompoundFileWriter::writeDirectory()
{
    char sector[kSectorSize];
    // Entry 0 is the root, with entry 1 as its child; entry 1 is the stream, starting at sector 0.
    // The two unused entries fill out the 512-byte sector.
    putEntry(sector, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    putEntry(sector + 128, streamName_, 2, kNoStream, 0, streamSize_);
    putEntry(sector + 256, QString(), 0, kNoStream, 0, 0);
    putEntry(sector + 384, QString(), 0, kNoStream, 0, 0);
    sink_(sector, sizeof sector);
}

void CompoundFileWriter::writeTables()
{
    const quint32 total = layout_.SectorCount();
    // Gives the FAT entry for a sector number. Stream sectors chain to the next one, the directory
    // is a one-sector chain, and then come FAT and DIFAT markers; numbers past the last sector are
    // free. With 10 stream sectors and 1 FAT sector, sector 9 ends the stream, 10 is the
    // directory, 11 is marked as FAT, and 12 to 127 are free.
    auto fatEntry = [&](quint32 sector) -> quint32 {
        if (sector < layout_.streamSectors)
            return sector + 1 == layout_.streamSectors ? kEndOfChain : sector + 1;
        if (sector == layout_.DirectorySector())
            return kEndOfChain;
        if (sector < layout_.FirstDifatSector())
            return kFatSector;
        if (sector < total)
            return kDifatSector;
        return kFreeSector;
    };
    char buffer[kSectorSize];
    // FAT sector f covers sector numbers f*128 to f*128+127, so the last FAT sector is padded with
    // free entries.
    for (quint32 f = 0; f < layout_.fatSectors; ++f) {
        for (quint32 i = 0; i < kEntriesPerSector; ++i)
            put32(buffer + 4 * i, fatEntry(f * kEntriesPerSector + i));
        sink_(buffer, sizeof buffer);
    }
    // Each DIFAT sector lists 127 FAT sectors and ends with the number of the next DIFAT sector.
    quint32 listed = kHeaderDifatEntries;
    // listed starts at 109 because the header already named that many FAT sectors; slots past the
    // last FAT sector are marked free.
    for (quint32 d = 0; d < layout_.difatSectors; ++d) {
        for (quint32 i = 0; i < kEntriesPerSector - 1; ++i, ++listed)
            put32(buffer + 4 * i, listed < layout_.fatSectors ? layout_.FirstFatSector() + listed : kFreeSector);
        const bool last = d + 1 == layout_.difatSectors;
        // The last DIFAT sector ends the chain; every other DIFAT sector points to the one right
        // after it.
        put32(buffer + 4 * (kEntriesPerSector - 1), last ? kEndOfChain : layout_.FirstDifatSector() + d + 1);
        sink_(buffer, sizeof buffer);
    }
}

} // namespace qrv::office
