/*
 * Runs an ObjectServer on a ServerThread and talks to it through SocketConnection proxies or raw
 * QTcpSockets. It covers late-bound calls with values and by-reference arguments, remote errors
 * raised with their class, per-client objects and threads, release of objects with their proxy or
 * connection, and the gates of connection key, login, protocol version and TLS. SetUp gives each
 * test a fresh server, and some tests replace it with one built from other options before
 * connecting. Sessions end on the server's side asynchronously, so tests poll with WaitUntil
 * rather than checking at once. Misbehaving input goes over raw sockets, where a greeting must
 * come before anything else.
 */
#include "platform/transport/ObjectServer.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/transport/Frame.h"
#include "platform/transport/SocketConnection.h"
#include "platform/transport/TransportErrors.h"
#include "tests/platform/transport/TransportFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificate.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace qrv::transport {
namespace {

using test::ServerThread;
using test::TransportProbe;
using test::WaitUntil;

// 65536 bytes, used both as the server's frame limit and for the buffer that reads raw replies.
constexpr qint64 kServerFrameLimit = 64 * 1024;
const QString kProbe = QString::fromLatin1(TransportProbe::kProgId);
// Registered in this process but left out of allowedProgIds.
const QString kNotServed = QStringLiteral("Qrv.NotServed");
// Allowed by the server but never registered, so creation gets past the allow list and fails
// later.
const QString kServedButUnknown = QStringLiteral("Qrv.NobodyRegistered");

class ObjectServerTest : public ::testing::Test {
protected:
    ObjectServerTest()
        : probe_(kProbe, [] { return std::make_shared<TransportProbe>(); }),
          notServed_(kNotServed, [] { return std::make_shared<TransportProbe>(); })
    {
    }

    void SetUp() override { server_ = std::make_unique<ServerThread>(Options()); }

    ServerOptions Options(const QString& key = QString()) const
    {
        ServerOptions options;
        options.connectionKey = key;
        // The probe is allowed in upper case, yet CreatesOnlyServedClasses creates it in lower
        // case, so the server's check must ignore case.
        options.allowedProgIds = {kProbe.toUpper(), kServedButUnknown};
        options.maxFrameSize = kServerFrameLimit;
        return options;
    }

    std::shared_ptr<SocketConnection> Connect(const QString& key = QString(), int timeoutMs = 30000,
                                              const QString& user = QString(),
                                              const QString& password = QString()) const
    {
        SocketConnection::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = server_->Port();
        options.connectionKey = key;
        options.timeoutMs = timeoutMs;
        options.user = user;
        options.password = password;
        return SocketConnection::Open(options);
    }

    // A socket that has greeted the server properly, for sending raw bytes afterwards.
    std::unique_ptr<QTcpSocket> RawGreeted() const
    {
        auto raw = std::make_unique<QTcpSocket>();
        raw->connectToHost(QStringLiteral("127.0.0.1"), server_->Port());
        EXPECT_TRUE(raw->waitForConnected(10000));
        // The greeting carries the protocol version with an empty user and password. Its reply is
        // read and discarded, so later reads see only what the raw bytes provoke.
        raw->write(WrapFrame(EncodeRequest(Request{1, CallKind::Hello, 0, {}, {}, {kProtocolVersion, {}, {}}})));
        EXPECT_TRUE(raw->waitForReadyRead(10000));
        raw->readAll();
        return raw;
    }

    // Sends the requests on a raw socket and answers the replies the server sent before it hung up.
    QList<Reply> RepliesUntilHungUp(const QList<Request>& requests) const
    {
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), server_->Port());
        EXPECT_TRUE(raw.waitForConnected(10000));
        for (const Request& request : requests)
            raw.write(WrapFrame(EncodeRequest(request)));
        // Polling waitForReadyRead keeps pulling data into the socket's buffer until the server
        // disconnects; readAll afterwards still returns everything that arrived.
        EXPECT_TRUE(WaitUntil([&] {
            raw.waitForReadyRead(50);
            return raw.state() == QAbstractSocket::UnconnectedState;
        }));
        FrameBuffer frames(kServerFrameLimit);
        frames.Append(raw.readAll());
        QList<Reply> replies;
        while (const auto answer = frames.Next())
            replies.append(DecodeReply(*answer, CborLimits()));
        return replies;
    }

    ScopedOleClass probe_;
    ScopedOleClass notServed_;
    std::unique_ptr<ServerThread> server_;
};

