/*
 * Exercises the registry read from a file, the system code page, the mapping of Windows paths to
 * POSIX ones, and facts about the running user and executable. ScopedRegistry fills the registry
 * file inside a TempDir with the given text, or leaves it absent, for the length of its scope.
 */
#include "platform/os/System.h"
#include "platform/os/CodePage.h"
#include "platform/os/Registry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace qrv::os;

TEST(Registry, ReadsValuesOfAKeyFromTheRegistryFile)
{
    qrv::test::TempDir dir;
    qrv::test::ScopedRegistry reg(dir, "[HKEY_LOCAL_MACHINE\\Software\\QRV\\Cadrelle]\n"
                                       "ClientPath=/opt/qrv/client\n"
                                       "ProfileType=1\n");
    Registry r(Registry::Root::LocalMachine);
    ASSERT_TRUE(r.OpenKeyReadOnly(QStringLiteral("Software\\QRV\\Cadrelle")));
    // Value names match regardless of case: "clientpath" finds ClientPath. A value missing from
    // the key reads as an empty string.
    EXPECT_EQ(r.ReadString(QStringLiteral("clientpath")), QStringLiteral("/opt/qrv/client"));
    EXPECT_TRUE(r.ValueExists(QStringLiteral("ProfileType")));
    EXPECT_EQ(r.ReadString(QStringLiteral("ServerPath")), QString());
    // A failed open leaves no key open, so the next read of ClientPath gives an empty string
    // instead of the earlier key's value.
    EXPECT_FALSE(r.OpenKeyReadOnly(QStringLiteral("Software\\QRV\\Other")));
    EXPECT_EQ(r.ReadString(QStringLiteral("ClientPath")), QString());
    Registry user(Registry::Root::CurrentUser);
    // The section lies under HKEY_LOCAL_MACHINE, so the CurrentUser root does not see it.
    EXPECT_FALSE(user.OpenKeyReadOnly(QStringLiteral("Software\\QRV\\Cadrelle")));
}

TEST(Registry, MissingFileMeansNoKey)
{
    qrv::test::TempDir dir;
    qrv::test::ScopedRegistry reg(dir);
    Registry r(Registry::Root::LocalMachine);
    EXPECT_FALSE(r.OpenKeyReadOnly(QStringLiteral("Software\\QRV\\Cadrelle")));
}

TEST(Registry, SystemCodePageFromRegistryThenLocale)
{
    qrv::test::TempDir dir;
    {
        qrv::test::ScopedRegistry reg(dir, "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n"
                                           "ACP=950\n");
        EXPECT_EQ(CodePage::SystemAnsi(), 950);
    }
    // With no registry file the code page comes from the locale in LC_ALL, zh_CN giving 936;
    // LC_ALL is set back afterwards.
    qrv::test::ScopedRegistry none(dir);
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(CodePage::SystemAnsi(), 936);
    qputenv("LC_ALL", saved);
}

TEST(System, PosixPathsForWindowsPaths)
{
    QString temp = TempFolder();
    // TempFolder ends in a slash, which is dropped so the folder can be joined to the rest of each
    // expected path.
    temp.chop(1);
    EXPECT_EQ(ToPosixPath(QStringLiteral("C:\\Temp\\Log\\a.log")), temp + QStringLiteral("/Log/a.log"));
    // Only C:\Temp, in any case and as a whole folder name, maps to the temp folder. C:\Temporary
    // and other drives just lose the drive letter and have backslashes turned into slashes, and
    // relative paths stay relative.
    EXPECT_EQ(ToPosixPath(QStringLiteral("c:\\temp")), temp);
    EXPECT_EQ(ToPosixPath(QStringLiteral("C:\\Temporary")), QStringLiteral("/Temporary"));
    EXPECT_EQ(ToPosixPath(QStringLiteral("D:\\QRV\\Client\\")), QStringLiteral("/QRV/Client/"));
    EXPECT_EQ(ToPosixPath(QStringLiteral("Profile\\user\\")), QStringLiteral("Profile/user/"));
    EXPECT_EQ(ToPosixPath(QStringLiteral("/opt/qrv/")), QStringLiteral("/opt/qrv/"));
    // An absolute POSIX path counts as having a drive; a leading backslash or a bare name does
    // not.
    EXPECT_TRUE(HasDrive(QStringLiteral("D:\\Libs")));
    EXPECT_TRUE(HasDrive(QStringLiteral("/opt")));
    EXPECT_FALSE(HasDrive(QStringLiteral("\\C_PKG")));
    EXPECT_FALSE(HasDrive(QStringLiteral("C_PKG")));
}

TEST(System, UserTempAndExecutable)
{
    EXPECT_FALSE(UserName().isEmpty());
    EXPECT_TRUE(TempFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(ExecutablePath().endsWith(QStringLiteral("platform_tests")));
    EXPECT_TRUE(ExecutableFolder().endsWith(QLatin1Char('/')));
    // The address of UserName lies in the platform library, so the module path found from it names
    // that library rather than the test program.
    EXPECT_TRUE(ModulePathOf(reinterpret_cast<const void*>(&UserName)).contains(QStringLiteral("libqrv-platform")));
}
