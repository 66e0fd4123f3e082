#pragma once

#include "platform/Export.h"

#include <QString>

#include <memory>

class QFileDevice;

namespace qrv::office {

// Writes a file so that its name only ever shows a complete file: the bytes go to a temporary file beside the target,
// which takes the target's place on Commit. A device such as /dev/full cannot be replaced and is written directly.
// Every failure raises InOutError naming the file and the system's reason.
class QRV_EXPORT AtomicFile {
public:
    explicit AtomicFile(const QString& fileName);
    // Without Commit the temporary file is removed and the target stays as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& FileName() const { return fileName_; }
    void Write(const char* data, qint64 size);
    // Drops what was written so far, as if the file had just been opened.
    void Restart();
    void Commit();

private:
    void open();
    [[noreturn]] void fail(const char* what, int error);

    QString fileName_;
    std::unique_ptr<QFileDevice> file_;
    bool direct_ = false;
};

} // namespace qrv::office