TEST_F(ObjectServerTest, CallsMethodsAndProperties)
{
    auto connection = Connect();
    const Variant calc = connection->CreateObject(kProbe);
    // Member names match whatever their case, and a non-Latin string set as Name comes back
    // unchanged.
    EXPECT_EQ(OleCall(calc, QStringLiteral("add"), {2, 40}).toInt(), 42);
    OleSet(calc, QStringLiteral("Name"), QStringLiteral("采购单"));
    EXPECT_EQ(OleGet(calc, QStringLiteral("NAME")).toString(), QStringLiteral("采购单"));
    // A method read as a property, as late binding allows.
    EXPECT_EQ(OleGet(calc, QStringLiteral("Next")).toInt(), 1);
}

TEST_F(ObjectServerTest, ValuesCrossTheWireUnchanged)
{
    auto connection = Connect();
    const Variant calc = connection->CreateObject(kProbe);
    for (const auto& sample : test::SampleValues()) {
        // A sample without an expected value must come back exactly as sent; the others name what
        // the round trip turns them into.
        const Variant expected = sample.expected.isValid() ? sample.expected : sample.value;
        EXPECT_TRUE(test::SameVariant(OleCall(calc, QStringLiteral("Echo"), {sample.value}), expected)) << sample.name;
    }
}

TEST_F(ObjectServerTest, ByReferenceArgumentsComeBack)
{
    auto connection = Connect();
    const Variant calc = connection->CreateObject(kProbe);
    QVariantList args{QStringLiteral("left"), 7};
    // Swap writes both arguments back into args, and FillGrid puts a 2-D array into the empty slot
    // it was given.
    OleCall(calc, QStringLiteral("Swap"), args);
    EXPECT_EQ(args, (QVariantList{7, QStringLiteral("left")}));

    QVariantList grid{VarEmpty()};
    OleCall(calc, QStringLiteral("FillGrid"), grid);
    ASSERT_EQ(VarArrayDimCount(grid[0]), 2);
    EXPECT_EQ(VarArrayGet(grid[0], 0, 0).toString(), QStringLiteral("a"));
    EXPECT_EQ(VarArrayGet(grid[0], 1, 1).toInt(), 2);
}

TEST_F(ObjectServerTest, RemoteErrorsAreRaisedWithTheirClassAndMessage)
{
    auto connection = Connect();
    const Variant calc = connection->CreateObject(kProbe);
    // Each case names the remote exception class and a part of its message; an empty part accepts
    // any message.
    const struct {
        const char* name;
        QString method;
        QVariantList args;
        QString className;
        QString message;
    } cases[] = {
        {"automation", QStringLiteral("Fail"), {QStringLiteral("ole")}, "EOleError", "probe failed"},
        {"convert", QStringLiteral("Fail"), {QStringLiteral("convert")}, "EConvertError", "'x' is not a valid integer"},
        {"database", QStringLiteral("Fail"), {QStringLiteral("db")}, "EDBEngineError", "deadlock"},
        {"standard", QStringLiteral("Fail"), {QStringLiteral("std")}, "Exception", "plain failure"},
        {"unknown name", QStringLiteral("NoSuchMethod"), {}, "EOleError", "Unknown name"},
        {"wrong argument count", QStringLiteral("Add"), {1}, "EOleError", ""},
        {"object as result", QStringLiteral("Self"), {}, "EOleError", "automation object"},
    };
    // A failed call must leave the caller's argument list as it was, so it is compared with a copy
    // taken before the call.
    for (const auto& c : cases) {
        QVariantList args = c.args;
        const QVariantList before = args;
        try {
            OleCall(calc, c.method, args);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), c.className) << c.name;
            EXPECT_TRUE(e.Message().contains(c.message)) << c.name << ": " << e.what();
        }
        EXPECT_EQ(args, before) << c.name << ": a failed call must not change the arguments";
    }
    // The EConvertError class must also arrive as the client-side ConvertError type, not just
    // carry its name.
    EXPECT_THROW(OleCall(calc, QStringLiteral("Fail"), {QStringLiteral("convert")}), ConvertError);
    // The connection survives all of them.
    EXPECT_EQ(OleCall(calc, QStringLiteral("Add"), {1, 1}).toInt(), 2);
}

