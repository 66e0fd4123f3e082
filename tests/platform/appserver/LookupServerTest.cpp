/*
 * Typed test suite that drives a lookup server through its ProgID "F2WindowS.Class1" on each
 * backend in Backends (SQLite and PostgreSQL), calling its methods by name with OleCall. A call's
 * arguments sit in a QVariantList whose last slot receives the by-reference answer, and the list
 * is read back after the call. Answers are flattened to text with Strings and compared with
 * literal rows or with what a direct SELECT on db_ returns. Refused calls are checked by exact or
 * leading error text through ErrorOf, and Fingerprint snapshots taken before and after prove that
 * such calls change no database. Several tests rebind `server_` to a fresh object because a
 * session binds a company and a user on its first call.
 */
#include "platform/appserver/LookupServer.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Storage.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/session/SessionContext.h"
#include "tests/platform/appserver/DemoServerTest.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestText.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using namespace qrv::appserver;
using qrv::test::BackendName;
using qrv::test::DemoServerTest;
using qrv::test::Fingerprint;
using qrv::test::FreshSettings;
using qrv::test::OnPostgreSQL;
using qrv::test::OnSQLite;
using qrv::test::PgCluster;
using qrv::test::S;
using qrv::test::Strings;
using qrv::test::TempDir;
using qrv::test::Texts;

namespace {

// Builds an expected row from literal texts, each passed through S, so a case table can write rows
// as brace lists; an empty list gives an empty QStringList.
QStringList Row(std::initializer_list<const char*> texts)
{
    QStringList row;
    for (const char* t : texts)
        row.append(S(t));
    return row;
}

// Runs `call` and answers the message of a qrv Exception it throws, or the marker "<no error>"
// when it returns normally, so one string comparison can assert either an error or a success;
// other exception types are not caught here.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Adds `server_` and argument-packing helpers on top of the demo database and storage that
// DemoServerTest<Backend> provides.
template <class Backend> class LookupServerTest : public DemoServerTest<Backend> {
protected:
    using DemoServerTest<Backend>::db_;
    using DemoServerTest<Backend>::storage_;
    void SetUp() override
    {
        // The base SetUp must run first because it is what provides `db_`; when it leaves `db_`
        // null, `server_` stays an empty Variant.
        DemoServerTest<Backend>::SetUp();
        if (db_)
            server_ = CreateOleObject(QStringLiteral("F2WindowS.Class1"));
    }

    // CheckValue or QueryData as the validator forwards them; `result` receives the by-reference answer.
    bool Call(const char* method, const char* table, const char* kind, const Variant& params, Variant& result,
              const char* database = "DEMO")
    {
        // The slot order is table, kind, database, condition values, then an empty slot that the
        // server fills by reference; `args` is not const so OleCall can write index 4.
        QVariantList args{S(table), S(kind), S(database), params, Variant()};
        const bool answer = OleCall(server_, S(method), args).toBool();
        // Copied out after the call so the caller's `result` shows exactly what the server left in
        // the slot, an emptied value included.
        result = args[4];
        return answer;
    }
    QString MaxSeq(const char* table, const char* keyText, const Variant& keyValues, const char* field)
    {
        // QueryMaxSeq takes table, key column names, key values, the numbered field, the program
        // code "KTRV31" and the database, with the padded next number returned through index 6;
        // the boolean answer is checked here so callers only compare text.
        QVariantList args{S(table), S(keyText), keyValues, S(field), S("KTRV31"), S("DEMO"), Variant()};
        EXPECT_TRUE(OleCall(server_, QStringLiteral("QueryMaxSeq"), args).toBool());
        return args[6].toString();
    }
    // Values are bound to the `?` markers, and finish() ends the statement before the next server
    // call reads the tables.
    void Exec(const QString& sql, const QVariantList& values = {}) { db_->Exec(sql, values).finish(); }

    Variant server_;
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
// BackendName names each instantiation, so every TYPED_TEST below runs once per backend with a
// readable suffix.
TYPED_TEST_SUITE(LookupServerTest, Backends, BackendName);

} // namespace

TYPED_TEST(LookupServerTest, CheckValueAnswersTheReturnedColumnsOfTheFirstMatchingRow)
{
    // The cases show which variations still match: a lower-case table name, a single scalar value
    // instead of an array, blank extra values after the real ones, and a trailing space in "JPY ".
    // An empty string or an empty Variant finds nothing.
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
        // Seeded with a non-empty value so a not-found answer proves the server clears the slot
        // instead of leaving what the caller had there.
        Variant result = S("stale");
        EXPECT_EQ(this->Call("CheckValue", c.table, c.kind, c.params, result), c.found)
            << c.table << " " << Strings(c.params).join(QLatin1Char(',')).toStdString();
        if (c.found) {
            EXPECT_TRUE(VarIsArray(result)) << c.table;
            EXPECT_EQ(Strings(result), c.result) << c.table;
        } else {
            // A miss leaves an empty Variant, not an empty array; QueryData below answers
            // differently.
            EXPECT_TRUE(VarIsEmpty(result)) << c.table;
        }
    }
}

