/*
 * Typed tests, run on SQLite and on PostgreSQL, that drive the remote data module through
 * automation calls. Each module is created by the class name RAZIZ01A.Class1 and called by method
 * name with OleCall. Connect answers a result code and binds the module to one user and one
 * company. SvrData then describes the program and the user's rights as name=value lines, and the
 * other methods work within that binding. A current SessionContext can fix the user beforehand,
 * limit how many connections its modules hold, and take the company from the first successful
 * Connect. The checks read system tables such as DOCUS, ADMPA and QRVFM directly through the
 * fixture's db_ and compare them with what the module answers.
 */
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/os/CodePage.h"
#include "platform/session/SessionContext.h"
#include "tests/platform/appserver/DemoServerTest.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestText.h"

#include <QDate>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using namespace qrv::appserver;
using qrv::test::BackendName;
using qrv::test::ConnectArray;
using qrv::test::ConnectedServer;
using qrv::test::DemoServerTest;
using qrv::test::Fingerprint;
using qrv::test::FreshSettings;
using qrv::test::NameValueLines;
using qrv::test::OnPostgreSQL;
using qrv::test::OnSQLite;
using qrv::test::PgCluster;
using qrv::test::S;
using qrv::test::TempDir;

namespace {

// DemoServerTest supplies db_ and storage_. The helpers below read the database directly, beside
// what the module answers.
template <class Backend> class RemoteDataModuleTest : public DemoServerTest<Backend> {
protected:
    using DemoServerTest<Backend>::db_;
    using DemoServerTest<Backend>::storage_;

    // Answers the first column of the first row, with values bound to the ? marks.
    QVariant Value(const QString& sql, const QVariantList& values = {}) { return db_->SelectValue(sql, values); }
    // Counts the DOCUS rows with this NCONDITION that DS saved for KTRV31. The name is bound as a
    // parameter and never spliced into the text.
    int Schemes(const char* name)
    {
        return Value(QStringLiteral("SELECT count(*) FROM %1 WHERE NCONDITION = ? AND CREATOR = 'DS' AND PROGRAMME = "
                                    "'KTRV31'")
                         .arg(db_->Table(QStringLiteral("DOCUS"))),
                     {S(name)})
            .toInt();
    }
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
TYPED_TEST_SUITE(RemoteDataModuleTest, Backends, BackendName);

} // namespace

TYPED_TEST(RemoteDataModuleTest, ConnectAnswersZeroAndServerDataCarriesTheProgramAndTheUser)
{
    const Variant server = ConnectedServer();
    // NameValueLines turns the SvrData text into a map. The M11 and D11 entries name the head and
    // body tables and their key columns.
    const QMap<QString, QString> data = NameValueLines(OleCall(server, QStringLiteral("SvrData")).toString());
    EXPECT_EQ(data.value(QStringLiteral("M11_TABLE")), QStringLiteral("FCSTC"));
    EXPECT_EQ(data.value(QStringLiteral("M11_KEY")), QStringLiteral("TC001,TC002,TC003,TC004"));
    EXPECT_EQ(data.value(QStringLiteral("D11_TABLE")), QStringLiteral("FCSTD"));
    EXPECT_EQ(data.value(QStringLiteral("D11_KEY")), QStringLiteral("TD001,TD002,TD003,TD004,TD005"));
    // M11_SELECT is not fixed in the test. It must match PA003 of the ADMPA row for KTRV31.
    EXPECT_EQ(data.value(QStringLiteral("M11_SELECT")),
              this->Value(QStringLiteral("SELECT PA003 FROM %1 WHERE PA001 = 'KTRV31' AND PA002 = 'M11_SELECT'")
                              .arg(this->db_->Table(QStringLiteral("ADMPA"))))
                  .toString());
    EXPECT_EQ(data.value(QStringLiteral("MAX_RECORD")), QStringLiteral("40"));
    EXPECT_EQ(data.value(QStringLiteral("BaseLimited")), QStringLiteral("N"));
    EXPECT_EQ(data.value(QStringLiteral("USER_GROUP")), QStringLiteral("ADMIN"));
    EXPECT_EQ(data.value(QStringLiteral("GROUP_LIST")), QStringLiteral("ADMIN,FIN"));
    EXPECT_EQ(data.value(QStringLiteral("POWER_DATA")), QStringLiteral("KTRV31,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY"));
    // Only the presence of EX_POWER is checked, not its value.
    EXPECT_TRUE(data.contains(QStringLiteral("EX_POWER")));
    EXPECT_FALSE(data.contains(QStringLiteral("H11_TABLE"))); // not set for this program
}

TYPED_TEST(RemoteDataModuleTest, AUserWithoutOwnRightsGetsThoseOfTheGroup)
{
    // CW01 has no rights row of its own here, so POWER_DATA comes from group FIN.
    const Variant server = ConnectedServer("CW01");
    const QMap<QString, QString> data = NameValueLines(OleCall(server, QStringLiteral("SvrData")).toString());
    EXPECT_EQ(data.value(QStringLiteral("USER_GROUP")), QStringLiteral("FIN"));
    EXPECT_EQ(data.value(QStringLiteral("GROUP_LIST")), QStringLiteral("FIN"));
    EXPECT_EQ(data.value(QStringLiteral("POWER_DATA")), QStringLiteral("KTRV31,Y,Y,NYNNNYYYYNNN,YNNNYNN,NNNNYNN"));
}

TYPED_TEST(RemoteDataModuleTest, ConnectRefusesWhatTheSystemTablesDoNotKnow)
{
    struct Case {
        const char* program;
        const char* user;
        const char* company;
        const char* database;
        int answer;
    };
    // OLD gets a QRVMA row, yet the first case expects UnknownUser. A row with these column values
    // is therefore not enough for Connect.
    this->db_
        ->Exec(QStringLiteral("INSERT INTO %1 (MA001, MA002, MA003, MA004, MA005) VALUES ('OLD', ?, 'FIN', 'N', 'N')")
                   .arg(this->db_->Table(QStringLiteral("QRVMA"))),
               {S("离职员工")})
        .finish();
    // A database name that differs from the company counts as an unknown company. The user name
    // with quotes must match no row.
    const Case cases[] = {
        {"KTRV31", "OLD", "DEMO", "DEMO", RemoteDataModule::UnknownUser},
        {"KTRV31", "DS", "NOPE", "DEMO", RemoteDataModule::UnknownCompany},
        {"KTRV31", "DS", "DEMO", "OTHER", RemoteDataModule::UnknownCompany},
        {"KTRV31", "NOBODY", "DEMO", "DEMO", RemoteDataModule::UnknownUser},
        {"KTRV31", "DS' OR '1'='1", "DEMO", "DEMO", RemoteDataModule::UnknownUser},
        {"NOPROG", "DS", "DEMO", "DEMO", RemoteDataModule::UnknownProgram},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh module. After any refused Connect, SvrData throws because nothing
        // is bound.
        const Variant server = CreateOleObject(QStringLiteral("RAZIZ01A.Class1"));
        EXPECT_EQ(OleCall(server, QStringLiteral("Connect"), {ConnectArray(c.program, c.user, c.company, c.database)})
                      .toInt(),
                  c.answer)
            << c.program << " " << c.user << " " << c.company << " " << c.database;
        EXPECT_THROW(OleCall(server, QStringLiteral("SvrData")), Exception);
    }
    const Variant server = CreateOleObject(QStringLiteral("RAZIZ01A.Class1"));
    // Connect given a plain string instead of the connect array fails as an AutomationError, not
    // with a result code.
    EXPECT_THROW(OleCall(server, QStringLiteral("Connect"), {S("KTRV31")}), AutomationError);
}

TYPED_TEST(RemoteDataModuleTest, AModuleWorksForOneUserInOneCompanyWhereTheUserHasRights)
{
    this->storage_->CreateCompany(QStringLiteral("ACME"), S("示例实业有限公司"), QStringLiteral("ACME"));
    // DS may work in ACME by a rights row of its own; CW01's group FIN has rights in DEMO only.
    this->db_
        ->Exec(QStringLiteral("INSERT INTO %1 (ME001, ME002, ME003, ME004, ME005) VALUES ('ACME', 'U', 'DS', 'KTRV31', "
                              "'KTRV31,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY')")
                   .arg(this->db_->Table(QStringLiteral("QRVME"))))
        .finish();
    const auto connect = [](const Variant& server, const char* user, const char* company) {
        return OleCall(server, QStringLiteral("Connect"), {ConnectArray("KTRV31", user, company, company)}).toInt();
    };
    const auto groupOf = [](const Variant& server) {
        return NameValueLines(OleCall(server, QStringLiteral("SvrData")).toString())
            .value(QStringLiteral("USER_GROUP"));
    };
    const Variant server = CreateOleObject(QStringLiteral("RAZIZ01A.Class1"));
    // FIN has no rights in ACME, so Connect answers NoRights.
    EXPECT_EQ(connect(server, "CW01", "ACME"), RemoteDataModule::NoRights);
    EXPECT_THROW(OleCall(server, QStringLiteral("SvrData")), Exception);
    // A refused Connect binds nobody: the module is still free for the user who may connect.
    EXPECT_EQ(connect(server, "DS", "DEMO"), RemoteDataModule::Connected);
    // Once DS is connected in DEMO, the module refuses any other user or company, and SvrData
    // still reports DS's group ADMIN.
    EXPECT_EQ(connect(server, "CW01", "DEMO"), RemoteDataModule::NotSessionUser);
    EXPECT_EQ(connect(server, "DS", "ACME"), RemoteDataModule::NotSessionCompany);
    EXPECT_EQ(groupOf(server), QStringLiteral("ADMIN"));
    // Connecting again as the bound user in the bound company is answered Connected.
    EXPECT_EQ(connect(server, "DS", "DEMO"), RemoteDataModule::Connected);
    try {
        // GetFormat also checks the company it is asked for against the bound one and throws with
        // this message.
        OleCall(server, QStringLiteral("GetFormat"), {S("ACME"), S("KTRV31")});
        ADD_FAILURE() << "read the layout of another company";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), S("This session works in company DEMO; company ACME is refused"));
    }

    // In the daemon the login has bound the user before any Connect.
    auto session = std::make_shared<SessionContext>();
    // A module created while the session is current takes the session's authenticated user, so
    // Connect as DS is refused before any binding.
    session->SetAuthenticatedUser(QStringLiteral("CW01"));
    Variant clerk;
    {
        CurrentSessionScope current(session);
        clerk = CreateOleObject(QStringLiteral("RAZIZ01A.Class1"));
    }
    EXPECT_EQ(connect(clerk, "DS", "DEMO"), RemoteDataModule::NotSessionUser);
    EXPECT_EQ(connect(clerk, "CW01", "DEMO"), RemoteDataModule::Connected);
    EXPECT_EQ(groupOf(clerk), QStringLiteral("FIN"));
    // The first successful Connect sets the session's company.
    EXPECT_EQ(session->CompanyId(), QStringLiteral("DEMO"));
    // Every module of the session works in its company.
    Variant second;
    {
        CurrentSessionScope current(session);
        second = CreateOleObject(QStringLiteral("RAZIZ01A.Class1"));
    }
    // A second module of the same session is held to DEMO as well.
    EXPECT_EQ(connect(second, "CW01", "ACME"), RemoteDataModule::NotSessionCompany);
}

