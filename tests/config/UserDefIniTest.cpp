/*
 * Tests TUserDefIni, which keeps the key lines of the [VoucherFormatDef] section of UserDef.ini
 * and reads and writes format names under a key built from two parts, with "=" in the second part
 * stored as "$EQUAL$". Each test writes the file into a TempDir, builds the object over that
 * folder or over the client folder named in a ScopedRegistry, and then checks GetFormat,
 * SetFormat, ClearFormat, Lines and the file text. An absent key gives "<New>", and writing
 * "<New>" in either letter case removes the key.
 */
#include "config/UserDefINI.h"
#include "platform/automation/Exceptions.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using qrv::TUserDefIni;
using qrv::test::ScopedRegistry;
using qrv::test::TempDir;

namespace {

// Two sections, so the tests can show that only keys of [VoucherFormatDef] count and that the
// [Other] section survives a rewrite unchanged.
const QByteArray kFormats = "[Other]\n"
                            "KTRV31R_B5=elsewhere\n"
                            "[VoucherFormatDef]\n"
                            "KTRV31R_A4=凭证格式一\n"
                            "KTRV31R_list$EQUAL$1=Wide\n";

// Reads the file as UTF-8; an absent file gives "<missing>", so a failing check prints that
// instead of empty text.
QString contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

} // namespace

TEST(TUserDefIni, MissingFileMeansNoFormats)
{
    TempDir dir;
    const TUserDefIni formats(dir.Path());
    EXPECT_EQ(formats.FileName(), dir.FilePath("UserDef.ini"));
    EXPECT_TRUE(formats.Lines().isEmpty());
    EXPECT_EQ(formats.GetFormat("KTRV31R", "A4"), QStringLiteral("<New>"));
    // Construction and a lookup do not create the file.
    EXPECT_FALSE(QFileInfo::exists(formats.FileName()));
}

TEST(TUserDefIni, GetFormatLooksUpTheKeyOfTheSection)
{
    TempDir dir;
    dir.Write("UserDef.ini", kFormats);
    const TUserDefIni formats(dir.Path());
    // Lines holds only the key lines of the [VoucherFormatDef] section, in file order, without the
    // header or the [Other] key.
    EXPECT_EQ(formats.Lines(), QStringList({"KTRV31R_A4=凭证格式一", "KTRV31R_list$EQUAL$1=Wide"}));
    // Lookups ignore letter case and turn "list=1" into the stored "list$EQUAL$1", but they need
    // the whole key: "list" alone, a key of another section, or parts that do not make a stored
    // key all give "<New>".
    const struct {
        QString a, b, value;
    } cases[] = {
        {"KTRV31R", "A4", "凭证格式一"}, {"ktrv31r", "a4", "凭证格式一"}, {"KTRV31R", "list=1", "Wide"},
        {"KTRV31R", "list", "<New>"},    {"KTRV31R", "B5", "<New>"},      {"KTRV31", "R_A4x", "<New>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a + " / " + c.b).toStdString());
        EXPECT_EQ(formats.GetFormat(c.a, c.b), c.value);
    }
}

TEST(TUserDefIni, SetFormatWritesAndRereads)
{
    TempDir dir;
    dir.Write("UserDef.ini", kFormats);
    TUserDefIni formats(dir.Path());
    formats.SetFormat("KTRV31R", "list=2", "Narrow");
    formats.SetFormat("KTRV31R", "A4", "凭证格式二");
    EXPECT_EQ(formats.GetFormat("KTRV31R", "list=2"), QStringLiteral("Narrow"));
    EXPECT_EQ(formats.GetFormat("KTRV31R", "A4"), QStringLiteral("凭证格式二"));
    // A fresh object rereads the file, so this shows the value was written and not only held in
    // memory.
    EXPECT_EQ(TUserDefIni(dir.Path()).GetFormat("KTRV31R", "list=2"), QStringLiteral("Narrow"));
    const QString text = contentOf(dir.FilePath("UserDef.ini"));
    EXPECT_TRUE(text.contains("KTRV31R_list$EQUAL$2=Narrow\n")) << text.toStdString();
    // The rewrite keeps the other section with its line as it was.
    EXPECT_TRUE(text.contains("[Other]\nKTRV31R_B5=elsewhere\n")) << text.toStdString();
}

TEST(TUserDefIni, NewValueAndClearFormatRemoveTheKey)
{
    struct Case {
        const char* what;
        void (*remove)(TUserDefIni&);
    };
    // Each way of removing runs on its own copy of the file, so one case cannot hide another.
    const Case cases[] = {
        {"SetFormat <New>", [](TUserDefIni& f) { f.SetFormat("KTRV31R", "list=1", "<New>"); }},
        {"SetFormat <NEW>", [](TUserDefIni& f) { f.SetFormat("KTRV31R", "list=1", "<NEW>"); }},
        {"ClearFormat", [](TUserDefIni& f) { f.ClearFormat("KTRV31R", "list=1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("UserDef.ini", kFormats);
        TUserDefIni formats(dir.Path());
        c.remove(formats);
        EXPECT_EQ(formats.Lines(), QStringList{"KTRV31R_A4=凭证格式一"});
        EXPECT_EQ(TUserDefIni(dir.Path()).GetFormat("KTRV31R", "list=1"), QStringLiteral("<New>"));
        // The key is gone from the file as well as from Lines.
        EXPECT_FALSE(contentOf(dir.FilePath("UserDef.ini")).contains("$EQUAL$"));
    }
}

TEST(TUserDefIni, FailedWriteRaisesAndKeepsWhatWasRead)
{
    TempDir dir;
    // A plain file named client stands where the folder would be, so the write cannot succeed.
    dir.Write("client", "a file where the folder should be");
    TUserDefIni formats(dir.FilePath("client/"));
    EXPECT_THROW(formats.SetFormat("KTRV31R", "A4", "凭证格式一"), qrv::InOutError);
    // The failed SetFormat leaves the lines as they were read, which here is empty.
    EXPECT_TRUE(formats.Lines().isEmpty());
    EXPECT_EQ(formats.GetFormat("KTRV31R", "A4"), QStringLiteral("<New>"));
}

TEST(TUserDefIni, FileLiesInTheConfiguredClientFolder)
{
    TempDir dir;
    dir.Write("inst/client/UserDef.ini", kFormats);
    // The registry text gives the client folder with backslashes; FileName still resolves to the
    // file under that folder with forward slashes.
    ScopedRegistry registry(dir, "[HKEY_LOCAL_MACHINE\\Software\\QRV\\Cadrelle]\nClientPath=" +
                                     (dir.Path() + "inst\\client").toUtf8() + "\n");
    const TUserDefIni formats;
    EXPECT_EQ(formats.FileName(), dir.FilePath("inst/client/UserDef.ini"));
    EXPECT_EQ(formats.GetFormat("KTRV31R", "A4"), QStringLiteral("凭证格式一"));
}

TEST(TUserDefIni, WithoutAClientFolderNothingIsReadAndWritesFail)
{
    TempDir dir;
    // A registry with no client path leaves FileName empty; lookups still answer "<New>", but
    // writes throw.
    ScopedRegistry none(dir);
    TUserDefIni formats;
    EXPECT_EQ(formats.FileName(), QString());
    EXPECT_EQ(formats.GetFormat("KTRV31R", "A4"), QStringLiteral("<New>"));
    EXPECT_THROW(formats.SetFormat("KTRV31R", "A4", "x"), qrv::InOutError);
}
