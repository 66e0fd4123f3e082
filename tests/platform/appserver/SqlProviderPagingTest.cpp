/*
 * Checks how SqlProvider sends one level of heads in packets under a client-chosen order, on
 * SQLite and on PostgreSQL. Each typed test gets a fresh storage holding the eight kHeads, whose
 * order columns tie and hold NULLs. Fetch sets an order through DataRequest and pulls packets
 * until no more remain, optionally changing rows between packets. Reference gives the order of one
 * ORDER BY statement with the key appended, and the tests compare the two. PostgreSQL tests return
 * early when PgCluster::Require() fails.
 */
#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/SqlProvider.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/appserver/Transaction.h"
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

// Heads 000001..000008: remark and amount repeat, some are blank, so orders on them tie and hold NULLs.
const struct {
    // Stored in TC003, the only key column that differs between heads; remark goes to TC008 and
    // amount to UDF51.
    const char* number;
    const char* remark; // nullptr: NULL
    const char* amount; // nullptr: NULL
} kHeads[] = {
    {"000001", "B", "0.3"}, {"000002", "A", "2.5"},   {"000003", "B", nullptr},   {"000004", nullptr, "0.1"},
    {"000005", "A", "0.3"}, {"000006", "C", "-1.25"}, {"000007", nullptr, "0.3"}, {"000008", "B", "0.1"},
};

// Fixture per backend. db_ stays null when PostgreSQL is unavailable, which is why every test
// checks Skipped() first.
template <class Backend> class SqlProviderPagingTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Returning before the database is opened leaves db_ null, which Skipped() reports.
        if (Backend::kKind == DbKind::PostgreSQL && !PgCluster::Require())
            return;
        storage_ = std::make_unique<Storage>(FreshSettings(Backend::kKind, dir_));
        storage_->Initialise();
        db_ = storage_->OpenCompany(QStringLiteral("DEMO"));
        // A blank CMSMF row, which the heads' blank TC005 refers to.
        Run("INSERT INTO $$CMSMF (MF001, MF002) VALUES ('', '')");
        Refill();
    }
    // Restores exactly the eight heads in one transaction, deleting lines first; tests that change
    // rows call it before each case.
    void Refill()
    {
        Transaction tx(*db_);
        Run("DELETE FROM $$FCSTD");
        Run("DELETE FROM $$FCSTC");
        for (const auto& h : kHeads)
            Insert(h.number, h.remark, h.amount);
        tx.Commit();
    }
    bool Skipped() const { return !db_; }

    void Run(const char* sql, const QVariantList& values = {})
    {
        // Every statement goes through the dialect, so $$ markers resolve on either engine.
        db_->Exec(db_->Dialect().Rewrite(S(sql)), values).finish();
    }
    void Insert(const char* number, const char* remark, const char* amount)
    {
        // All heads share TC001 '2102', TC002 '01' and TC004 '1', so the key order among them is
        // the order of TC003. The amount text is stored in UDF51 as a double, or NULL.
        Run("INSERT INTO $$FCSTC (TC001, TC002, TC003, TC004, TC005, TC008, UDF51, FLAG) "
            "VALUES ('2102', '01', ?, '1', '', ?, ?, 0)",
            {S(number), remark ? QVariant(S(remark)) : QVariant(),
             amount ? QVariant(S(amount).toDouble()) : QVariant()});
    }

    std::unique_ptr<SqlProvider> Provider(int rowLimit = 0)
    {
        // The limit is handed to the provider as a function returning it; 0 by default.
        SqlProvider::Options options;
        options.rowLimit = [rowLimit] { return rowLimit; };
        return std::make_unique<SqlProvider>(
            *db_, guard_,
            std::vector<ProviderLevel>{{S("SELECT TC001, TC002, TC003, TC004, FCSTC.TC008 AS REMARK, UDF51, FLAG "
                                          "FROM $$FCSTC FCSTC"),
                                        {S("TC001"), S("TC002"), S("TC003"), S("TC004")},
                                        QString()}},
            options);
    }

    // The numbers of the heads, read in packets of `size`; `between` runs after each packet but the last.
    QStringList Fetch(SqlProvider& provider, const QString& order, int size,
                      const std::function<void(int packet)>& between = {})
    {
        // Sets the order for the fetch; the first GetRecords passes true for both flags, and later
        // ones pass false and continue.
        provider.DataRequest(VarArrayOf({QString(), order}));
        QStringList numbers;
        for (int packet = 0;; ++packet) {
            const dataset::Packet p = provider.GetRecords({size, packet == 0, packet == 0});
            for (const dataset::PacketRow& r : p.rows)
                numbers << VarToStr(r.values[2]);
            // The loop stops when the provider reports no more rows; the check on packet also ends
            // it at index 101 if that never happens.
            if (!p.more || packet > 100)
                break;
            if (between)
                between(packet);
        }
        return numbers;
    }

    // The same heads in the order the engine gives them in one statement.
    QStringList Reference(const QString& order)
    {
        // The client order comes first and the full key follows, so ties come out in the same
        // order the provider is expected to use.
        QString sql = S("SELECT TC001, TC002, TC003, TC004, FCSTC.TC008 AS REMARK, UDF51, FLAG FROM $$FCSTC FCSTC "
                        "ORDER BY ");
        if (!order.isEmpty())
            sql += order + S(", ");
        sql += S("FCSTC.TC001, FCSTC.TC002, FCSTC.TC003, FCSTC.TC004");
        QStringList numbers;
        for (const QVariantList& row : db_->Select(db_->Dialect().Rewrite(sql)))
            numbers << row[2].toString();
        return numbers;
    }

    TempDir dir_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Database> db_;
    // Built for the backend's engine and handed to every SqlProvider the fixture creates.
    const ConditionGuard guard_{Backend::kKind};
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
TYPED_TEST_SUITE(SqlProviderPagingTest, Backends, BackendName);

} // namespace

