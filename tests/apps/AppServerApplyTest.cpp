/*
 * Runs a daemon process against SQLite and against PostgreSQL and checks what happens to data and
 * sessions when things go wrong. A kill in the middle of a large apply must leave the database as
 * it was. When two clients save one document, one must succeed and the other must be refused.
 * Stopping the daemon must cancel a running select. Two PostgreSQL-only tests check that a
 * superuser role is refused unless allowed, and that a client which drops its connection has its
 * statement cancelled. The fixture holds the temporary directory, the daemon's arguments and the
 * storage behind an observer connection opened beside the daemon.
 */
#include "platform/appserver/Database.h"
#include "platform/appserver/Storage.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/Delta.h"
#include "platform/transport/TransportErrors.h"
#include "tests/apps/DaemonProcess.h"
#include "tests/platform/appserver/DocumentClient.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <thread>

using namespace qrv;
using namespace qrv::appserver;
using namespace qrv::test;
using qrv::dataset::Delta;
using qrv::dataset::DeltaRow;
using qrv::dataset::FieldDesc;
using qrv::dataset::FieldType;
using qrv::dataset::UpdateStatus;

namespace {

// Polls every few milliseconds, within a generous safety limit; never an assertion on speed.
bool WaitUntil(const std::function<bool()>& condition)
{
    // Checks every 5 ms until kSafetyMs have passed, then checks one last time, so a condition
    // that turns true at the limit still counts.
    for (int waited = 0; waited < kSafetyMs; waited += 5) {
        if (condition())
            return true;
        QThread::msleep(5);
    }
    return condition();
}

FieldDesc Text(const char* name, int size)
{
    FieldDesc d;
    d.name = QString::fromLatin1(name);
    d.type = FieldType::String;
    d.size = size;
    return d;
}

FieldDesc Number(const char* name)
{
    FieldDesc d;
    d.name = QString::fromLatin1(name);
    d.type = FieldType::Float;
    return d;
}

// New documents of the year 2030, `heads` of them with `lines` lines each, as one delta of pvdMain.
Delta NewDocuments(int heads, int lines)
{
    Delta delta;
    FieldDesc body;
    body.name = QStringLiteral("qryBody");
    body.type = FieldType::DataSet;
    // The body field is a nested data set, so each head row carries its lines in nested[0] rather
    // than among its values.
    body.fields = {Text("TD001", 4),  Text("TD002", 2), Text("TD003", 6),   Text("TD004", 1), Text("TD005", 4),
                   Text("TD006", 10), Number("TD007"),  Text("TD008", 100), Text("TD009", 1), Number("FLAG")};
    delta.fields = {Text("TC001", 4), Text("TC002", 2), Text("TC003", 6),
                    Text("TC004", 1), Text("TC005", 4), Text("TC007", 1),
                    Text("TC009", 1), Number("FLAG"),   body};
    // Row ids run across heads and lines alike: with 2 heads of 3 lines, the heads get 1 and 5 and
    // the lines get 2 to 4 and 6 to 8.
    quint32 id = 0;
    for (int h = 1; h <= heads; ++h) {
        const QString period = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
        DeltaRow head;
        head.rowId = ++id;
        head.status = UpdateStatus::Inserted;
        // The body field's value in the head row itself is null; its rows travel in nested.
        head.values = {QStringLiteral("2030"),
                       period,
                       QStringLiteral("01"),
                       QStringLiteral("1"),
                       QStringLiteral("RMB"),
                       QStringLiteral("2"),
                       QStringLiteral("1"),
                       1.0,
                       VarNull()};
        head.nested.emplace_back();
        for (int l = 1; l <= lines; ++l) {
            DeltaRow line;
            line.rowId = ++id;
            line.status = UpdateStatus::Inserted;
            line.values = {QStringLiteral("2030"),
                           period,
                           QStringLiteral("01"),
                           QStringLiteral("1"),
                           QStringLiteral("%1").arg(l, 4, 10, QLatin1Char('0')),
                           QStringLiteral("1001"),
                           double(l) + 0.25,
                           QStringLiteral("货币资金"),
                           QStringLiteral("N"),
                           1.0};
            head.nested[0].push_back(std::move(line));
        }
        delta.rows.push_back(std::move(head));
    }
    return delta;
}

// A client process's view: its own connection to the daemon and its own remote data module.
struct Client : DocumentClient {
    // Connects as the given user, DS by default, and opens the demo module over that connection.
    explicit Client(const Daemon& daemon, const char* user = "DS") : Client(daemon.Connect(QString(), user), user) {}
    Client(const std::shared_ptr<transport::SocketConnection>& connection, const char* user)
        : DocumentClient(ConnectDemo(connection, user), -1, connection)
    {
    }
};

// Parameterised over the two backends; each test gets its own temporary directory and fresh
// settings.
template <class Backend> class AppServerApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a PostgreSQL cluster, the PostgreSQL case sets nothing up.
        if (Backend::kKind == DbKind::PostgreSQL && !PgCluster::Require())
            return;
        settings_ = FreshSettings(Backend::kKind, dir_);
        arguments_ = StorageArguments(settings_, dir_);
        // Port 0 lets the system choose a free port, which Port() then reports.
        arguments_ << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    }

    std::unique_ptr<Daemon> Start()
    {
        // Fails the test without stopping it when the daemon does not start listening, and shows
        // the daemon's errors.
        auto daemon = std::make_unique<Daemon>(arguments_, dir_.Path());
        EXPECT_TRUE(daemon->WaitListening()) << daemon->Errors().toStdString();
        return daemon;
    }

    // The test's own connection to the daemon's databases, for what the clients cannot see.
    std::unique_ptr<Database> Observe()
    {
        // The Storage is created once and kept, because ApplyInProgress finds the database file
        // through it; Observe must therefore run before ApplyInProgress.
        if (!storage_)
            storage_ = std::make_unique<Storage>(settings_);
        return storage_->OpenCompany(QStringLiteral("DEMO"));
    }

    // Whether some connection other than the observer's is inside a transaction that has written.
    bool ApplyInProgress(Database& observer)
    {
        if (Backend::kKind == DbKind::SQLite) // uncommitted pages spill into the write-ahead log
            return QFileInfo(storage_->DatabaseFile(QStringLiteral("DEMO")) + QStringLiteral("-wal")).size() >
                   walBefore_ + 4 * 1024 * 1024;
        // A transaction gets a backend_xid once it writes. The observer's own backend and other
        // databases are left out of the count.
        return observer
                   .SelectValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE backend_xid IS NOT NULL "
                                               "AND pid <> pg_backend_pid() AND datname = current_database()"))
                   .toInt() > 0;
    }

    TempDir dir_;
    StorageSettings settings_;
    QStringList arguments_;
    std::unique_ptr<Storage> storage_;
    // The size of the write-ahead log before the apply, which is the base of the SQLite check.
    qint64 walBefore_ = 0;
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
TYPED_TEST_SUITE(AppServerApplyTest, Backends, BackendName);

