// Writing the largest export (65,535 lines of 10 columns, texts and numbers) as a spreadsheet file: time and peak
// memory of our writer, against libxlsxwriter writing the same cells when it is installed, and against writing the
// same number of bytes straight to disk. Each figure is measured in a child process of its own, so peak memory is
// that writer's alone; the best of three runs counts.
#include "platform/office/AtomicFile.h"
#include "platform/office/XlsWorkbook.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#ifdef QRV_HAVE_LIBXLSXWRITER
#include <xlsxwriter.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 65535;
constexpr int kColumns = 10;

struct Figure {
    double seconds = 0;
    double peakMb = 0;
};

// The cell (row, column) of the table every writer writes: five text columns, then five number columns.
QString textAt(int row, int column)
{
    switch (column) {
    case 0: return QStringLiteral("KTRV31C");
    case 1: return QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0'));
    case 2: return row % 2 ? QStringLiteral("母公司资料") : QStringLiteral("子公司資料");
    case 3: return QStringLiteral("项目%1").arg(row % 500);
    default: return QStringLiteral("备注 %1 remark").arg(row);
    }
}

double numberAt(int row, int column)
{
    switch (column) {
    case 5: return row;
    case 6: return row * 1.25;
    case 7: return -row / 3.0;
    case 8: return row % 7;
    default: return 1e6 + row * 0.01;
    }
}

// Runs `work` in a child process; answers its wall time and the child's peak resident memory.
std::optional<Figure> measure(const std::function<void()>& work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const ssize_t written = write(pipeEnds[1], &seconds, sizeof seconds);
        _exit(written == sizeof seconds ? 0 : 1);
    }
    close(pipeEnds[1]);
    Figure figure;
    const bool read = ::read(pipeEnds[0], &figure.seconds, sizeof figure.seconds) == sizeof figure.seconds;
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    figure.peakMb = usage.ru_maxrss / 1024.0;
    return figure;
}

std::optional<Figure> best(const std::function<void()>& work)
{
    std::optional<Figure> result;
    for (int run = 0; run < 3; ++run) {
        const auto figure = measure(work);
        if (!figure)
            return std::nullopt;
        if (!result || figure->seconds < result->seconds)
            result = figure;
    }
    return result;
}

void fillOurs(qrv::office::XlsWorkbook& book)
{
    book.SetSheetName(QStringLiteral("KTRV31C"));
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < 5; ++column)
            book.SetText(row, column, textAt(row, column));
        for (int column = 5; column < kColumns; ++column)
            book.SetNumber(row, column, numberAt(row, column));
    }
}

double megabytes(qint64 bytes)
{
    return bytes / (1024.0 * 1024.0);
}

void print(const char* what, const Figure& figure, double baselineMb)
{
    std::printf("%-40s time %7.3f s   peak memory %7.1f MB (%6.1f MB above an idle child)\n", what, figure.seconds,
                figure.peakMb, figure.peakMb - baselineMb);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString oursPath = dir.filePath(QStringLiteral("ours.xls"));
    std::printf("xls_write_bench: %d rows x %d columns (5 text, 5 number) = %d cells\n", kRows, kColumns,
                kRows * kColumns);

    const auto idle = best([] {});
    const auto inMemory = best([] {
        qrv::office::XlsWorkbook book;
        fillOurs(book);
        qint64 bytes = 0;
        book.Write([&bytes](const char*, qint64 size) { bytes += size; });
    });
    const auto ours = best([&oursPath] {
        qrv::office::XlsWorkbook book;
        fillOurs(book);
        book.Save(oursPath);
    });
    if (!idle || !inMemory || !ours) {
        std::fprintf(stderr, "a measurement failed\n");
        return 1;
    }
    const qint64 fileSize = QFileInfo(oursPath).size();
    print("ours: cells encoded, no file", *inMemory, idle->peakMb);
    print("ours: .xls file (atomic, with fsync)", *ours, idle->peakMb);
    std::printf("%-40s %.2f MB\n", "ours: file size", megabytes(fileSize));

    // The physical limit: the same number of bytes written and synced, with nothing to compute.
    const QString rawPath = dir.filePath(QStringLiteral("raw.bin"));
    const auto raw = best([&rawPath, fileSize] {
        qrv::office::AtomicFile file(rawPath);
        const QByteArray block(64 * 1024, 'x');
        for (qint64 left = fileSize; left > 0; left -= block.size())
            file.Write(block.constData(), std::min<qint64>(left, block.size()));
        file.Commit();
    });
    if (raw) {
        print("raw write of the same bytes (with fsync)", *raw, idle->peakMb);
        std::printf("%-40s %.2f\n", "ratio ours / raw write (time)", ours->seconds / raw->seconds);
    }

#ifdef QRV_HAVE_LIBXLSXWRITER
    const QByteArray xlsxPath = QFile::encodeName(dir.filePath(QStringLiteral("theirs.xlsx")));
    const auto theirs = best([&xlsxPath] {
        lxw_workbook* workbook = workbook_new(xlsxPath.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "KTRV31C");
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < 5; ++column)
                worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                                       textAt(row, column).toUtf8().constData(), nullptr);
            for (int column = 5; column < kColumns; ++column)
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), numberAt(row, column), nullptr);
        }
        if (workbook_close(workbook) != LXW_NO_ERROR)
            std::_Exit(1);
    });
    if (theirs) {
        print("libxlsxwriter: .xlsx file (no fsync)", *theirs, idle->peakMb);
        std::printf("%-40s %.2f MB\n", "libxlsxwriter: file size",
                    megabytes(QFileInfo(dir.filePath(QStringLiteral("theirs.xlsx"))).size()));
        std::printf("%-40s %.2f\n", "ratio ours / libxlsxwriter (time)", ours->seconds / theirs->seconds);
        std::printf("%-40s %.2f\n", "ratio ours / libxlsxwriter (memory)",
                    (ours->peakMb - idle->peakMb) / (theirs->peakMb - idle->peakMb));
    } else {
        std::printf("libxlsxwriter: the measurement failed\n");
    }
#else
    std::printf("libxlsxwriter is not installed: no comparison (apt-get install libxlsxwriter-dev)\n");
#endif
    return 0;
}
