#include "platform/appserver/LookupServer.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Storage.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using namespace qrv::appserver;
using qrv::test::BackendName;
using qrv::test::Fingerprint;
using qrv::test::FreshSettings;
using qrv::test::OnPostgreSQL;
using qrv::test::OnSQLite;
using qrv::test::PgCluster;
using qrv::test::TempDir;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

Variant Texts(std::initializer_list<const char*> texts)
{
    QVariantList items;
    for (const char* t : texts)
        items.append(S(t));
    return VarArrayOf(items);
}

// The elements of a one-dimensional array as texts; a nested array becomes "[a|b]".
QStringList Strings(const Variant& array)
{
    QStringList texts;
    if (!VarIsArray(array))
        return texts;
    for (int i = 0; i <= VarArrayHighBound(array, 1); ++i) {
        const Variant item = VarArrayGet(array, i);
        texts.append(VarIsArray(item) ? QLatin1Char('[') + Strings(item).join(QLatin1Char('|')) + QLatin1Char(']')
                                      : VarToStr(item));
    }
    return texts;
}

QStringList Row(std::initializer_list<const char*> texts)
{
    QStringList row;
    for (const char* t : texts)
        row.append(S(t));
    return row;
}

QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

template <class Backend> class LookupServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Backend::kKind == DbKind::PostgreSQL && !PgCluster::Require())
            return;
        storage_ = std::make_shared<Storage>(FreshSettings(Backend::kKind, dir_));
        storage_->Initialise();
        RegisterServerClasses(storage_);
        db_ = storage_->OpenCompany(QStringLiteral("DEMO"));
        server_ = CreateOleObject(QStringLiteral("F2WindowS.Class1"));
    }
    void TearDown() override
    {
        OleClassRegistry::Unregister(RemoteDataModule::ProgId());
        OleClassRegistry::Unregister(LookupServer::ProgId());
    }

    // CheckValue or QueryData as the validator forwards them; `result` receives the by-reference answer.
    bool Call(const char* method, const char* table, const char* kind, const Variant& params, Variant& result,
              const char* database = "DEMO")
    {
        QVariantList args{S(table), S(kind), S(database), params, Variant()};
        const bool answer = OleCall(server_, S(method), args).toBool();
        result = args[4];
        return answer;
    }
    QString MaxSeq(const char* table, const char* keyText, const Variant& keyValues, const char* field)
    {
        QVariantList args{S(table), S(keyText), keyValues, S(field), S("KTRV31"), S("DEMO"), Variant()};
        EXPECT_TRUE(OleCall(server_, QStringLiteral("QueryMaxSeq"), args).toBool());
        return args[6].toString();
    }
    void Exec(const QString& sql, const QVariantList& values = {}) { db_->Exec(sql, values).finish(); }

    TempDir dir_;
    std::shared_ptr<Storage> storage_;
    std::unique_ptr<Database> db_;
    Variant server_;
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
TYPED_TEST_SUITE(LookupServerTest, Backends, BackendName);

} // namespace

TYPED_TEST(LookupServerTest, CheckValueAnswersTheReturnedColumnsOfTheFirstMatchingRow)
{
    const struct {
        const char* table;
        const char* kind;
        Variant params;
        bool found;
        QStringList result;
    } cases[] = {
        // FCSTA returns nature, then name.
        {"FCSTA", "01", Texts({"01"}), true, Row({"1", "合并资产负债表"})},
        {"fcsta", "01", S("02"), true, Row({"2", "合并损益表"})},
        {"FCSTA", "01", Texts({"03", "", " "}), true, Row({"9", "合并所有者权益变动表"})},
        {"FCSTA", "01", Texts({"99"}), false, {}},
        {"FCSTA", "01", Texts({""}), false, {}},
        {"FCSTA", "01", Variant(), false, {}},
        {"ACTTG", "01", Texts({"11"}), true, Row({"经营活动产生的现金流量"})},
        {"CMSMF", "01", Texts({"USD"}), true, Row({"美元"})},
        {"CMSMF", "01", Texts({"JPY "}), true, Row({"日元"})},
        {"CMSMF", "01", Texts({"XYZ"}), false, {}},
        {"FCSTC", "01", Texts({"2024", "12", "01", "2"}), true, Row({"2024"})},
        {"FCSTC", "01", Texts({"2024", "12", "01", "3"}), false, {}},
        // The program-master check sends the database after the program code.
        {"ADMMB", "06", Texts({"KTRV31", "DEMO"}), true,
         Row({"合并报表资料建立", "", "", "", "", "", "", "N", "", "Consolidated Statement Data Entry"})},
        {"ADMMD", "03", Texts({"FCSTC"}), true, {}},
    };
    for (const auto& c : cases) {
        Variant result = S("stale");
        EXPECT_EQ(this->Call("CheckValue", c.table, c.kind, c.params, result), c.found)
            << c.table << " " << Strings(c.params).join(QLatin1Char(',')).toStdString();
        if (c.found) {
            EXPECT_TRUE(VarIsArray(result)) << c.table;
            EXPECT_EQ(Strings(result), c.result) << c.table;
        } else {
            EXPECT_TRUE(VarIsEmpty(result)) << c.table;
        }
    }
}

