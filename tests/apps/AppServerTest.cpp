/*
 * Tests the qrv-appserver daemon end to end, each test starting it as a child process in temporary
 * directories and talking to it as a client. They cover where it keeps its databases, what it
 * writes to its error stream, which objects it serves, connection keys, TLS, configuration files,
 * statement time-outs, the client limit, and the command lines and configurations it refuses to
 * start with. Most tests end with ExpectCleanExit, which stops the daemon by signal and requires a
 * normal exit with code 0.
 */
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"
#include "platform/transport/AppServerConnection.h"
#include "platform/transport/SocketConnection.h"
#include "platform/transport/TransportErrors.h"
#include "tests/apps/DaemonProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

using namespace qrv;
using qrv::test::TempDir;
using namespace qrv::test;
using qrv::transport::ConnectionError;
using qrv::transport::SocketConnection;

namespace {

// Stops the daemon with signal, SIGTERM unless told otherwise; the daemon's error text is printed
// when the exit code is not 0.
void ExpectCleanExit(Daemon& daemon, int signal = SIGTERM)
{
    ASSERT_TRUE(daemon.Stop(signal));
    EXPECT_EQ(daemon.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.Process().exitCode(), 0) << daemon.Errors().toStdString();
}

} // namespace

TEST(AppServerDaemonTest, ServesTheDemoCompanyToSeveralClientsAtOnce)
{
    TempDir data;
    TempDir work;
    // Separate data and working directories let the test check that the databases follow --data.
    Daemon daemon({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), data.Path()},
                  work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();

    auto first = daemon.Connect();
    auto second = daemon.Connect(QString(), "CW01");
    // Each session gets its own module, the first connected with ConnectDemo's default user and
    // the second as CW01.
    const Variant admin = ConnectDemo(first);
    const Variant clerk = ConnectDemo(second, "CW01");
    // Each client has its own module: the answers follow the user each one connected as.
    const QMap<QString, QString> adminData = NameValueLines(OleCall(admin, QStringLiteral("SvrData")).toString());
    const QMap<QString, QString> clerkData = NameValueLines(OleCall(clerk, QStringLiteral("SvrData")).toString());
    EXPECT_EQ(adminData.value(QStringLiteral("M11_TABLE")), QStringLiteral("FCSTC"));
    EXPECT_EQ(adminData.value(QStringLiteral("USER_GROUP")), QStringLiteral("ADMIN"));
    EXPECT_EQ(clerkData.value(QStringLiteral("USER_GROUP")), QStringLiteral("FIN"));
    EXPECT_EQ(OleCall(admin, QStringLiteral("WhatIs"), {S("SQLTYPE")}).toInt(), 1);

    // The databases go where --data says, not into the working directory.
    EXPECT_TRUE(QFile::exists(data.FilePath(QStringLiteral("QRVSYS.db"))));
    EXPECT_TRUE(QFile::exists(data.FilePath(QStringLiteral("DEMO.db"))));
    EXPECT_FALSE(QFile::exists(work.FilePath(QStringLiteral("QRVSYS.db"))));
    ExpectCleanExit(daemon);
}

TEST(AppServerDaemonTest, LogsItsStartLoginsSighupAndStopOneLineEach)
{
    TempDir data;
    TempDir work;
    Daemon daemon({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), data.Path()},
                  work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    // The pid is read while the process runs, since QProcess reports 0 once it has ended; it is
    // needed for the signal and for the start line.
    const qint64 pid = daemon.Process().processId();
    ConnectDemo(daemon.Connect(QString(), "CW01"), "CW01");
    // A reload request leaves the daemon serving, and it says that it reloads nothing.
    ::kill(static_cast<pid_t>(pid), SIGHUP);
    // This login comes after the signal and shows the daemon still serving.
    ConnectDemo(daemon.Connect());
    ASSERT_TRUE(daemon.Stop(SIGTERM));
    EXPECT_EQ(daemon.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.Process().exitCode(), 0);

    // SkipEmptyParts drops the empty piece after the final newline, so the first and last entries
    // are the start and stop lines.
    QStringList lines = daemon.Errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // The expected start line carries the version, the pid read above, the port the system chose
    // and the cleaned data path.
    EXPECT_EQ(lines.takeFirst(),
              QStringLiteral("qrv-appserver: started %1 (pid %2) on 127.0.0.1:%3 with SQLite databases in %4")
                  .arg(QStringLiteral(QRV_VERSION))
                  .arg(pid)
                  .arg(daemon.Port())
                  .arg(QDir::cleanPath(data.Path())));
    EXPECT_EQ(lines.takeLast(), QStringLiteral("qrv-appserver: stopped"));
    // The signal and the second login reach the daemon on different threads; their order is not the test's.
    lines.sort();
    // Both lists are sorted so the middle lines are compared regardless of order.
    QStringList expected{
        QStringLiteral("qrv-appserver: login of user \"CW01\" from 127.0.0.1"),
        QStringLiteral("qrv-appserver: SIGHUP: the configuration is read at start only, nothing is reloaded; "
                       "restart the daemon to apply a change"),
        QStringLiteral("qrv-appserver: login of user \"DS\" from 127.0.0.1"),
        QStringLiteral("qrv-appserver: stopping on SIGTERM"),
    };
    expected.sort();
    EXPECT_EQ(lines, expected);
}