TEST_F(ObjectServerTest, AnObjectArgumentFailsBeforeSending)
{
    auto connection = Connect();
    const Variant calc = connection->CreateObject(kProbe);
    // The proxy itself cannot be sent as an argument. The error is raised on this side, and the
    // connection keeps serving calls.
    EXPECT_THROW(OleCall(calc, QStringLiteral("Echo"), {calc}), AutomationError);
    EXPECT_EQ(OleCall(calc, QStringLiteral("Add"), {1, 2}).toInt(), 3);
}

TEST_F(ObjectServerTest, CreatesOnlyServedClasses)
{
    auto connection = Connect();
    const struct {
        QString progId;
        const char* message;
    } cases[] = {
        {kNotServed, "not served"},
        {kServedButUnknown, "Invalid class string"},
    };
    // kNotServed is stopped by the allow list with "not served". kServedButUnknown passes the
    // allow list and fails at class lookup with "Invalid class string".
    for (const auto& c : cases) {
        try {
            connection->CreateObject(c.progId);
            ADD_FAILURE() << c.progId.toStdString();
        } catch (const AutomationError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.what();
        }
    }
    EXPECT_TRUE(VarIsDispatch(connection->CreateObject(kProbe.toLower())));
}

TEST_F(ObjectServerTest, ClientsHaveSeparateObjectsOnSeparateThreads)
{
    // Two connections make two sessions. Each probe counts Next from 1 on its own and runs on its
    // own thread, which is neither the other's nor the test's.
    auto first = Connect();
    auto second = Connect();
    const Variant a = first->CreateObject(kProbe);
    const Variant b = second->CreateObject(kProbe);
    EXPECT_EQ(OleCall(a, QStringLiteral("Next")).toInt(), 1);
    EXPECT_EQ(OleCall(a, QStringLiteral("Next")).toInt(), 2);
    EXPECT_EQ(OleCall(b, QStringLiteral("Next")).toInt(), 1);
    const qlonglong threadA = OleCall(a, QStringLiteral("ThreadId")).toLongLong();
    const qlonglong threadB = OleCall(b, QStringLiteral("ThreadId")).toLongLong();
    EXPECT_NE(threadA, threadB);
    EXPECT_NE(threadA, qlonglong(reinterpret_cast<quintptr>(QThread::currentThread())));
    EXPECT_EQ(server_->SessionCount(), 2);
}

TEST_F(ObjectServerTest, ObjectsAreReleasedWithTheirProxyAndWithTheConnection)
{
    // Live counts probes alive in this process, server side included; comparing against the
    // starting value keeps the test independent of leftovers from other tests.
    const int before = TransportProbe::Live;
    auto connection = Connect();
    Variant kept = connection->CreateObject(kProbe);
    {
        // Dropping the last proxy of an object must make the server release it: Live falls by one
        // while the kept object still answers from its own counter.
        Variant dropped = connection->CreateObject(kProbe);
        ASSERT_TRUE(WaitUntil([&] { return TransportProbe::Live == before + 2; }));
    }
    EXPECT_TRUE(WaitUntil([&] { return TransportProbe::Live == before + 1; }));
    EXPECT_EQ(OleCall(kept, QStringLiteral("Next")).toInt(), 1);

    // Resetting the connection releases every object left on it and ends the session. The proxy
    // outlives it, and a call through it raises ConnectionError mentioning closed.
    connection.reset();
    EXPECT_TRUE(WaitUntil([&] { return TransportProbe::Live == before && server_->SessionCount() == 0; }));
    try {
        OleCall(kept, QStringLiteral("Next"));
        ADD_FAILURE() << "a call through a closed connection succeeded";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("closed"))) << e.what();
    }
}