TYPED_TEST(LookupServerTest, QueryDataGivesEveryColumnOfTheMatchingRowsInTheLookupsOrder)
{
    Variant result;
    ASSERT_TRUE(this->Call("QueryData", "NUMFD", "01", Texts({"FCSTD"}), result));
    const QStringList numeric = Strings(result);
    EXPECT_TRUE(numeric.contains(S("[TD007|18|6|FCSTD]"))) << numeric.join(QLatin1Char(' ')).toStdString();
    for (const QString& row : numeric)
        EXPECT_TRUE(row.endsWith(QLatin1String("|FCSTD]"))) << row.toStdString();

    ASSERT_TRUE(this->Call("QueryData", "FCSTB", "01", Texts({"01"}), result));
    const QList<QVariantList> items =
        this->db_->Select(QStringLiteral("SELECT TB001, TB002, TB003, TB004, TB005 FROM %1 WHERE TB001 = '01'")
                              .arg(this->db_->Table(QStringLiteral("FCSTB"))));
    ASSERT_EQ(VarArrayHighBound(result, 1) + 1, items.size());
    EXPECT_EQ(Strings(VarArrayGet(result, 0)), Row({"01", "1000", "流动资产：", "N", "0001"}));
    for (int i = 1; i <= VarArrayHighBound(result, 1); ++i) {
        const QStringList before = Strings(VarArrayGet(result, i - 1));
        const QStringList row = Strings(VarArrayGet(result, i));
        EXPECT_EQ(row[0], QStringLiteral("01"));
        EXPECT_LT(before[4], row[4]) << "row " << i;
    }

    // Blank parameters filter nothing; no parameters at all give every row.
    ASSERT_TRUE(this->Call("QueryData", "FCSTC", "01", Texts({"", "", "03", ""}), result));
    EXPECT_EQ(Strings(result),
              QStringList({QStringLiteral("[2023|12|03|1|RMB|]"), QStringLiteral("[2024|12|03|1|RMB|]")}));
    ASSERT_TRUE(this->Call("QueryData", "CMSMF", "01", Variant(), result));
    QStringList currencies;
    for (const QString& row : Strings(result))
        currencies.append(row.section(QLatin1Char('|'), 0, 0).mid(1));
    EXPECT_EQ(currencies, Row({"EUR", "GBP", "HKD", "JPY", "KRW", "RMB", "TWD", "USD"}));

    EXPECT_FALSE(this->Call("QueryData", "FCSTB", "01", Texts({"99"}), result));
    EXPECT_TRUE(VarIsArray(result));
    EXPECT_EQ(VarArrayHighBound(result, 1), -1);
}