TYPED_TEST(LookupServerTest, QueryDataGivesEveryColumnOfTheMatchingRowsInTheLookupsOrder)
{
    Variant result;
    // NUMFD rows come back as "[a|b|c|d]" texts; each must end with the requested table, so the
    // value "FCSTD" filters on the last column.
    ASSERT_TRUE(this->Call("QueryData", "NUMFD", "01", Texts({"FCSTD"}), result));
    const QStringList numeric = Strings(result);
    EXPECT_TRUE(numeric.contains(S("[TD007|18|6|FCSTD]"))) << numeric.join(QLatin1Char(' ')).toStdString();
    for (const QString& row : numeric)
        EXPECT_TRUE(row.endsWith(QLatin1String("|FCSTD]"))) << row.toStdString();

    ASSERT_TRUE(this->Call("QueryData", "FCSTB", "01", Texts({"01"}), result));
    // db_->Table maps the logical name to the backend's real table name, so the count comes from
    // the data and not from the server.
    const QList<QVariantList> items =
        this->db_->Select(QStringLiteral("SELECT TB001, TB002, TB003, TB004, TB005 FROM %1 WHERE TB001 = '01'")
                              .arg(this->db_->Table(QStringLiteral("FCSTB"))));
    // Dimension 1 indexes rows and its high bound is zero-based, so a bound of 5 means six rows.
    ASSERT_EQ(VarArrayHighBound(result, 1) + 1, items.size());
    EXPECT_EQ(Strings(VarArrayGet(result, 0)), Row({"01", "1000", "流动资产：", "N", "0001"}));
    for (int i = 1; i <= VarArrayHighBound(result, 1); ++i) {
        const QStringList before = Strings(VarArrayGet(result, i - 1));
        const QStringList row = Strings(VarArrayGet(result, i));
        EXPECT_EQ(row[0], QStringLiteral("01"));
        // Column 4 (TB005) must rise strictly, so rows are sorted by it and no two share a value.
        EXPECT_LT(before[4], row[4]) << "row " << i;
    }

    // Blank parameters filter nothing; no parameters at all give every row.
    ASSERT_TRUE(this->Call("QueryData", "FCSTC", "01", Texts({"", "", "03", ""}), result));
    EXPECT_EQ(Strings(result),
              QStringList({QStringLiteral("[2023|12|03|1|RMB|]"), QStringLiteral("[2024|12|03|1|RMB|]")}));
    ASSERT_TRUE(this->Call("QueryData", "CMSMF", "01", Variant(), result));
    QStringList currencies;
    // section(0, 0) gives the first field with the opening bracket, e.g. "[EUR", and mid(1) drops
    // the bracket.
    for (const QString& row : Strings(result))
        currencies.append(row.section(QLatin1Char('|'), 0, 0).mid(1));
    // With no parameters every currency comes back, sorted by code.
    EXPECT_EQ(currencies, Row({"EUR", "GBP", "HKD", "JPY", "KRW", "RMB", "TWD", "USD"}));

    // A miss answers false but still fills the slot with an array whose high bound is -1, i.e.
    // zero rows.
    EXPECT_FALSE(this->Call("QueryData", "FCSTB", "01", Texts({"99"}), result));
    EXPECT_TRUE(VarIsArray(result));
    EXPECT_EQ(VarArrayHighBound(result, 1), -1);
}

TYPED_TEST(LookupServerTest, QueryMaxSeqAnswersTheNextNumberPaddedToTheColumn)
{
    const QString lines = this->db_->Table(QStringLiteral("FCSTD"));
    // The current maximum is read straight from the table, so the expected next number follows the
    // demo data rather than a fixed literal.
    const int last = this->db_
                         ->SelectValue(QStringLiteral("SELECT max(TD005) FROM %1 WHERE TD001 = '2023' AND TD002 = '12' "
                                                      "AND TD003 = '01' AND TD004 = '1'")
                                           .arg(lines))
                         .toString()
                         .toInt();
    // Above 9 the expected value has at least two digits, so padding is checked on a real
    // multi-digit number.
    ASSERT_GT(last, 9);
    // For example a maximum of 12 becomes "0013": incremented, then left-padded with zeros to four
    // characters.
    const QString next = QString::number(last + 1).rightJustified(4, QLatin1Char('0'));
    EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004,", Texts({"2023", "12", "01", "1"}), "TD005"), next);
    // A lower-case table and field, and key names without a trailing comma, still give the same
    // answer when every name has a value.
    EXPECT_EQ(this->MaxSeq("fcstd", "TD001,TD002,TD003,TD004", Texts({"2023", "12", "01", "1"}), "td005"), next);
    // A key with no rows starts the numbering at 1, padded to "0001".
    EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004,", Texts({"2030", "01", "01", "1"}), "TD005"),
              QStringLiteral("0001"));

    // A line numbered by hand above the others counts by its value.
    this->Exec(QStringLiteral("INSERT INTO %1 (TD001, TD002, TD003, TD004, TD005, TD006, TD007, TD008, TD009) "
                              "VALUES ('2023', '12', '01', '1', '120', 'X', 0, 'X', 'N')")
                   .arg(lines));
    // The hand-entered '120' is now the maximum, so the next number is 121, padded to "0121".
    EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004,", Texts({"2023", "12", "01", "1"}), "TD005"),
              QStringLiteral("0121"));
    // Without a trailing comma the last name gets no value from the client, so it is no key.
    EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004", Texts({"2023", "12", "01"}), "TD005"),
              QStringLiteral("0121"));
}

TYPED_TEST(LookupServerTest, LookupInfoDescribesWhatTheLookupWindowShows)
{
    // The answer is six texts: a title, the column captions, then three bracketed column lists,
    // and finally the value texts of a column written as [column|value|text] entries.
    const Variant info = OleCall(this->server_, QStringLiteral("LookupInfo"), {S("FCSTA"), S("01")});
    // The natures of a statement structure are codes whose meaning the lookup window shows.
    EXPECT_EQ(Strings(info),
              QStringList({S("报表结构信息查询"), S("[报表编号|报表名称|报表性质]"), S("[TA001]"), S("[TA003|TA002]"),
                           S("[TA001|TA002|TA003]"),
                           S("[[TA003|1|资产负债表]|[TA003|2|损益表]|[TA003|3|现金流量表]|[TA003|9|其他]]")}));
    // A lower-case table name is accepted; parts the lookup does not define come back as "[]".
    const Variant items = OleCall(this->server_, QStringLiteral("LookupInfo"), {S("fcstb"), S("01")});
    EXPECT_EQ(Strings(items), QStringList({S("报表结构项目"), S("[报表编号|项目编号|项目名称|参与抵销|顺序]"),
                                           S("[TB001]"), S("[]"), S("[TB001|TB002|TB003|TB004|TB005]"), S("[]")}));
}

