#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"
#include "platform/transport/Frame.h"
#include "platform/transport/SocketConnection.h"
#include "tests/apps/DaemonProcess.h"
#include "tests/support/HostileCbor.h"
#include "tests/support/TempDir.h"

#include <QCborStreamWriter>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qrv;
using namespace qrv::test;
using qrv::transport::CallKind;
using qrv::transport::EncodeRequest;
using qrv::transport::Request;
using qrv::transport::WrapFrame;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// The daemon's peak resident memory, from the kernel's record of the process.
qint64 PeakMemory(QProcess& process)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// A client that speaks the protocol by hand, so that it can misbehave.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket_.waitForConnected(kSafetyMs);
    }

    void Send(const Request& request)
    {
        socket_.write(WrapFrame(EncodeRequest(request)));
        socket_.waitForBytesWritten(50);
    }
    // Logs in as DS and creates one object (id 1), reading both answers.
    bool LogIn(const QString& progId)
    {
        Send(
            Request{1, CallKind::Hello, 0, {}, {}, {transport::kProtocolVersion, QStringLiteral("DS"), kDemoPassword}});
        Send(Request{2, CallKind::Create, 0, progId, {}, {}});
        for (int frames = 0; frames < 2;) {
            if (!socket_.waitForReadyRead(kSafetyMs))
                return false;
            frames_.Append(socket_.readAll());
            while (frames_.Next())
                ++frames;
        }
        return true;
    }
    bool Closed()
    {
        for (int i = 0; i < 200 && socket_.state() != QAbstractSocket::UnconnectedState; ++i) {
            socket_.waitForReadyRead(50);
            socket_.readAll();
        }
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }
    QTcpSocket& Socket() { return socket_; }

private:
    QTcpSocket socket_;
    transport::FrameBuffer frames_;
};

QVariantList DeepArgument(int levels)
{
    QVariantList value{1};
    for (int i = 0; i < levels; ++i)
        value = QVariantList{QVariant(value)};
    return value;
}

bool Served(const Variant& module)
{
    try {
        return OleCall(module, QStringLiteral("WhatIs"), {QStringLiteral("SQLTYPE")}).toInt() == 1;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

// Five attacks at once, each of which once stopped the daemon or held its memory, while a
// well-behaved client goes on working.
TEST(AppServerHardeningTest, HostileClientsLeaveTheDaemonServingAWellBehavedOneWithBoundedMemory)
{
    TempDir data;
    TempDir work;
    const QString config = work.Write(QStringLiteral("CadrelleS.ini"),
                                      QStringLiteral("[DBE Setting]\r\nMainDBType=SQLITE\r\nMainDBName=%1\r\n"
                                                     "ClientCommandTimeOut=2\r\n")
                                          .arg(data.Path())
                                          .toUtf8());
    Daemon daemon({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"), config},
                  work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    auto good = daemon.Connect();
    const Variant module = ConnectDemo(good);
    ASSERT_TRUE(Served(module));

    // A request whose arguments nest 30,000 deep costs its sender the connection.
    {
        RawClient deep(daemon.Port());
        ASSERT_TRUE(deep.LogIn(QStringLiteral("F2WindowS.Class1")));
        deep.Send(Request{3, CallKind::Invoke, 1, {}, QStringLiteral("SimpleSql"), DeepArgument(30000)});
        EXPECT_TRUE(deep.Closed());
    }
    // A delta nested as deep is refused as the call's error.
    {
        auto sender = daemon.Connect();
        const Variant server = ConnectDemo(sender);
        try {
            OleCall(server, QStringLiteral("AS_ApplyUpdates"), {QStringLiteral("pvdMain"), DeepDelta(30000), 0});
            ADD_FAILURE() << "a delta nested 30,000 deep was applied";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("nested deeper than"))) << e.Message().toStdString();
        }
    }
    ASSERT_TRUE(Served(module));

    // A flood of connections that each begin a frame and never finish it.
    std::vector<std::unique_ptr<RawClient>> partial;
    for (int i = 0; i < 100; ++i) {
        partial.push_back(std::make_unique<RawClient>(daemon.Port()));
        partial.back()->Socket().write(QByteArray::fromHex("000000"));
        partial.back()->Socket().waitForBytesWritten(50);
    }
    // A connection that opens objects without end is stopped at its cap.
    {
        auto greedy = daemon.Connect();
        QVariantList held;
        int created = 0;
        try {
            for (; created < 1000; ++created)
                held.append(greedy->CreateObject(QStringLiteral("RAZIZ01A.Class1")));
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Too many objects on one connection")))
                << e.Message().toStdString();
        }
        EXPECT_LT(created, 1000);
    }
    // A client that asks for large answers and never reads them. Each answer is some megabytes.
    const QString large = QStringLiteral("SELECT a.TD008, b.TD008, a.TD007 FROM FCSTD a, FCSTD b");
    {
        const Variant lookup = good->CreateObject(QStringLiteral("F2WindowS.Class1"));
        const Variant rows = OleCall(lookup, QStringLiteral("SimpleSql"), {QStringLiteral("DEMO"), large, 100000});
        ASSERT_EQ(rows.toList().size(), 100000);
    }
    RawClient deaf(daemon.Port());
    ASSERT_TRUE(deaf.LogIn(QStringLiteral("F2WindowS.Class1")));
    deaf.Socket().setReadBufferSize(1);
    for (int i = 0; i < 100; ++i)
        deaf.Send(Request{quint64(3 + i),
                          CallKind::Invoke,
                          1,
                          {},
                          QStringLiteral("SimpleSql"),
                          {QStringLiteral("DEMO"), large, 100000}});
    // A query that would run for ever stops at the deadline of client texts.
    {
        auto runaway = daemon.Connect();
        const Variant lookup = runaway->CreateObject(QStringLiteral("F2WindowS.Class1"));
        try {
            OleCall(lookup, QStringLiteral("SimpleSql"),
                    {QStringLiteral("DEMO"),
                     QStringLiteral("SELECT count(*) FROM FCSTD a, FCSTD b, FCSTD c, FCSTD d, FCSTD e"), -1});
            ADD_FAILURE() << "a query of 580^5 rows came back";
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }

    // Through all of it the well-behaved client is served, and the daemon's memory stays bounded while the
    // deaf client's answers would pile up.
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(Served(module));
        QThread::msleep(100);
    }
    const qint64 peak = PeakMemory(daemon.Process());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 250 * kMiB) << "peak resident memory " << peak / kMiB << " MiB";
}
