#pragma once

#include <QString>

#include <memory>

namespace qrv {

namespace office {
class AtomicFile;
class XlsWorkbook;
} // namespace office

// Writes a spreadsheet file cell by cell without the spreadsheet application: a workbook of one sheet, cells
// addressed from (0, 0). CreateStream opens the file (so a path that cannot be written fails there), WriteData
// collects cells, StorePage writes what was collected, and CloseStream puts the finished file under its name; until
// then, and whenever something fails, the name shows no file or the file that was there before.
class TXLSExport {
public:
    // Cell kinds of WriteData.
    static constexpr int ckNumber = 2;
    static constexpr int ckText = 3;

    explicit TXLSExport(const QString& fileName);
    ~TXLSExport();
    TXLSExport(const TXLSExport&) = delete;
    TXLSExport& operator=(const TXLSExport&) = delete;

    const QString& FileName() const { return fileName_; }
    QString SheetName() const;
    void SetSheetName(const QString& name);

    // Opens the file (a Windows path is taken as the matching POSIX path); raises InOutError when it cannot be created.
    // From then on rows are written in order: rows of a block of 32 before the block of the last row written are in
    // the file already and can no longer change.
    void CreateStream(const QString& fileName);
    // Stores what is still collected and puts the file in place; does nothing when no stream is open.
    void CloseStream();
    // Kind 2 writes the text as a number (read in the C locale, thousands separators allowed; a text that is no
    // number stays text), kind 3 as text. Other kinds, cells outside the sheet and over-long texts raise.
    void WriteData(int kind, int row, int column, const QString& text);
    // Writes the collected cells into the open stream.
    void StorePage();

private:
    QString fileName_;
    std::unique_ptr<office::XlsWorkbook> book_;
    std::unique_ptr<office::AtomicFile> stream_;
    bool stored_ = false;
    bool pending_ = false;
};

} // namespace qrv
