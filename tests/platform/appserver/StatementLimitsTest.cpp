/*
 * Tests the limits the storage layer puts on single statements, on SQLite and PostgreSQL alike,
 * through a typed fixture with a 0.3 s limit for a client's text and a 5 s limit for the server's
 * own statements. A recursive query that never ends is the statement only a limit can stop.
 * Further tests cover cancelling a session from another thread, the engine refusing writes and
 * disallowed functions in a client's text, and refusing a superuser role. After each refusal the
 * tests check the StorageError's reason and message, and most also check that the same connection
 * still answers with no transaction or read-only scope left open.
 */
#include "platform/appserver/ClientSql.h"
#include "platform/appserver/ClientTextScope.h"
#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/session/SessionContext.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace qrv;
using namespace qrv::appserver;
using qrv::test::BackendName;
using qrv::test::FreshSettings;
using qrv::test::OnPostgreSQL;
using qrv::test::OnSQLite;
using qrv::test::PgCluster;
using qrv::test::S;
using qrv::test::TempDir;

namespace {

// Never ends by itself on either engine: each step adds one row that the next step reads.
const char* const kRunaway = "SELECT count(*) FROM (WITH RECURSIVE c AS (SELECT 1 AS x UNION ALL SELECT x + 1 FROM c) "
                             "SELECT x FROM c) AS t";

// Cancels `session` from another thread, after `delay`, unless released before. A test whose limit
// does not hold then ends with a Cancelled error instead of hanging.
class CancelLater {
public:
    // The thread starts in the member initialiser. It may touch mutex_, wake_ and released_ at
    // once, and this works only because thread_ is declared after them, so they are built first.
    CancelLater(std::shared_ptr<SessionContext> session, std::chrono::milliseconds delay)
        : thread_([this, session, delay] {
              std::unique_lock lock(mutex_);
              // With a predicate, wait_for returns false only when the delay ran out and released_
              // is still false. So a release that came before the wait began, or a spurious
              // wake-up, never leads to a cancel.
              if (!wake_.wait_for(lock, delay, [this] { return released_; }))
                  session->Cancel();
          })
    {
    }
    // Sets released_ under the lock so the waiting thread cannot miss it, then wakes and joins
    // that thread. A test that ends before the delay therefore leaves its session uncancelled, and
    // the destructor returns almost at once.
    ~CancelLater()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::thread thread_;
};

// Runs `run` and returns the StorageError it throws. When nothing is thrown it returns a
// Reason::Other error with the message "<no error>", so the caller's checks fail with a readable
// message. Any other exception type passes through.
StorageError ErrorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const StorageError& e) {
        return e;
    }
    return StorageError(StorageError::Reason::Other, QString(), QStringLiteral("<no error>"));
}

template <class Backend> class StatementLimitsTest : public ::testing::Test {
protected:
    // When PostgreSQL is wanted but its cluster is not available, db_ stays null, so Skipped() is
    // true and each typed test returns at once.
    void SetUp() override
    {
        if (Backend::kKind == DbKind::PostgreSQL && !PgCluster::Require())
            return;
        StorageSettings settings = FreshSettings(Backend::kKind, dir_);
        // These two values are the ones the tests expect in the messages: 5000 ms appears as
        // "limit of 5 s" and 300 ms as "limit of 0.3 s".
        settings.commandTimeoutMs = 5000;
        settings.clientTextTimeoutMs = 300;
        storage_ = std::make_unique<Storage>(settings);
        storage_->Initialise();
        db_ = storage_->OpenCompany(QStringLiteral("DEMO"));
    }
    bool Skipped() const { return !db_; }
    // Runs a client's SELECT through ClientSql with the fixture's guard, so it is checked and run
    // as a client's text.
    QList<QVariantList> Simple(const QString& sql) { return ClientSql::Select(*db_, guard_, sql); }

    TempDir dir_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Database> db_;
    // The guard follows the engine of the backend, so it checks texts in that engine's dialect.
    const ConditionGuard guard_{Backend::kKind};
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
// BackendName names each instance after its engine, SQLite or PostgreSQL.
TYPED_TEST_SUITE(StatementLimitsTest, Backends, BackendName);

} // namespace