TYPED_TEST(RemoteDataModuleTest, ASessionHoldsOnlySoManyDatabaseConnections)
{
    auto session = std::make_shared<SessionContext>();
    // With a cap of 2, a third Connect in this session must throw.
    session->SetConnectionCap(2);
    CurrentSessionScope current(session);
    const auto connect = [](const Variant& server) {
        return OleCall(server, QStringLiteral("Connect"), {ConnectArray("KTRV31", "DS", "DEMO", "DEMO")}).toInt();
    };
    Variant first = CreateOleObject(QStringLiteral("RAZIZ01A.Class1"));
    const Variant second = CreateOleObject(QStringLiteral("RAZIZ01A.Class1"));
    const Variant third = CreateOleObject(QStringLiteral("RAZIZ01A.Class1"));
    ASSERT_EQ(connect(first), RemoteDataModule::Connected);
    ASSERT_EQ(connect(second), RemoteDataModule::Connected);
    // Only successful Connects are counted. Creating a module opens no connection.
    EXPECT_EQ(session->Connections(), 2);
    try {
        connect(third);
        ADD_FAILURE() << "a third connection was opened";
    } catch (const Exception& e) {
        // The message names the cap.
        EXPECT_EQ(e.Message(), S("A client may hold at most 2 database connections"));
    }
    // A module that goes gives its connection back.
    first = Variant();
    EXPECT_EQ(session->Connections(), 1);
    EXPECT_EQ(connect(third), RemoteDataModule::Connected);
}

