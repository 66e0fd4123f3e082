/*
 * Exercises the limits an ObjectServer enforces on its clients: greeting, frame and idle
 * deadlines, a size cap before the greeting, a cap on sessions, a cap on objects per connection, a
 * bound on unsent replies, and cancelling running calls on hang-up or shutdown. Each test calls
 * Start to run a server on its own thread through ServerThread. It then drives the server through
 * SocketConnection, the normal client, or through a raw QTcpSocket that writes hand-built frames.
 * The server's log lines are collected under mutex_, so tests can poll for the logged reason, and
 * a fresh client then checks the server still serves.
 */
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/transport/Frame.h"
#include "platform/transport/ObjectServer.h"
#include "platform/transport/SocketConnection.h"
#include "platform/transport/TransportErrors.h"
#include "tests/platform/transport/TransportFixtures.h"

#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace qrv::transport {
namespace {

using test::ServerThread;
using test::TransportProbe;
using test::WaitUntil;

// The probe's ProgId as a QString, used both for the factory and for the server's allowed list.
const QString kProbe = QString::fromLatin1(TransportProbe::kProgId);

// A server with short deadlines and small bounds, whose log the test reads.
class SessionLimitsTest : public ::testing::Test {
protected:
    // Ties kProbe to a factory that makes a new TransportProbe on each call, for as long as the
    // fixture lives.
    SessionLimitsTest() : probe_(kProbe, [] { return std::make_shared<TransportProbe>(); }) {}

    // Must run before Connect or Raw, since both read server_->Port(). The deadlines are short so
    // the timeout cases finish quickly, with idle (600 ms) twice the greeting and frame deadlines
    // (300 ms). adjust runs last, so a test's changes override these defaults.
    void Start(const std::function<void(ServerOptions&)>& adjust = {})
    {
        ServerOptions options;
        options.allowedProgIds = {kProbe};
        options.greetingTimeoutMs = 300;
        options.frameTimeoutMs = 300;
        options.idleTimeoutMs = 600;
        options.writeStallTimeoutMs = 500;
        // The server may call this from its own thread while the test reads log_ on the main
        // thread, hence the lock.
        options.log = [this](const QString& line) {
            std::lock_guard lock(mutex_);
            log_.append(line);
        };
        if (adjust)
            adjust(options);
        server_ = std::make_unique<ServerThread>(options);
    }

    // Opens a full client session, used for the well-behaved clients that must keep being served;
    // a refused client makes it throw ConnectionError.
    std::shared_ptr<SocketConnection> Connect() const
    {
        SocketConnection::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = server_->Port();
        return SocketConnection::Open(options);
    }

    // A bare TCP connection that sends nothing by itself, so the test decides exactly which bytes
    // the server sees; EXPECT is used because a gtest ASSERT cannot appear in a function that
    // returns a value.
    std::unique_ptr<QTcpSocket> Raw() const
    {
        auto raw = std::make_unique<QTcpSocket>();
        raw->connectToHost(QStringLiteral("127.0.0.1"), server_->Port());
        EXPECT_TRUE(raw->waitForConnected(10000));
        return raw;
    }

    // The Hello request with id 1 and kProtocolVersion as its one argument, framed as the raw
    // tests must send it first.
    static QByteArray Greeting()
    {
        return WrapFrame(EncodeRequest(Request{1, CallKind::Hello, 0, {}, {}, {kProtocolVersion}}));
    }

    // Whether the server closed the raw connection (it may first have answered).
    static bool Closed(QTcpSocket& raw)
    {
        // Each poll waits up to 50 ms for data and discards it, since the server may answer before
        // closing; the loop ends when the socket reports UnconnectedState or WaitUntil gives up
        // after 10 s.
        return WaitUntil([&] {
            raw.waitForReadyRead(50);
            raw.readAll();
            return raw.state() == QAbstractSocket::UnconnectedState;
        });
    }

    // Matches text as a substring of any collected line; the line can arrive after the socket
    // closes, hence the wait.
    bool Logged(const QString& text)
    {
        return WaitUntil([&] {
            std::lock_guard lock(mutex_);
            for (const QString& line : log_)
                if (line.contains(text))
                    return true;
            return false;
        });
    }

