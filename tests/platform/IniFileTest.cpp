/*
 * Tests IniFile, which reads and writes sectioned key=value files. Lookups ignore case in section
 * and key names, values are trimmed unless quoted, and the first of two duplicate keys wins. A
 * missing file reads as empty with no error, while an unreadable one reads as empty but sets
 * ErrorString. The file's byte encoding follows the locale in force when the object is built.
 * Writes persist for a fresh object on the same path, keep unrelated entries, and throw InOutError
 * when the file cannot be written.
 */
#include "platform/os/IniFile.h"
#include "platform/automation/Exceptions.h"
#include "platform/os/CodePage.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using qrv::os::IniFile;

TEST(IniFile, ReadsLikeWindowsProfileFiles)
{
    qrv::test::TempDir dir;
    // Mixes a leading ; comment line, CRLF and LF line ends, padded keys and values, a key
    // repeated with different case, and a quoted value.
    const QString path = dir.Write(QStringLiteral("a.ini"), "; comment\n"
                                                            "[Server Information]\r\n"
                                                            "  ComputerName = hostA;hostB;  \r\n"
                                                            "ServerPort=3000\n"
                                                            "serverport=4000\n"
                                                            "Quoted=\"  padded  \"\n"
                                                            "[WorkDLLPath]\n"
                                                            "Lib1=\\C_PKG\n"
                                                            "Lib2=D:\\Libs\n");
    IniFile ini(path);
    EXPECT_TRUE(ini.Exists());
    EXPECT_TRUE(ini.ErrorString().isEmpty());
    // Spaces around the key and value are trimmed, but the trailing semicolon stays part of the
    // value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("server information"), QStringLiteral("COMPUTERNAME")),
              QStringLiteral("hostA;hostB;"));
    // ServerPort appears twice, differing only in case; the first value, 3000, is returned and the
    // default 211 goes unused.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Server Information"), QStringLiteral("ServerPort"), 211), 3000);
    // The quotes are stripped and the spaces inside them kept.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server Information"), QStringLiteral("Quoted")),
              QStringLiteral("  padded  "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server Information"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("WorkDLLPath")), QStringList({"Lib1", "Lib2"}));
    // ReadSection gives keys only, while ReadSectionValues gives the key=value lines with
    // backslashes intact.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("WorkDLLPath")), QStringList({"Lib1=\\C_PKG", "Lib2=D:\\Libs"}));
    // A value that is not a number makes ReadInteger return its default.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("WorkDLLPath"), QStringLiteral("Lib1"), 7), 7);
}

TEST(IniFile, ReadsGbEncodedFiles)
{
    qrv::test::TempDir dir;
    const QByteArray gb = qrv::os::CodePage::FromUnicode(QStringLiteral("[格式]\nA_B=凭证格式一\n"), 936);
    // LC_ALL is set to a GBK locale only around construction and reset before the read, showing
    // that the encoding is chosen when the IniFile is built.
    qputenv("LC_ALL", "zh_CN.GBK");
    IniFile ini(dir.Write(QStringLiteral("gb.ini"), gb));
    qputenv("LC_ALL", "C.UTF-8");
    EXPECT_EQ(ini.ReadString(QStringLiteral("格式"), QStringLiteral("A_B")), QStringLiteral("凭证格式一"));
}

TEST(IniFile, MissingFileReadsAsEmpty)
{
    qrv::test::TempDir dir;
    IniFile missing(dir.FilePath(QStringLiteral("none.ini")));
    EXPECT_FALSE(missing.Exists());
    EXPECT_TRUE(missing.ErrorString().isEmpty());
    EXPECT_EQ(missing.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("def")),
              QStringLiteral("def"));
}

TEST(IniFile, UnreadableFileReadsAsEmptyWithAnError)
{
    // A file that opens but cannot be read, whatever the rights of the user running this.
    IniFile broken(QStringLiteral("/proc/self/mem"));
    // A read failure shows in ErrorString, yet reads still fall back to defaults and an empty
    // section list.
    EXPECT_FALSE(broken.ErrorString().isEmpty());
    EXPECT_EQ(broken.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_TRUE(broken.ReadSections().isEmpty());
}

TEST(IniFile, WritesKeepOtherEntriesAndFailLoudly)
{
    qrv::test::TempDir dir;
    const QString path = dir.Write(QStringLiteral("w.ini"), "[VoucherFormatDef]\nA_X=one\nA_Y=two\n");
    {
        IniFile ini(path);
        // Lower-case names update the existing A_X entry rather than adding a second section or
        // key.
        ini.WriteString(QStringLiteral("voucherformatdef"), QStringLiteral("a_x"), QStringLiteral("三"));
        // Writing to a section that does not exist creates it.
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("K"), QStringLiteral("v"));
        ini.DeleteKey(QStringLiteral("VoucherFormatDef"), QStringLiteral("A_Y"));
    }
    IniFile reread(path);
    // Only A_X remains, now holding 三, because A_Y was deleted.
    EXPECT_EQ(reread.ReadSectionValues(QStringLiteral("VoucherFormatDef")), QStringList({"A_X=三"}));
    EXPECT_EQ(reread.ReadString(QStringLiteral("Other"), QStringLiteral("K")), QStringLiteral("v"));

    IniFile nowhere(dir.FilePath(QStringLiteral("no/such/folder/x.ini")));
    // The parent folder does not exist, so the write cannot be saved and throws InOutError.
    EXPECT_THROW(nowhere.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")), qrv::InOutError);
    // The failed write leaves the object as it was.
    EXPECT_FALSE(nowhere.ValueExists(QStringLiteral("S"), QStringLiteral("K")));
}
