/*
 * Checks how the os layer places the program's folders. It covers which folders count as the
 * system's installed program folders, how the user's config, data and state folders follow the XDG
 * variables or fall back under HOME, and how a user's configuration file is looked up. Environment
 * variables are changed through ScopedEnv objects for the length of a block, where std::nullopt
 * unsets one, and TempDir supplies a throwaway folder to point them at.
 */
#include "platform/os/StandardPaths.h"
#include "platform/os/System.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

using qrv::test::ScopedEnv;
using qrv::test::TempDir;

namespace {

TEST(StandardPathsTest, OnlyTheSystemsProgramFoldersCountAsInstalled)
{
    // The expected answers assume the prefix /usr, so a build for any other prefix skips the test
    // rather than failing it.
    if (QStringLiteral(QRV_INSTALL_PREFIX) != QLatin1String("/usr"))
        GTEST_SKIP() << "built for the prefix " << QRV_INSTALL_PREFIX << ", the table is for /usr";
    // A missing trailing slash, a doubled slash and a "." step still count as installed, so
    // folders are compared after normalising; subfolders of bin, other prefixes and the empty
    // string do not count.
    const struct {
        const char* folder;
        bool installed;
    } cases[] = {
        {"/usr/bin/", true},
        {"/usr/bin", true},
        {"/usr/sbin/", true},
        {"/usr//bin/./", true},
        {"/usr/local/bin/", false},
        {"/usr/bin/qrv/", false},
        {"/opt/qrv/bin/", false},
        {"/home/user/KTRV31C/build/bin/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qrv::os::IsInstalledFolder(QString::fromUtf8(c.folder)), c.installed) << c.folder;
    // The tests run from the build tree, which keeps its files beside itself.
    EXPECT_FALSE(qrv::os::RunsInstalled());
    EXPECT_EQ(qrv::os::ModuleFolder(), qrv::os::ExecutableFolder());
}

TEST(StandardPathsTest, UserFoldersFollowTheXdgVariablesElseTheHomeFolder)
{
    TempDir home;
    const ScopedEnv homeVariable("HOME", home.Path().toUtf8());
    const struct {
        const char* variable;
        QString (*folder)();
        const char* fallback;
    } cases[] = {
        {"XDG_CONFIG_HOME", qrv::os::UserConfigFolder, ".config/qrv/"},
        {"XDG_DATA_HOME", qrv::os::UserDataFolder, ".local/share/qrv/"},
        {"XDG_STATE_HOME", qrv::os::UserStateFolder, ".local/state/qrv/"},
    };
    for (const auto& c : cases) {
        {
            const ScopedEnv unset(c.variable, std::nullopt);
            // With the variable unset, the fallback is joined to the home path with no separator,
            // so Path() is expected to end in a slash.
            EXPECT_EQ(c.folder(), home.Path() + QLatin1String(c.fallback)) << c.variable;
        }
        {
            const ScopedEnv set(c.variable, QByteArray("/srv/x//y/"));
            // The doubled slash collapses and qrv/ is appended: "/srv/x//y/" gives
            // "/srv/x/y/qrv/".
            EXPECT_EQ(c.folder(), QStringLiteral("/srv/x/y/qrv/")) << c.variable;
        }
        {
            // A relative value is to be ignored, as the base directory standard says.
            const ScopedEnv relative(c.variable, QByteArray("relative/folder"));
            EXPECT_EQ(c.folder(), home.Path() + QLatin1String(c.fallback)) << c.variable;
        }
    }
}

TEST(StandardPathsTest, TheUsersConfigurationTakesThePlaceOfTheSystems)
{
    TempDir config;
    const ScopedEnv variable("XDG_CONFIG_HOME", config.Path().toUtf8());
    const QString own = config.Write(QStringLiteral("qrv/CadrelleC.ini"), "[Server Information]\n");
    // own is the path Write returned, so the lookup must pick the user's copy under
    // XDG_CONFIG_HOME.
    EXPECT_EQ(qrv::os::InstalledConfigFile(QStringLiteral("CadrelleC.ini")), own);
    // A folder of that name is no configuration; nothing found is an empty name, not a guess.
    QDir().mkpath(config.FilePath(QStringLiteral("qrv/folder.ini")));
    EXPECT_EQ(qrv::os::InstalledConfigFile(QStringLiteral("folder.ini")), QString());
    EXPECT_EQ(qrv::os::InstalledConfigFile(QStringLiteral("no-such-file.ini")), QString());
    EXPECT_EQ(qrv::os::SystemConfigFolder(), QStringLiteral("/etc/qrv/"));
    EXPECT_EQ(qrv::os::ServerStateFolder(), QStringLiteral("/var/lib/qrv/"));
}

} // namespace