TYPED_TEST(StatementLimitsTest, ARunawayStatementIsStoppedAtItsDeadlineAndTheConnectionGoesOn)
{
    if (this->Skipped())
        return;
    // The session is made current on this thread. The 120 s CancelLater is only a safety net: if a
    // deadline fails to hold, the statement ends as Cancelled rather than hanging, and the
    // TimedOut check below reports it.
    auto session = std::make_shared<SessionContext>();
    CurrentSessionScope current(session);
    const CancelLater safety(session, std::chrono::seconds(120));
    Database& db = *this->db_;
    // Each case pairs a label, a statement that can only end at its limit, and the limit text its
    // error must name.
    const struct {
        const char* what;
        std::function<void()> run;
        const char* limit;
    } cases[] = {
        {"a client's select", [&] { this->Simple(S(kRunaway)); }, "limit of 0.3 s"},
        {"a client's condition",
         [&] {
             // The guard turns the text into a condition first. The two scopes then mark the plain
             // db.Select as a read-only client's text, so the short client limit applies to it
             // rather than the server's 5 s limit.
             const QString where = ClientSql::Condition(db, this->guard_, S("(") + S(kRunaway) + S(") > 0"));
             ReadOnlyScope readOnly(db);
             ClientTextScope clientText(db);
             db.Select(S("SELECT TA001 FROM %1 FCSTA WHERE ").arg(db.Table(S("FCSTA"))) + where);
         },
         "limit of 0.3 s"},
        {"the server's own statement", [&] { db.Select(S(kRunaway)); }, "limit of 5 s"},
    };
    // Each case must end as TimedOut with a message naming its own limit. Afterwards the
    // connection must still answer, with the failed statement's transaction and read-only scope
    // both unwound.
    for (const auto& c : cases) {
        const StorageError error = ErrorOf(c.run);
        EXPECT_EQ(error.GetReason(), StorageError::Reason::TimedOut) << c.what << ": " << error.Message().toStdString();
        EXPECT_TRUE(error.Message().startsWith(S("The statement was stopped: it ran longer than its ")) &&
                    error.Message().contains(S(c.limit)))
            << c.what << ": " << error.Message().toStdString();
        // The same connection answers the next statement.
        EXPECT_EQ(this->Simple(S("SELECT count(*) FROM $$FCSTA")).size(), 1) << c.what;
        EXPECT_EQ(db.TransactionDepth(), 0);
        EXPECT_FALSE(db.InReadOnlyScope());
    }
}

TYPED_TEST(StatementLimitsTest, CancellingTheSessionStopsItsRunningStatementFromAnotherThread)
{
    if (this->Skipped())
        return;
    // This storage runs a statement with no practical deadline. On SQLite it uses the same data
    // folder in dir_ as the fixture; on PostgreSQL FreshSettings gives it a new database.
    StorageSettings settings = FreshSettings(TypeParam::kKind, this->dir_);
    settings.commandTimeoutMs = 600 * 1000; // long enough that only the cancel can end the statement
    Storage storage(settings);
    storage.Initialise();
    std::unique_ptr<Database> db = storage.OpenCompany(QStringLiteral("DEMO"));
    auto session = std::make_shared<SessionContext>();
    {
        // The session is current only inside this block, so the last two checks run with no ended
        // session attached to the thread.
        CurrentSessionScope current(session);
        // Started before the statement or while it runs: either way the client learns why it stopped.
        const CancelLater cancel(session, std::chrono::milliseconds(200));
        // The cancel may land before the statement starts or while it runs; either way the error
        // must be Cancelled and say the session has ended.
        const StorageError error = ErrorOf([&] { ClientSql::Select(*db, this->guard_, S(kRunaway)); });
        EXPECT_EQ(error.GetReason(), StorageError::Reason::Cancelled) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(S("the client's session has ended"))) << error.Message().toStdString();
        // Nothing else runs for a session that has ended.
        const StorageError next = ErrorOf([&] { db->SelectValue(S("SELECT 1")); });
        EXPECT_EQ(next.Message(), S("The statement was not run: the client's session has ended"));
    }
    // The connection itself is clean and usable.
    EXPECT_EQ(db->TransactionDepth(), 0);
    // With the scope left, the same connection has no open transaction and runs a plain statement.
    EXPECT_EQ(db->SelectValue(S("SELECT 1")).toInt(), 1);
}

