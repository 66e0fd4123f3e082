#include "tests/apps/DaemonProcess.h"
#include "tests/module/Ktrv31Flow.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qrv;
using namespace qrv::test;

// The same day's work against the company's server on PostgreSQL: the window reaches it over the socket only,
// logged in as the shell's user.
TEST(Ktrv31OnTheDaemon, AStatementIsAddedChangedExportedAndDeletedOnPostgreSQL)
{
    if (!PgCluster::Require())
        return;
    TempDir dir;
    const appserver::StorageSettings storage = FreshSettings(appserver::DbKind::PostgreSQL, dir);
    // Another loopback address than the one that means "this process's server".
    Daemon daemon(StorageArguments(storage, dir) +
                      QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.2:0")},
                  dir.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    const QString address = QStringLiteral("127.0.0.2");
    {
        WindowHarness harness(address, daemon.Port(), kDemoPassword);
        harness.UseServer(address, daemon.Port());
        AddStatementFlow(harness, QStringLiteral("ktrv31-daemon"));
    }
    EXPECT_TRUE(daemon.Stop(SIGTERM)) << daemon.Errors().toStdString();
}