TYPED_TEST(SqlProviderPagingTest, PacketsOfAnySizeFollowTheOrderOfOneStatementWithTheKeyBreakingTies)
{
    if (this->Skipped())
        return;
    // Alias, position, qualified column, expression, directions and explicit NULL placement.
    const char* const orders[] = {"",
                                  "REMARK",
                                  "REMARK DESC",
                                  "5 DESC, TC003 DESC",
                                  "FCSTC.TC008 NULLS FIRST",
                                  "TC008 DESC NULLS LAST",
                                  "UDF51",
                                  "UDF51 DESC, REMARK",
                                  "lower(TC008) DESC",
                                  "CASE WHEN TC008 IS NULL THEN 1 ELSE 0 END, TC003 DESC"};
    // One provider serves every order, so each Fetch also shows that a newly set order replaces
    // the previous one.
    auto provider = this->Provider();
    for (const char* order : orders) {
        const QStringList expected = this->Reference(S(order));
        ASSERT_EQ(expected.size(), 8) << order;
        // Sizes 1, 2, 3 and 7 cut the eight heads at different points, 7 leaving one head for a
        // second packet; -1 is tried as well.
        for (int size : {1, 2, 3, 7, -1})
            EXPECT_EQ(this->Fetch(*provider, S(order), size).join(u' ').toStdString(),
                      expected.join(u' ').toStdString())
                << "order \"" << order << "\", packets of " << size;
    }
}

