/*
 * Checks the storage layer end to end on SQLite and PostgreSQL through one typed fixture that
 * initialises a fresh storage and opens the DEMO company. It covers schema creation and version
 * checks, the loaded demo data and its bookkeeping rules, the message and lookup catalogues, and
 * the dialect rewrites. It also covers guard refusals, read-only scopes, nested transactions with
 * savepoints and checks at commit, error classes, separate companies, connections bound to their
 * thread, and two concurrent first starts. The demo data files supply the expected row counts, and
 * Fingerprint compares whole databases before and after to prove nothing was written.
 */
#include "platform/appserver/Storage.h"
#include "platform/appserver/ClientSql.h"
#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/DemoCompany.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/appserver/Transaction.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"

#include <QFileInfo>
#include <QSqlRecord>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

using namespace qrv::appserver;
using qrv::test::BackendName;
using qrv::test::Fingerprint;
using qrv::test::FreshSettings;
using qrv::test::OnPostgreSQL;
using qrv::test::OnSQLite;
using qrv::test::PgCluster;
using qrv::test::TempDir;

namespace {

// Returns how many rows the demo data file for `table` in `folder` holds, or -1 when no file names
// that table, so a missing file fails every count it is compared with.
int RowsInFile(const char* folder, const QString& table)
{
    for (const DemoCompany::DataFile& f : DemoCompany::Files(QString::fromLatin1(folder)))
        if (f.table == table)
            return int(f.rows.size());
    return -1;
}

// A lookup of the catalogue as the validator runs it: the catalogue's SELECT, filtered by its key columns
// with the caller's values bound, in the catalogue's order, read-only.
QList<QVariantList> RunLookup(Database& db, const char* code, const char* number, const QVariantList& values,
                              QStringList* columns = nullptr)
{
    // Reads the catalogue row for code/number: LK004 is the SELECT text, LK005 the comma-separated
    // key columns and LK006 the order columns. Anything other than exactly one row throws.
    const QList<QVariantList> def =
        db.Select(QStringLiteral("SELECT LK004, LK005, LK006 FROM %1 WHERE LK001 = ? AND LK002 = ?")
                      .arg(db.Table(QStringLiteral("QRVLK"))),
                  {QString::fromLatin1(code), QString::fromLatin1(number)});
    if (def.size() != 1)
        throw std::runtime_error(std::string("no lookup ") + code + "/" + number);
    const QStringList keys = def[0][1].toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList order = def[0][2].toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList where;
    QVariantList bound;
    // Keys and values are paired by position, and pairing stops at the shorter list. For example,
    // ACTTG/01 with no values gives no WHERE clause and returns every category.
    for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
        where.append(QStringLiteral("Q.%1 = ?").arg(keys.at(i)));
        bound.append(values.at(i));
    }
    // The rewritten catalogue SELECT is wrapped as subquery Q, so the key and order columns refer
    // to its output columns.
    QString sql = QStringLiteral("SELECT * FROM (%1) Q").arg(db.Dialect().Rewrite(def[0][0].toString()));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QLatin1String(" AND "));
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY Q.") + order.join(QLatin1String(", Q."));
    // Both runs below happen inside one read-only scope, so a lookup can never write.
    ReadOnlyScope readOnly(db);
    // When column names are asked for, the query runs once more only to read its record.
    // Upper-casing makes the names comparable across engines, and finish() releases that query
    // before the Select.
    if (columns) {
        QSqlQuery q = db.Exec(sql, bound);
        columns->clear();
        for (int i = 0; i < q.record().count(); ++i)
            columns->append(q.record().fieldName(i).toUpper());
        q.finish();
    }
    return db.Select(sql, bound);
}

template <class Backend> class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // On PostgreSQL without an available cluster, SetUp returns before anything is opened.
        if (Backend::kKind == DbKind::PostgreSQL && !PgCluster::Require())
            return;
        settings_ = FreshSettings(Backend::kKind, dir_);
        storage_ = std::make_unique<Storage>(settings_);
        storage_->Initialise();
        db_ = storage_->OpenCompany(QStringLiteral("DEMO"));
    }

    Database& Db() { return *db_; }
    // Gives the name of `table` as the engine addresses it from this connection.
    QString T(const char* table) const { return db_->Table(QString::fromLatin1(table)); }
    QVariant Value(const QString& sql, const QVariantList& values = {}) { return db_->SelectValue(sql, values); }
    int Count(const QString& sql, const QVariantList& values = {}) { return Value(sql, values).toInt(); }
    int RowsOf(const char* table) { return Count(QStringLiteral("SELECT count(*) FROM ") + T(table)); }

    // Inserts one ATTACH row for parent TEST with sequence `seq`, and finish() releases the
    // statement at once. Attached counts such rows, so the transaction tests can see which inserts
    // survived.
    void InsertAttach(Database& db, const QString& seq)
    {
        db.Exec(QStringLiteral("INSERT INTO %1 (Parent, CompanyID, KeyValues, SeqNo) VALUES (?, ?, ?, ?)")
                    .arg(db.Table(QStringLiteral("ATTACH"))),
                {QStringLiteral("TEST"), QStringLiteral("DEMO"), QStringLiteral("k"), seq})
            .finish();
    }
    int Attached(const QString& seq)
    {
        return Count(QStringLiteral("SELECT count(*) FROM %1 WHERE Parent = ? AND SeqNo = ?").arg(T("ATTACH")),
                     {QStringLiteral("TEST"), seq});
    }

    TempDir dir_;
    StorageSettings settings_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Database> db_;
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
TYPED_TEST_SUITE(StorageTest, Backends, BackendName);

// The key of one demo document, in TC001 to TC004 order, matching the four placeholders of
// kWhereKey.
const QVariantList kKey{QStringLiteral("2024"), QStringLiteral("12"), QStringLiteral("01"), QStringLiteral("1")};
const char* const kWhereKey = " WHERE TC001 = ? AND TC002 = ? AND TC003 = ? AND TC004 = ?";

} // namespace