TYPED_TEST(RemoteDataModuleTest, SavedQueriesBelongToTheSessionUser)
{
    // InsertConTable answers an empty string on success and a message on failure.
    const Variant admin = ConnectedServer("DS");
    ASSERT_EQ(
        OleCall(admin, QStringLiteral("InsertConTable"),
                {VarArrayOf({S("年报"), S("DS"), S("2024-12-01 10:20:30"), S("KTRV31"), S("TC001='2024'"), 0, false})})
            .toString(),
        QString());
    const Variant clerk = ConnectedServer("CW01");
    // Each call below names DS as an owner, as the source or as the target of a rename. Each is
    // refused with this same message from CW01's module.
    const QString refused = S("The saved queries of DS belong to that user; this session works for CW01");
    const struct {
        const char* method;
        QVariantList args;
    } calls[] = {
        {"LoadTable", {VarArrayOf({S("DS"), S("KTRV31")})}},
        {"InsertConTable",
         {VarArrayOf({S("年报"), S("DS"), S("2024-12-01 10:20:30"), S("KTRV31"), S("1=1"), 0, true})}},
        {"DeleteConTable", {VarArrayOf({S("年报"), S("DS"), S("KTRV31")})}},
        {"ChangeConName",
         {VarArrayOf({S("年报"), S("DS"), S("KTRV31")}), VarArrayOf({S("我的"), S("CW01"), S("KTRV31")})}},
        {"ChangeConName",
         {VarArrayOf({S("年报"), S("CW01"), S("KTRV31")}), VarArrayOf({S("送给"), S("DS"), S("KTRV31")})}},
    };
    for (const auto& c : calls) {
        QVariantList args = c.args;
        try {
            OleCall(clerk, S(c.method), args);
            ADD_FAILURE() << c.method << " reached another user's saved queries";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), refused) << c.method;
        }
    }
    // DS's scheme is still single and keeps its first condition, so none of the refused calls
    // wrote anything.
    EXPECT_EQ(this->Schemes("年报"), 1);
    EXPECT_EQ(this->Value(QStringLiteral("SELECT VCONDITION FROM %1 WHERE NCONDITION = ?")
                              .arg(this->db_->Table(QStringLiteral("DOCUS"))),
                          {S("年报")})
                  .toString(),
              S("TC001='2024'"));
    // A blank user means the session's own.
    EXPECT_EQ(OleCall(clerk, QStringLiteral("InsertConTable"),
                      {VarArrayOf({S("年报"), S(""), S("2024-12-01 10:20:30"), S("KTRV31"), S("1=1"), 0, false})})
                  .toString(),
              QString());
    // The scheme saved with a blank user is stored for CW01, so LoadTable for CW01 finds exactly
    // one.
    EXPECT_EQ(OleCall(clerk, QStringLiteral("LoadTable"), {VarArrayOf({S("CW01"), S("KTRV31")})}).toInt(), 1);
    // The module remembers the user of its last scheme call.
    EXPECT_EQ(std::dynamic_pointer_cast<RemoteDataModule>(VarToDispatch(clerk))->SchemeUser(), S("CW01"));
}