TEST(AppServerDaemonTest, CreatesOnlyTheRemoteDataModule)
{
    TempDir work;
    Daemon daemon({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}, work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    auto connection = daemon.Connect();
    // Excel.Application is known inside the daemon's process, so only the allow-list keeps clients from it.
    for (const char* progId : {"Excel.Application", "RAZIZ01A.Class2", "Qrv.TransportProbe"}) {
        try {
            connection->CreateObject(S(progId));
            ADD_FAILURE() << "created " << progId;
        } catch (const AutomationError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("not served"))) << progId << ": " << e.what();
        }
    }
    // The allowed progId is matched without regard to case.
    EXPECT_TRUE(VarIsDispatch(connection->CreateObject(QStringLiteral("raziz01a.class1"))));
    // Without --data nor a configuration the demo databases live in the working directory.
    EXPECT_TRUE(QFile::exists(work.FilePath(QStringLiteral("QRVSYS.db"))));
    // An interrupt from the terminal stops it as cleanly as the service manager does.
    ExpectCleanExit(daemon, SIGINT);
}

TEST(AppServerDaemonTest, ServesTheLookupServerWithItsByReferenceAnswer)
{
    TempDir work;
    Daemon daemon({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}, work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    const auto connection = daemon.Connect();
    const Variant lookup = connection->CreateObject(QStringLiteral("F2WindowS.Class1"));
    // The fifth argument starts empty and is filled by CheckValue as a by-reference answer, so
    // args is a named list read after the call.
    QVariantList args{S("FCSTA"), S("01"), S("DEMO"), VarArrayOf({S("01")}), Variant()};
    EXPECT_TRUE(OleCall(lookup, QStringLiteral("CheckValue"), args).toBool());
    ASSERT_TRUE(VarIsArray(args[4]));
    EXPECT_EQ(VarToStr(VarArrayGet(args[4], 1)), S("合并资产负债表"));
    ExpectCleanExit(daemon);
}

TEST(AppServerDaemonTest, AKeyIsDemandedOfEveryClient)
{
    TempDir work;
    Daemon daemon(
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--key"), QStringLiteral("s3cret")},
        work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    // No key and a wrong key are both refused at connection time.
    EXPECT_THROW(daemon.Connect(), ConnectionError);
    EXPECT_THROW(daemon.Connect(QStringLiteral("wrong")), ConnectionError);
    // Proxies hold their connection weakly, so it is kept for as long as the module is used.
    const auto connection = daemon.Connect(QStringLiteral("s3cret"));
    const Variant server = ConnectDemo(connection);
    EXPECT_EQ(NameValueLines(OleCall(server, QStringLiteral("SvrData")).toString()).value(QStringLiteral("MAX_RECORD")),
              QStringLiteral("40"));
    ExpectCleanExit(daemon);
}

TEST(AppServerDaemonTest, ReadsTheStorageFromTheConfiguration)
{
    TempDir config;
    TempDir work;
    // The configuration is written with CRLF line ends and names SQLite storage in the relative
    // folder store.
    const QString file = config.Write(QStringLiteral("CadrelleS.ini"),
                                      "[DBE Setting]\r\nMainDBType=SQLITE\r\nMainDBName=store\r\nXXXXXX=\r\n");
    Daemon daemon({QStringLiteral("--config"), file, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
                  work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    const auto connection = daemon.Connect();
    const Variant server = ConnectDemo(connection);
    EXPECT_EQ(NameValueLines(OleCall(server, QStringLiteral("SvrData")).toString()).value(QStringLiteral("D11_TABLE")),
              QStringLiteral("FCSTD"));
    // A relative MainDBName is taken from the configuration's folder.
    EXPECT_TRUE(QFile::exists(config.FilePath(QStringLiteral("store/QRVSYS.db"))));
    EXPECT_FALSE(QFile::exists(work.FilePath(QStringLiteral("QRVSYS.db"))));
    ExpectCleanExit(daemon);
}

TEST(AppServerDaemonTest, ServesOverTlsWithTheCertificateOfItsConfiguration)
{
    TempDir config;
    TempDir work;
    // MakeTestCertificate writes a certificate and key into config; if the openssl program made
    // none, the test stops here.
    const TestCertificate tls = MakeTestCertificate(config);
    ASSERT_FALSE(tls.certificate.isNull()) << "the openssl program made no certificate";
    // The [TLS] section names the certificate and key by bare file names.
    const QString file = config.Write(QStringLiteral("CadrelleS.ini"),
                                      "[DBE Setting]\r\nMainDBType=SQLITE\r\nMainDBName=store\r\nXXXXXX=\r\n"
                                      "[TLS]\r\nCertificate=server.crt\r\nKey=server.key\r\n");
    Daemon daemon({QStringLiteral("--config"), file, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
                  work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();

    SocketConnection::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = daemon.Port();
    options.user = QStringLiteral("DS");
    options.password = kDemoPassword;
    // The ten-second timeout bounds the plain attempt, which gets no answer to its greeting.
    options.timeoutMs = 10000;
    // Without TLS the daemon does not even answer the greeting.
    EXPECT_THROW(SocketConnection::Open(options), ConnectionError);
    options.tls = true;
    // With TLS on, the certificate file itself is the authority the client checks the server
    // against.
    options.caFile = tls.certificateFile;
    const auto connection = SocketConnection::Open(options);
    EXPECT_EQ(NameValueLines(OleCall(ConnectDemo(connection), QStringLiteral("SvrData")).toString())
                  .value(QStringLiteral("USER_GROUP")),
              QStringLiteral("ADMIN"));

    // As the work centre reaches it: by name, with the pinned fingerprint of its client configuration.
    transport::AppServerConnection pinned(QStringLiteral("RAZIZ01A.Class1"));
    // The host is given by name here, and the empty first argument of SetTrust leaves the check to
    // the pinned fingerprint; the module then connects as DS in DEMO and must return 0.
    pinned.SetAddress(QStringLiteral("localhost"));
    pinned.SetPort(daemon.Port());
    pinned.SetLogin(QStringLiteral("DS"), kDemoPassword);
    pinned.SetTrust(QString(), tls.fingerprint);
    pinned.Open();
    EXPECT_EQ(
        OleCall(pinned.AppServer(), QStringLiteral("Connect"), {ConnectArray("KTRV31", "DS", "DEMO", "DEMO")}).toInt(),
        0);
    ExpectCleanExit(daemon);
}

TEST(AppServerDaemonTest, AClientTextPastItsTimeOutFailsTheCallAndTheConnectionGoesOn)
{
    TempDir config;
    const QString file =
        config.Write(QStringLiteral("CadrelleS.ini"), "[DBE Setting]\r\nMainDBType=SQLITE\r\nMainDBName=store\r\n"
                                                      "ClientCommandTimeOut=1\r\n");
    Daemon daemon({QStringLiteral("--config"), file, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
                  config.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    const auto connection = daemon.Connect();
    const Variant lookup = connection->CreateObject(QStringLiteral("F2WindowS.Class1"));
    QString error = QStringLiteral("<no error>");
    try {
        // The recursive query has no end condition, so it runs until the limit stops it.
        OleCall(lookup, QStringLiteral("SimpleSql"),
                {S("DEMO"), S("SELECT count(*) FROM (WITH RECURSIVE c AS (SELECT 1 AS x UNION ALL SELECT x + 1 FROM c) "
                              "SELECT x FROM c) AS t")});
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_TRUE(error.contains(S("The statement was stopped: it ran longer than its limit of 1 s")))
        << error.toStdString();
    // The same connection and object then answer a normal query, so the time-out failed that one
    // call only.
    const Variant rows = OleCall(lookup, QStringLiteral("SimpleSql"), {S("DEMO"), S("SELECT count(*) FROM $$FCSTA")});
    EXPECT_TRUE(VarIsArray(rows));
    ExpectCleanExit(daemon);
}

TEST(AppServerDaemonTest, ServesNoMoreClientsAtOnceThanItIsTold)
{
    TempDir data;
    TempDir work;
    Daemon daemon({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), data.Path(),
                   QStringLiteral("--max-clients"), QStringLiteral("1")},
                  work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    auto first = daemon.Connect();
    const Variant module = ConnectDemo(first);
    // With --max-clients 1 the first connection holds the only place: a second is refused while
    // the first keeps working.
    EXPECT_THROW(daemon.Connect(), ConnectionError);
    EXPECT_EQ(OleCall(module, QStringLiteral("WhatIs"), {S("SQLTYPE")}).toInt(), 1);
    // Dropping the last reference closes the first connection.
    first.reset();
    // The place is free again once the first client has gone.
    bool served = false;
    // The daemon frees the place only once it notices the disconnection, so new connections are
    // retried up to 100 times, 50 ms apart, about five seconds in all.
    for (int attempt = 0; attempt < 100 && !served; ++attempt) {
        try {
            served = OleCall(ConnectDemo(daemon.Connect()), QStringLiteral("WhatIs"), {S("SQLTYPE")}).toInt() == 1;
        } catch (const ConnectionError&) {
            QThread::msleep(50);
        }
    }
    EXPECT_TRUE(served);
    ExpectCleanExit(daemon);
    // The refusal of the second client must also appear in the daemon's error text.
    EXPECT_TRUE(daemon.Errors().contains(QStringLiteral("refused a client: 1 clients are served already")));
}

TEST(AppServerDaemonTest, RefusesToStartWhenItCannotServeSafely)
{
    TempDir config;
    TempDir work;
    // Three configurations: one naming MSSQL, one whose TLS files do not exist, and one whose
    // time-out is not a number.
    const QString mssql =
        config.Write(QStringLiteral("CadrelleS.ini"), "[DBE Setting]\r\nMainDBType=MSSQL\r\nMainDBName=x\r\n");
    const QString missingCertificate = config.Write(
        QStringLiteral("tls/CadrelleS.ini"),
        "[DBE Setting]\r\nMainDBType=SQLITE\r\nMainDBName=store\r\n[TLS]\r\nCertificate=none.crt\r\nKey=none.key\r\n");
    const QString timeOut = config.Write(QStringLiteral("TimeOut.ini"),
                                         "[DBE Setting]\r\nMainDBType=SQLITE\r\nMainCommandTimeOut=soon\r\n");
    const struct {
        const char* name;
        QStringList arguments;
        const char* message;
    } cases[] = {
        {"every address without a key",
         {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")},
         "without a connection key"},
        {"a database it cannot keep", {QStringLiteral("--config"), mssql}, "MSSQL"},
        {"a time-out that is no number",
         {QStringLiteral("--config"), timeOut},
         "MainCommandTimeOut \"soon\" is not a number of seconds"},
        {"a missing configuration",
         {QStringLiteral("--config"), config.FilePath(QStringLiteral("none.ini"))},
         "none.ini"},
        {"every address with a key but without TLS",
         {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0"), QStringLiteral("--key"), QStringLiteral("k")},
         "without TLS"},
        {"a certificate it cannot read",
         {QStringLiteral("--config"), missingCertificate},
         "cannot read the TLS file \"none.crt\""},
        {"an unknown argument", {QStringLiteral("--port"), QStringLiteral("1")}, "--port"},
        {"no clients at all", {QStringLiteral("--max-clients"), QStringLiteral("0")}, "--max-clients needs a number"},
        {"a malformed address", {QStringLiteral("--listen"), QStringLiteral("nowhere:x")}, "nowhere:x"},
    };
    // Each case must make the daemon end by itself with a normal exit and a nonzero code, name the
    // problem on its error stream, and never print "listening" on standard output.
    for (const auto& c : cases) {
        Daemon daemon(c.arguments, work.Path());
        ASSERT_TRUE(daemon.WaitFinished()) << c.name;
        EXPECT_EQ(daemon.Process().exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_NE(daemon.Process().exitCode(), 0) << c.name;
        const QString errors = daemon.Errors();
        EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << c.name << ": " << errors.toStdString();
        EXPECT_FALSE(daemon.Process().readAllStandardOutput().contains("listening")) << c.name;
    }
}
