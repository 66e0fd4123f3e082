#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <freexl.h>

#include <map>
#include <utility>
#include <vector>

namespace qrv::test {

// One cell as freexl reads it.
struct FreexlCell {
    int type = FREEXL_CELL_NULL;
    qint64 integer = 0;
    double number = 0;
    QString text;
};

// A workbook opened with freexl, the reader nobody here wrote; its first sheet is selected.
class FreexlBook {
public:
    explicit FreexlBook(const QString& path);
    ~FreexlBook();
    FreexlBook(const FreexlBook&) = delete;
    FreexlBook& operator=(const FreexlBook&) = delete;

    // FREEXL_OK, or the error freexl gave when opening.
    int OpenResult() const { return openResult_; }
    unsigned Info(unsigned short what) const;
    QString SheetName() const;
    unsigned Rows() const { return rows_; }
    unsigned short Columns() const { return columns_; }
    FreexlCell Cell(unsigned row, unsigned short column) const;

private:
    const void* handle_ = nullptr;
    int openResult_ = 0;
    unsigned rows_ = 0;
    unsigned short columns_ = 0;
};

// The one stream of a compound document, read by following the DIFAT, FAT and directory as a reader must;
// every inconsistency (a chain that loops, ends early or runs past the file) fails the calling test.
QByteArray ReadCompoundStream(const QByteArray& file, const QString& name, int* difatSectors = nullptr);

// What the records of a workbook stream say about formats and fonts, which freexl does not report.
struct BiffFont {
    QString name;
    int height = 0; // twips
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    int underline = 0;
    int color = 0;
};

struct BiffSheet {
    std::vector<BiffFont> fonts;          // indexed as cells refer to them: entry 4 is never used
    QHash<int, QString> formats;          // by format number, the built-in ones included
    std::vector<std::pair<int, int>> xfs; // font, format of each XF record
    std::vector<quint32> palette;         // entries 8 … 63 as 0xRRGGBB
    std::map<std::pair<int, int>, int> cellXf;
    std::map<std::pair<int, int>, quint32> cellString; // shared-string index of each text cell
    QStringList strings;                               // the shared strings, CONTINUE records joined
    std::vector<int> recordIds;
    int longestRecord = 0;
    int selectedRow = -1;
    int selectedColumn = -1;

    QString FormatOf(int row, int column) const;
    BiffFont FontOf(int row, int column) const;
    bool HasCell(int row, int column) const { return cellXf.count({row, column}) > 0; }
    QString TextOf(int row, int column) const;
};

BiffSheet ReadBiff(const QString& path);
// What is wrong with the sheet's row index (INDEX and DBCELL records, which readers use to find rows without reading
// the whole sheet): one text per fault, none when every offset lands where it must.
QStringList RowIndexFaults(const QByteArray& stream);
BiffSheet ReadBiffStream(const QByteArray& stream);

QByteArray ReadFile(const QString& path);

} // namespace qrv::test