// What a misbehaving peer sends; each must cost it its connection and nobody else anything.
TEST_F(ObjectServerTest, BadFramesCloseOnlyTheirConnection)
{
    // The good client holds one session and calls Next once, so its counter is at 1 before the bad
    // peers arrive.
    auto good = Connect();
    const Variant calc = good->CreateObject(kProbe);
    OleCall(calc, QStringLiteral("Next"));

    const QByteArray validCall = EncodeRequest(Request{2, CallKind::Invoke, 1, {}, QStringLiteral("Next"), {}});
    // The cases are a huge length header; a header announcing 65537 bytes, one over the limit; a
    // well-framed payload that does not decode; a valid call before any greeting; a second Hello;
    // and a frame cut after its header and two payload bytes. Only the last leaves the server
    // waiting, so the client aborts that one itself.
    const struct {
        const char* name;
        bool greet;
        QByteArray bytes;
        bool closeOurselves;
    } cases[] = {
        {"oversized frame", true, QByteArray::fromHex("7fffffff") + QByteArray(100, 'x'), false},
        {"frame just over the limit", true, QByteArray::fromHex("00010001"), false},
        {"garbage payload", true, WrapFrame(QByteArray::fromHex("ffffffff0102")), false},
        {"call before greeting", false, WrapFrame(validCall), false},
        {"second greeting", true, WrapFrame(EncodeRequest(Request{3, CallKind::Hello, 0, {}, {}, {1}})), false},
        {"truncated frame", true, WrapFrame(validCall).left(6), true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QTcpSocket> raw;
        if (c.greet) {
            raw = RawGreeted();
        } else {
            raw = std::make_unique<QTcpSocket>();
            raw->connectToHost(QStringLiteral("127.0.0.1"), server_->Port());
            ASSERT_TRUE(raw->waitForConnected(10000));
        }
        // Two sessions prove the server has accepted the raw socket before the bytes go out, so
        // the later drop back to one is caused by those bytes.
        ASSERT_TRUE(WaitUntil([&] { return server_->SessionCount() == 2; })) << c.name;
        raw->write(c.bytes);
        raw->flush();
        if (c.closeOurselves) {
            raw->abort();
        } else {
            // The server must hang up without writing anything back.
            EXPECT_TRUE(raw->state() == QAbstractSocket::UnconnectedState || raw->waitForDisconnected(10000)) << c.name;
            EXPECT_EQ(raw->bytesAvailable(), 0) << c.name << ": a bad frame must not be answered";
        }
        EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 1; })) << c.name;
        // Each iteration adds one Next call on the good object, so case index i expects 2 + i: 2
        // for the oversized frame, 7 for the truncated one.
        EXPECT_EQ(OleCall(calc, QStringLiteral("Next")).toInt(), 2 + int(&c - cases)) << c.name;
    }
}

TEST_F(ObjectServerTest, AClientSendingTooMuchLosesItsConnection)
{
    auto greedy = Connect();
    auto other = Connect();
    const Variant a = greedy->CreateObject(kProbe);
    const Variant b = other->CreateObject(kProbe);
    try {
        // A payload of exactly kServerFrameLimit bytes plus the request's own encoding exceeds the
        // server's limit, so that connection is dropped. The client names host and port in the
        // error, and the other session still answers.
        OleCall(a, QStringLiteral("Echo"), {QByteArray(kServerFrameLimit, 'x')});
        ADD_FAILURE() << "an oversized call was answered";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("connection to 127.0.0.1:%1 lost").arg(server_->Port())))
            << e.what();
    }
    EXPECT_EQ(OleCall(b, QStringLiteral("Add"), {20, 22}).toInt(), 42);
}

TEST_F(ObjectServerTest, LostConnectionIsReported)
{
    auto connection = Connect();
    const Variant calc = connection->CreateObject(kProbe);
    const quint16 port = server_->Port();
    server_->Stop();
    // Both the first call after Stop and a repeated one must raise the same message naming host
    // and port, after which the connection reports itself down.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            OleCall(calc, QStringLiteral("Next"));
            ADD_FAILURE() << "a call to a stopped server succeeded";
        } catch (const ConnectionError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("connection to 127.0.0.1:%1 lost").arg(port));
        }
    }
    EXPECT_FALSE(connection->IsConnected());
}