TYPED_TEST(AppServerApplyTest, AServerKilledInTheMiddleOfAnApplyLeavesNothingOfIt)
{
    std::unique_ptr<Daemon> daemon = this->Start();
    ASSERT_TRUE(daemon);
    std::unique_ptr<Database> observer = this->Observe();
    // The reference that the data must match again after the restart.
    const QMap<QString, QString> before = Fingerprint(*observer);
    // Relies on Observe having just created storage_.
    this->walBefore_ = QFileInfo(this->storage_->DatabaseFile(QStringLiteral("DEMO")) + QStringLiteral("-wal")).size();

    // The client runs on a thread of its own, as another process would; its call is cut off by the kill.
    const QByteArray delta = NewDocuments(12, 9999).toCbor();
    std::atomic<int> outcome = 0; // 1 answered, 2 failed
    QString failure;
    const quint16 port = daemon->Port();
    // The client's two-minute timeout means only the kill ends its call. failure is written on
    // this thread and read only after join.
    std::thread client([&] {
        try {
            transport::SocketConnection::Options options;
            options.host = QStringLiteral("127.0.0.1");
            options.port = port;
            options.timeoutMs = 120000;
            options.user = QStringLiteral("DS");
            options.password = kDemoPassword;
            auto connection = transport::SocketConnection::Open(options);
            const Variant server = ConnectDemo(connection);
            OleCall(server, QStringLiteral("AS_ApplyUpdates"), {QStringLiteral("pvdMain"), delta, 0});
            outcome = 1;
        } catch (const Exception& e) {
            failure = e.Message();
            outcome = 2;
        }
    });
    // Polling stops as soon as the client has an outcome or a write is seen under way.
    const bool caught = WaitUntil([&] { return outcome != 0 || this->ApplyInProgress(*observer); });
    // This counts as midway only if the apply was seen while the client still waited; an answer or
    // a failure before the kill would leave the rollback untested.
    const bool midway = caught && outcome == 0;
    // SIGKILL gives the daemon no chance to finish or roll back the transaction itself.
    daemon->Stop(SIGKILL);
    client.join();
    ASSERT_TRUE(midway) << "the apply was not caught in progress: " << failure.toStdString();
    EXPECT_EQ(outcome, 2);
    // The client is told that its connection was lost.
    EXPECT_TRUE(failure.contains(QStringLiteral("lost"))) << failure.toStdString();

    // After a restart the data is exactly what it was before the apply, and the server works on.
    observer.reset();
    daemon = this->Start();
    ASSERT_TRUE(daemon);
    observer = this->Observe();
    // After the restart, none of the killed apply's data remains.
    EXPECT_EQ(Fingerprint(*observer), before);
    Client again(*daemon);
    const dataset::ApplyResult result =
        again.providers.FindProvider(QStringLiteral("pvdMain"))->ApplyUpdates(NewDocuments(1, 3), 0);
    EXPECT_TRUE(result.committed);
    // Exactly 3 lines of year 2030 exist, all from the new apply, so the killed apply left no
    // lines and the server accepts writes again.
    EXPECT_EQ(observer
                  ->SelectValue(QStringLiteral("SELECT count(*) FROM %1 WHERE TD001 = '2030'")
                                    .arg(observer->Table(QStringLiteral("FCSTD"))))
                  .toInt(),
              3);
}

