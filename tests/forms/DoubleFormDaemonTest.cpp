#include "tests/apps/DaemonProcess.h"
#include "tests/forms/DoubleWindow.h"
#include "tests/platform/appserver/StorageBackends.h"

#include <QAbstractButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;
using namespace qrv::test::doubleform;

// The window as an accountant's machine runs it against the company's server: everything goes over the socket,
// logged in as the shell's user.
TEST(DoubleFormOnTheDaemon, AddLinesSaveRequeryModifyAndDeleteOverTheSocket)
{
    TempDir dir;
    const appserver::StorageSettings storage = FreshSettings(appserver::DbKind::SQLite, dir);
    // Another loopback address than the one that means "this process's server".
    Daemon daemon(StorageArguments(storage, dir) +
                      QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.2:0")},
                  dir.Path());
    // Nothing can connect until the daemon reports that it listens; its error output is shown if
    // it never does.
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    const QString address = QStringLiteral("127.0.0.2");

    // The harness logs in to the daemon's address and port with the demo password, and the
    // window's calls go to the same server.
    WindowHarness harness(address, daemon.Port(), kDemoPassword);
    harness.UseServer(address, daemon.Port());
    auto window = openWindow(harness);
    ASSERT_TRUE(window->Main()->Active());
    // The status pane shows the daemon's own address and port, not a local server.
    EXPECT_EQ(window->StatusText(4), QStringLiteral("%1 - %2").arg(address).arg(daemon.Port()));
    // Without KeepOnAdd, saving returns to browse instead of starting another document.
    window->KeepOnAdd = false;

    WindowHarness::Press(window.get(), Qt::Key_F5);
    typeHead(window.get(), QStringLiteral("51"));
    WindowHarness::Press(window.get(), Qt::Key_Down, Qt::ControlModifier);
    typeCell(*window, "TD006", QStringLiteral("1001"));
    typeCell(*window, "TD007", QStringLiteral("120.25"));
    WindowHarness::Press(window.get(), Qt::Key_F12);
    ASSERT_FALSE(window->LastSaveFailed);
    EXPECT_EQ(storedLines(*window, QStringLiteral("51")), QStringList{QStringLiteral("0001 1001 120.25")});

    // The current document comes back from the server by its key.
    window->btnReFresh->click();
    ASSERT_TRUE(window->Main()->Active());
    EXPECT_EQ(window->Main()->FieldByName(QStringLiteral("TC003"))->AsString(), QStringLiteral("51"));
    ASSERT_EQ(window->Body()->RecordCount(), 1);

    WindowHarness::Press(window.get(), Qt::Key_F7);
    window->Body()->First();
    typeCell(*window, "TD007", QStringLiteral("130"));
    WindowHarness::Press(window.get(), Qt::Key_F12);
    ASSERT_FALSE(window->LastSaveFailed);
    EXPECT_EQ(storedLines(*window, QStringLiteral("51")), QStringList{QStringLiteral("0001 1001 130")});

    // Deleting the document leaves no stored lines for key 51.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000001"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F8);
    EXPECT_TRUE(storedLines(*window, QStringLiteral("51")).isEmpty());
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
    // The window is destroyed while the daemon is still running; the daemon is then stopped with
    // SIGTERM.
    window.reset();
    EXPECT_TRUE(daemon.Stop(SIGTERM));
}