TYPED_TEST(LookupServerTest, QueryMaxSeqAnswersTheNextNumberPaddedToTheColumn)
{
    const QString lines = this->db_->Table(QStringLiteral("FCSTD"));
    const int last = this->db_
                         ->SelectValue(QStringLiteral("SELECT max(TD005) FROM %1 WHERE TD001 = '2023' AND TD002 = '12' "
                                                      "AND TD003 = '01' AND TD004 = '1'")
                                           .arg(lines))
                         .toString()
                         .toInt();
    ASSERT_GT(last, 9);
    const QString next = QString::number(last + 1).rightJustified(4, QLatin1Char('0'));
    EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004,", Texts({"2023", "12", "01", "1"}), "TD005"), next);
    EXPECT_EQ(this->MaxSeq("fcstd", "TD001,TD002,TD003,TD004", Texts({"2023", "12", "01", "1"}), "td005"), next);
    EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004,", Texts({"2030", "01", "01", "1"}), "TD005"),
              QStringLiteral("0001"));

    // A line numbered by hand above the others counts by its value.
    this->Exec(QStringLiteral("INSERT INTO %1 (TD001, TD002, TD003, TD004, TD005, TD006, TD007, TD008, TD009) "
                              "VALUES ('2023', '12', '01', '1', '120', 'X', 0, 'X', 'N')")
                   .arg(lines));
    EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004,", Texts({"2023", "12", "01", "1"}), "TD005"),
              QStringLiteral("0121"));
    // Without a trailing comma the last name gets no value from the client, so it is no key.
    EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004", Texts({"2023", "12", "01"}), "TD005"),
              QStringLiteral("0121"));
}

TYPED_TEST(LookupServerTest, LookupInfoDescribesWhatTheLookupWindowShows)
{
    const Variant info = OleCall(this->server_, QStringLiteral("LookupInfo"), {S("FCSTA"), S("01")});
    EXPECT_EQ(Strings(info), QStringList({S("报表结构信息查询"), S("[报表编号|报表名称|报表性质]"), S("[TA001]"),
                                          S("[TA003|TA002]"), S("[TA001|TA002|TA003]")}));
    const Variant items = OleCall(this->server_, QStringLiteral("LookupInfo"), {S("fcstb"), S("01")});
    EXPECT_EQ(Strings(items), QStringList({S("报表结构项目"), S("[报表编号|项目编号|项目名称|参与抵销|顺序]"),
                                           S("[TB001]"), S("[]"), S("[TB001|TB002|TB003|TB004|TB005]")}));
}

TYPED_TEST(LookupServerTest, WhatCannotBeAnsweredIsAClearError)
{
    const QString catalogue = this->db_->Table(QStringLiteral("QRVLK"));
    const auto define = [&](const char* table, const char* select, const char* conditions, const char* returned) {
        this->Exec(QStringLiteral("INSERT INTO %1 (LK001, LK002, LK003, LK004, LK005, LK006, LK007, LK008) "
                                  "VALUES (?, '01', 'x', ?, ?, '', '', ?)")
                       .arg(catalogue),
                   {S(table), S(select), S(conditions), S(returned)});
    };
    define("ZZCOND", "SELECT TA001, TA002 FROM $$FCSTA", "TA001; DROP TABLE FCSTA", "TA002");
    define("ZZBACK", "SELECT TA001, TA002 FROM $$FCSTA", "TA001", "TA004");
    define("ZZEXPR", "SELECT TA001, count(*) FROM $$FCSTA GROUP BY TA001", "TA001", "");
    Variant result;
    const auto check = [&](const char* table, const char* database = "DEMO") {
        return [&, table, database] { this->Call("CheckValue", table, "01", Texts({"01"}), result, database); };
    };
    const auto seq = [&](const char* table, const char* keys, const Variant& values, const char* field) {
        return [&, table, keys, values, field] { this->MaxSeq(table, keys, values, field); };
    };
    const struct {
        const char* what;
        std::function<void()> call;
        QString error;
    } cases[] = {
        {"unknown pair", check("XXXXX"), S("No lookup \"XXXXX\"/\"01\" is defined")},
        {"unknown kind", [&] { this->Call("QueryData", "FCSTA", "99", Variant(), result); },
         S("No lookup \"FCSTA\"/\"99\" is defined")},
        {"unknown pair described",
         [&] {
             OleCall(this->server_, QStringLiteral("LookupInfo"), {S("XXXXX"), S("01")});
         },
         S("No lookup \"XXXXX\"/\"01\" is defined")},
        {"unknown database", check("FCSTA", "NOPE"), S("The database NOPE does not exist")},
        {"condition column not selected", check("ZZCOND"),
         S("The lookup \"ZZCOND\"/\"01\" names \"TA001; DROP TABLE FCSTA\", which its select does not return")},
        {"returned column not selected", check("ZZBACK"),
         S("The lookup \"ZZBACK\"/\"01\" names \"TA004\", which its select does not return")},
        {"unnamed column", check("ZZEXPR"),
         S("The select of lookup \"ZZEXPR\"/\"01\" has a column without a plain name")},
        {"unknown table", seq("NOPE", "TD001,", Texts({"2023"}), "TD005"), S("\"NOPE\" is not a table")},
        {"unknown field", seq("FCSTD", "TD001,", Texts({"2023"}), "TD099"), S("\"TD099\" is not a column of FCSTD")},
        {"unknown key", seq("FCSTD", "TD001,TX002,", Texts({"2023", "12"}), "TD005"),
         S("\"TX002\" is not a column of FCSTD")},
        {"values not matching the keys", seq("FCSTD", "TD001,TD002,TD003,", Texts({"2023"}), "TD005"),
         S("QueryMaxSeq: 3 key columns but 1 key values")},
        // The natures 1, 2 and 9 leave no room for a tenth in one character.
        {"number too wide", seq("FCSTA", "", Variant(), "TA003"),
         S("The next number 10 does not fit FCSTA.TA003 (size 1)")},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ErrorOf(c.call).startsWith(c.error)) << c.what << ": " << ErrorOf(c.call).toStdString();
    // The object still answers after the errors.
    EXPECT_TRUE(this->Call("CheckValue", "FCSTA", "01", Texts({"01"}), result));
}

