// Writing the largest export (65,536 rows of 10 columns, texts and numbers) as a spreadsheet file: time and peak
// memory of our writer (rows streamed to a spool as the export does, and the whole sheet kept in memory as before),
// against libxlsxwriter in its constant-memory mode writing the same cells. The formats differ: ours is BIFF8
// (.xls) with shared strings and no compression, libxlsxwriter writes .xlsx, XML deflated into a zip, with the
// texts inline in constant-memory mode. Both files are synced to disk before the clock stops. Each figure is
// measured in a child process of its own, so peak memory is that writer's alone; the best of three runs counts.
// Row counts are arguments (16384 65536 by default); the last line judges the largest.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kColumns = 10;
constexpr double kTimeLimit = 0.5;
constexpr double kMemoryLimitMb = 16;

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

void fillOurs(qrv::office::XlsWorkbook& book, int rows)
{
    book.SetSheetName(QStringLiteral("KTRV31C"));
    for (int row = 0; row < rows; ++row) {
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

#ifdef QRV_HAVE_LIBXLSXWRITER
void writeTheirs(const QByteArray& path, const QByteArray& tmpdir, int rows)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "KTRV31C");
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 5; ++column)
            worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), textAt(row, column).toUtf8().constData(),
                                   nullptr);
        for (int column = 5; column < kColumns; ++column)
            worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), numberAt(row, column), nullptr);
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        std::_Exit(1);
    // Ours is synced by its atomic save; this one is synced here, so both pay for the disk.
    const int fd = open(path.constData(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0)
        std::_Exit(1);
    close(fd);
}
#endif

struct Size {
    int rows = 0;
    Figure idle;
    Figure streamed;
    Figure whole;
    Figure theirs;
    qint64 oursBytes = 0;
    qint64 theirBytes = 0;
};

} // namespace

int main(int argc, char** argv)
{
#ifndef QRV_HAVE_LIBXLSXWRITER
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "xls_write_bench: libxlsxwriter was not found when this was built; scripts/bootstrap "
                         "installs it (libxlsxwriter-dev), then configure again\n");
    std::printf("RESULT xls/libxlsxwriter MISSING (limit %.2fx)\n", kTimeLimit);
    return 1;
#else
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {16384, qrv::office::XlsWorkbook::kRowCount};
    for (const int rows : sizes)
        if (rows <= 0 || rows > qrv::office::XlsWorkbook::kRowCount) {
            std::fprintf(stderr, "usage: xls_write_bench [rows ...], rows from 1 to %d\n",
                         qrv::office::XlsWorkbook::kRowCount);
            return 2;
        }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString oursPath = dir.filePath(QStringLiteral("ours.xls"));
    const QString wholePath = dir.filePath(QStringLiteral("whole.xls"));
    const QByteArray theirPath = QFile::encodeName(dir.filePath(QStringLiteral("theirs.xlsx")));
    const QByteArray tmpdir = QFile::encodeName(dir.path());
    std::printf("xls_write_bench: %d columns (5 text, 5 number); ours .xls (BIFF8, uncompressed) against "
                "libxlsxwriter .xlsx (deflated XML, constant-memory mode); both files synced\n",
                kColumns);

    std::vector<Size> figures;
    for (const int rows : sizes) {
        Size size;
        size.rows = rows;
        const auto idle = best([] {});
        const auto streamed = best([&] {
            qrv::office::XlsWorkbook book;
            book.StreamRows(dir.path());
            fillOurs(book, rows);
            book.Save(oursPath);
        });
        const auto whole = best([&] {
            qrv::office::XlsWorkbook book;
            fillOurs(book, rows);
            book.Save(wholePath);
        });
        const auto theirs = best([&] { writeTheirs(theirPath, tmpdir, rows); });
        if (!idle || !streamed || !whole || !theirs) {
            std::fprintf(stderr, "xls_write_bench: a measurement failed at %d rows\n", rows);
            return 1;
        }
        size.idle = *idle;
        size.streamed = *streamed;
        size.whole = *whole;
        size.theirs = *theirs;
        size.oursBytes = QFileInfo(oursPath).size();
        size.theirBytes = QFileInfo(QFile::decodeName(theirPath)).size();
        figures.push_back(size);

        std::printf("%d rows x %d columns = %d cells\n", rows, kColumns, rows * kColumns);
        print("ours, rows streamed to a spool", size.streamed, size.idle.peakMb);
        print("ours, whole sheet in memory", size.whole, size.idle.peakMb);
        print("libxlsxwriter, constant memory", size.theirs, size.idle.peakMb);
        std::printf("%-40s %.2f MB .xls, %.2f MB .xlsx\n", "file sizes", megabytes(size.oursBytes),
                    megabytes(size.theirBytes));
        std::printf("%-40s time %.2fx, memory above idle %.1fx\n", "ours streamed / libxlsxwriter",
                    size.streamed.seconds / size.theirs.seconds,
                    (size.streamed.peakMb - size.idle.peakMb) / std::max(0.1, size.theirs.peakMb - size.idle.peakMb));
    }
    const Size& large = figures.back();
    const double ratio = large.streamed.seconds / large.theirs.seconds;
    const double memory = large.streamed.peakMb - large.idle.peakMb;
    const bool ok = ratio <= kTimeLimit && memory <= kMemoryLimitMb;
    std::printf("RESULT xls/libxlsxwriter time %.2fx (limit %.2fx), memory above idle %.1f MB (limit %.0f MB) at %d "
                "rows %s\n",
                ratio, kTimeLimit, memory, kMemoryLimitMb, large.rows, ok ? "OK" : "OVER");
    return 0;
#endif
}