    ScopedOleClass probe_;
    std::unique_ptr<ServerThread> server_;
    std::mutex mutex_;
    QStringList log_;
};

// Each case leaves a raw connection stalled in a different way and expects the server to close it
// and log the matching reason. After each case a new client's first Next must answer 1, which
// shows that the server still serves and that the object is new.
TEST_F(SessionLimitsTest, SilentAndUnfinishedConnectionsAreClosedInTime)
{
    Start();
    // An Invoke of Next on object id 1 with request id 2; only its form less the last byte is
    // sent, after a complete greeting.
    const QByteArray call = WrapFrame(EncodeRequest(Request{2, CallKind::Invoke, 1, {}, QStringLiteral("Next"), {}}));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"a connection that says nothing", {}, "it did not greet in time"},
        {"a greeting that never ends", Greeting().left(7), "it did not greet in time"},
        {"a frame that never ends", Greeting() + call.left(call.size() - 1), "a message did not arrive whole in time"},
        {"a session that goes quiet", Greeting(), "it was idle too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto raw = Raw();
        raw->write(c.bytes);
        raw->flush();
        EXPECT_TRUE(Closed(*raw));
        EXPECT_TRUE(Logged(QString::fromLatin1(c.reason)));
        auto good = Connect();
        EXPECT_EQ(OleCall(good->CreateObject(kProbe), QStringLiteral("Next")).toInt(), 1);
    }
}

// The 4-byte big-endian header announces 4097 bytes, one over the 4096-byte limit before a
// greeting, yet only 100 bytes follow, so the server must refuse on the header alone. A normal
// session then echoes 100000 bytes to show the larger limit holds after the greeting.
TEST_F(SessionLimitsTest, BeforeItsGreetingAClientMaySendNothingLargerThanAGreeting)
{
    Start();
    auto raw = Raw();
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(quint32(4097), header.data());
    raw->write(header + QByteArray(100, 'x'));
    raw->flush();
    EXPECT_TRUE(Closed(*raw));
    EXPECT_TRUE(Logged(QStringLiteral("exceeds the limit of 4096 bytes")));
    // After the greeting the usual limit holds.
    auto good = Connect();
    const Variant probe = good->CreateObject(kProbe);
    EXPECT_EQ(OleCall(probe, QStringLiteral("Echo"), {QByteArray(100000, 'y')}).toByteArray().size(), 100000);
}

TEST_F(SessionLimitsTest, ClientsBeyondTheCapAreTurnedAwayAndTheOthersServed)
{
    Start([](ServerOptions& o) { o.maxSessions = 2; });
    auto first = Connect();
    auto second = Connect();
    // The third client must arrive only after both sessions are counted, or it could be accepted
    // in place of one of them.
    ASSERT_TRUE(WaitUntil([&] { return server_->SessionCount() == 2; }));
    EXPECT_THROW(Connect(), ConnectionError);
    EXPECT_TRUE(Logged(QStringLiteral("refused a client: 2 clients are served already")));
    EXPECT_EQ(OleCall(first->CreateObject(kProbe), QStringLiteral("Add"), {1, 2}).toInt(), 3);
    second->Close();
    ASSERT_TRUE(WaitUntil([&] { return server_->SessionCount() == 1; }));
    EXPECT_NO_THROW(Connect());
}

TEST_F(SessionLimitsTest, AConnectionHoldsOnlySoManyObjects)
{
    // Three creates fill the cap of 3, the fourth must fail with the cap in its message, and the
    // same connection must keep working afterwards.
    Start([](ServerOptions& o) { o.maxObjectsPerClient = 3; });
    auto connection = Connect();
    QVariantList held;
    for (int i = 0; i < 3; ++i)
        held.append(connection->CreateObject(kProbe));
    try {
        connection->CreateObject(kProbe);
        ADD_FAILURE() << "a fourth object was created";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Too many objects on one connection (at most 3)"));
    }
    // Releasing one makes room, and the connection served on throughout.
    held.removeLast();
    EXPECT_TRUE(WaitUntil([&] {
        try {
            held.append(connection->CreateObject(kProbe));
            return true;
        } catch (const Exception&) {
            return false;
        }
    }));
}