TEST_F(ObjectServerTest, ConnectionKeyIsRequiredWhenConfigured)
{
    server_ = std::make_unique<ServerThread>(Options(QStringLiteral("s3cret")));
    const struct {
        const char* name;
        QString key;
        bool accepted;
    } cases[] = {
        {"no key", QString(), false},
        {"wrong key", QStringLiteral("s3cre"), false},
        {"longer key", QStringLiteral("s3cret!"), false},
        {"right key", QStringLiteral("s3cret"), true},
    };
    // A prefix or an extension of the configured key is refused as well as no key; only the exact
    // key yields a working connection. Every connection ends with its iteration, so the session
    // count returns to 0.
    for (const auto& c : cases) {
        try {
            auto connection = Connect(c.key);
            EXPECT_TRUE(c.accepted) << c.name;
            EXPECT_EQ(OleCall(connection->CreateObject(kProbe), QStringLiteral("Add"), {1, 2}).toInt(), 3);
        } catch (const ConnectionError& e) {
            EXPECT_FALSE(c.accepted) << c.name << ": " << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String("connection key refused"))) << e.what();
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }));
}

TEST_F(ObjectServerTest, ALoginIsRequiredWhenConfiguredAndBindsTheSession)
{
    ServerOptions options = Options();
    options.checkLogin = [](const QString& user, const QString& password) {
        return user == QLatin1String("ann") && password == QLatin1String("pw");
    };
    // Zero delay keeps the refused cases from waiting; checkLogin accepts only one user and
    // password pair.
    options.failedLoginDelayMs = 0;
    server_ = std::make_unique<ServerThread>(options);
    const struct {
        const char* name;
        QString user;
        QString password;
        bool accepted;
    } cases[] = {
        {"no login", QString(), QString(), false},
        {"wrong password", QStringLiteral("ann"), QStringLiteral("p"), false},
        {"another user", QStringLiteral("bob"), QStringLiteral("pw"), false},
        {"a name too long to be a user", QString(100, QLatin1Char('a')), QStringLiteral("pw"), false},
        {"right login", QStringLiteral("ann"), QStringLiteral("pw"), true},
    };
    for (const auto& c : cases) {
        try {
            auto connection = Connect(QString(), 30000, c.user, c.password);
            EXPECT_TRUE(c.accepted) << c.name;
            // The probe's Session answer shows the session is bound to the login: the user name
            // first, then a value that must be true.
            const Variant session = OleCall(connection->CreateObject(kProbe), QStringLiteral("Session"));
            ASSERT_TRUE(VarIsArray(session)) << c.name;
            EXPECT_EQ(VarToStr(VarArrayGet(session, 0)), QStringLiteral("ann"));
            EXPECT_TRUE(VarArrayGet(session, 1).toBool());
        } catch (const ConnectionError& e) {
            EXPECT_FALSE(c.accepted) << c.name << ": " << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String("login refused"))) << e.what();
        }
    }

    // A refused greeting is answered, then the server hangs up; nothing else is served before a login.
    const QList<Reply> replies = RepliesUntilHungUp(
        {Request{1, CallKind::Hello, 0, {}, {}, {kProtocolVersion, QStringLiteral("ann"), QStringLiteral("x")}},
         Request{2, CallKind::Create, 0, kProbe, {}, {}}});
    ASSERT_EQ(replies.size(), 1) << "the call after the refused greeting was answered";
    EXPECT_EQ(replies[0].callId, 1u);
    ASSERT_TRUE(replies[0].error.has_value());
    EXPECT_EQ(replies[0].error->message, QStringLiteral("login refused"));
    EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }));
}

TEST_F(ObjectServerTest, AGreetingOfAnotherProtocolVersionIsRefused)
{
    // The first version's greeting carried the version alone.
    const QList<Reply> replies = RepliesUntilHungUp({Request{1, CallKind::Hello, 0, {}, {}, {1}}});
    // The refused greeting gets exactly one reply, an error, before the server hangs up.
    ASSERT_EQ(replies.size(), 1);
    ASSERT_TRUE(replies[0].error.has_value());
    EXPECT_EQ(replies[0].error->message, QStringLiteral("unsupported protocol version"));
}