TYPED_TEST(StatementLimitsTest, AClientTextMayOnlyReadAndCallTheAllowedFunctionsEvenPastTheGuard)
{
    if (this->Skipped())
        return;
    Database& db = *this->db_;
    // `lite` picks the version query each engine knows for the check of the server's own
    // statements below.
    const bool lite = TypeParam::kKind == DbKind::SQLite;
    // Texts the guard would refuse, run straight at the engine as a client's text.
    const struct {
        DbKind engine;
        const char* sql;
        const char* error; // part of the engine's refusal
    } refused[] = {
        {DbKind::SQLite, "SELECT sqlite_version()", "not authorized"},
        {DbKind::SQLite, "SELECT load_extension('x')", "not authorized"},
        {DbKind::SQLite, "SELECT randomblob(10)", "not authorized"},
        // One call that would build a huge value is stopped before it takes the memory.
        {DbKind::SQLite,
         "SELECT count(*) FROM FCSTA WHERE length(substr((TA001) || replace(hex(zeroblob(100000000)), "
         "'00', ' '), 1, 100000000)) > 0",
         "string or blob too big"},
        {DbKind::SQLite, "DELETE FROM FCSTA", "not authorized"},
        {DbKind::PostgreSQL, "SELECT pg_read_file('/etc/hostname')", "permission denied for function pg_read_file"},
        {DbKind::PostgreSQL, "SELECT pg_ls_dir('.')", "permission denied for function pg_ls_dir"},
        {DbKind::PostgreSQL, "SELECT pg_create_physical_replication_slot('qrv_test')", "superuser or replication role"},
        // ts_stat and ts_rewrite run the SQL they are given: the role still cannot read files.
        {DbKind::PostgreSQL, "SELECT * FROM ts_stat('SELECT to_tsvector(pg_read_file(''/etc/hostname''))')",
         "permission denied for function pg_read_file"},
        {DbKind::PostgreSQL,
         "SELECT ts_rewrite('a'::tsquery, 'SELECT pg_read_file(''/etc/hostname'')::tsquery, ''b''::tsquery')",
         "permission denied for function pg_read_file"},
        // … and a sleep ends at the client's deadline.
        {DbKind::PostgreSQL, "SELECT * FROM ts_stat('SELECT to_tsvector(pg_sleep(1000)::text)')",
         "it ran longer than its limit of 0.3 s"},
        {DbKind::PostgreSQL, "DELETE FROM FCSTA", "read-only transaction"},
    };
    // Rows for the other engine are skipped, so each instance runs only its own half of the table.
    for (const auto& c : refused) {
        if (c.engine != TypeParam::kKind)
            continue;
        // The scopes are built inside the lambda, so they are closed again by the time the error
        // leaves it.
        const StorageError error = ErrorOf([&] {
            ReadOnlyScope readOnly(db);
            ClientTextScope clientText(db);
            db.Select(S(c.sql));
        });
        // Only a part of the message is matched, the text the engine gives for the refusal.
        EXPECT_TRUE(error.Message().contains(S(c.error))) << c.sql << " -> " << error.Message().toStdString();
    }
    // The server's own statements are not a client's text.
    EXPECT_EQ(db.Select(lite ? S("SELECT sqlite_version()") : S("SELECT version()")).size(), 1);
    // What the client may do still works under the same checks.
    EXPECT_NO_THROW(this->Simple(S("SELECT upper(TA001), count(*) FROM $$FCSTA WHERE TA002 LIKE '%' GROUP BY TA001")));
}

// This test runs on PostgreSQL only, since a superuser is a role of that engine.
TEST(StatementLimitsOnPostgreSQL, TheServerRefusesASuperuserUnlessToldToAllowOne)
{
    if (!PgCluster::Require())
        return;
    TempDir dir;
    StorageSettings settings = FreshSettings(DbKind::PostgreSQL, dir);
    // The cluster's own User() is used here in place of ServerUser(), and Initialise must refuse
    // it with this exact message.
    settings.userName = PgCluster::Shared().User();
    try {
        Storage(settings).Initialise();
        ADD_FAILURE() << "a superuser was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), S("The database role \"qrv\" is a superuser: the server works only under a role "
                                 "without superuser rights (or when told to allow a superuser explicitly)"));
    }
    // The same settings, allowed to use a superuser, must then initialise without error.
    settings.allowSuperuser = true;
    EXPECT_NO_THROW(Storage(settings).Initialise());
}