// A raw client creates a probe and then stops reading while it sends 400 Echo requests of 64 KiB
// each, about 25 MiB of replies against a 256 KiB bound. The server must log that it stopped
// serving that client and must run fewer than 400 echoes, while another session keeps working. The
// idle deadline is raised to 60 s so it cannot close the raw client first.
TEST_F(SessionLimitsTest, AClientThatDoesNotReadItsRepliesIsServedNoFurther)
{
    Start([](ServerOptions& o) {
        o.maxUnsentReplyBytes = 256 * 1024;
        o.idleTimeoutMs = 60000;
    });
    auto good = Connect();
    const Variant probe = good->CreateObject(kProbe);

    auto raw = Raw();
    raw->write(Greeting());
    raw->write(WrapFrame(EncodeRequest(Request{2, CallKind::Create, 0, kProbe, {}, {}})));
    // Waits for the Create reply before the flood, since the Echo requests target object id 1, the
    // one this Create is expected to produce.
    ASSERT_TRUE(WaitUntil([&] {
        raw->waitForReadyRead(50);
        return raw->bytesAvailable() > 0;
    }));
    raw->readAll();
    // From now on this client takes nothing more from the wire.
    raw->setReadBufferSize(1);
    const int before = TransportProbe::Echoes;
    // Hundreds of requests that each ask for a large reply, and not a byte of the replies read.
    constexpr int kRequests = 400;
    const QByteArray payload(64 * 1024, 'z');
    for (int i = 0; i < kRequests; ++i) {
        raw->write(WrapFrame(
            EncodeRequest(Request{quint64(3 + i), CallKind::Invoke, 1, {}, QStringLiteral("Echo"), {payload}})));
        // Short waits let the writes make progress without blocking the loop once the server stops
        // reading.
        raw->waitForBytesWritten(5);
    }
    EXPECT_TRUE(WaitUntil([&] {
        raw->waitForBytesWritten(20);
        std::lock_guard lock(mutex_);
        return log_.join(u'\n').contains(QStringLiteral("it did not read its replies"));
    })) << log_.join(u'\n').toStdString();
    // Echoes is shared by every probe, hence the difference from before; fewer than 400 shows the
    // server stopped running this client's requests, not merely sending their replies.
    EXPECT_LT(TransportProbe::Echoes - before, kRequests);
    EXPECT_EQ(OleCall(probe, QStringLiteral("Add"), {20, 22}).toInt(), 42);
}

// Runs the same scenario on two fresh servers: a raw client starts WaitForCancel, then either the
// client aborts or the server stops, and CancelsSeen must rise by exactly one.
TEST_F(SessionLimitsTest, WhatASessionRunsIsCancelledWhenItsClientHangsUpOrTheServerStops)
{
    for (const bool serverStops : {false, true}) {
        SCOPED_TRACE(serverStops ? "the server stops" : "the client hangs up");
        Start();
        const int before = TransportProbe::CancelsSeen;
        auto raw = Raw();
        raw->write(Greeting());
        raw->write(WrapFrame(EncodeRequest(Request{2, CallKind::Create, 0, kProbe, {}, {}})));
        raw->write(WrapFrame(EncodeRequest(Request{3, CallKind::Invoke, 1, {}, QStringLiteral("WaitForCancel"), {}})));
        raw->flush();
        // Live above zero shows the probe exists; the 100 ms sleep gives the Invoke time to start
        // WaitForCancel before the hang-up.
        ASSERT_TRUE(WaitUntil([&] { return TransportProbe::Live > 0; }));
        QThread::msleep(100);
        if (serverStops)
            server_->Stop();
        else
            raw->abort();
        EXPECT_TRUE(WaitUntil([&] { return TransportProbe::CancelsSeen == before + 1; }));
        // Tears the server down before the next round's Start; Stop returns early if the thread
        // has already ended.
        server_.reset();
    }
}

} // namespace
} // namespace qrv::transport