TEST_F(ObjectServerTest, ListensBeyondLoopbackOnlyWithAKeyAndTls)
{
    test::TempDir dir;
    const test::TestCertificate tls = test::MakeTestCertificate(dir);
    ASSERT_FALSE(tls.certificate.isNull()) << "the openssl program made no certificate";
    ServerOptions open = Options();
    open.address = QHostAddress(QHostAddress::Any);
    // Builds and destroys a server with the current options, answering the ConnectionError message
    // or a marker when it listened. The message streamed after EXPECT_TRUE calls it again only
    // when the check fails.
    const auto refusal = [&] {
        try {
            ServerThread refused(open);
        } catch (const ConnectionError& e) {
            return e.Message();
        }
        return QStringLiteral("<listened>");
    };
    // Each step adds one requirement, a key, then a certificate, then its private key, and only
    // with all three may the server listen on every address.
    EXPECT_TRUE(refusal().contains(QLatin1String("without a connection key"))) << refusal().toStdString();
    open.connectionKey = QStringLiteral("k");
    EXPECT_TRUE(refusal().contains(QLatin1String("without TLS"))) << refusal().toStdString();
    open.certificate = tls.certificate;
    EXPECT_TRUE(refusal().contains(QLatin1String("both a certificate and its private key"))) << refusal().toStdString();
    open.privateKey = tls.key;
    EXPECT_NO_THROW(ServerThread accepted(open));
}

TEST_F(ObjectServerTest, OverTlsTheClientTrustsOnlyTheConfiguredCertificate)
{
    test::TempDir dir;
    const test::TestCertificate tls = test::MakeTestCertificate(dir);
    const test::TestCertificate stranger = test::MakeTestCertificate(dir, QStringLiteral("stranger"));
    ASSERT_FALSE(tls.certificate.isNull() || stranger.certificate.isNull())
        << "the openssl program made no certificate";
    ServerOptions options = Options();
    options.certificate = tls.certificate;
    options.privateKey = tls.key;
    server_ = std::make_unique<ServerThread>(options);
    // Besides the fingerprint as given, the same pin with colons removed and in capitals must be
    // accepted.
    QString plainPin = tls.fingerprint;
    plainPin.remove(QLatin1Char(':'));
    const struct {
        const char* name;
        bool tls;
        QString caFile;
        QString fingerprint;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"its certificate as the CA", true, tls.certificateFile, QString(), nullptr},
        {"its pinned fingerprint", true, QString(), tls.fingerprint, nullptr},
        {"its fingerprint in capitals without colons", true, QString(), plainPin.toUpper(), nullptr},
        {"another CA", true, stranger.certificateFile, QString(), "Cannot connect"},
        {"another pin", true, QString(), stranger.fingerprint, "does not have the pinned fingerprint"},
        {"only the system's CAs", true, QString(), QString(), "Cannot connect"},
        {"a client without TLS", false, QString(), QString(), "127.0.0.1"},
    };
    // The server's certificate is trusted either as the CA file or as a pinned fingerprint.
    // Another CA, another pin, or only the system's CAs are refused, and a client without TLS
    // fails with a message naming the host.
    for (const auto& c : cases) {
        SocketConnection::Options o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = server_->Port();
        o.tls = c.tls;
        o.caFile = c.caFile;
        o.fingerprint = c.fingerprint;
        o.timeoutMs = 10000;
        try {
            auto connection = SocketConnection::Open(o);
            EXPECT_EQ(c.refusal, nullptr) << c.name;
            EXPECT_EQ(OleCall(connection->CreateObject(kProbe), QStringLiteral("Add"), {1, 2}).toInt(), 3) << c.name;
        } catch (const ConnectionError& e) {
            ASSERT_NE(c.refusal, nullptr) << c.name << ": " << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.refusal))) << c.name << ": " << e.what();
        }
    }
    // Every connection here closes with its iteration, so the session count must fall back to 0.
    EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }));
}

TEST(SocketConnectionTest, ServerThatNeverAnswersTimesOut)
{
    QTcpServer silent; // accepts at the kernel level but never reads or answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    SocketConnection::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = silent.serverPort();
    // With a 200 ms timeout the refusal must name that time.
    options.timeoutMs = 200;
    try {
        SocketConnection::Open(options);
        ADD_FAILURE() << "a silent server was accepted";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("did not answer within 200 ms"))) << e.what();
    }
}

TEST(SocketConnectionTest, RefusedConnectionNamesTheServer)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Listening then closing leaves a port that refuses connections, and the error must name host
    // and port.
    const quint16 port = probe.serverPort();
    probe.close();
    SocketConnection::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    try {
        SocketConnection::Open(options);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("127.0.0.1:%1").arg(port))) << e.what();
    }
}

} // namespace
} // namespace qrv::transport
