/*
 * Builds AtomicFile on Qt's file classes. open uses QSaveFile for ordinary or absent targets, and
 * a truncated QFile for existing paths that are not regular files. Write loops until every byte is
 * taken, and Commit either commits the save file or flushes and closes the direct one. Every
 * failure goes through fail, which drops the device and throws InOutError with Qt's reason text
 * and an errno-based code.
 */
#include "platform/office/AtomicFile.h"

#include "platform/automation/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace qrv::office {

namespace {
// Qt keeps the system's reason only as text; errno right after the failing call still holds its number.
int lastError()
{
    // Falls back to EIO when the failing call left errno at zero, so the thrown code is never
    // zero.
    return errno != 0 ? errno : EIO;
}
} // namespace

AtomicFile::AtomicFile(const QString& fileName) : fileName_(fileName)
{
    open();
}

AtomicFile::~AtomicFile() = default;

void AtomicFile::open()
{
    // Releasing the previous device discards any uncommitted temporary file, which is how Restart
    // drops earlier writes.
    file_.reset();
    const QFileInfo info(fileName_);
    if (info.isDir())
        throw InOutError(QStringLiteral("Cannot create file \"%1\": it is a folder").arg(fileName_), EISDIR);
    // An existing path that is not a regular file cannot be replaced by another file, so it is
    // opened and written in place.
    direct_ = info.exists() && !info.isFile();
    // Our own buffer sits in front, so the file writes straight through and reports a full disk at once.
    const auto mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    // Cleared so that lastError sees only what the open call itself sets.
    errno = 0;
    if (direct_) {
        file_ = std::make_unique<QFile>(fileName_);
        if (!file_->open(mode | QIODevice::Truncate))
            fail("create", lastError());
    } else {
        auto saveFile = std::make_unique<QSaveFile>(fileName_);
        const bool opened = saveFile->open(mode);
        // The device is stored even when opening failed, so fail can still read its errorString.
        file_ = std::move(saveFile);
        if (!opened)
            fail("create", lastError());
    }
}

void AtomicFile::fail(const char* what, int error)
{
    // The reason is read before the reset because it lives on the device.
    const QString reason = file_ ? file_->errorString() : QString();
    file_.reset();
    throw InOutError(QStringLiteral("Cannot %1 file \"%2\": %3").arg(QLatin1String(what), fileName_, reason), error);
}

void AtomicFile::Write(const char* data, qint64 size)
{
    if (!file_)
        throw InOutError(QStringLiteral("File \"%1\" is not open").arg(fileName_), EBADF);
    while (size > 0) {
        errno = 0;
        const qint64 written = file_->write(data, size);
        // A count of zero or less means no progress, and looping again would never end. Short
        // writes just advance data and shrink size.
        if (written <= 0)
            fail("write", lastError());
        data += written;
        size -= written;
    }
}

void AtomicFile::Restart()
{
    open();
}

void AtomicFile::Commit()
{
    if (!file_)
        throw InOutError(QStringLiteral("File \"%1\" is not open").arg(fileName_), EBADF);
    errno = 0;
    bool done;
    if (direct_) {
        // The error state is checked again after close, so a failure reported while closing also
        // fails the commit.
        done = file_->flush();
        file_->close();
        done = done && file_->error() == QFileDevice::NoError;
    } else {
        done = static_cast<QSaveFile&>(*file_).commit();
    }
    if (!done)
        fail("write", lastError());
    // After a successful commit nothing is open, and Write or Commit throw EBADF until Restart
    // opens the file again.
    file_.reset();
}

} // namespace qrv::office
