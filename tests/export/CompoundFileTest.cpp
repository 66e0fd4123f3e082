/*
 * Tests the compound document writer for a single stream. CompoundLayout::For gives the number of
 * stream, FAT and DIFAT sectors for a stream size, and CompoundFileWriter hands its output to a
 * sink as the stream's bytes are written. The result is checked by reading the stream back through
 * the FAT and DIFAT. Sizes it cannot lay out, and writes that do not match the declared size,
 * throw SpreadsheetError.
 */
#include "platform/office/CompoundFile.h"
#include "platform/office/SpreadsheetError.h"
#include "tests/export/XlsReadBack.h"

#include <gtest/gtest.h>

using qrv::office::CompoundFileWriter;
using qrv::office::CompoundLayout;
using qrv::office::SpreadsheetError;

namespace {

// A compound document with one stream of `size` bytes of a pattern that shows misplaced sectors.
QByteArray compoundFile(quint64 size, QByteArray* stream = nullptr)
{
    QByteArray content(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7 + i / 512) % 251);
    QByteArray file;
    CompoundFileWriter writer([&file](const char* data, qint64 n) { file.append(data, n); }, QStringLiteral("Workbook"),
                              size);
    // Uneven pieces, so sector boundaries fall inside writes.
    for (qsizetype at = 0; at < content.size(); at += 1000)
        writer.Write(content.constData() + at, std::min<qsizetype>(1000, content.size() - at));
    writer.Finish();
    if (stream)
        *stream = content;
    return file;
}

} // namespace

TEST(CompoundFile, LayoutGrowsTheFatAndAddsDifatSectorsAtTheirThresholds)
{
    // The cases sit at the edges. 126 stream sectors, one FAT sector and one more sector fill the
    // 128 that one FAT sector maps, so 127 need a second. 13842 + 109 + 1 = 13952 = 109 × 128
    // fills the header's 109 FAT sectors, so 13843 needs a DIFAT sector. 29970 + 236 + 1 + 1 = 236
    // × 128 fills that DIFAT sector's 127 extra entries.
    struct Case {
        quint64 streamSize;
        CompoundLayout expected;
    };
    // One FAT sector maps 128 sectors; the header lists 109 FAT sectors and each DIFAT sector 127 more.
    const Case cases[] = {
        {4096, {8, 1, 0}},
        {4097, {9, 1, 0}},
        {126 * 512, {126, 1, 0}},
        {127 * 512, {127, 2, 0}},
        {13842ull * 512, {13842, 109, 0}},
        {13843ull * 512, {13843, 110, 1}},
        {29970ull * 512, {29970, 236, 1}},
        {29971ull * 512, {29971, 237, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamSize);
        const CompoundLayout layout = CompoundLayout::For(c.streamSize);
        EXPECT_EQ(layout.streamSectors, c.expected.streamSectors);
        EXPECT_EQ(layout.fatSectors, c.expected.fatSectors);
        EXPECT_EQ(layout.difatSectors, c.expected.difatSectors);
        // Whatever the size, the FAT sectors must be able to map every sector of the file.
        EXPECT_GE(quint64(layout.fatSectors) * 128, layout.SectorCount());
    }
}

TEST(CompoundFile, StreamsOfEverySizeClassReadBackThroughTheFatAndDifat)
{
    const quint64 sizes[] = {4096, 4097, 64 * 1024 + 3, 13842ull * 512, 13843ull * 512 + 17, 29971ull * 512};
    for (quint64 size : sizes) {
        SCOPED_TRACE(size);
        QByteArray expected;
        const QByteArray file = compoundFile(size, &expected);
        const CompoundLayout layout = CompoundLayout::For(size);
        // The file is one 512-byte header plus the sectors the layout counts, nothing more.
        EXPECT_EQ(file.size(), qsizetype(512) * (1 + layout.SectorCount()));
        int difat = -1;
        EXPECT_TRUE(qrv::test::ReadCompoundStream(file, QStringLiteral("Workbook"), &difat) == expected);
        EXPECT_EQ(difat, int(layout.difatSectors));
    }
}

TEST(CompoundFile, RefusesWhatItCannotLayOut)
{
    auto sink = [](const char*, qint64) {};
    // Refused: a stream below 4096 bytes, a stream of 2^32 bytes, an empty stream name and a
    // 32-character name.
    EXPECT_THROW(CompoundFileWriter(sink, QStringLiteral("Workbook"), 4095), SpreadsheetError);
    EXPECT_THROW(CompoundFileWriter(sink, QStringLiteral("Workbook"), 0x100000000ull), SpreadsheetError);
    EXPECT_THROW(CompoundFileWriter(sink, QString(), 4096), SpreadsheetError);
    EXPECT_THROW(CompoundFileWriter(sink, QString(32, QLatin1Char('x')), 4096), SpreadsheetError);

    const QByteArray data(5000, 'x');
    CompoundFileWriter longer(sink, QStringLiteral("Workbook"), 4096);
    // Writing more than the declared 4096 bytes throws at the write, and writing fewer throws at
    // Finish.
    EXPECT_THROW(longer.Write(data.constData(), data.size()), SpreadsheetError);
    CompoundFileWriter shorter(sink, QStringLiteral("Workbook"), 4096);
    shorter.Write(data.constData(), 4000);
    EXPECT_THROW(shorter.Finish(), SpreadsheetError);
}