TYPED_TEST(LookupServerTest, AnInjectedValueIsBoundSoItFindsNothingAndChangesNothing)
{
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    Variant result;
    for (const char* value : {"01' OR '1'='1", "01'; DELETE FROM FCSTB; --", "01\" OR 1=1 --"}) {
        EXPECT_FALSE(this->Call("CheckValue", "FCSTA", "01", Texts({value}), result)) << value;
        EXPECT_FALSE(this->Call("QueryData", "FCSTB", "01", Texts({value}), result)) << value;
        EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004,", Texts({"2023", "12", value, "1"}), "TD005"),
                  QStringLiteral("0001"))
            << value;
    }
    EXPECT_EQ(Fingerprint(*this->db_), before);
}

TYPED_TEST(LookupServerTest, EachCallReadsTheDatabaseItNames)
{
    this->storage_->CreateCompany(QStringLiteral("ACME"), S("空白公司"), QStringLiteral("ACME"));
    Variant result;
    EXPECT_FALSE(this->Call("CheckValue", "CMSMF", "01", Texts({"USD"}), result, "ACME"));
    EXPECT_TRUE(this->Call("CheckValue", "CMSMF", "01", Texts({"USD"}), result, "demo"));
    EXPECT_FALSE(this->Call("CheckValue", "CMSMF", "01", Texts({"USD"}), result, "acme"));
    this->Exec(QStringLiteral("DELETE FROM %1 WHERE MF001 = 'KRW'").arg(this->db_->Table(QStringLiteral("CMSMF"))));
    // The connection kept from the first call sees what was committed since.
    EXPECT_FALSE(this->Call("CheckValue", "CMSMF", "01", Texts({"KRW"}), result, "DEMO"));
}

TYPED_TEST(LookupServerTest, IsCreatedByItsProgIdAndKeepsWhatTheClientSets)
{
    const auto server = std::dynamic_pointer_cast<LookupServer>(VarToDispatch(this->server_));
    ASSERT_NE(server, nullptr);
    EXPECT_NE(VarToDispatch(CreateOleObject(QStringLiteral("f2windows.class1"))), VarToDispatch(this->server_));
    OleSet(this->server_, QStringLiteral("BaseLimited"), S("Y"));
    OleSet(this->server_, QStringLiteral("productid"), 3);
    EXPECT_EQ(OleGet(this->server_, QStringLiteral("baselimited")).toString(), QStringLiteral("Y"));
    EXPECT_EQ(OleGet(this->server_, QStringLiteral("ProductID")).toInt(), 3);
}