TYPED_TEST(AppServerApplyTest, TwoClientsOfTheDaemonEditingOneDocumentOneWinsAndTheOtherIsTold)
{
    std::unique_ptr<Daemon> daemon = this->Start();
    ASSERT_TRUE(daemon);
    // Names one head row by its four key columns.
    const QString document =
        QStringLiteral("FCSTC.TC001 = '2024' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01' and FCSTC.TC004 = '1'");
    Client first(*daemon);
    // A second user, so two separate sessions hold the same document.
    Client second(*daemon, "CW01");
    first.Open(document);
    second.Open(document);
    // Each client changes the remark and raises FLAG by one on its own copy. Once the first save
    // lands, the second copy no longer matches the database.
    for (auto [client, remark] : {std::pair{&first, "第一位的备注"}, std::pair{&second, "第二位的备注"}}) {
        client->head->Edit();
        client->head->FieldByName(QStringLiteral("TC008"))->SetAsString(S(remark));
        client->head->FieldByName(QStringLiteral("FLAG"))
            ->SetAsFloat(client->head->FieldByName(QStringLiteral("FLAG"))->AsFloat() + 1);
        client->head->Post();
    }
    // The first save goes through with no refusals.
    ASSERT_EQ(first.head->ApplyUpdates(0), 0) << first.refused.join(u'\n').toStdString();
    // The second save is refused once, because the row changed after the second client read it;
    // the refusal names the document by its keys.
    EXPECT_EQ(second.head->ApplyUpdates(0), 1);
    ASSERT_EQ(second.refused.size(), 1);
    EXPECT_EQ(second.refused[0], S("资料（FCSTC 2024-12-01-1）已被其他用户修改或删除，请重新查询后再存档。"));
    // Re-reading shows the first client's remark, so the refused save changed nothing.
    second.Open(document);
    EXPECT_EQ(second.head->FieldByName(QStringLiteral("TC008"))->AsString(), S("第一位的备注"));
}

} // namespace

