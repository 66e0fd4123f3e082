/*
 * Typed tests that run the same checks on SQLite and on PostgreSQL against the prepared statements
 * a Database hands out. The fixture builds fresh storage in a temporary directory, opens company
 * DEMO and seeds one $$CMSMF row before each test. Every statement passes through the dialect's
 * Rewrite before it is prepared. The tests cover changed-row counts, the StorageError reason each
 * engine failure maps to, cancellation by the current session, freeing statements after an aborted
 * transaction, texts with a zero character, placeholder numbering and batched RunEach.
 */
#include "platform/appserver/PreparedStatement.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/appserver/Transaction.h"
#include "platform/automation/Exceptions.h"
#include "platform/session/SessionContext.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

template <class Backend> class PreparedStatementTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // When PostgreSQL is wanted but PgCluster::Require() fails, SetUp returns before db_ is
        // set. Skipped() is then true and each test body returns at once.
        if (Backend::kKind == DbKind::PostgreSQL && !PgCluster::Require())
            return;
        storage_ = std::make_unique<Storage>(FreshSettings(Backend::kKind, dir_));
        storage_->Initialise();
        db_ = storage_->OpenCompany(QStringLiteral("DEMO"));
        // The result of Exec is finished here so the seeding statement is done before any test
        // runs.
        db_->Exec(db_->Dialect().Rewrite(S("INSERT INTO $$CMSMF (MF001, MF002) VALUES ('', '')"))).finish();
    }
    bool Skipped() const { return !db_; }
    QString Sql(const char* sql) const { return db_->Dialect().Rewrite(S(sql)); }

    // Any StorageError that run throws is returned. When run throws nothing, a Reason::Other error
    // with the message "<no error>" comes back, so a reason or message check fails with readable
    // output. Other exception types pass through.
    StorageError ErrorOf(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const StorageError& e) {
            return e;
        }
        return StorageError(StorageError::Reason::Other, QString(), S("<no error>"));
    }

    TempDir dir_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Database> db_;
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
TYPED_TEST_SUITE(PreparedStatementTest, Backends, BackendName);

// The five ? marks fill TC001, TC003, TC008, UDF51 and FLAG in that order, so every Run list here
// reads {TC001, TC003, TC008, UDF51, FLAG}. TC002, TC004 and TC005 are fixed.
const char* const kInsert = "INSERT INTO $$FCSTC (TC001, TC002, TC003, TC004, TC005, TC008, UDF51, FLAG) "
                            "VALUES (?, '01', ?, '1', '', ?, ?, ?)";

} // namespace

TYPED_TEST(PreparedStatementTest, EveryKindOfValueIsStoredAsGivenAndTheChangedRowsAreCounted)
{
    if (this->Skipped())
        return;
    Database& db = *this->db_;
    const struct {
        const char* number;
        QVariant remark;
        QVariant amount;
        QVariant flag;
        // Numbers are written as the loop below formats them, and a null becomes an empty part.
        std::string stored; // remark|amount|flag as read back
    } cases[] = {
        {"000001", S("合并报表 ①"), 12.25, qlonglong(3), "合并报表 ①|12.25|3"},
        {"000002", QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<double>()), 0, "||0"},
        {"000003", QString(), -0.5, qlonglong(1), "|-0.5|1"},
        {"000004", S("x").repeated(255), 1e6, qlonglong(998), std::string(255, 'x') + "|1000000|998"},
        {"000005", QVariant(qlonglong(42)), QVariant(S("7.5")), QVariant(S("2")), "42|7.5|2"},
    };
    // All five inserts share one transaction and are committed before any is read back.
    Transaction tx(db);
    std::unique_ptr<PreparedStatement> insert = db.PrepareStatement(this->Sql(kInsert));
    for (const auto& c : cases)
        EXPECT_EQ(insert->Run({S("2102"), S(c.number), c.remark, c.amount, c.flag}), 1) << c.number;
    tx.Commit();
    for (const auto& c : cases) {
        const QList<QVariantList> rows = db.Select(
            this->Sql("SELECT TC008, UDF51, FLAG FROM $$FCSTC WHERE TC001 = '2102' AND TC003 = ?"), {S(c.number)});
        ASSERT_EQ(rows.size(), 1) << c.number;
        QStringList parts{rows[0][0].toString()};
        for (const QVariant& v : rows[0].mid(1))
            parts << (v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15));
        EXPECT_EQ(parts.join(u'|').toStdString(), c.stored) << c.number;
    }
    std::unique_ptr<PreparedStatement> update =
        db.PrepareStatement(this->Sql("UPDATE $$FCSTC SET FLAG = FLAG + 1 WHERE TC001 = ?"));
    // Each of the five committed rows has TC001 2102, so the update counts 5. A key with no rows
    // counts 0 without an error.
    EXPECT_EQ(update->Run({S("2102")}), 5);
    EXPECT_EQ(update->Run({S("1999")}), 0);
}

