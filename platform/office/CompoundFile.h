#pragma once

#include "platform/Export.h"

#include <QString>

#include <functional>

namespace qrv::office {

// Where a compound document of version 3 (512-byte sectors) holding a single stream puts things: the stream's
// sectors from sector 0, one directory sector, the FAT sectors, then the DIFAT sectors that list the FAT sectors
// the header has no room for (beyond 109, about 7 MB of file).
struct QRV_EXPORT CompoundLayout {
    quint32 streamSectors = 0;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;

    quint32 DirectorySector() const { return streamSectors; }
    quint32 FirstFatSector() const { return streamSectors + 1; }
    quint32 FirstDifatSector() const { return FirstFatSector() + fatSectors; }
    quint32 SectorCount() const { return FirstDifatSector() + difatSectors; }

    static CompoundLayout For(quint64 streamSize);
};

// Writes a compound document with one stream, front to back, so it never needs to seek. The stream must be at least
// 4096 bytes: smaller streams would belong in the mini stream, which this writer does not produce.
class QRV_EXPORT CompoundFileWriter {
public:
    static constexpr int kSectorSize = 512;
    static constexpr quint64 kMinStreamSize = 4096;
    static constexpr quint64 kMaxStreamSize = 0xFFFFFFFFu;
    using Sink = std::function<void(const char* data, qint64 size)>;

    // Writes the header at once; the stream must then receive exactly `streamSize` bytes.
    CompoundFileWriter(Sink sink, const QString& streamName, quint64 streamSize);

    void Write(const char* data, qint64 size);
    // Completes the stream's last sector and writes the directory, the FAT and the DIFAT.
    void Finish();

private:
    void writeHeader();
    void writeDirectory();
    void writeTables();

    Sink sink_;
    QString streamName_;
    quint64 streamSize_;
    quint64 written_ = 0;
    CompoundLayout layout_;
};

} // namespace qrv::office