TYPED_TEST(AppServerApplyTest, StoppingTheDaemonCancelsTheStatementAClientIsRunning)
{
    std::unique_ptr<Daemon> daemon = this->Start();
    ASSERT_TRUE(daemon);
    // Runs until cancelled: the client's limit (60 s) is longer than the daemon may take to stop.
    const QString runaway = QStringLiteral("SELECT count(*) FROM (WITH RECURSIVE c AS (SELECT 1 AS x UNION ALL "
                                           "SELECT x + 1 FROM c) SELECT x FROM c) AS t");
    std::atomic<bool> calling = false;
    std::atomic<int> outcome = 0; // 1 answered, 2 failed
    QString failure;
    const quint16 port = daemon->Port();
    std::thread client([&] {
        try {
            transport::SocketConnection::Options options;
            options.host = QStringLiteral("127.0.0.1");
            options.port = port;
            options.timeoutMs = 120000;
            options.user = QStringLiteral("DS");
            options.password = kDemoPassword;
            auto connection = transport::SocketConnection::Open(options);
            const Variant lookup = connection->CreateObject(QStringLiteral("F2WindowS.Class1"));
            calling = true;
            OleCall(lookup, QStringLiteral("SimpleSql"), {QStringLiteral("DEMO"), runaway});
            outcome = 1;
        } catch (const Exception& e) {
            failure = e.Message();
            outcome = 2;
        }
        // Set again here, so the wait loop ends even if connecting failed before the call.
        calling = true;
    });
    while (!calling)
        QThread::msleep(20);
    // Time for the call to reach the database; a signal before that cancels it before it starts.
    QThread::msleep(500);
    // Unlike SIGKILL, SIGTERM lets the daemon cancel its sessions and exit by itself.
    const bool stopped = daemon->Stop(SIGTERM);
    client.join();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(daemon->Process().exitStatus(), QProcess::NormalExit);
    // A session that did not stop would make the daemon end with 1.
    EXPECT_EQ(daemon->Process().exitCode(), 0) << daemon->Errors().toStdString();
    // The client's call fails instead of answering.
    EXPECT_EQ(outcome, 2);
    // The select ran and was stopped with the daemon, not refused before it began.
    EXPECT_TRUE(failure.contains(QStringLiteral("session has ended")) || failure.contains(QStringLiteral("lost")))
        << failure.toStdString();
}

TEST(AppServerDaemonOnPostgreSQL, RefusesASuperuserRoleUnlessToldToAllowOne)
{
    if (!PgCluster::Require())
        return;
    TempDir dir;
    const StorageSettings settings = FreshSettings(DbKind::PostgreSQL, dir);
    // Writes a config for the shared cluster's user, with the extra lines appended, and returns
    // its path.
    const auto config = [&](const char* name, const char* extra) {
        return dir.Write(
            QString::fromLatin1(name),
            QStringLiteral("[DBE Setting]\r\nMainDBType=POSTGRESQL\r\nMainDBName=%1\r\nMainServerName=%2:%3\r\n"
                           "MainUserName=%4\r\nXXXXXX=\r\n%5")
                .arg(settings.databaseName, settings.host)
                .arg(settings.port)
                .arg(PgCluster::Shared().User(), QString::fromLatin1(extra))
                .toUtf8());
    };
    const QString plain = config("Plain.ini", "");
    {
        // With no allowance, the daemon exits with a non-zero code and names the superuser role.
        // The scope ends this daemon before the allowed runs.
        Daemon refused({QStringLiteral("--config"), plain, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
                       dir.Path());
        ASSERT_TRUE(refused.WaitFinished());
        EXPECT_NE(refused.Process().exitCode(), 0);
        EXPECT_TRUE(refused.Errors().contains(QStringLiteral("The database role \"qrv\" is a superuser")))
            << refused.Errors().toStdString();
    }
    const struct {
        const char* how;
        QStringList arguments;
    } allowed[] = {
        {"by the configuration", {QStringLiteral("--config"), config("Allow.ini", "AllowSuperuser=1\r\n")}},
        {"by the option", {QStringLiteral("--config"), plain, QStringLiteral("--allow-superuser")}},
    };
    // Either the configuration key or the command-line option is enough for the daemon to listen
    // and then stop cleanly.
    for (const auto& a : allowed) {
        Daemon daemon(a.arguments + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}, dir.Path());
        ASSERT_TRUE(daemon.WaitListening()) << a.how << ": " << daemon.Errors().toStdString();
        EXPECT_TRUE(daemon.Stop(SIGTERM)) << a.how;
    }
}

