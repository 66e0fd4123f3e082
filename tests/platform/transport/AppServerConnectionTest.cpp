/*
 * Checks that AppServerConnection creates the registered probe in this process when the address is
 * the loopback literal, and goes through a real ServerThread socket for any other address. It also
 * checks that failures on either path surface as exceptions. The fixture registers the probe with
 * ScopedOleClass and starts a server that serves it, so both paths are open in every test.
 */
#include "platform/transport/AppServerConnection.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/transport/ObjectServer.h"
#include "platform/transport/TransportErrors.h"
#include "tests/platform/transport/TransportFixtures.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace qrv::transport {
namespace {

using test::ServerThread;
using test::TransportProbe;
using test::WaitUntil;

const QString kProbe = QString::fromLatin1(TransportProbe::kProgId);

class AppServerConnectionTest : public ::testing::Test {
protected:
    AppServerConnectionTest() : probe_(kProbe, [] { return std::make_shared<TransportProbe>(); })
    {
        ServerOptions options;
        options.allowedProgIds = {kProbe.toUpper()};
        server_ = std::make_unique<ServerThread>(options);
    }

    ScopedOleClass probe_;
    std::unique_ptr<ServerThread> server_;
};

TEST_F(AppServerConnectionTest, TheLoopbackAddressCreatesTheServerInThisProcessWithoutASocket)
{
    AppServerConnection connection(kProbe);
    connection.SetAddress(QStringLiteral("127.0.0.1"));
    connection.SetPort(server_->Port()); // a server is there, and must not be used
    connection.Open();
    EXPECT_TRUE(connection.IsLocal());
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(OleCall(connection.AppServer(), QStringLiteral("Add"), {2, 3}).toInt(), 5);
    // No session on the server shows the port was never dialled, although it was set and
    // listening.
    EXPECT_EQ(server_->SessionCount(), 0);
    connection.Close();
    EXPECT_FALSE(connection.Connected());
    EXPECT_TRUE(VarIsEmpty(connection.AppServer()));
}

TEST_F(AppServerConnectionTest, AnyOtherAddressReachesTheServerOverTheSocket)
{
    AppServerConnection connection(kProbe);
    // The name localhost is not the loopback literal, so this takes the socket path even though it
    // ends on the same machine.
    connection.SetAddress(QStringLiteral("localhost"));
    connection.SetPort(server_->Port());
    connection.Open();
    EXPECT_FALSE(connection.IsLocal());
    EXPECT_EQ(OleCall(connection.AppServer(), QStringLiteral("Add"), {2, 3}).toInt(), 5);
    EXPECT_EQ(server_->SessionCount(), 1);
    connection.Close();
    // The server notices the close on its own thread, hence the wait rather than an immediate
    // check.
    EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }));
}

TEST_F(AppServerConnectionTest, FailuresNameWhatIsMissing)
{
    // On the local path an unregistered prog id fails with the automation error text, and the
    // connection stays closed.
    AppServerConnection local(QStringLiteral("Qrv.NotInstalledHere"));
    try {
        local.Open();
        FAIL() << "created a class nobody registered";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid class string"));
    }
    EXPECT_FALSE(local.Connected());

    QTcpServer closed; // a port nobody listens on any more
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Only the port number is kept; after close nobody accepts there, so Open must raise
    // ConnectionError.
    const quint16 port = closed.serverPort();
    closed.close();
    AppServerConnection remote(kProbe);
    remote.SetAddress(QStringLiteral("localhost"));
    remote.SetPort(port);
    EXPECT_THROW(remote.Open(), ConnectionError);
    EXPECT_FALSE(remote.Connected());
}

} // namespace
} // namespace qrv::transport
