/*
 * Builds a one-sheet workbook in an office::XlsWorkbook and writes it through an
 * office::AtomicFile. pending_ records cells or a sheet name not yet stored, and stored_ records
 * whether the file already holds a workbook. CloseStream uses both flags to store at least once
 * before it commits the file.
 */
#include "export/XLSExport.h"

#include "platform/automation/Exceptions.h"
#include "platform/office/AtomicFile.h"
#include "platform/office/SpreadsheetError.h"
#include "platform/office/XlsWorkbook.h"
#include "platform/os/System.h"

#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cmath>

namespace qrv {

TXLSExport::TXLSExport(const QString& fileName)
    : fileName_(os::ToPosixPath(fileName)), book_(std::make_unique<office::XlsWorkbook>())
{
}

TXLSExport::~TXLSExport() = default;

QString TXLSExport::SheetName() const
{
    return book_->SheetName();
}

void TXLSExport::SetSheetName(const QString& name)
{
    book_->SetSheetName(name);
    pending_ = true;
}

void TXLSExport::CreateStream(const QString& fileName)
{
    stream_.reset();
    fileName_ = os::ToPosixPath(fileName);
    // The file opens before row spooling starts. Clearing stored_ and setting pending_ makes
    // CloseStream store even when no cell is written.
    stream_ = std::make_unique<office::AtomicFile>(fileName_);
    // An export writes its rows in order, so finished rows wait in a spool beside the file instead of in memory.
    book_->StreamRows(QFileInfo(fileName_).absolutePath());
    stored_ = false;
    pending_ = true;
}

void TXLSExport::WriteData(int kind, int row, int column, const QString& text)
{
    switch (kind) {
    case ckNumber: {
        const QString trimmed = text.trimmed();
        bool ok = false;
        double value = QLocale::c().toDouble(trimmed, &ok);
        if (!ok)
            value = QLocale::c().toDouble(QString(trimmed).remove(QLatin1Char(',')), &ok);
        // Infinities and NaN are written as text too, and the text cell keeps the original
        // untrimmed string.
        if (ok && std::isfinite(value))
            book_->SetNumber(row, column, value);
        else
            book_->SetText(row, column, text);
        break;
    }
    case ckText: book_->SetText(row, column, text); break;
    // An unknown kind throws before pending_ is set.
    default: throw office::SpreadsheetError(QStringLiteral("Unknown cell kind %1").arg(kind));
    }
    pending_ = true;
}

void TXLSExport::StorePage()
{
    if (!stream_)
        throw InOutError(QStringLiteral("No file is open to store the page in"), EBADF);
    // The file holds the whole workbook, so storing again starts the file over.
    if (stored_)
        stream_->Restart();
    try {
        book_->Write(*stream_);
    } catch (...) {
        // After a failed write the stream is gone, so a later CloseStream does nothing and the
        // file is never committed.
        stream_.reset();
        throw;
    }
    stored_ = true;
    pending_ = false;
}

void TXLSExport::CloseStream()
{
    if (!stream_)
        return;
    if (pending_ || !stored_)
        StorePage();
    // The stream is moved out first, so stream_ is empty even if Commit throws, and a repeated
    // CloseStream does nothing.
    std::unique_ptr<office::AtomicFile> stream = std::move(stream_);
    stream->Commit();
}

} // namespace qrv