TYPED_TEST(LookupServerTest, WhatCannotBeAnsweredIsAClearError)
{
    // QRVLK is the lookup catalogue; the lambdas below add broken entries that exist only for this
    // test.
    const QString catalogue = this->db_->Table(QStringLiteral("QRVLK"));
    const auto define = [&](const char* table, const char* select, const char* conditions, const char* returned) {
        // LK001 is the table, LK002 the kind '01', LK004 the select, LK005 the condition columns
        // and LK008 the returned columns; every text is bound, not spliced into the SQL.
        this->Exec(QStringLiteral("INSERT INTO %1 (LK001, LK002, LK003, LK004, LK005, LK006, LK007, LK008) "
                                  "VALUES (?, '01', 'x', ?, ?, '', '', ?)")
                       .arg(catalogue),
                   {S(table), S(select), S(conditions), S(returned)});
    };
    // The condition list holds a whole statement, which must be rejected as a column name the
    // select does not return.
    define("ZZCOND", "SELECT TA001, TA002 FROM $$FCSTA", "TA001; DROP TABLE FCSTA", "TA002");
    define("ZZBACK", "SELECT TA001, TA002 FROM $$FCSTA", "TA001", "TA004");
    // count(*) has no plain column name, so the server cannot map it to a returned field.
    define("ZZEXPR", "SELECT TA001, count(*) FROM $$FCSTA GROUP BY TA001", "TA001", "");
    const auto explain = [&](const char* table, const char* valueTexts) {
        // Same as `define`, but with value texts in LK009, which only LookupInfo reads.
        this->Exec(QStringLiteral("INSERT INTO %1 (LK001, LK002, LK003, LK004, LK005, LK006, LK007, LK008, LK009) "
                                  "VALUES (?, '01', 'x', ?, 'TA001', '', '', '', ?)")
                       .arg(catalogue),
                   {S(table), S("SELECT TA001, TA003 FROM $$FCSTA"), S(valueTexts)});
    };
    // Three malformed value-text lists: an entry "2" with no =text, a column TA004 the select does
    // not return, and entries with no column prefix.
    explain("ZZTEXT", "TA003:1=资产负债表,2");
    explain("ZZTCOL", "TA004:1=资产负债表");
    explain("ZZTNOC", "1=资产负债表");
    const auto describe = [&](const char* table) {
        // `table` is captured by value because the closure outlives this call to `describe`.
        return [&, table] { OleCall(this->server_, QStringLiteral("LookupInfo"), {S(table), S("01")}); };
    };
    Variant result;
    const auto check = [&](const char* table, const char* database = "DEMO") {
        // Every `check` closure writes into the shared `result`, which is why `result` is declared
        // before the lambda.
        return [&, table, database] { this->Call("CheckValue", table, "01", Texts({"01"}), result, database); };
    };
    const auto seq = [&](const char* table, const char* keys, const Variant& values, const char* field) {
        // The key values are copied into the closure so the temporary Texts array can be destroyed
        // before the case runs.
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
        {"unknown database", check("FCSTA", "NOPE"), S("The database NOPE belongs to no company")},
        {"condition column not selected", check("ZZCOND"),
         S("The lookup \"ZZCOND\"/\"01\" names \"TA001; DROP TABLE FCSTA\", which its select does not return")},
        {"returned column not selected", check("ZZBACK"),
         S("The lookup \"ZZBACK\"/\"01\" names \"TA004\", which its select does not return")},
        {"unnamed column", check("ZZEXPR"),
         S("The select of lookup \"ZZEXPR\"/\"01\" has a column without a plain name")},
        {"value without text", describe("ZZTEXT"),
         S("The lookup \"ZZTEXT\"/\"01\" has the value text \"2\", not value=text")},
        {"value texts of a column not selected", describe("ZZTCOL"),
         S("The lookup \"ZZTCOL\"/\"01\" names \"TA004\", which its select does not return")},
        {"value texts without a column", describe("ZZTNOC"),
         S("The lookup \"ZZTNOC\"/\"01\" has the value texts \"1=资产负债表\", not column:value=text,…")},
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
    // startsWith allows the server to append detail after the expected text; the second ErrorOf
    // runs only when the expectation fails, to show what actually came back.
    for (const auto& c : cases)
        EXPECT_TRUE(ErrorOf(c.call).startsWith(c.error)) << c.what << ": " << ErrorOf(c.call).toStdString();
    // The object still answers after the errors.
    EXPECT_TRUE(this->Call("CheckValue", "FCSTA", "01", Texts({"01"}), result));
}

TYPED_TEST(LookupServerTest, AnInjectedValueIsBoundSoItFindsNothingAndChangesNothing)
{
    // A snapshot of the whole demo database to compare against after the calls below.
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    Variant result;
    // Each value carries quotes or comment markers; if it were spliced into SQL it could widen a
    // match or run a second statement.
    for (const char* value : {"01' OR '1'='1", "01'; DELETE FROM FCSTB; --", "01\" OR 1=1 --"}) {
        EXPECT_FALSE(this->Call("CheckValue", "FCSTA", "01", Texts({value}), result)) << value;
        EXPECT_FALSE(this->Call("QueryData", "FCSTB", "01", Texts({value}), result)) << value;
        // The value sits in the TD003 key, so when it is bound as plain data no row matches and
        // numbering starts at "0001".
        EXPECT_EQ(this->MaxSeq("FCSTD", "TD001,TD002,TD003,TD004,", Texts({"2023", "12", value, "1"}), "TD005"),
                  QStringLiteral("0001"))
            << value;
    }
    // Equal snapshots show that no call wrote anything.
    EXPECT_EQ(Fingerprint(*this->db_), before);
}

TYPED_TEST(LookupServerTest, TheFirstCompanyNamedIsTheOnlyOneTheSessionReads)
{
    // ACME is a newly created company, so its own tables hold no data.
    this->storage_->CreateCompany(QStringLiteral("ACME"), S("空白公司"), QStringLiteral("ACME"));
    Variant result;
    // The first company named, here in lower case, binds the session to ACME, and the blank
    // company has no USD, so the call answers false.
    EXPECT_FALSE(this->Call("CheckValue", "CMSMF", "01", Texts({"USD"}), result, "acme"));
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    const QString refused = S("This session works in company ACME; company DEMO is refused");
    // Every call below names DEMO in one form or another, and each must be refused with the same
    // text before it reads or writes anything.
    const struct {
        const char* method;
        QVariantList args;
    } calls[] = {
        {"CheckValue", {S("CMSMF"), S("01"), S("DEMO"), Texts({"USD"}), Variant()}},
        {"QueryData", {S("CMSMF"), S("01"), S("demo"), Variant(), Variant()}},
        {"QueryMaxSeq", {S("FCSTD"), S("TD001,"), Texts({"2023"}), S("TD005"), S("KTRV31"), S("DEMO"), Variant()}},
        {"GetSysInfo", {S("DEMO")}},
        {"SimpleSql", {S("DEMO"), S("SELECT TA001 FROM $$FCSTA")}},
        {"TransactionSql", {S("DEMO"), S("DELETE FROM ATTACH")}},
        {"GetUserDefine", {S("DEMO"), S("DS"), S("KTRV31"), S("InputSettings001")}},
        {"SetUserDefine", {S("DEMO"), S("DS"), S("KTRV31"), S("InputSettings001/IsFocusPageOne"), S("True")}},
        {"QueryUDFData", {S("DEMO"), S("SELECT TA002 FROM $$FCSTA"), Variant()}},
        {"GetPhrases", {S("DEMO"), S("DS")}},
    };
    for (const auto& c : calls) {
        // Copied because OleCall may write answers into the list and the case table is const.
        QVariantList args = c.args;
        EXPECT_EQ(ErrorOf([&] { OleCall(this->server_, S(c.method), args); }), refused) << c.method;
    }
    EXPECT_EQ(Fingerprint(*this->db_), before);
    std::unique_ptr<Database> system = this->storage_->OpenSystem();
    // QRVUS is empty, so the refused SetUserDefine stored no setting in the system database
    // either.
    EXPECT_EQ(system->SelectValue(QStringLiteral("SELECT count(*) FROM %1").arg(system->Table(QStringLiteral("QRVUS"))))
                  .toInt(),
              0);
    // The catalogue of the system database, which a blank name reads, belongs to every company; the
    // client's own SQL with a blank name reads the session's company, never the system tables.
    EXPECT_TRUE(this->Call("CheckValue", "QRVMB", "02", Texts({"DEMO"}), result, ""));
    // SimpleSql with a blank database name reads the session's company.
    const auto count = [&](const Variant& server) {
        return Strings(OleCall(server, QStringLiteral("SimpleSql"), {S(""), S("SELECT count(*) FROM $$FCSTA")}));
    };
    // The answer is "[0]" because ACME's FCSTA is empty even though DEMO's has rows.
    EXPECT_EQ(count(this->server_), QStringList{QStringLiteral("[0]")});
    // A fresh object has not yet bound a company, so a blank name has nothing to resolve to.
    const Variant unbound = CreateOleObject(QStringLiteral("F2WindowS.Class1"));
    EXPECT_EQ(ErrorOf([&] { count(unbound); }), S("The call names no company database"));
    // The same holds for QueryMaxSeq with a blank database, even on a system table.
    QVariantList numbering{S("QRVMA"), S("MA001,"), Texts({"DS"}), S("MA003"), S("KTRV31"), S(""), Variant()};
    EXPECT_EQ(ErrorOf([&] { OleCall(unbound, QStringLiteral("QueryMaxSeq"), numbering); }),
              S("The call names no company database"));

    // Another session reads DEMO, and the connection it keeps sees what was committed since.
    this->server_ = CreateOleObject(QStringLiteral("F2WindowS.Class1"));
    // The fresh object binds DEMO on this call; KRW exists before the delete.
    EXPECT_TRUE(this->Call("CheckValue", "CMSMF", "01", Texts({"KRW"}), result, "DEMO"));
    this->Exec(QStringLiteral("DELETE FROM %1 WHERE MF001 = 'KRW'").arg(this->db_->Table(QStringLiteral("CMSMF"))));
    // The row deleted through `db_` is gone for the server's connection, so a committed change is
    // seen without reopening it.
    EXPECT_FALSE(this->Call("CheckValue", "CMSMF", "01", Texts({"KRW"}), result, "DEMO"));
}

TYPED_TEST(LookupServerTest, ASessionWorksForOneUserWhoNeedsRightsInTheCompany)
{
    this->storage_->CreateCompany(QStringLiteral("ACME"), S("空白公司"), QStringLiteral("ACME"));
    // QRVME rows grant a user a program and rights in a company.
    std::unique_ptr<Database> system = this->storage_->OpenSystem();
    // DS may work in ACME; CW01 (group FIN) may not.
    system
        ->Exec(QStringLiteral("INSERT INTO %1 (ME001, ME002, ME003, ME004, ME005) VALUES ('ACME', 'U', 'DS', 'KTRV31', "
                              "'KTRV31,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY')")
                   .arg(system->Table(QStringLiteral("QRVME"))))
        .finish();
    // The session context is current only while `current` lives, and the object created inside it
    // takes that session's authenticated user; the scope ends when the lambda returns.
    const auto sessionOf = [&](const char* user) {
        auto session = std::make_shared<SessionContext>();
        session->SetAuthenticatedUser(S(user));
        CurrentSessionScope current(session);
        return CreateOleObject(QStringLiteral("F2WindowS.Class1"));
    };
    // Answers ErrorOf's text, so "<no error>" means the call succeeded.
    const auto sysInfo = [](const Variant& server, const char* company) {
        return ErrorOf([&] { OleCall(server, QStringLiteral("GetSysInfo"), {S(company)}); });
    };
    const Variant clerk = sessionOf("CW01");
    // CW01 has no QRVME row for ACME, so the rights check fails before any data is read.
    EXPECT_EQ(sysInfo(clerk, "ACME"), S("The user CW01 has no rights in company ACME"));
    EXPECT_EQ(ErrorOf([&] {
                  OleCall(clerk, QStringLiteral("SimpleSql"), {S("ACME"), S("SELECT 1 FROM $$FCSTA")});
              }),
              S("The user CW01 has no rights in company ACME"));
    // DEMO needs no row added here, so CW01's rights there come from the demo data.
    EXPECT_EQ(sysInfo(clerk, "DEMO"), S("<no error>"));
    // The settings and phrases a call asks for are the session user's.
    const QString otherUser = S("This session works for user CW01; user DS is refused");
    EXPECT_EQ(ErrorOf([&] {
                  OleCall(clerk, QStringLiteral("SetUserDefine"),
                          {S("DEMO"), S("DS"), S("KTRV31"), S("InputSettings001/IsFocusPageOne"), S("True")});
              }),
              otherUser);
    EXPECT_EQ(
        ErrorOf([&] {
            OleCall(clerk, QStringLiteral("GetUserDefine"), {S("DEMO"), S("DS"), S("KTRV31"), S("InputSettings001")});
        }),
        otherUser);
    EXPECT_EQ(ErrorOf([&] { OleCall(clerk, QStringLiteral("GetPhrases"), {S("DEMO"), S("DS")}); }), otherUser);
    // None of the refused settings calls left a row behind.
    EXPECT_EQ(system->SelectValue(QStringLiteral("SELECT count(*) FROM %1").arg(system->Table(QStringLiteral("QRVUS"))))
                  .toInt(),
              0);

    const Variant admin = sessionOf("DS");
    EXPECT_EQ(sysInfo(admin, "ACME"), S("<no error>"));
    // The first successful call bound the session to ACME, so DEMO is refused afterwards.
    EXPECT_EQ(sysInfo(admin, "DEMO"), S("This session works in company ACME; company DEMO is refused"));

    // A disabled user keeps no rights.
    system
        ->Exec(
            QStringLiteral("UPDATE %1 SET MA004 = 'N' WHERE MA001 = 'DS'").arg(system->Table(QStringLiteral("QRVMA"))))
        .finish();
    EXPECT_EQ(sysInfo(sessionOf("DS"), "ACME"), S("The user DS has no rights in company ACME"));

    // In this process a session of its own binds the first user a call names, and checks that user's rights.
    const Variant local = CreateOleObject(QStringLiteral("F2WindowS.Class1"));
    // GetSysInfo names no user, so it runs without binding one; GetPhrases below names CW01 first,
    // and CW01's rights are checked.
    EXPECT_EQ(sysInfo(local, "ACME"), S("<no error>"));
    EXPECT_EQ(ErrorOf([&] {
                  OleCall(local, QStringLiteral("GetPhrases"), {S("ACME"), S("CW01")});
              }),
              S("The user CW01 has no rights in company ACME"));
}

TYPED_TEST(LookupServerTest, IsCreatedByItsProgIdAndKeepsWhatTheClientSets)
{
    // dynamic_pointer_cast proves the ProgID creates the LookupServer type itself.
    const auto server = std::dynamic_pointer_cast<LookupServer>(VarToDispatch(this->server_));
    ASSERT_NE(server, nullptr);
    // A lower-case ProgID still resolves, and each creation makes a distinct object.
    EXPECT_NE(VarToDispatch(CreateOleObject(QStringLiteral("f2windows.class1"))), VarToDispatch(this->server_));
    OleSet(this->server_, QStringLiteral("BaseLimited"), S("Y"));
    OleSet(this->server_, QStringLiteral("productid"), 3);
    // Property names are matched without regard to case on both set and get.
    EXPECT_EQ(OleGet(this->server_, QStringLiteral("baselimited")).toString(), QStringLiteral("Y"));
    EXPECT_EQ(OleGet(this->server_, QStringLiteral("ProductID")).toInt(), 3);
}

namespace {

// The text of a two-level answer: rows as "[a|b]".
QStringList Rows(const Variant& answer)
{
    // Only gives the call sites a name for the row-text form.
    return Strings(answer);
}

} // namespace

TYPED_TEST(LookupServerTest, GetMessageAnswersTheCatalogueTextOfTypeAndCode)
{
    // The type letter is matched in either case and a leading space in the code is ignored; a type
    // and code pair with no text, or an unknown code, answers an empty Variant.
    const struct {
        const char* type;
        const char* code;
        Variant text;
    } cases[] = {
        {"E", "000032", S("%s")},
        {"W", "000001", S("资料查询失败，请检查查询条件后再试！")},
        {"c", " 000001", S("确定要删除当前这笔资料吗？")},
        {"E", "100280", S("%s超出允许的最大值%s！")},
        {"I", "000032", Variant()},
        {"E", "999999", Variant()},
    };
    for (const auto& c : cases) {
        const Variant text = OleCall(this->server_, QStringLiteral("GetMessage"), {S(c.type), S(c.code)});
        // Emptiness is compared separately so an empty Variant and an empty string cannot pass for
        // each other.
        EXPECT_EQ(VarIsEmpty(text), VarIsEmpty(c.text)) << c.type << c.code;
        EXPECT_EQ(VarToStr(text), VarToStr(c.text)) << c.type << c.code;
    }
}

TYPED_TEST(LookupServerTest, EveryMessageTheClientShowsHasATextInTheCatalogue)
{
    // Each entry is the type letter followed by the six-character code.
    const char* shown[] = {"E000001", "W000001", "C000001", "D000001", "E000002", "C000002", "D000002",
                           "E000003", "E000004", "W000004", "C000004", "E000005", "W000005", "C000005",
                           "I000006", "E000007", "E000008", "E000032", "E000038", "E100002", "W100079",
                           "E100080", "E100187", "E100280", "E100288", "W200399", "E200570", "E200571",
                           "E200572", "E200573", "E200574", "E200575", "E200820"};
    for (const char* message : shown) {
        const QString m = S(message);
        // For example "W100079" splits into "W" and "100079".
        const QString text = VarToStr(OleCall(this->server_, QStringLiteral("GetMessage"), {m.left(1), m.mid(1)}));
        EXPECT_FALSE(text.trimmed().isEmpty()) << message;
    }
}

TYPED_TEST(LookupServerTest, GetSysInfoListsTheCompanysParametersAsNamesOverValues)
{
    QVariantList args{S("DEMO")};
    const Variant info = OleCall(this->server_, QStringLiteral("GetSysInfo"), args);
    // Two dimensions: index 0 of dimension 1 holds the names and index 1 the values, and dimension
    // 2 runs over the parameters.
    ASSERT_EQ(VarArrayDimCount(info), 2);
    ASSERT_EQ(VarArrayHighBound(info, 1), 1);
    QMap<QString, QString> values;
    for (int i = 0; i <= VarArrayHighBound(info, 2); ++i)
        values.insert(VarToStr(VarArrayGet(info, 0, i)), VarToStr(VarArrayGet(info, 1, i)));
    EXPECT_EQ(values.value(S("SYS001")), S("1"));
    EXPECT_EQ(values.value(S("SYS002")), S("/"));
    EXPECT_EQ(values.value(S("QRV002")), S("演示集团股份有限公司"));
    // One entry per ADMSY row; a repeated name would collapse in the QMap and make the sizes
    // differ.
    EXPECT_EQ(
        values.size(),
        this->db_->SelectValue(QStringLiteral("SELECT count(*) FROM %1").arg(this->db_->Table(QStringLiteral("ADMSY"))))
            .toInt());
}

TYPED_TEST(LookupServerTest, SimpleSqlRunsOneSelectOnTheNamedDatabase)
{
    const auto run = [&](const char* sql, const Variant& maxRows = Variant()) {
        // The third argument is a maximum row count, and an empty Variant means no limit.
        return Rows(OleCall(this->server_, QStringLiteral("SimpleSql"), {S("DEMO"), S(sql), maxRows}));
    };
    // A limit of 3 cuts the ordered rows to the first three.
    EXPECT_EQ(run("SELECT TA001, TA002 FROM $$FCSTA ORDER BY TA001", 3),
              QStringList({S("[01|合并资产负债表]"), S("[02|合并损益表]"), S("[03|合并所有者权益变动表]")}));
    EXPECT_EQ(run("SELECT TA001 FROM $$FCSTA ORDER BY TA001", 1), QStringList({S("[01]")}));
    // What the client asks for a program's name: a system table, named plainly.
    EXPECT_EQ(run("SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='KTRV31'"),
              QStringList({S("[合并报表资料建立|Consolidated Statement Data Entry|合併報表資料建立|KTRV31C.dll]")}));
    // A row limit written as "top 1" and a table alias are both accepted.
    EXPECT_EQ(run("select top 1 MF001,MF003 from $$CMSMF CMSMF where MF001='USD'").size(), 1);
    EXPECT_TRUE(run("SELECT TA001 FROM $$FCSTA WHERE TA001 = 'none'").isEmpty());
}

TYPED_TEST(LookupServerTest, TransactionSqlChangesTheAllowedTablesOnly)
{
    const auto execute = [&](const Variant& statements) {
        // The answer is the total number of rows that the statements changed.
        return OleCall(this->server_, QStringLiteral("TransactionSql"), {S("DEMO"), statements}).toInt();
    };
    const QString attach = this->db_->Table(QStringLiteral("ATTACH"));
    const auto count = [&] {
        return this->db_->SelectValue(QStringLiteral("SELECT count(*) FROM %1 WHERE Parent = 'ZZTEST'").arg(attach))
            .toInt();
    };
    // A plain ATTACH and $$ATTACH reach the same table, so both inserts count and the total is 2.
    EXPECT_EQ(
        execute(Texts(
            {"INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES ('ZZTEST', 'DEMO', 'a', '0001')",
             "INSERT INTO $$ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES ('ZZTEST', 'DEMO', 'b', '0001')"})),
        2);
    EXPECT_EQ(count(), 2);
    // Extra spaces around and inside the statement do not stop it being recognised as a change to
    // ATTACH.
    EXPECT_EQ(execute(S(" DELETE FROM ATTACH  WHERE Parent = 'ZZTEST'        AND CompanyID = 'DEMO' ")), 2);
    EXPECT_EQ(count(), 0);
}

TYPED_TEST(LookupServerTest, ClientSqlTheGuardRefusesChangesNothing)
{
    // Both databases are fingerprinted, since some refused calls name system tables.
    std::unique_ptr<Database> system = this->storage_->OpenSystem();
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    const QMap<QString, QString> systemBefore = Fingerprint(*system);
    const auto call = [&](const char* method, QVariantList args) {
        // The arguments are copied into a mutable closure so OleCall can write into them without
        // touching the case table, and every run starts from the same values.
        return [this, method, args]() mutable { OleCall(this->server_, S(method), args); };
    };
    const struct {
        const char* what;
        std::function<void()> call;
        QString error;
    } cases[] = {
        {"select with a second statement",
         call("SimpleSql", {S("DEMO"), S("SELECT TA001 FROM $$FCSTA; DELETE FROM $$FCSTB")}),
         S("SQL text refused: the statement separator \";\" is not allowed")},
        {"no select", call("SimpleSql", {S("DEMO"), S("DELETE FROM $$FCSTB")}),
         S("SQL text refused: only a SELECT statement is allowed here")},
        {"a function that runs SQL from text",
         call("SimpleSql",
              {S("DEMO"), S("SELECT * FROM ts_stat('SELECT to_tsvector(pg_read_file(''/etc/hostname''))')")}),
         S("SQL text refused: the function ts_stat is not allowed")},
        {"unknown database", call("SimpleSql", {S("NOPE"), S("SELECT 1")}),
         S("The database NOPE belongs to no company")},
        {"table not allowed", call("TransactionSql", {S("DEMO"), S("DELETE FROM FCSTB")}),
         S("SQL text refused: the server does not allow changes to table FCSTB")},
        // The refused second statement stops the first one as well.
        {"one of two refused",
         call("TransactionSql", {S("DEMO"), Texts({"DELETE FROM ATTACH", "UPDATE FCSTA SET TA002 = 'x'"})}),
         S("SQL text refused: the server does not allow changes to table FCSTA")},
        {"injected statement",
         call("TransactionSql", {S("DEMO"), S("DELETE FROM ATTACH WHERE Parent = 'x'; DROP TABLE FCSTA")}),
         S("SQL text refused: the statement separator \";\" is not allowed")},
        {"formula with a second statement",
         call("QueryUDFData",
              {S("DEMO"), S("SELECT TA002 FROM $$FCSTA WHERE TA001 = :1; DELETE FROM $$FCSTB"), Texts({"01"})}),
         S("SQL text refused: the statement separator \";\" is not allowed")},
        {"formula with another placeholder",
         call("QueryUDFData", {S("DEMO"), S("SELECT TA002 FROM $$FCSTA WHERE TA001 = ?"), Texts({"01"})}),
         S("SQL text refused: parameter placeholders are not allowed")},
        {"formula writing",
         call("QueryUDFData",
              {S("DEMO"), S("SELECT 1 FROM $$FCSTA WHERE TA001 = :1 UNION DELETE FROM $$FCSTB"), Texts({"01"})}),
         S("SQL text refused: the word DELETE is not allowed")},
        {"formula marker without a value",
         call("QueryUDFData", {S("DEMO"), S("SELECT TA002 FROM $$FCSTA WHERE TA001 = :2"), Texts({"01"})}),
         S("QueryUDFData: the formula uses :2 but 1 related values were given")},
        {"unknown company", call("GetSysInfo", {S("NOPE")}), S("The company NOPE does not exist")},
        {"setting that is no document", call("SetUserDefine", {S("DEMO"), S("DS"), S("KTRV31"), S("."), S("<a>")}),
         S("SetUserDefine: the value is not an XML document")},
        {"setting path without a key",
         call("SetUserDefine", {S("DEMO"), S("DS"), S("KTRV31"), S("InputSettings001/"), S("True")}),
         S("SetUserDefine: \"InputSettings001/\" is not a setting path")},
        {"setting name too long",
         call("SetUserDefine", {S("DEMO"), S("DS"), S("KTRV31"), S("InputSettingsWithAVeryLongName001"), S("x")}),
         S("SetUserDefine: \"InputSettingsWithAVeryLongName001\" does not fit US004 (size 30)")},
    };
    for (const auto& c : cases) {
        const QString error = ErrorOf(c.call);
        EXPECT_TRUE(error.startsWith(c.error)) << c.what << ": " << error.toStdString();
    }
    // None of the refused calls changed either database.
    EXPECT_EQ(Fingerprint(*this->db_), before);
    EXPECT_EQ(Fingerprint(*system), systemBefore);
}

TYPED_TEST(LookupServerTest, UserSettingsAreKeptPerSectionAndFallBackToAllPrograms)
{
    const auto get = [&](const char* program, const char* name) {
        return OleCall(this->server_, QStringLiteral("GetUserDefine"), {S("DEMO"), S("DS"), S(program), S(name)});
    };
    const auto set = [&](const char* program, const char* path, const char* value) {
        EXPECT_TRUE(
            OleCall(this->server_, QStringLiteral("SetUserDefine"), {S("DEMO"), S("DS"), S(program), S(path), S(value)})
                .toBool());
    };
    // Program code for a setting that applies to every program.
    const char* all = "********************";
    // No setting exists yet, so the answer is an empty Variant rather than an empty document.
    EXPECT_TRUE(VarIsEmpty(get("KTRV31", "InputSettings003")));

    set("KTRV31", "InputSettings003/IsColorManage", "True");
    // A path "Section/Key" stores the key inside an XML document named after the section.
    EXPECT_EQ(VarToStr(get("KTRV31", "InputSettings003")),
              S("<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>"));
    EXPECT_EQ(VarToStr(get("KTRV31", "InputSettings003/IsColorManage")), S("True"));
    // Settings are kept per program, so KTRI01 does not see KTRV31's section.
    EXPECT_TRUE(VarIsEmpty(get("KTRI01", "InputSettings003")));
    set("KTRV31", "InputSettings003/IsColorManage", "False");
    EXPECT_EQ(VarToStr(get("KTRV31", "InputSettings003/IsColorManage")), S("False"));

    // A setting for all programs answers every program that has none of its own.
    set(all, "InputSettings001/IsFocusPageOne", "False");
    EXPECT_EQ(VarToStr(get("KTRI01", "InputSettings001/IsFocusPageOne")), S("False"));
    set("KTRI01", "InputSettings001/Other", "x");
    // KTRI01's document combines the all-programs key with its own key.
    EXPECT_EQ(VarToStr(get("KTRI01", "InputSettings001")),
              S("<InputSettings001><IsFocusPageOne>False</IsFocusPageOne><Other>x</Other></InputSettings001>"));
    // KTRV31 has no InputSettings001 of its own, so it gets the all-programs document unchanged.
    EXPECT_EQ(VarToStr(get("KTRV31", "InputSettings001")),
              S("<InputSettings001><IsFocusPageOne>False</IsFocusPageOne></InputSettings001>"));

    // A whole document is kept as it came, under its document element's name.
    const char* numbers =
        "<NumberFieldsSetting Enabled=\"True\">  <QuantityFieldAutoZero>True</QuantityFieldAutoZero>  "
        "<MoneyFieldThousand>False</MoneyFieldThousand></NumberFieldsSetting>";
    set(all, ".", numbers);
    // The path "." stores the value as it came, spaces included, under its root element's name.
    EXPECT_EQ(VarToStr(get("KTRV31", "NumberFieldsSetting")), S(numbers));
    EXPECT_EQ(VarToStr(get("KTRV31", "NumberFieldsSetting/MoneyFieldThousand")), S("False"));

    std::unique_ptr<Database> system = this->storage_->OpenSystem();
    // Four rows: KTRV31 InputSettings003, all-programs InputSettings001, KTRI01 InputSettings001,
    // and all-programs NumberFieldsSetting; rewriting a key added no row.
    EXPECT_EQ(system->SelectValue(QStringLiteral("SELECT count(*) FROM %1").arg(system->Table(QStringLiteral("QRVUS"))))
                  .toInt(),
              4);
    // Values with quotes are data, not SQL.
    set("KTRV31", "InputSettings004/FastInputEnabled", "x' OR '1'='1");
    // The quoted text comes back unchanged, so it was stored as a value.
    EXPECT_EQ(VarToStr(get("KTRV31", "InputSettings004/FastInputEnabled")), S("x' OR '1'='1"));
}

TYPED_TEST(LookupServerTest, QueryUdfDataBindsTheRelatedValuesIntoTheFormula)
{
    const auto query = [&](const char* formula, const Variant& related) {
        return Rows(OleCall(this->server_, QStringLiteral("QueryUDFData"), {S("DEMO"), S(formula), related}));
    };
    const struct {
        const char* formula;
        Variant related;
        QStringList answer;
    } cases[] = {
        {"SELECT TA002 FROM $$FCSTA WHERE TA001 = :1", Texts({"02"}), {S("[合并损益表]")}},
        {"SELECT TA002 FROM $$FCSTA WHERE TA001 = :2 AND TA003 = :1", Texts({"1", "01"}), {S("[合并资产负债表]")}},
        {"SELECT TA002 FROM $$FCSTA WHERE TA001 = :1", S("03"), {S("[合并所有者权益变动表]")}},
        // A marker inside a literal is text.
        {"SELECT ':1' FROM $$FCSTA WHERE TA001 = :1", Texts({"01"}), {S("[:1]")}},
        {"SELECT TA002 FROM $$FCSTA WHERE TA001 = :1", Texts({"99"}), {}},
        {"SELECT TA002 FROM $$FCSTA WHERE TA001 = :1", Texts({"01' OR '1'='1"}), {}},
        // Anything but a select is the value itself.
        {"固定值", Variant(), {S("[固定值]")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query(c.formula, c.related), c.answer) << c.formula;
    // A blank formula answers an empty Variant rather than an empty list.
    EXPECT_TRUE(VarIsEmpty(OleCall(this->server_, QStringLiteral("QueryUDFData"), {S("DEMO"), S(" "), Variant()})));
}

TYPED_TEST(LookupServerTest, GetPhrasesListsTheUsersOwnPhrasesFirst)
{
    const auto phrases = [&](const char* user) {
        return Strings(OleCall(this->server_, QStringLiteral("GetPhrases"), {S("DEMO"), S(user)}));
    };
    const QStringList everybody{S("按经审计的财务报表录入"), S("子公司上报数据，已与报送文件核对一致"),
                                S("外币报表按期末汇率折算后另行录入"), S("内部往来已核对，差额待查")};
    // CW01's own phrase comes before the phrases shared by everybody.
    EXPECT_EQ(phrases("CW01"), QStringList{S("半年度数据，未经审计")} + everybody);
    // One session lists one user's phrases.
    EXPECT_EQ(ErrorOf([&] { phrases("DS"); }), S("This session works for user CW01; user DS is refused"));
    this->server_ = CreateOleObject(QStringLiteral("F2WindowS.Class1"));
    // A fresh object binds DS, who has no phrases of their own, so only the shared list comes
    // back.
    EXPECT_EQ(phrases("DS"), everybody);
    this->server_ = CreateOleObject(QStringLiteral("F2WindowS.Class1"));
    // The quoted name is taken as a user name and fails the rights check.
    EXPECT_EQ(ErrorOf([&] { phrases("CW01' OR '1'='1"); }),
              S("The user CW01' OR '1'='1 has no rights in company DEMO"));
}
