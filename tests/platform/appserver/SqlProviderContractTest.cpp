/*
 * Runs the shared ProviderContract suite against SqlProvider on SQLite and on PostgreSQL, the
 * latter only when PostgreSQLReady allows. Each engine gets one Storage, created on first use and
 * reused for the whole run. StoredDocuments is built once per contract case. It opens the DEMO
 * company database, replaces the head and line tables with the rows of the given MemoryTable in
 * one transaction, wraps a two-level SqlProvider over them, and forwards every Provider call to
 * it.
 */
#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/SqlProvider.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/Transaction.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/platform/dataset/DocumentFixture.h"
#include "tests/platform/dataset/ProviderContract.h"
#include "tests/support/PgCluster.h"

#include <map>

using namespace qrv;
using namespace qrv::appserver;
using qrv::dataset::Provider;
using qrv::dataset::test::MemoryTable;
using qrv::dataset::test::ProviderFactory;

namespace {

// One storage per engine for the whole run; each provider starts from the document tables emptied and
// filled with the table set it is given.
Storage& SharedStorage(DbKind kind)
{
    // Keyed by engine. The TempDir sits in the same entry as the storage, so the directory is held
    // as long as the storage is, until program exit.
    static std::map<DbKind, std::pair<std::unique_ptr<test::TempDir>, std::shared_ptr<Storage>>> storages;
    auto& [dir, storage] = storages[kind];
    // Only the first request per engine creates, initialises and seeds the storage; later
    // providers reuse it and clear the document tables themselves.
    if (!storage) {
        dir = std::make_unique<test::TempDir>();
        storage = std::make_shared<Storage>(test::FreshSettings(kind, *dir));
        storage->Initialise();
        // The heads of the contract's table set carry no currency; a blank one satisfies their reference.
        std::unique_ptr<Database> db = storage->OpenCompany(QStringLiteral("DEMO"));
        db->Exec(
              QStringLiteral("INSERT INTO %1 (MF001, MF002) VALUES ('', '')").arg(db->Table(QStringLiteral("CMSMF"))))
            .finish();
    }
    return *storage;
}

class StoredDocuments : public Provider {
public:
    // The database handle comes from the engine's shared storage, and guard_ is built for the same
    // engine.
    StoredDocuments(DbKind kind, const MemoryTable& tables)
        : db_(SharedStorage(kind).OpenCompany(QStringLiteral("DEMO"))), guard_(kind)
    {
        {
            // Lines are deleted before their heads, and the whole reset and refill is one
            // transaction, committed before the provider is built.
            Transaction tx(*db_);
            db_->Exec(QStringLiteral("DELETE FROM %1").arg(db_->Table(QStringLiteral("FCSTD")))).finish();
            db_->Exec(QStringLiteral("DELETE FROM %1").arg(db_->Table(QStringLiteral("FCSTC")))).finish();
            for (const dataset::PacketRow& head : tables.rows) {
                // A head row's first six values fill the six head columns, and its first nested
                // set holds its lines. Each line's values map one to one onto the seven line
                // columns.
                db_->Exec(QStringLiteral(
                              "INSERT INTO %1 (TC001, TC002, TC003, TC004, TC008, FLAG) VALUES (?, ?, ?, ?, ?, ?)")
                              .arg(db_->Table(QStringLiteral("FCSTC"))),
                          head.values.mid(0, 6))
                    .finish();
                for (const dataset::PacketRow& line : head.nested.at(0))
                    db_->Exec(QStringLiteral("INSERT INTO %1 (TD001, TD002, TD003, TD004, TD005, TD007, FLAG) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?)")
                                  .arg(db_->Table(QStringLiteral("FCSTD"))),
                              line.values)
                        .finish();
            }
            tx.Commit();
        }
        // Two levels: heads keyed on TC001..TC004 with the name qryBody, and lines keyed on
        // TD001..TD005 with an empty name. Default options apply.
        provider_ = std::make_unique<SqlProvider>(
            *db_, guard_,
            std::vector<ProviderLevel>{
                {QStringLiteral("SELECT TC001, TC002, TC003, TC004, FCSTC.TC008, FCSTC.FLAG FROM $$FCSTC FCSTC"),
                 {QStringLiteral("TC001"), QStringLiteral("TC002"), QStringLiteral("TC003"), QStringLiteral("TC004")},
                 QStringLiteral("qryBody")},
                {QStringLiteral("SELECT TD001, TD002, TD003, TD004, TD005, TD007, FLAG FROM $$FCSTD FCSTD"),
                 {QStringLiteral("TD001"), QStringLiteral("TD002"), QStringLiteral("TD003"), QStringLiteral("TD004"),
                  QStringLiteral("TD005")},
                 QString()}},
            SqlProvider::Options{});
    }

    dataset::Packet GetRecords(const dataset::RecordsRequest& r) override { return provider_->GetRecords(r); }
    dataset::ApplyResult ApplyUpdates(const dataset::Delta& d, int maxErrors) override
    {
        return provider_->ApplyUpdates(d, maxErrors);
    }
    QVariant DataRequest(const QVariant& data) override { return provider_->DataRequest(data); }
    int RowCount() override { return provider_->RowCount(); }

private:
    std::unique_ptr<Database> db_;
    ConditionGuard guard_;
    std::unique_ptr<SqlProvider> provider_;
};

bool PostgreSQLReady()
{
    return test::PgCluster::Require();
}

} // namespace

namespace qrv::dataset::test {

// One instantiation per engine. The third member of ProviderFactory is empty for SQLite and
// PostgreSQLReady for PostgreSQL, and each test's name suffix is the factory's name.
INSTANTIATE_TEST_SUITE_P(
    Sql, ProviderContract,
    ::testing::Values(ProviderFactory{"SQLite",
                                      [](const MemoryTable& t) -> std::unique_ptr<Provider> {
                                          return std::make_unique<StoredDocuments>(DbKind::SQLite, t);
                                      },
                                      {}},
                      ProviderFactory{"PostgreSQL",
                                      [](const MemoryTable& t) -> std::unique_ptr<Provider> {
                                          return std::make_unique<StoredDocuments>(DbKind::PostgreSQL, t);
                                      },
                                      PostgreSQLReady}),
    [](const ::testing::TestParamInfo<ProviderFactory>& info) { return std::string(info.param.name); });

} // namespace qrv::dataset::test