TEST(AppServerDaemonOnPostgreSQL, AClientThatGoesAwayHasItsStatementCancelledAndItsConnectionReleased)
{
    if (!PgCluster::Require())
        return;
    TempDir dir;
    const StorageSettings settings = FreshSettings(DbKind::PostgreSQL, dir);
    // A limit far beyond the test's patience: only the cancel can end the statement.
    const QString config =
        dir.Write(QStringLiteral("CadrelleS.ini"),
                  QStringLiteral("[DBE Setting]\r\nMainDBType=POSTGRESQL\r\nMainDBName=%1\r\nMainServerName=%2:%3\r\n"
                                 "MainUserName=%4\r\nXXXXXX=\r\nClientCommandTimeOut=3600\r\n")
                      .arg(settings.databaseName, settings.host)
                      .arg(settings.port)
                      .arg(settings.userName)
                      .toUtf8());
    Daemon daemon({QStringLiteral("--config"), config, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
                  dir.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    const QString runaway = QStringLiteral("SELECT count(*) FROM (WITH RECURSIVE c AS (SELECT 1 AS x UNION ALL "
                                           "SELECT x + 1 FROM c) SELECT x FROM c) AS t");
    {
        // The client gives up after a second and drops the connection while the select runs.
        transport::SocketConnection::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = daemon.Port();
        options.user = QStringLiteral("DS");
        options.password = kDemoPassword;
        // One second, far below the 3600-second limit, so the client gives up while the select is
        // still running.
        options.timeoutMs = 1000;
        auto connection = transport::SocketConnection::Open(options);
        const Variant lookup = connection->CreateObject(QStringLiteral("F2WindowS.Class1"));
        // The call ends in a ConnectionError when the client's timeout expires; leaving the scope
        // then drops the connection.
        EXPECT_THROW(OleCall(lookup, QStringLiteral("SimpleSql"), {QStringLiteral("DEMO"), runaway}),
                     transport::ConnectionError);
    }
    // No backend of the daemon runs a statement any more (the prepared select shows as EXECUTE there).
    Storage storage(settings);
    std::unique_ptr<Database> observer = storage.OpenCompany(QStringLiteral("DEMO"));
    // Counts active backends in this database, other than the observer's own.
    const auto running = [&] {
        return observer
            ->SelectValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                                         "AND datname = current_database() AND state = 'active'"))
            .toInt();
    };
    // Gives the daemon up to kSafetyMs to cancel the abandoned statement.
    QDeadlineTimer safety(kSafetyMs);
    while (running() > 0 && !safety.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(running(), 0);
    // The daemon serves on and stops cleanly.
    const auto again = daemon.Connect();
    // A simple count comes back as an array, which shows the daemon is still serving after the
    // cancel.
    EXPECT_TRUE(VarIsArray(OleCall(again->CreateObject(QStringLiteral("F2WindowS.Class1")), QStringLiteral("SimpleSql"),
                                   {QStringLiteral("DEMO"), QStringLiteral("SELECT count(*) FROM $$FCSTA")})));
    EXPECT_TRUE(daemon.Stop(SIGTERM));
    // Exit code 0 means every session stopped.
    EXPECT_EQ(daemon.Process().exitCode(), 0) << daemon.Errors().toStdString();
}
