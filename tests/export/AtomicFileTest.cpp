/*
 * Checks that a file written through AtomicFile, directly or by XlsWorkbook::Save, replaces its
 * target only on Commit. Abandoned or failed writes must leave the target and its folder as they
 * were, with no leftover files. Each failure must raise InOutError carrying the errno and the
 * path. A full disk is met both through /dev/full and through a lowered file-size limit.
 */
#include "platform/office/AtomicFile.h"
#include "platform/automation/Exceptions.h"
#include "platform/office/XlsWorkbook.h"
#include "tests/export/XlsReadBack.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using qrv::InOutError;
using qrv::office::AtomicFile;
using qrv::office::XlsWorkbook;
using qrv::test::TempDir;

namespace {

QStringList entries(const TempDir& dir)
{
    // Hidden entries are listed too, so a leftover dot-named temporary file would also fail the
    // comparisons.
    return QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Files may grow to `limit` bytes while the object lives; writing past it fails as on a full disk.
class ScopedFileSizeLimit {
public:
    // Only the soft limit is lowered and the hard limit stays, which lets the destructor raise the
    // soft limit back.
    explicit ScopedFileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        // The signal would end the process; ignored, the write fails with EFBIG instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = previous_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// A workbook of about a megabyte.
void fill(XlsWorkbook& book)
{
    // 20000 rows, each with a number and a text, far beyond the 64 KiB limit used below.
    for (int row = 0; row < 20000; ++row) {
        book.SetNumber(row, 0, row + 0.125);
        book.SetText(row, 1, QStringLiteral("行 %1").arg(row));
    }
}

} // namespace

TEST(AtomicFile, TheTargetChangesOnlyOnCommit)
{
    TempDir dir;
    const QString path = dir.Write(QStringLiteral("out.xls"), "old");
    {
        AtomicFile file(path);
        file.Write("new ", 4);
        EXPECT_EQ(qrv::test::ReadFile(path), QByteArray("old"));
        // Restart drops the "new " written so far, so the committed target holds "content" alone.
        file.Restart();
        file.Write("content", 7);
        file.Commit();
    }
    EXPECT_EQ(qrv::test::ReadFile(path), QByteArray("content"));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("out.xls")});
}

TEST(AtomicFile, WithoutCommitTheTargetStaysAsItWas)
{
    TempDir dir;
    const QString existing = dir.Write(QStringLiteral("existing.xls"), "old");
    const QString fresh = dir.FilePath(QStringLiteral("fresh.xls"));
    // Leaving scope without Commit keeps an existing target untouched and never creates a fresh
    // one.
    for (const QString& path : {existing, fresh}) {
        AtomicFile file(path);
        file.Write("half", 4);
    }
    EXPECT_EQ(qrv::test::ReadFile(existing), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("existing.xls")});
}

TEST(AtomicFile, PathsThatCannotBeWrittenRaiseInOutError)
{
    TempDir dir;
    dir.Write(QStringLiteral("plain.txt"), "a file, not a folder");
    QDir(dir.Path()).mkdir(QStringLiteral("folder"));
    struct Case {
        QString path;
        int error;
    };
    // A missing parent gives ENOENT, a parent that is a plain file gives ENOTDIR, and a target
    // that is a folder gives EISDIR.
    const Case cases[] = {
        {dir.FilePath(QStringLiteral("missing/out.xls")), ENOENT},
        {dir.FilePath(QStringLiteral("plain.txt/out.xls")), ENOTDIR},
        {dir.FilePath(QStringLiteral("folder")), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        XlsWorkbook book;
        book.SetText(0, 0, QStringLiteral("x"));
        try {
            book.Save(c.path);
            ADD_FAILURE() << "no error";
        } catch (const InOutError& e) {
            EXPECT_TRUE(e.Message().contains(c.path)) << e.Message().toStdString();
            EXPECT_EQ(e.ErrorCode(), c.error) << e.Message().toStdString();
            EXPECT_EQ(e.ClassName(), QStringLiteral("EInOutError"));
        }
    }
    // Nothing may be left behind, not even inside the folder that was the target.
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("folder"), QStringLiteral("plain.txt")}));
    EXPECT_TRUE(QDir(dir.FilePath(QStringLiteral("folder"))).isEmpty());
}

TEST(AtomicFile, AFullDiskRaisesInOutErrorAndLeavesNoPartialFile)
{
    XlsWorkbook book;
    fill(book);
    try {
        book.Save(QStringLiteral("/dev/full"));
        ADD_FAILURE() << "no error";
    } catch (const InOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOSPC) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String("/dev/full"))) << e.Message().toStdString();
    }

    TempDir dir;
    const QString existing = dir.Write(QStringLiteral("report.xls"), "the previous export");
    const QString fresh = dir.FilePath(QStringLiteral("new.xls"));
    for (const QString& path : {existing, fresh}) {
        SCOPED_TRACE(path.toStdString());
        try {
            // The limit lives inside the try block, so it is lifted as the exception leaves the
            // block, before the handler runs and before the later saves.
            ScopedFileSizeLimit limit(64 * 1024);
            book.Save(path);
            ADD_FAILURE() << "no error";
        } catch (const InOutError& e) {
            EXPECT_EQ(e.ErrorCode(), EFBIG) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(qrv::test::ReadFile(existing), QByteArray("the previous export"));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("report.xls")});

    // With room again the same workbook saves.
    book.Save(fresh);
    // Reading the file back shows it is a whole workbook with all 20000 rows.
    const qrv::test::FreexlBook read(fresh);
    ASSERT_EQ(read.OpenResult(), FREEXL_OK);
    EXPECT_EQ(read.Rows(), 20000u);
}