TYPED_TEST(PreparedStatementTest, FailuresRaiseTheStorageErrorOfTheEngineAndTheStatementRunsOn)
{
    if (this->Skipped())
        return;
    Database& db = *this->db_;
    std::unique_ptr<PreparedStatement> insert = db.PrepareStatement(this->Sql(kInsert));
    // This row takes the key 2102/000001 that the first case repeats.
    EXPECT_EQ(insert->Run({S("2102"), S("000001"), S("a"), 1.0, 0}), 1);
    const struct {
        const char* what;
        QVariantList values;
        StorageError::Reason reason;
    } cases[] = {
        {"a key that is there", {S("2102"), S("000001"), S("b"), 1.0, 0}, StorageError::Reason::KeyViolation},
        {"a key column left empty", {QVariant(), S("000002"), S("b"), 1.0, 0}, StorageError::Reason::NotNull},
    };
    // Both failures leave the statement usable for the runs that follow.
    for (const auto& c : cases) {
        const StorageError e = this->ErrorOf([&] { insert->Run(c.values); });
        EXPECT_EQ(e.GetReason(), c.reason) << c.what << ": " << e.Message().toStdString();
    }
    // A session that has ended runs nothing more, and says why.
    auto session = std::make_shared<SessionContext>();
    {
        // The session is current only inside this block. Once it is cancelled, Run refuses with
        // Reason::Cancelled and inserts nothing.
        CurrentSessionScope current(session);
        session->Cancel();
        const StorageError e = this->ErrorOf([&] { insert->Run({S("2102"), S("000003"), S("c"), 1.0, 0}); });
        EXPECT_EQ(e.GetReason(), StorageError::Reason::Cancelled);
        EXPECT_EQ(e.Message().toStdString(), "The statement was not run: the client's session has ended");
    }
    // Outside the scope the same statement runs again, so cancellation is bound to the session and
    // not to the statement.
    EXPECT_EQ(insert->Run({S("2102"), S("000004"), S("d"), 1.0, 0}), 1);
    // A statement the engine cannot prepare.
    const StorageError bad =
        this->ErrorOf([&] { db.PrepareStatement(this->Sql("INSERT INTO $$FCSTC (NOPE) VALUES (?)")); });
    // A column the table lacks fails at prepare time, and the message says it was preparing.
    EXPECT_TRUE(bad.Message().startsWith(S("Preparing a statement"))) << bad.Message().toStdString();
    // Only 000001 and 000004 are stored. The key violation, the null key and the cancelled run
    // each left no row.
    EXPECT_EQ(db.SelectValue(this->Sql("SELECT count(*) FROM $$FCSTC WHERE TC001 = '2102'")).toInt(), 2);
}

TYPED_TEST(PreparedStatementTest, AStatementDroppedInAnAbortedTransactionIsFreedWhenTheTransactionEnds)
{
    if (this->Skipped())
        return;
    Database& db = *this->db_;
    // On SQLite this always answers 0, so the counting checks hold trivially there.
    const auto prepared = [&] {
        return TypeParam::kKind == DbKind::PostgreSQL
                   ? db.SelectValue(S("SELECT count(*) FROM pg_prepared_statements")).toInt()
                   : 0;
    };
    const int before = prepared();
    {
        Transaction tx(db);
        std::unique_ptr<PreparedStatement> insert = db.PrepareStatement(this->Sql(kInsert));
        EXPECT_EQ(insert->Run({S("2102"), S("000001"), S("a"), 1.0, 0}), 1);
        // On PostgreSQL this failure aborts the open transaction.
        EXPECT_EQ(this->ErrorOf([&] { insert->Run({S("2102"), S("000001"), S("b"), 1.0, 0}); }).GetReason(),
                  StorageError::Reason::KeyViolation);
        insert.reset(); // PostgreSQL takes nothing but the end of the transaction now
        // Ending the transaction is what lets PostgreSQL free the statement dropped above,
        // bringing the count back to before.
        tx.Rollback();
    }
    EXPECT_EQ(prepared(), before) << "freed after the rollback";
    std::unique_ptr<PreparedStatement> insert = db.PrepareStatement(this->Sql(kInsert));
    EXPECT_EQ(insert->Run({S("2102"), S("000001"), S("c"), 1.0, 0}), 1) << "the connection runs on";
    // A live statement holds one server-side prepared statement on PostgreSQL, and resetting it
    // frees that statement at once outside a transaction.
    EXPECT_EQ(prepared(), before + (TypeParam::kKind == DbKind::PostgreSQL ? 1 : 0));
    insert.reset();
    EXPECT_EQ(prepared(), before);
}