TYPED_TEST(StorageTest, CreatesEveryTableOnceWithItsColumns)
{
    Database& db = this->Db();
    const Schema& schema = db.GetSchema();
    for (const Table& t : schema.Tables()) {
        // WHERE 1 = 0 returns no rows but still gives the column record.
        QSqlQuery q = db.Exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(db.Table(t.name)));
        QStringList names;
        for (int i = 0; i < q.record().count(); ++i)
            names.append(q.record().fieldName(i).toUpper());
        q.finish();
        // The schema's names are joined, upper-cased and split again, so both sides compare
        // upper-case names in schema order.
        EXPECT_EQ(names, t.ColumnNames().join(QLatin1Char(',')).toUpper().split(QLatin1Char(',')))
            << qPrintable(t.name);
    }
    const QString version = QString::number(schema.Version());
    EXPECT_EQ(
        this->Value(QStringLiteral("SELECT VS002 FROM %1 WHERE VS001 = 'SCHEMA'").arg(this->T("QRVVS"))).toString(),
        version);
    // The system database must carry the same schema version as the company.
    std::unique_ptr<Database> system = this->storage_->OpenSystem();
    EXPECT_EQ(system
                  ->SelectValue(QStringLiteral("SELECT VS002 FROM %1 WHERE VS001 = 'SCHEMA'")
                                    .arg(system->Table(QStringLiteral("QRVVS"))))
                  .toString(),
              version);
    // The system connection is closed before the file checks and the re-initialisation below.
    system.reset();

    if (TypeParam::kKind == DbKind::SQLite) {
        EXPECT_TRUE(QFileInfo::exists(this->storage_->DatabaseFile(QStringLiteral("QRVSYS"))));
        EXPECT_TRUE(QFileInfo::exists(this->storage_->DatabaseFile(QStringLiteral("DEMO"))));
        // Both the company file and the attached system schema run in WAL mode, and foreign keys
        // are on.
        EXPECT_EQ(this->Value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(this->Value(QStringLiteral("PRAGMA sys.journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(this->Value(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    } else {
        // On PostgreSQL the company and system tables live in schemas co_demo and qrv_sys, each
        // holding exactly the schema's tables for its location.
        const QString tablesIn =
            QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = ?");
        EXPECT_EQ(this->Count(tablesIn, {QStringLiteral("co_demo")}), int(schema.TablesIn(Location::Company).size()));
        EXPECT_EQ(this->Count(tablesIn, {QStringLiteral("qrv_sys")}), int(schema.TablesIn(Location::System).size()));
    }

    // Starting again finds everything in place and writes nothing.
    const auto before = Fingerprint(db);
    // A second Initialise on the same settings must leave every table's fingerprint as it was.
    Storage(this->settings_).Initialise();
    EXPECT_EQ(Fingerprint(db), before);

    // A database of another schema version is not used.
    {
        // The stored version is set to 999 and committed, so the next Initialise must refuse the
        // database with a message that mentions the version.
        Transaction t(db);
        db.Exec(QStringLiteral("UPDATE %1 SET VS002 = '999' WHERE VS001 = 'SCHEMA'").arg(this->T("QRVVS"))).finish();
        t.Commit();
    }
    try {
        Storage(this->settings_).Initialise();
        ADD_FAILURE() << "a database of version 999 was accepted";
    } catch (const qrv::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("version"))) << qPrintable(e.Message());
    }
}

TYPED_TEST(StorageTest, DemoDataIsPresentAndConsistent)
{
    Database& db = this->Db();
    // Every table of the system and demo data files holds exactly as many rows as its file.
    for (const char* folder : {"system", "demo"})
        for (const DemoCompany::DataFile& f : DemoCompany::Files(QString::fromLatin1(folder)))
            EXPECT_EQ(this->Count(QStringLiteral("SELECT count(*) FROM ") + db.Table(f.table)), f.rows.size())
                << qPrintable(f.table);
    // NUMFD holds one row per numeric definition in the schema.
    EXPECT_EQ(this->RowsOf("NUMFD"), db.GetSchema().NumericDefs().size());
    // Encodes the two numbers as one: FD003 18 and FD004 6 give 18 * 100 + 6 = 1806, the same pair
    // the lookup test expects for TD007.
    EXPECT_EQ(this->Count(QStringLiteral("SELECT FD003 * 100 + FD004 FROM %1 WHERE FD001 = 'FCSTD' AND FD002 = 'TD007'")
                              .arg(this->T("NUMFD"))),
              1806);

    const QString d = this->T("FCSTD"), c = this->T("FCSTC");
    // Each rule's SQL counts the rows that break it, so every count must be zero.
    struct Rule {
        const char* what;
        QString sql; // counts the rows that break the rule
    };
    const Rule rules[] = {
        {"every body line has its head",
         QStringLiteral(
             "SELECT count(*) FROM %1 D WHERE NOT EXISTS (SELECT 1 FROM %2 C WHERE C.TC001 = D.TD001 AND C.TC002 = "
             "D.TD002 AND C.TC003 = D.TD003 AND C.TC004 = D.TD004)")
             .arg(d, c)},
        {"every document has lines",
         QStringLiteral(
             "SELECT count(*) FROM %1 C WHERE NOT EXISTS (SELECT 1 FROM %2 D WHERE C.TC001 = D.TD001 AND C.TC002 = "
             "D.TD002 AND C.TC003 = D.TD003 AND C.TC004 = D.TD004)")
             .arg(c, d)},
        {"statement items under existing structures",
         QStringLiteral("SELECT count(*) FROM %1 B WHERE NOT EXISTS (SELECT 1 FROM %2 A WHERE A.TA001 = B.TB001)")
             .arg(this->T("FCSTB"), this->T("FCSTA"))},
        {"cash-flow items under existing categories",
         QStringLiteral("SELECT count(*) FROM %1 H WHERE NOT EXISTS (SELECT 1 FROM %2 G WHERE G.TG001 = H.TH001)")
             .arg(this->T("ACTTH"), this->T("ACTTG"))},
        {"every cash-flow category has items",
         QStringLiteral("SELECT count(*) FROM %1 G WHERE NOT EXISTS (SELECT 1 FROM %2 H WHERE G.TG001 = H.TH001)")
             .arg(this->T("ACTTG"), this->T("ACTTH"))},
        {"document currencies exist",
         QStringLiteral("SELECT count(*) FROM %1 C WHERE NOT EXISTS (SELECT 1 FROM %2 M WHERE M.MF001 = C.TC005)")
             .arg(c, this->T("CMSMF"))},
        {"statement numbers and natures follow FCSTA or ACTTG",
         QStringLiteral(
             "SELECT count(*) FROM %1 C WHERE NOT EXISTS (SELECT 1 FROM %2 A WHERE A.TA001 = C.TC003 AND A.TA003 = "
             "C.TC009) AND NOT (C.TC009 = '3' AND EXISTS (SELECT 1 FROM %3 G WHERE G.TG001 = C.TC003))")
             .arg(c, this->T("FCSTA"), this->T("ACTTG"))},
        {"reported data names its subsidiary, parent data none",
         QStringLiteral(
             "SELECT count(*) FROM %1 WHERE (TC004 = '2' AND TC006 = '') OR (TC004 = '1' AND TC006 <> '') OR TC004 "
             "NOT IN ('1', '2') OR TC007 NOT IN ('1', '2')")
             .arg(c)},
        {"periods within the twelve of SYS016 = 1",
         QStringLiteral("SELECT count(*) FROM %1 WHERE TC002 < '01' OR TC002 > '12'").arg(c)},
        {"line numbers run 0001 to n",
         QStringLiteral(
             "SELECT count(*) FROM (SELECT count(*) AS N, MAX(TD005) AS L, MIN(TD005) AS F FROM %1 GROUP BY TD001, "
             "TD002, TD003, TD004) X WHERE CAST(X.L AS INTEGER) <> X.N OR X.F <> '0001'")
             .arg(d)},
        {"lines of a structure carry its item names and elimination flags",
         QStringLiteral(
             "SELECT count(*) FROM %1 D JOIN %2 A ON A.TA001 = D.TD003 WHERE NOT EXISTS (SELECT 1 FROM %3 B WHERE "
             "B.TB001 = D.TD003 AND B.TB002 = D.TD006 AND B.TB003 = D.TD008 AND B.TB004 = D.TD009)")
             .arg(d, this->T("FCSTA"), this->T("FCSTB"))},
        {"cash-flow lines carry their item names and take no part in elimination",
         QStringLiteral(
             "SELECT count(*) FROM %1 D JOIN %2 G ON G.TG001 = D.TD003 WHERE D.TD009 <> 'N' OR NOT EXISTS (SELECT 1 "
             "FROM %3 H WHERE H.TH001 = D.TD003 AND H.TH002 = D.TD006 AND H.TH003 = D.TD008)")
             .arg(d, this->T("ACTTG"), this->T("ACTTH"))},
        {"balance sheets balance",
         QStringLiteral(
             "SELECT count(*) FROM %1 A JOIN %1 L ON L.TD001 = A.TD001 AND L.TD002 = A.TD002 AND L.TD003 = A.TD003 "
             "AND L.TD004 = A.TD004 AND L.TD006 = '3999' WHERE A.TD003 = '01' AND A.TD006 = '1999' AND "
             "ABS(A.TD007 - L.TD007) > 0.005")
             .arg(d)},
        {"net profit is the total profit less income tax",
         QStringLiteral(
             "SELECT count(*) FROM %1 N JOIN %1 P ON P.TD001 = N.TD001 AND P.TD002 = N.TD002 AND P.TD003 = N.TD003 "
             "AND P.TD004 = N.TD004 AND P.TD006 = '4019' JOIN %1 X ON X.TD001 = N.TD001 AND X.TD002 = N.TD002 AND "
             "X.TD003 = N.TD003 AND X.TD004 = N.TD004 AND X.TD006 = '4020' WHERE N.TD003 = '02' AND N.TD006 = "
             "'4021' AND ABS(N.TD007 - (P.TD007 - X.TD007)) > 0.005")
             .arg(d)},
        {"operating cash flow equals its reconciliation from net profit",
         QStringLiteral(
             "SELECT count(*) FROM %1 O JOIN %1 R ON R.TD001 = O.TD001 AND R.TD002 = O.TD002 AND R.TD004 = O.TD004 "
             "AND R.TD003 = '21' AND R.TD006 = '2117' WHERE O.TD003 = '11' AND O.TD006 = '1110' AND ABS(O.TD007 - "
             "R.TD007) > 0.005")
             .arg(d)},
        {"document audit fields are stamped",
         QStringLiteral("SELECT count(*) FROM %1 WHERE COMPANY <> 'DEMO' OR CREATOR = '' OR USR_GROUP = '' OR "
                        "LENGTH(CREATE_DATE) <> 17 OR FLAG < 1")
             .arg(c)},
        {"line audit fields are stamped",
         QStringLiteral(
             "SELECT count(*) FROM %1 WHERE COMPANY <> 'DEMO' OR CREATOR = '' OR LENGTH(CREATE_DATE) <> 17 OR FLAG < 1")
             .arg(d)},
    };
    for (const Rule& r : rules)
        EXPECT_EQ(this->Count(r.sql), 0) << r.what;
    // Besides the rules, the demo data has at least three reported documents from at least three
    // subsidiaries, and exactly two distinct TC001 values.
    EXPECT_GE(this->Count(QStringLiteral("SELECT count(*) FROM %1 WHERE TC004 = '2'").arg(c)), 3);
    EXPECT_GE(this->Count(QStringLiteral("SELECT count(DISTINCT TC006) FROM %1 WHERE TC004 = '2'").arg(c)), 3);
    EXPECT_EQ(this->Count(QStringLiteral("SELECT count(DISTINCT TC001) FROM %1").arg(c)), 2);

    // The cash at the end of 2024 on the balance sheet is the cash-flow statement's closing balance.
    EXPECT_NEAR(
        this->Value(QStringLiteral(
                        "SELECT TD007 FROM %1 WHERE TD001 = '2024' AND TD002 = '12' AND TD003 = '01' AND TD004 = "
                        "'1' AND TD006 = '1001'")
                        .arg(d))
            .toDouble(),
        this->Value(QStringLiteral(
                        "SELECT TD007 FROM %1 WHERE TD001 = '2024' AND TD002 = '12' AND TD003 = '14' AND TD004 = "
                        "'1' AND TD006 = '1404'")
                        .arg(d))
            .toDouble(),
        0.005);
    QStringList categories;
    for (const QVariantList& row :
         db.Select(QStringLiteral("SELECT TG001 FROM %1 ORDER BY TG001").arg(this->T("ACTTG"))))
        categories.append(row.first().toString());
    // The cash-flow categories in key order; the lookup test expects the same seven.
    EXPECT_EQ(categories, QStringList({"11", "12", "13", "14", "21", "22", "23"}));

    struct Currency {
        const char* code;
        int price, money, unitCost, costAmount;
    };
    // MF003 to MF006 must match each currency's decimals; JPY has fewer digits than RMB and HKD.
    for (const Currency& cur :
         {Currency{"RMB", 4, 2, 4, 2}, Currency{"HKD", 4, 2, 4, 2}, Currency{"JPY", 2, 0, 2, 0}}) {
        const QList<QVariantList> rows =
            db.Select(QStringLiteral("SELECT MF003, MF004, MF005, MF006 FROM %1 WHERE MF001 = ?").arg(this->T("CMSMF")),
                      {QString::fromLatin1(cur.code)});
        ASSERT_EQ(rows.size(), 1) << cur.code;
        EXPECT_EQ(rows[0][0].toInt(), cur.price);
        EXPECT_EQ(rows[0][1].toInt(), cur.money);
        EXPECT_EQ(rows[0][2].toInt(), cur.unitCost);
        EXPECT_EQ(rows[0][3].toInt(), cur.costAmount);
    }

    // System parameters, program master and parameters as the module opens with them.
    const QString sys = QStringLiteral("SELECT SY002 FROM %1 WHERE SY001 = ?").arg(this->T("ADMSY"));
    struct Param {
        const char* name;
        const char* value;
    };
    // Each system parameter is looked up by name in ADMSY and compared as text.
    for (const Param& p : {Param{"SYS001", "1"}, Param{"SYS002", "/"}, Param{"SYS003", "RMB"}, Param{"SYS016", "1"},
                           Param{"SYS150", "Y"}, Param{"SYS151", "500"}, Param{"QRV002", "演示集团股份有限公司"}})
        EXPECT_EQ(this->Value(sys, {QString::fromLatin1(p.name)}).toString(), QString::fromUtf8(p.value)) << p.name;
    EXPECT_EQ(
        this->Value(QStringLiteral("SELECT MB002 FROM %1 WHERE MB001 = 'KTRV31'").arg(this->T("ADMMB"))).toString(),
        QStringLiteral("合并报表资料建立"));
    const QString param =
        QStringLiteral("SELECT PA003 FROM %1 WHERE PA001 = 'KTRV31' AND PA002 = ?").arg(this->T("ADMPA"));
    // Program parameters of KTRV31 in ADMPA, including the head and body tables and their key
    // columns.
    for (const Param& p :
         {Param{"M11_TABLE", "FCSTC"}, Param{"M11_KEY", "TC001,TC002,TC003,TC004"}, Param{"D11_TABLE", "FCSTD"},
          Param{"D11_KEY", "TD001,TD002,TD003,TD004,TD005"}, Param{"MAX_RECORD", "40"}, Param{"BaseLimited", "N"}})
        EXPECT_EQ(this->Value(param, {QString::fromLatin1(p.name)}).toString(), QString::fromLatin1(p.value)) << p.name;

    // The user DS may do everything in KTRV31 of DEMO.
    const QString power =
        this->Value(QStringLiteral("SELECT ME005 FROM %1 WHERE ME001 = 'DEMO' AND ME002 = 'U' AND ME003 = 'DS' "
                                   "AND ME004 = 'KTRV31'")
                        .arg(this->T("QRVME")))
            .toString();
    // ME005 is a comma-separated list. Its first element is dropped with mid(1), and the remaining
    // five are compared.
    EXPECT_EQ(power.split(QLatin1Char(',')).mid(1), QStringList({"Y", "N", "YYYYYYYYYYYY", "YYYYYYY", "YYYYYYY"}));
    EXPECT_EQ(this->Value(QStringLiteral("SELECT MA003 FROM %1 WHERE MA001 = 'DS'").arg(this->T("QRVMA"))).toString(),
              QStringLiteral("ADMIN"));
    EXPECT_EQ(this->Value(QStringLiteral("SELECT MB003 FROM %1 WHERE MB001 = 'DEMO'").arg(this->T("QRVMB"))).toString(),
              QStringLiteral("DEMO"));
}

TYPED_TEST(StorageTest, MessageCatalogueHasEveryCodeWithItsArguments)
{
    struct Message {
        const char* type;
        const char* code;
        int arguments; // "%s" the callers fill
    };
    // Each entry is a message type and code with the number of "%s" its text must hold.
    const Message messages[] = {
        {"E", "000001", 1}, {"W", "000001", 0}, {"C", "000001", 0}, {"D", "000001", 0}, {"E", "000002", 1},
        {"C", "000002", 0}, {"D", "000002", 0}, {"E", "000003", 1}, {"E", "000004", 0}, {"W", "000004", 1},
        {"C", "000004", 0}, {"E", "000005", 0}, {"W", "000005", 1}, {"C", "000005", 0}, {"I", "000006", 2},
        {"E", "000007", 0}, {"E", "000008", 0}, {"E", "000015", 0}, {"E", "000016", 0}, {"E", "000032", 1},
        {"E", "000038", 0}, {"E", "100002", 0}, {"W", "100079", 1}, {"E", "100080", 1}, {"E", "100187", 0},
        {"E", "100280", 2}, {"E", "100288", 2}, {"W", "200399", 0}, {"E", "200570", 0}, {"E", "200571", 1},
        {"E", "200572", 0}, {"E", "200573", 1}, {"E", "200574", 0}, {"E", "200575", 1}, {"E", "200820", 0}};
    const QString sql = QStringLiteral("SELECT MG003 FROM %1 WHERE MG001 = ? AND MG002 = ?").arg(this->T("QRVMG"));
    for (const Message& m : messages) {
        const QString text = this->Value(sql, {QString::fromLatin1(m.type), QString::fromLatin1(m.code)}).toString();
        // Every listed message exists, is not blank and holds exactly its number of "%s".
        EXPECT_FALSE(text.trimmed().isEmpty()) << m.type << m.code;
        EXPECT_EQ(text.count(QLatin1String("%s")), m.arguments) << m.type << m.code << " " << qPrintable(text);
        // Counting every % as well means a "%d" or "%%" in the text would fail too.
        EXPECT_EQ(text.count(QLatin1Char('%')), m.arguments)
            << "a stray % would break the format: " << m.type << m.code;
    }
    // The catalogue holds exactly the listed messages and no others.
    EXPECT_EQ(this->RowsOf("QRVMG"), int(std::size(messages)));
}

TYPED_TEST(StorageTest, LookupCatalogueRunsOnTheEngine)
{
    Database& db = this->Db();
    const ConditionGuard guard(TypeParam::kKind);
    const QList<QVariantList> catalogue = db.Select(
        QStringLiteral("SELECT LK001, LK002, LK004, LK005, LK006, LK007, LK008 FROM %1").arg(this->T("QRVLK")));
    for (const QVariantList& row : catalogue) {
        const QString name = row[0].toString() + QLatin1Char('/') + row[1].toString();
        // Each catalogue SELECT must pass the guard's simple-SQL check, which the client path
        // applies.
        EXPECT_NO_THROW(guard.CheckSimpleSql(row[2].toString())) << qPrintable(name);
        QStringList columns;
        // Runs the lookup with no key values, so it is unfiltered, only to collect its output
        // column names.
        RunLookup(db, row[0].toString().toLatin1().constData(), row[1].toString().toLatin1().constData(), {}, &columns);
        // LK007 must hold one caption per output column.
        EXPECT_EQ(row[5].toString().split(QLatin1Char(',')).size(), columns.size())
            << qPrintable(name) << ": one caption per column";
        // Indexes 3, 4 and 6 are LK005, LK006 and LK008. Every column those lists name must be an
        // output column of the lookup.
        for (int part : {3, 4, 6})
            for (const QString& c : row[part].toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                EXPECT_TRUE(columns.contains(c.toUpper()))
                    << qPrintable(name) << " names the missing column " << qPrintable(c);
    }
    // Each of these code/number pairs must exist exactly once in the catalogue.
    for (const char* pair : {"ADMMB/06", "QRVMB/02", "DOCUS/01", "F2LINK/01", "ADMMD/02", "ADMMD/03", "NUMFD/01",
                             "FCSTA/01", "ACTTG/01", "FCSTB/01", "ACTTH/01",  "CMSMF/01", "FCSTC/01", "INVMB/12",
                             "INVMB/63", "CMSMV/07", "COPMA/61", "COPMA/62",  "PURMA/61", "ACTMA/66", "INVMH/01"}) {
        const QStringList p = QString::fromLatin1(pair).split(QLatin1Char('/'));
        EXPECT_EQ(
            this->Count(QStringLiteral("SELECT count(*) FROM %1 WHERE LK001 = ? AND LK002 = ?").arg(this->T("QRVLK")),
                        {p[0], p[1]}),
            1)
            << pair;
    }

    // What the module reads from them.
    QList<QVariantList> rows = RunLookup(db, "FCSTA", "01", {QStringLiteral("01")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("1"));
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("合并资产负债表"));
    EXPECT_EQ(RunLookup(db, "FCSTA", "01", {QStringLiteral("21")}).size(), 0);
    EXPECT_EQ(RunLookup(db, "ACTTG", "01", {QStringLiteral("21")}).size(), 1);
    // With no values there is no filter, so all seven categories of the demo data come back.
    EXPECT_EQ(RunLookup(db, "ACTTG", "01", {}).size(), 7);
    rows = RunLookup(db, "CMSMF", "01", {QStringLiteral("HKD")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("港币"));

    rows = RunLookup(db, "FCSTB", "01", {QStringLiteral("01")});
    // The lookup for structure 01 returns exactly the FCSTB items stored under it, first 1000 and
    // last the closing total.
    ASSERT_EQ(rows.size(),
              this->Count(QStringLiteral("SELECT count(*) FROM %1 WHERE TB001 = '01'").arg(this->T("FCSTB"))));
    EXPECT_EQ(rows.first()[1].toString(), QStringLiteral("1000"));
    EXPECT_EQ(rows.last()[2].toString(), QStringLiteral("负债和所有者权益总计"));
    for (const QVariantList& r : rows) {
        if (r[1].toString() == QLatin1String("1004")) {
            EXPECT_EQ(r[3].toString(), QStringLiteral("Y")) << "receivables take part in elimination";
        }
    }
    // Structure 04 exists but has no items, so its lookup is empty.
    EXPECT_EQ(RunLookup(db, "FCSTB", "01", {QStringLiteral("04")}).size(), 0) << "a structure without items";
    rows = RunLookup(db, "ACTTH", "01", {QStringLiteral("11")});
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.first()[1].toString(), QStringLiteral("1101"));
    EXPECT_EQ(rows.first()[2].toString(), QStringLiteral("销售商品、提供劳务收到的现金"));

    rows = RunLookup(db, "ADMMB", "06", {QStringLiteral("KTRV31"), QStringLiteral("DEMO")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("合并报表资料建立"));
    rows = RunLookup(db, "NUMFD", "01", {QStringLiteral("FCSTD")});
    bool amount = false;
    for (const QVariantList& r : rows)
        amount = amount || (r[0].toString() == QLatin1String("TD007") && r[1].toInt() == 18 && r[2].toInt() == 6);
    EXPECT_TRUE(amount);
    EXPECT_EQ(RunLookup(db, "FCSTC", "01", kKey).size(), 1);
    // The same key with a fourth part of 9 names no document, so the lookup is empty.
    EXPECT_EQ(RunLookup(db, "FCSTC", "01",
                        {QStringLiteral("2024"), QStringLiteral("12"), QStringLiteral("01"), QStringLiteral("9")})
                  .size(),
              0);
    EXPECT_EQ(RunLookup(db, "ADMMD", "03", {QStringLiteral("FCSTC")}).size(), 2);
    EXPECT_EQ(RunLookup(db, "INVMH", "01", {QStringLiteral("6901234500017")}).value(0).value(0).toString(),
              QStringLiteral("EL-1001"));
    EXPECT_EQ(RunLookup(db, "QRVMB", "02", {QStringLiteral("DEMO")}).value(0).value(1).toString(),
              QStringLiteral("演示集团股份有限公司"));
}

TYPED_TEST(StorageTest, ColourConditionsAreOneExpressionEach)
{
    Database& db = this->Db();
    const ConditionGuard guard(TypeParam::kKind);
    const QString xml =
        this->Value(QStringLiteral("SELECT NH003 FROM %1 WHERE NH001 = 'KTRV31'").arg(this->T("ADMNH"))).toString();
    // Walks the XML, remembering whether the current element sits under head or body, and tests
    // each condition element's value attribute.
    QXmlStreamReader reader(xml);
    QString part;
    int conditions = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("head") || reader.name() == QLatin1String("body"))
            part = reader.name().toString();
        if (reader.name() != QLatin1String("condition"))
            continue;
        ++conditions;
        const QString value = reader.attributes().value(QLatin1String("value")).toString();
        // The alias equals the table name, so a condition may qualify its columns with FCSTC or
        // FCSTD.
        const QString table = part == QLatin1String("head") ? QStringLiteral("FCSTC") : QStringLiteral("FCSTD");
        ReadOnlyScope readOnly(db);
        // Each condition goes through the guard, runs read-only and must match at least one demo
        // row. Exactly four conditions must be found.
        const int matching = db.SelectValue(QStringLiteral("SELECT count(*) FROM %1 %2 WHERE %3")
                                                .arg(db.Table(table), table, ClientSql::Condition(db, guard, value)))
                                 .toInt();
        EXPECT_GT(matching, 0) << qPrintable(value) << " paints nothing in the demo company";
    }
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    EXPECT_EQ(conditions, 4);
}

TYPED_TEST(StorageTest, DialectRewritesRunOnTheEngine)
{
    Database& db = this->Db();
    const ConditionGuard guard(TypeParam::kKind);
    // Rewrites `sql` in the connection's dialect and reads the first value, with any values bound.
    auto rewritten = [&](const char* sql, const QVariantList& values = {}) {
        return db.SelectValue(db.Dialect().Rewrite(QString::fromUtf8(sql)), values);
    };
    // The forms $$X, DB..X, db.dbo.X and QRVSYS..X are all rewritten to the engine's name for the
    // table.
    EXPECT_EQ(rewritten("SELECT MF002 FROM $$CMSMF CMSMF WHERE CMSMF.MF001 = ?", {QStringLiteral("HKD")}).toString(),
              QStringLiteral("港币"));
    EXPECT_EQ(rewritten("SELECT count(*) FROM DEMO..FCSTD FCSTD").toInt(), RowsInFile("demo", QStringLiteral("FCSTD")));
    EXPECT_EQ(rewritten("SELECT count(*) FROM demo.dbo.FCSTC").toInt(), RowsInFile("demo", QStringLiteral("FCSTC")));
    EXPECT_EQ(rewritten("SELECT MB002 FROM QRVSYS..ADMMB WHERE MB001 = ?", {QStringLiteral("KTRV31")}).toString(),
              QStringLiteral("合并报表资料建立"));
    // A system table named plainly is found from a company connection.
    EXPECT_EQ(rewritten("SELECT MB002 FROM ADMMB WHERE MB001 = ?", {QStringLiteral("KTRV31")}).toString(),
              QStringLiteral("合并报表资料建立"));

    // TOP n is rewritten for the engine. Here, TOP 2 in MF001 order gives GBP as the second row.
    QList<QVariantList> rows = ClientSql::Select(
        db, guard, QStringLiteral("select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001='JPY'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("JPY"));
    EXPECT_EQ(rows[0][2].toInt(), 0);
    rows = ClientSql::Select(db, guard, QStringLiteral("SELECT TOP 2 MF001 FROM $$CMSMF ORDER BY MF001"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("GBP"));
    // RPAD(TC001, 6, '*') turns 2024 into 2024** before the '|' is appended, and RPAD(TC008, 4)
    // pads or cuts to four characters. Text inside string literals, such as '$$CMSMF', is left
    // untouched.
    rows = ClientSql::Select(
        db, guard,
        QStringLiteral("SELECT RPAD(TC001, 6, '*') || '|', RPAD(TC008, 4), '$$CMSMF' || ' DEMO..FCSTC' FROM $$FCSTC "
                       "WHERE TC001 = '2024' AND TC002 = '12' AND TC003 = '01' AND TC004 = '1'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("2024**|"));
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("演示集团"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("$$CMSMF DEMO..FCSTC"));

    // The program's select statements with a query-by-example condition on the body and the padded
    // key comparison the head-body form uses when it re-reads from the current document onward.
    const QString param =
        QStringLiteral("SELECT PA003 FROM %1 WHERE PA001 = 'KTRV31' AND PA002 = ?").arg(this->T("ADMPA"));
    const QString mainSelect = this->Value(param, {QStringLiteral("M11_SELECT")}).toString();
    const QString detailSelect = this->Value(param, {QStringLiteral("D11_SELECT")}).toString();
    EXPECT_NO_THROW(guard.CheckSimpleSql(mainSelect));
    EXPECT_NO_THROW(guard.CheckSimpleSql(detailSelect));
    // A query-by-example condition on the body: a head matches when its year is 2024 and at least
    // one of its lines has a negative TD007.
    const QString bodyFilter = QStringLiteral(
        "(FCSTC.TC001 = '2024') and  ( select count(*) FROM DEMO..FCSTD FCSTD where  (FCSTC.TC001=FCSTD.TD001) and "
        "(FCSTC.TC002=FCSTD.TD002) and (FCSTC.TC003=FCSTD.TD003) and (FCSTC.TC004=FCSTD.TD004) and  ( (FCSTD.TD007 < "
        "0) ) ) > 0 ");
    const QString sql = db.Dialect().Rewrite(mainSelect) + QStringLiteral(" WHERE ") +
                        ClientSql::Condition(db, guard, bodyFilter) + QStringLiteral(" ORDER BY ") +
                        ClientSql::Order(db, guard, QStringLiteral("FCSTC.TC001,FCSTC.TC002,FCSTC.TC003,FCSTC.TC004"));
    {
        ReadOnlyScope readOnly(db);
        QSqlQuery q = db.Exec(sql);
        // The column names differ in case: SQLite keeps TC003C as written while PostgreSQL gives
        // tc003c.
        const int name = q.record().indexOf(TypeParam::kKind == DbKind::SQLite ? QStringLiteral("TC003C")
                                                                               : QStringLiteral("tc003c"));
        const int currency = q.record().indexOf(TypeParam::kKind == DbKind::SQLite ? QStringLiteral("TC005C")
                                                                                   : QStringLiteral("tc005c"));
        ASSERT_GE(name, 0);
        ASSERT_GE(currency, 0);
        int found = 0;
        while (q.next()) {
            ++found;
            // The third column decides the check: 02 must carry its FCSTA name, while 11 has none.
            if (q.value(2).toString() == QLatin1String("02")) {
                EXPECT_EQ(q.value(name).toString(), QStringLiteral("合并损益表"));
            }
            if (q.value(2).toString() == QLatin1String("11")) {
                EXPECT_TRUE(q.value(name).isNull()) << "cash-flow numbers have no FCSTA name";
            }
        }
        q.finish();
        // Expected count: the distinct 2024 documents having at least one negative line, and there
        // must be at least one.
        const int expected = this->Count(
            QStringLiteral(
                "SELECT count(DISTINCT TD001 || TD002 || TD003 || TD004) FROM %1 WHERE TD001 = '2024' AND TD007 < 0")
                .arg(this->T("FCSTD")));
        EXPECT_EQ(found, expected);
        EXPECT_GT(found, 0);
    }
    // Concatenates the padded key fields into one 13-character text: 2024 + 12 + "01    " + 1 =
    // "20241201    1". Documents from that key onward compare greater or equal, and the demo data
    // has 11 of them.
    const QString onward = QStringLiteral("RPAD(FCSTC.TC001,4,' ')||RPAD(FCSTC.TC002,2,' ')||RPAD(FCSTC.TC003,6,' "
                                          "')||RPAD(FCSTC.TC004,1,' ') >= '20241201    1'");
    {
        ReadOnlyScope readOnly(db);
        EXPECT_EQ(db.Select(db.Dialect().Rewrite(mainSelect) + QStringLiteral(" WHERE ") +
                            ClientSql::Condition(db, guard, onward))
                      .size(),
                  11);
        // The body of kKey in line order must end with the TD006C caption joined from FCSTB.
        const QList<QVariantList> body =
            db.Select(db.Dialect().Rewrite(detailSelect) +
                          QStringLiteral(" WHERE FCSTD.TD001 = ? AND FCSTD.TD002 = ? AND FCSTD.TD003 = ? AND "
                                         "FCSTD.TD004 = ? ORDER BY FCSTD.TD005"),
                      kKey);
        ASSERT_FALSE(body.isEmpty());
        EXPECT_EQ(body.first().last().toString(), QStringLiteral("流动资产：")) << "TD006C joined from FCSTB";
    }
}

TYPED_TEST(StorageTest, RefusedTextsChangeNothing)
{
    Database& db = this->Db();
    const ConditionGuard guard(TypeParam::kKind);
    const auto before = Fingerprint(db);

    // Each condition must be refused with SqlRefused, whether by the guard in Condition or when
    // the select runs.
    const char* conditions[] = {
        "1=1; DROP TABLE FCSTC",
        "x' OR '1'='1",
        "1=1; DELETE FROM FCSTD",
        "TC001 = '2024' -- and everything after",
        "1=0 UNION SELECT MA001 FROM QRVMA",
        "TC003 IN (DELETE FROM FCSTC RETURNING TC003)",
        "TC008 = $a$'; DELETE FROM FCSTD; --$a$",
        "[a'] = 1; DELETE FROM FCSTD",
        "1=1) OR (1=1",
        "TC001 IN (SELECT TD001 FROM OTHER..FCSTD)",
        "TC008 = E'\\'; DELETE FROM FCSTD; --'",
        "TC001 = ?",
    };
    for (const char* c : conditions) {
        EXPECT_THROW(
            {
                const QString where = ClientSql::Condition(db, guard, QString::fromUtf8(c));
                ReadOnlyScope readOnly(db);
                db.Select(QStringLiteral("SELECT count(*) FROM %1 FCSTC WHERE %2").arg(this->T("FCSTC"), where));
            },
            SqlRefused)
            << c;
    }
    for (const char* s :
         {"DELETE FROM FCSTD", "SELECT 1; DELETE FROM FCSTD", "SELECT * INTO X FROM FCSTC", "PRAGMA query_only = OFF",
          "UPDATE FCSTC SET TC008 = 'x'", "SELECT * FROM $$FCSTC WHERE TC001 = '2024' --"})
        EXPECT_THROW(ClientSql::Select(db, guard, QString::fromUtf8(s)), SqlRefused) << s;
    // Each batch holds at least one statement the checks refuse, and Execute must refuse the batch
    // as a whole.
    const QList<QStringList> batches = {
        {QStringLiteral("DELETE FROM FCSTD")},
        {QStringLiteral("DELETE FROM ATTACH"), QStringLiteral("DELETE FROM FCSTD")},
        {QStringLiteral("DELETE FROM ATTACH WHERE 1=1; DELETE FROM FCSTD")},
        {QStringLiteral("UPDATE ATTACH SET FileName = 'x' -- rest")},
        {QStringLiteral("DELETE FROM ATTACH"), QStringLiteral("DROP TABLE ATTACH")},
        {QStringLiteral("DELETE FROM ATTACH"), QStringLiteral("DELETE FROM OTHER..ATTACH")},
    };
    for (const QStringList& batch : batches)
        EXPECT_THROW(ClientSql::Execute(db, guard, batch), SqlRefused) << qPrintable(batch.join(QLatin1String(" / ")));
    // After all the refusals, no transaction or read-only scope is left open and no table changed.
    EXPECT_EQ(db.TransactionDepth(), 0);
    EXPECT_FALSE(db.InReadOnlyScope());
    EXPECT_EQ(Fingerprint(db), before);

    // A batch that passes the checks but fails in the engine half-way keeps nothing of its first statement.
    EXPECT_THROW(ClientSql::Execute(db, guard,
                                    {QStringLiteral("DELETE FROM ATTACH"),
                                     QStringLiteral("INSERT INTO ATTACH (Parent) VALUES ('x')")}),
                 StorageError);
    EXPECT_EQ(Fingerprint(db), before);
    // The statement the single-table form sends after a delete runs as one transaction.
    EXPECT_EQ(
        ClientSql::Execute(
            db, guard,
            {QStringLiteral(" DELETE FROM ATTACH  WHERE Parent = 'KTRV31'        AND CompanyID = 'DEMO'        AND "
                            "KeyValues = '2024||12||01||1' ")}),
        1);
    EXPECT_EQ(this->RowsOf("ATTACH"), 0);
}

TYPED_TEST(StorageTest, ReadOnlyScopeRefusesWritesAtTheDatabase)
{
    Database& db = this->Db();
    const auto before = Fingerprint(db);
    {
        // Inside a read-only scope, reads work on both company and system tables.
        ReadOnlyScope readOnly(db);
        EXPECT_TRUE(db.InReadOnlyScope());
        EXPECT_GT(this->RowsOf("FCSTC"), 0);
        EXPECT_GT(this->RowsOf("QRVMA"), 0);
    }
    const QStringList writes = {
        QStringLiteral("DELETE FROM %1").arg(this->T("FCSTD")),
        QStringLiteral("UPDATE %1 SET TC008 = 'x'").arg(this->T("FCSTC")),
        QStringLiteral("INSERT INTO %1 (Parent, CompanyID, KeyValues, SeqNo) VALUES ('a', 'b', 'c', 'd')")
            .arg(this->T("ATTACH")),
        QStringLiteral("UPDATE %1 SET MA002 = 'x'").arg(this->T("QRVMA")),
    };
    // Each write gets its own scope and must fail with Reason::ReadOnly, not some other error.
    for (const QString& sql : writes) {
        ReadOnlyScope readOnly(db);
        try {
            db.Exec(sql);
            ADD_FAILURE() << "written inside a read-only scope: " << qPrintable(sql);
        } catch (const StorageError& e) {
            EXPECT_EQ(e.GetReason(), StorageError::Reason::ReadOnly) << qPrintable(e.Message());
        }
    }
    {
        ReadOnlyScope readOnly(db);
        // A transaction cannot start inside a read-only scope, and a read-only scope cannot open
        // inside a transaction.
        EXPECT_THROW(Transaction t(db), StorageError);
    }
    {
        Transaction t(db);
        EXPECT_THROW(ReadOnlyScope readOnly(db), qrv::Exception);
    }
    EXPECT_FALSE(db.InReadOnlyScope());
    EXPECT_EQ(Fingerprint(db), before);
    // After the scope the connection writes again.
    {
        // This transaction is never committed, so the update is rolled back when it ends and the
        // fingerprint stays the same.
        Transaction t(db);
        QSqlQuery q =
            db.Exec(QStringLiteral("UPDATE %1 SET TC008 = ?").arg(this->T("FCSTC")) + QLatin1String(kWhereKey),
                    QVariantList{QStringLiteral("written")} + kKey);
        EXPECT_EQ(q.numRowsAffected(), 1);
        q.finish();
    }
    EXPECT_EQ(Fingerprint(db), before);
}

TYPED_TEST(StorageTest, TransactionsCommitOnlyWhenTold)
{
    Database& db = this->Db();
    const QString select = QStringLiteral("SELECT TC008 FROM %1").arg(this->T("FCSTC")) + QLatin1String(kWhereKey);
    const QString update = QStringLiteral("UPDATE %1 SET TC008 = ?").arg(this->T("FCSTC")) + QLatin1String(kWhereKey);
    const QString original = this->Value(select, kKey).toString();
    auto remark = [&] { return this->Value(select, kKey).toString(); };

    try {
        // The exception leaves the block before Commit, so the transaction is rolled back as it
        // unwinds.
        Transaction t(db);
        db.Exec(update, QVariantList{QStringLiteral("thrown")} + kKey).finish();
        throw std::runtime_error("failure after the write");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(remark(), original);
    EXPECT_EQ(db.TransactionDepth(), 0);
    {
        // Leaving the block without Commit rolls back just as a throw does.
        Transaction t(db);
        db.Exec(update, QVariantList{QStringLiteral("forgotten")} + kKey).finish();
    }
    EXPECT_EQ(remark(), original);
    {
        Transaction t(db);
        db.Exec(update, QVariantList{QStringLiteral("committed")} + kKey).finish();
        t.Commit();
        EXPECT_FALSE(t.IsActive());
        // After Commit the transaction is no longer active, and a second Commit throws.
        EXPECT_THROW(t.Commit(), qrv::Exception);
    }
    EXPECT_EQ(remark(), QStringLiteral("committed"));

    // Scopes inside a transaction are savepoints: undoing one keeps the rest.
    {
        Transaction outer(db);
        this->InsertAttach(db, QStringLiteral("A"));
        {
            // The inner transaction is a savepoint at depth 2. Not committing it undoes only B, so
            // A and C are kept.
            Transaction inner(db);
            EXPECT_EQ(db.TransactionDepth(), 2);
            this->InsertAttach(db, QStringLiteral("B"));
        }
        this->InsertAttach(db, QStringLiteral("C"));
        outer.Commit();
    }
    EXPECT_EQ(this->Attached(QStringLiteral("A")), 1);
    EXPECT_EQ(this->Attached(QStringLiteral("B")), 0);
    EXPECT_EQ(this->Attached(QStringLiteral("C")), 1);
    {
        // Committing the inner savepoint is not enough: without the outer Commit, D is rolled back
        // too.
        Transaction outer(db);
        Transaction inner(db);
        this->InsertAttach(db, QStringLiteral("D"));
        inner.Commit();
    }
    EXPECT_EQ(this->Attached(QStringLiteral("D")), 0);

    // References are checked at the commit, so head and body may be written in any order …
    const QString head =
        QStringLiteral("INSERT INTO %1 (TC001, TC002, TC003, TC004, TC005, TC006, TC007, TC009) VALUES (?, ?, ?, ?, ?, "
                       "'', '2', '1')")
            .arg(this->T("FCSTC"));
    const QString line =
        QStringLiteral("INSERT INTO %1 (TD001, TD002, TD003, TD004, TD005, TD006, TD007, TD008) VALUES (?, ?, ?, ?, "
                       "'0001', '1001', 12.5, '货币资金')")
            .arg(this->T("FCSTD"));
    {
        // The line is inserted before its head and still commits, because the reference is checked
        // only at Commit.
        Transaction t(db);
        db.Exec(line, {QStringLiteral("2025"), QStringLiteral("12"), QStringLiteral("01"), QStringLiteral("1")})
            .finish();
        db.Exec(head, {QStringLiteral("2025"), QStringLiteral("12"), QStringLiteral("01"), QStringLiteral("1"),
                       QStringLiteral("RMB")})
            .finish();
        t.Commit();
    }
    EXPECT_EQ(this->Count(QStringLiteral("SELECT count(*) FROM %1 WHERE TD001 = '2025'").arg(this->T("FCSTD"))), 1);
    // … and a line without its head is refused there, with nothing kept.
    {
        Transaction t(db);
        db.Exec(line, {QStringLiteral("2099"), QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("1")})
            .finish();
        // The orphan line passes the insert but fails at Commit with ForeignKeyViolation, and
        // nothing is kept.
        try {
            t.Commit();
            ADD_FAILURE() << "a line without its head was committed";
        } catch (const StorageError& e) {
            EXPECT_EQ(e.GetReason(), StorageError::Reason::ForeignKeyViolation) << qPrintable(e.Message());
        }
    }
    EXPECT_EQ(db.TransactionDepth(), 0);
    EXPECT_EQ(this->Count(QStringLiteral("SELECT count(*) FROM %1 WHERE TD001 = '2099'").arg(this->T("FCSTD"))), 0);
    {
        // After the refused commit the connection still writes.
        Transaction t(db);
        this->InsertAttach(db, QStringLiteral("E"));
        t.Commit();
    }
    EXPECT_EQ(this->Attached(QStringLiteral("E")), 1);
}

TYPED_TEST(StorageTest, ViolationsAreClassified)
{
    Database& db = this->Db();
    const QString head = QStringLiteral("INSERT INTO %1 (TC001, TC002, TC003, TC004, TC005) VALUES (?, ?, ?, ?, ?)")
                             .arg(this->T("FCSTC"));
    // Runs the insert in its own transaction and returns the reason of the StorageError thrown at
    // the insert or at Commit, or Other when nothing fails.
    auto reasonOf = [&](const QVariantList& values) {
        Transaction t(db);
        try {
            db.Exec(head, values).finish();
            t.Commit();
        } catch (const StorageError& e) {
            return e.GetReason();
        }
        return StorageError::Reason::Other;
    };
    // A duplicate key, a null key part and an unknown currency must each map to their own reason.
    EXPECT_EQ(reasonOf(kKey + QVariantList{QStringLiteral("RMB")}), StorageError::Reason::KeyViolation);
    EXPECT_EQ(
        reasonOf({QVariant(), QStringLiteral("12"), QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("RMB")}),
        StorageError::Reason::NotNull);
    EXPECT_EQ(reasonOf({QStringLiteral("2025"), QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("1"),
                        QStringLiteral("XXX")}),
              StorageError::Reason::ForeignKeyViolation);

    // A refused row inside a savepoint leaves the transaction usable for the rows around it.
    {
        Transaction t(db);
        db.Exec(head, {QStringLiteral("2025"), QStringLiteral("02"), QStringLiteral("01"), QStringLiteral("1"),
                       QStringLiteral("RMB")})
            .finish();
        {
            // The failing insert is wrapped in a savepoint, so the rows before and after it still
            // commit, giving two 2025 heads.
            Transaction attempt(db);
            EXPECT_THROW(db.Exec(head, kKey + QVariantList{QStringLiteral("RMB")}), StorageError);
        }
        db.Exec(head, {QStringLiteral("2025"), QStringLiteral("03"), QStringLiteral("01"), QStringLiteral("1"),
                       QStringLiteral("RMB")})
            .finish();
        t.Commit();
    }
    EXPECT_EQ(this->Count(QStringLiteral("SELECT count(*) FROM %1 WHERE TC001 = '2025'").arg(this->T("FCSTC"))), 2);
}

TYPED_TEST(StorageTest, CompaniesAreSeparate)
{
    Storage& storage = *this->storage_;
    // The new company starts with empty company tables and the current schema version.
    storage.CreateCompany(QStringLiteral("ACME"), QStringLiteral("示例实业有限公司"), QStringLiteral("ACME"));
    // The code is given here in lower case and still opens the company created as ACME.
    std::unique_ptr<Database> acme = storage.OpenCompany(QStringLiteral("acme"));
    EXPECT_EQ(acme->SelectValue(QStringLiteral("SELECT count(*) FROM ") + acme->Table(QStringLiteral("FCSTC"))).toInt(),
              0);
    EXPECT_EQ(
        acme->SelectValue(
                QStringLiteral("SELECT VS002 FROM %1 WHERE VS001 = 'SCHEMA'").arg(acme->Table(QStringLiteral("QRVVS"))))
            .toInt(),
        acme->GetSchema().Version());
    // QRVMB named plainly resolves to the system table from the ACME connection.
    EXPECT_EQ(acme->SelectValue(QStringLiteral("SELECT MB002 FROM QRVMB WHERE MB001 = ?"), {QStringLiteral("ACME")})
                  .toString(),
              QStringLiteral("示例实业有限公司"));

    const ConditionGuard guard(TypeParam::kKind);
    const QString reachOut = QStringLiteral("TC001 IN (SELECT TD001 FROM DEMO..FCSTD)");
    // A reference to DEMO's tables is refused from ACME but allowed from DEMO itself.
    EXPECT_THROW(ClientSql::Condition(*acme, guard, reachOut), SqlRefused);
    EXPECT_NO_THROW(ClientSql::Condition(this->Db(), guard, reachOut));
    {
        Transaction t(*acme);
        acme->Exec(QStringLiteral("INSERT INTO %1 (MF001, MF002) VALUES ('RMB', '人民币')")
                       .arg(acme->Table(QStringLiteral("CMSMF"))))
            .finish();
        t.Commit();
    }
    EXPECT_EQ(acme->SelectValue(QStringLiteral("SELECT count(*) FROM ") + acme->Table(QStringLiteral("CMSMF"))).toInt(),
              1);
    // ACME's insert adds a CMSMF row only to its own table, and DEMO keeps the count of its data
    // file.
    EXPECT_EQ(this->RowsOf("CMSMF"), RowsInFile("demo", QStringLiteral("CMSMF")));

    // A second company with the same third argument as ACME is refused.
    EXPECT_THROW(storage.CreateCompany(QStringLiteral("ACME2"), QStringLiteral("x"), QStringLiteral("ACME")),
                 qrv::Exception);
    // An unknown company fails as a Connection error. The system database name, a name with
    // punctuation and a path are all refused.
    try {
        storage.OpenCompany(QStringLiteral("NOPE"));
        ADD_FAILURE() << "opened a company that does not exist";
    } catch (const StorageError& e) {
        EXPECT_EQ(e.GetReason(), StorageError::Reason::Connection);
    }
    EXPECT_THROW(storage.OpenCompany(QStringLiteral("QRVSYS")), qrv::Exception);
    EXPECT_THROW(storage.OpenCompany(QStringLiteral("DEMO; DROP")), qrv::Exception);
    EXPECT_THROW(storage.OpenCompany(QStringLiteral("../DEMO")), qrv::Exception);
}

TYPED_TEST(StorageTest, ConnectionsBelongToTheirThread)
{
    int seen = -1;
    QString foreignUse;
    QString unexpected;
    // Failures are kept in variables and checked after join, so each one is reported from the
    // test's own thread.
    std::thread other([&] {
        try {
            // The other thread opens and uses its own connection, then tries the fixture's
            // connection, which must refuse with a message that mentions the thread.
            std::unique_ptr<Database> mine = this->storage_->OpenCompany(QStringLiteral("DEMO"));
            seen = mine->SelectValue(QStringLiteral("SELECT count(*) FROM ") + mine->Table(QStringLiteral("FCSTC")))
                       .toInt();
            try {
                this->db_->SelectValue(QStringLiteral("SELECT 1"));
            } catch (const qrv::Exception& e) {
                foreignUse = e.Message();
            }
        } catch (const std::exception& e) {
            unexpected = QString::fromUtf8(e.what());
        }
    });
    other.join();
    EXPECT_TRUE(unexpected.isEmpty()) << qPrintable(unexpected);
    EXPECT_EQ(seen, RowsInFile("demo", QStringLiteral("FCSTC")));
    EXPECT_TRUE(foreignUse.contains(QLatin1String("thread"))) << qPrintable(foreignUse);
    EXPECT_EQ(this->RowsOf("FCSTC"), seen);
}

TYPED_TEST(StorageTest, ConcurrentFirstStartsCreateEverythingOnce)
{
    TempDir other;
    // Both threads share these settings, so they start on the same fresh data folder or PostgreSQL
    // database.
    const StorageSettings settings = FreshSettings(TypeParam::kKind, other);
    int counts[2] = {-1, -1};
    QString errors[2];
    std::thread starters[2];
    // Each thread initialises and opens DEMO at the same time. Both must succeed and see exactly
    // the FCSTD rows of the data file, so the demo data was loaded once.
    for (int i = 0; i < 2; ++i)
        starters[i] = std::thread([&, i] {
            try {
                Storage storage(settings);
                storage.Initialise();
                std::unique_ptr<Database> db = storage.OpenCompany(QStringLiteral("DEMO"));
                counts[i] =
                    db->SelectValue(QStringLiteral("SELECT count(*) FROM ") + db->Table(QStringLiteral("FCSTD")))
                        .toInt();
            } catch (const std::exception& e) {
                errors[i] = QString::fromUtf8(e.what());
            }
        });
    for (std::thread& t : starters)
        t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(errors[i].isEmpty()) << qPrintable(errors[i]);
        EXPECT_EQ(counts[i], RowsInFile("demo", QStringLiteral("FCSTD")));
    }
}