TYPED_TEST(SqlProviderPagingTest, RowsSavedBetweenPacketsAppearWhenTheySortAfterTheLastRowSent)
{
    if (this->Skipped())
        return;
    // Each change is made after the first packet of three.
    const struct {
        const char* what;
        const char* order;
        std::function<void(SqlProviderPagingTest<TypeParam>&)> change;
        const char* expected;
    } cases[] = {
        {"a head inserted after the cursor comes, one inserted before it waits for the next reset", "",
         [](auto& t) {
             t.Insert("000009", "Z", nullptr);
             t.Insert("000000", "Z", nullptr);
         },
         "000001 000002 000003 000004 000005 000006 000007 000008 000009"},
        {"a head deleted before its packet is not sent, deleting a sent one changes nothing", "",
         [](auto& t) { t.Run("DELETE FROM $$FCSTC WHERE TC003 IN ('000005', '000002')"); },
         "000001 000002 000003 000004 000006 000007 000008"},
        {"a sent head whose change moves it after the cursor is not sent twice", "REMARK NULLS LAST, TC003",
         [](auto& t) { t.Run("UPDATE $$FCSTC SET TC008 = 'Y' WHERE TC003 = '000002'"); },
         "000002 000005 000001 000003 000008 000006 000004 000007"},
        {"an unsent head whose change moves it before the cursor waits for the next reset", "",
         [](auto& t) { t.Run("UPDATE $$FCSTC SET TC003 = '000000' WHERE TC003 = '000006'"); },
         "000001 000002 000003 000004 000005 000007 000008"},
        {"a tie with the last row sent continues by the key", "REMARK",
         [](auto& t) { t.Insert("000035", "B", nullptr); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        this->Refill();
        auto provider = this->Provider();
        bool changed = false;
        const QStringList got = this->Fetch(*provider, S(c.order), 3, [&](int packet) {
            if (packet == 0) {
                // The change runs only after packet 0; changed confirms the fetch reached a second
                // packet.
                c.change(*this);
                changed = true;
            }
        });
        EXPECT_TRUE(changed);
        QString expected = S(c.expected);
        if (expected.isEmpty())
            expected = this->Reference(S(c.order)).join(u' ');
        EXPECT_EQ(got.join(u' ').toStdString(), expected.toStdString());
    }
}

TYPED_TEST(SqlProviderPagingTest, TheRowLimitCountsTheRowsSentSinceTheReset)
{
    if (this->Skipped())
        return;
    // A limit of 5 stops at five heads whatever the packet size, 4 and 3 cut the first packet
    // short or end with it, and 20 exceeds the eight heads, so all arrive.
    const struct {
        int limit;
        int size;
        const char* expected;
    } cases[] = {
        {5, 2, "000001 000002 000003 000004 000005"},
        {5, -1, "000001 000002 000003 000004 000005"},
        {4, 3, "000001 000002 000003 000004"},
        {3, 3, "000001 000002 000003"},
        {20, 3, "000001 000002 000003 000004 000005 000006 000007 000008"},
    };
    for (const auto& c : cases) {
        auto provider = this->Provider(c.limit);
        const QStringList got = this->Fetch(*provider, QString(), c.size);
        EXPECT_EQ(got.join(u' ').toStdString(), c.expected) << "limit " << c.limit << ", packets of " << c.size;
        // Once the limit is reached, a continuing request with both flags false returns no rows.
        EXPECT_EQ(provider->GetRecords({-1, false, false}).rows.size(), 0u);
    }
}

TYPED_TEST(SqlProviderPagingTest, AnOrderTheSelectCannotTakeIsRefusedWhenItIsRequested)
{
    if (this->Skipped())
        return;
    // Messages are compared whole. Position 9 exceeds the seven select items, and a trailing comma
    // or a term holding only a direction counts as an empty term.
    const struct {
        const char* order;
        const char* message;
    } cases[] = {
        {"9", "The order names column 9 of a select of 7 columns"},
        {"TC003,", "The order has an empty term: TC003,"},
        {"TC003, DESC", "The order has an empty term: TC003, DESC"},
    };
    auto provider = this->Provider();
    for (const auto& c : cases) {
        try {
            // Refusal happens at DataRequest, before any packet is read.
            provider->DataRequest(VarArrayOf({QString(), S(c.order)}));
            ADD_FAILURE() << c.order << " was accepted";
        } catch (const SqlRefused& e) {
            EXPECT_EQ(e.Message().toStdString(), c.message);
        }
    }
    // The last order accepted still holds.
    EXPECT_EQ(this->Fetch(*provider, S("REMARK"), 4).join(u' ').toStdString(),
              this->Reference(S("REMARK")).join(u' ').toStdString());
}