TYPED_TEST(RemoteDataModuleTest, WhatIsAnswersTodaySqlTypeAndSeqNo)
{
    const Variant server = ConnectedServer();
    // TODAY answers the current date as yyyyMMdd, for example 20240131.
    EXPECT_EQ(OleCall(server, QStringLiteral("WhatIs"), {S("TODAY")}).toString(),
              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    EXPECT_EQ(OleCall(server, QStringLiteral("WhatIs"), {S("SQLTYPE")}).toInt(), 1);
    // SEQNO stays empty until a sequence number is set.
    EXPECT_EQ(OleCall(server, QStringLiteral("WhatIs"), {S("SEQNO")}).toString(), QString());
    std::dynamic_pointer_cast<RemoteDataModule>(VarToDispatch(server))->SetLastSeqNo(QStringLiteral("0007"));
    // The key is matched without regard to case, since "seqno" finds the value set above.
    EXPECT_EQ(OleCall(server, QStringLiteral("WhatIs"), {S("seqno")}).toString(), QStringLiteral("0007"));
    // An unknown key throws an AutomationError and does not answer an empty value.
    EXPECT_THROW(OleCall(server, QStringLiteral("WhatIs"), {S("WHATEVER")}), AutomationError);
}

TYPED_TEST(RemoteDataModuleTest, GetFormatAnswersTheStoredDocumentInCodePage936)
{
    const Variant server = ConnectedServer();
    const QString stored = this->Value(QStringLiteral("SELECT FM003 FROM %1 WHERE FM001 = 'DEMO' AND FM002 = 'KTRV31'")
                                           .arg(this->db_->Table(QStringLiteral("QRVFM"))))
                               .toString();
    ASSERT_TRUE(stored.contains(S("用户设置")));
    const Variant answer = OleCall(server, QStringLiteral("GetFormat"), {S("DEMO"), S("KTRV31")});
    ASSERT_EQ(answer.typeId(), QMetaType::QByteArray);
    const QByteArray bytes = answer.toByteArray();
    // The answer is the stored FM003 text encoded in code page 936. It differs from UTF-8 and
    // decodes back to the same text.
    EXPECT_EQ(bytes, os::CodePage::FromUnicode(stored, 936));
    EXPECT_NE(bytes, stored.toUtf8());
    EXPECT_EQ(os::CodePage::ToUnicode(bytes, 936), stored);
    // For KTRI01 GetFormat answers an empty byte array and throws nothing.
    EXPECT_TRUE(OleCall(server, QStringLiteral("GetFormat"), {S("DEMO"), S("KTRI01")}).toByteArray().isEmpty());
}

TYPED_TEST(RemoteDataModuleTest, QuerySchemesAreSavedReplacedRenamedAndDeleted)
{
    const Variant server = ConnectedServer();
    // Each insert uses owner DS and program KTRV31. replace decides whether an existing name may
    // be overwritten.
    auto insert = [&](const char* name, const char* text, bool replace) {
        return OleCall(server, QStringLiteral("InsertConTable"),
                       {VarArrayOf({S(name), S("DS"), S("2024-12-01 10:20:30"), S("KTRV31"), S(text), 1, replace})})
            .toString();
    };
    auto load = [&] {
        return OleCall(server, QStringLiteral("LoadTable"), {VarArrayOf({S("DS"), S("KTRV31")})}).toInt();
    };
    const int before = load();
    EXPECT_EQ(insert("年度报表", "TC001='2024'", false), QString());
    EXPECT_EQ(load(), before + 1);
    // Saving an existing name without replace is refused and leaves the old text.
    EXPECT_NE(insert("年度报表", "TC001='2023'", false), QString());
    // With replace set, the text is overwritten, so the condition now reads 2023.
    EXPECT_EQ(insert("年度报表", "TC001='2023'", true), QString());
    const QString docus = this->db_->Table(QStringLiteral("DOCUS"));
    EXPECT_EQ(this->Value(QStringLiteral("SELECT VCONDITION FROM %1 WHERE NCONDITION = ?").arg(docus), {S("年度报表")})
                  .toString(),
              S("TC001='2023'"));
    // The date "2024-12-01 10:20:30" is stored without its dashes, as "20241201 10:20:30".
    EXPECT_EQ(this->Value(QStringLiteral("SELECT CREATE_DATE FROM %1 WHERE NCONDITION = ?").arg(docus), {S("年度报表")})
                  .toString(),
              S("20241201 10:20:30"));
    // An empty name is refused.
    EXPECT_NE(insert("", "x", false), QString());
    EXPECT_NE(insert("一二三四五六七八九十一", "x", false), QString()); // 22 bytes in 936
    // Neither refused insert added a scheme.
    EXPECT_EQ(load(), before + 1);

    EXPECT_EQ(insert("月报", "TC002='12'", false), QString());
    auto rename = [&](const char* from, const char* to) {
        return OleCall(server, QStringLiteral("ChangeConName"),
                       {VarArrayOf({S(from), S("DS"), S("KTRV31")}), VarArrayOf({S(to), S("DS"), S("KTRV31")})})
            .toString();
    };
    // Renaming onto a name that exists is refused, and 月报 stays in place.
    EXPECT_NE(rename("月报", "年度报表"), QString());
    EXPECT_EQ(this->Schemes("月报"), 1);
    // Renaming a scheme that does not exist is refused.
    EXPECT_NE(rename("没有的", "新名"), QString());
    EXPECT_EQ(rename("月报", "十二月"), QString());
    EXPECT_EQ(this->Schemes("月报"), 0);
    EXPECT_EQ(this->Schemes("十二月"), 1);

    auto remove = [&](const char* name) {
        return OleCall(server, QStringLiteral("DeleteConTable"), {VarArrayOf({S(name), S("DS"), S("KTRV31")})})
            .toString();
    };
    EXPECT_EQ(remove("十二月"), QString());
    // A second delete of the same name is refused because the row is gone.
    EXPECT_NE(remove("十二月"), QString());
    EXPECT_EQ(this->Schemes("十二月"), 0);
    EXPECT_EQ(this->Schemes("年度报表"), 1);
    // 月报 was added, renamed and deleted, so only 年度报表 remains over before.
    EXPECT_EQ(load(), before + 1);
    const auto module = std::dynamic_pointer_cast<RemoteDataModule>(VarToDispatch(server));
    // The module keeps the user and program of its last scheme call.
    EXPECT_EQ(module->SchemeUser(), S("DS"));
    EXPECT_EQ(module->SchemeProgram(), S("KTRV31"));
}

TYPED_TEST(RemoteDataModuleTest, GetRecCountCountsTheHeadRowsTheConditionSelects)
{
    const Variant server = ConnectedServer();
    const QString head = this->db_->Table(QStringLiteral("FCSTC"));
    const int all = this->Value(QStringLiteral("SELECT count(*) FROM %1").arg(head)).toInt();
    const int of2024 = this->Value(QStringLiteral("SELECT count(*) FROM %1 WHERE TC001 = '2024'").arg(head)).toInt();
    ASSERT_GT(all, of2024);
    ASSERT_GT(of2024, 0);
    // With no argument GetRecCount counts every head row, since no condition has been set yet.
    EXPECT_EQ(OleCall(server, QStringLiteral("GetRecCount")).toInt(), all);
    // A condition may name columns as FCSTC.column, or use a subquery on $$FCSTC, and gets the
    // same count.
    EXPECT_EQ(OleCall(server, QStringLiteral("GetRecCount"), {S("FCSTC.TC001 = '2024'")}).toInt(), of2024);
    EXPECT_EQ(OleCall(server, QStringLiteral("GetRecCount"),
                      {S("TC001 IN (SELECT TC001 FROM $$FCSTC WHERE TC001 = "
                         "'2024')")})
                  .toInt(),
              of2024);
    // Once a last condition is set, a call with no argument uses it instead of counting every row.
    std::dynamic_pointer_cast<RemoteDataModule>(VarToDispatch(server))->SetLastCondition(S("TC001 = '2024'"));
    EXPECT_EQ(OleCall(server, QStringLiteral("GetRecCount")).toInt(), of2024);
}

TYPED_TEST(RemoteDataModuleTest, AnInjectedConditionIsRefusedAndChangesNothing)
{
    const Variant server = ConnectedServer();
    // Fingerprint captures the database contents so the end check can show that nothing changed.
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    // Each condition holds a statement separator, a comment, an unbalanced quote or parenthesis,
    // or a UNION.
    const char* const conditions[] = {
        "TC001 = '2024'; DELETE FROM FCSTC",
        "TC001 = '2024' -- ",
        "TC001 = '' ' OR 1=1",
        "1=1) OR (1=1",
        "TC001 = '2024' UNION SELECT count(*) FROM QRVMA",
        "TC001 = '2024' /* x */",
        "TC001 IN (SELECT 1); DROP TABLE FCSTC",
    };
    for (const char* condition : conditions) {
        // Both methods must throw for each condition rather than run part of it.
        EXPECT_THROW(OleCall(server, QStringLiteral("GetRecCount"), {S(condition)}), Exception) << condition;
        EXPECT_THROW(OleCall(server, QStringLiteral("GetBaseLimitedRecs"), {S("D11"), S(condition), 3}), Exception)
            << condition;
    }
    EXPECT_EQ(Fingerprint(*this->db_), before);
    // The module still works after the refusals.
    EXPECT_GT(OleCall(server, QStringLiteral("GetRecCount")).toInt(), 0);
}

TYPED_TEST(RemoteDataModuleTest, SetTopRowSetIsSeqAndBaseLimitedRecsReachTheModule)
{
    const Variant server = ConnectedServer();
    const auto module = std::dynamic_pointer_cast<RemoteDataModule>(VarToDispatch(server));
    // SetTopRow takes its number as text.
    OleCall(server, QStringLiteral("SetTopRow"), {S("200")});
    EXPECT_EQ(module->TopRow(), 200);
    // A value that is not a number throws and leaves the top row at 200.
    EXPECT_THROW(OleCall(server, QStringLiteral("SetTopRow"), {S("many")}), Exception);
    EXPECT_EQ(module->TopRow(), 200);
    OleCall(server, QStringLiteral("SetIsSeq"), {true});
    EXPECT_TRUE(module->IsSeq());
    OleCall(server, QStringLiteral("SetIsSeq"), {false});
    EXPECT_FALSE(module->IsSeq());
    const QString body = this->db_->Table(QStringLiteral("FCSTD"));
    const QList<QVariantList> rows = this->db_->Select(
        QStringLiteral("SELECT TD001, TD002, TD003, TD004, TD005 FROM %1 WHERE TD001 = '2024' AND TD003 = '01' "
                       "ORDER BY TD001, TD002, TD003, TD004, TD005")
            .arg(body));
    ASSERT_FALSE(rows.isEmpty());
    // The limit equals the number of matching body rows, so the answer withholds nothing.
    const Variant limited = OleCall(server, QStringLiteral("GetBaseLimitedRecs"),
                                    {S("D11"), S("FCSTD.TD001 = '2024' and FCSTD.TD003 = '01'"), int(rows.size())});
    ASSERT_TRUE(VarIsArray(limited));
    // Element 0 of the answer is the number of rows; element 1 is the array of their keys.
    EXPECT_EQ(VarArrayGet(limited, 0).toInt(), rows.size()); // nothing withheld
    const Variant keys = VarArrayGet(limited, 1);
    ASSERT_EQ(VarArrayHighBound(keys, 1) + 1, rows.size());
    // Each key column is padded with spaces to these widths and joined with '-'. For example,
    // TD003 "01" fills its full width of 2.
    const int sizes[] = {4, 2, 6, 1, 4}; // the body key columns as the schema sizes them
    QStringList first;
    for (int i = 0; i < 5; ++i)
        first.append(rows[0][i].toString().leftJustified(sizes[i], QLatin1Char(' ')));
    EXPECT_EQ(VarArrayGet(keys, 0).toString(), first.join(QLatin1Char('-')));
    // H11 is not set for this program, and asking for it throws.
    EXPECT_THROW(OleCall(server, QStringLiteral("GetBaseLimitedRecs"), {S("H11"), S(""), 3}), Exception);
}

TYPED_TEST(RemoteDataModuleTest, EveryClientGetsItsOwnModule)
{
    const Variant first = ConnectedServer("DS");
    const Variant second = ConnectedServer("CW01");
    // Modules connected separately are distinct objects, and each reports its own user's group.
    EXPECT_NE(VarToDispatch(first), VarToDispatch(second));
    EXPECT_EQ(NameValueLines(OleCall(first, QStringLiteral("SvrData")).toString()).value(QStringLiteral("USER_GROUP")),
              QStringLiteral("ADMIN"));
    EXPECT_EQ(NameValueLines(OleCall(second, QStringLiteral("SvrData")).toString()).value(QStringLiteral("USER_GROUP")),
              QStringLiteral("FIN"));
}