TYPED_TEST(PreparedStatementTest, ATextWithAZeroCharacterIsStoredWholeOrRefused)
{
    if (this->Skipped())
        return;
    Database& db = *this->db_;
    std::unique_ptr<PreparedStatement> insert = db.PrepareStatement(this->Sql(kInsert));
    const QString text = S("甲") + QChar(u'\0') + S("乙");
    if (TypeParam::kKind == DbKind::PostgreSQL) {
        // Its text parameters end at the first zero: the rest would be lost without a word.
        const StorageError e = this->ErrorOf([&] { insert->Run({S("2102"), S("000001"), text, 1.0, 0}); });
        // The refusal comes before anything is sent, so no row is stored.
        EXPECT_EQ(e.Message().toStdString(), "A text holds a zero character, which PostgreSQL cannot store");
        EXPECT_EQ(db.SelectValue(this->Sql("SELECT count(*) FROM $$FCSTC WHERE TC001 = '2102'")).toInt(), 0);
        return;
    }
    // SQLite keeps the characters after the zero, and the read-back text compares equal in full.
    EXPECT_EQ(insert->Run({S("2102"), S("000001"), text, 1.0, 0}), 1);
    EXPECT_EQ(db.SelectValue(this->Sql("SELECT TC008 FROM $$FCSTC WHERE TC001 = '2102'")).toString(), text);
}

TEST(PreparedStatementPlaceholders, OnlyMarksOutsideQuotesAndCommentsAreNumbered)
{
    const struct {
        const char* sql;
        const char* numbered;
        int count;
    } cases[] = {
        {"INSERT INTO T (A, B) VALUES (?, ?)", "INSERT INTO T (A, B) VALUES ($1, $2)", 2},
        {"SELECT '?', \"?\" FROM T WHERE A = ?", "SELECT '?', \"?\" FROM T WHERE A = $1", 1},
        {"SELECT 'it''s ?' WHERE A = ?", "SELECT 'it''s ?' WHERE A = $1", 1},
        {"SELECT 1 -- what?\nWHERE A = ? /* or ? */ AND B = ?", "SELECT 1 -- what?\nWHERE A = $1 /* or ? */ AND B = $2",
         2},
        {"SELECT '? open", "SELECT '? open", 0},
        {"SELECT 1 /* ? open", "SELECT 1 /* ? open", 0},
        {"SELECT '报表?' , ?", "SELECT '报表?' , $1", 1},
    };
    for (const auto& c : cases) {
        int count = -1;
        EXPECT_EQ(PreparedStatement::NumberedPlaceholders(QString::fromUtf8(c.sql), &count).toStdString(), c.numbered);
        EXPECT_EQ(count, c.count) << c.sql;
    }
}

TYPED_TEST(PreparedStatementTest, RunInARowTheFirstRunThatFailsIsNamedAndTheConnectionRunsOn)
{
    if (this->Skipped())
        return;
    Database& db = *this->db_;
    std::unique_ptr<PreparedStatement> insert = db.PrepareStatement(this->Sql(kInsert));
    // The number is zero-padded to six digits, so 7 becomes "000007".
    const auto row = [](int number, const QString& remark = S("r")) {
        return QVariantList{S("2102"), S("%1").arg(number, 6, 10, QLatin1Char('0')), remark, 1.0, 0};
    };
    std::size_t failed = 0;
    // RunEach is refused with an Exception unless a transaction is open.
    EXPECT_THROW(insert->RunEach({row(1)}, &failed), Exception) << "only inside a transaction";
    {
        // More rows than one round trip takes; row 300 repeats a key, row 350 holds a text PostgreSQL refuses.
        std::vector<QVariantList> rows;
        for (int i = 0; i < 400; ++i)
            rows.push_back(i == 300 ? row(100) : i == 350 ? row(i + 1, S("a") + QChar(u'\0')) : row(i + 1));
        Transaction tx(db);
        // Index 300 repeats key 000100, so it fails before index 350 is reached. failed holds that
        // zero-based index, and the error is the key violation on both engines.
        const StorageError e = this->ErrorOf([&] { insert->RunEach(rows, &failed); });
        EXPECT_EQ(e.GetReason(), StorageError::Reason::KeyViolation) << e.Message().toStdString();
        EXPECT_EQ(failed, 300u);
        // Rolling back drops the 300 rows that were inserted before the failure.
        tx.Rollback();
    }
    Transaction tx(db);
    // RunEach answers one changed-row count per row, in row order.
    EXPECT_EQ(insert->RunEach({row(1), row(2), row(3)}, &failed), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(insert->Run(row(4)), 1);
    tx.Commit();
    // Only the committed rows 000001 to 000004 remain after the earlier rollback.
    EXPECT_EQ(db.SelectValue(this->Sql("SELECT count(*) FROM $$FCSTC WHERE TC001 = '2102'")).toInt(), 4);
}
