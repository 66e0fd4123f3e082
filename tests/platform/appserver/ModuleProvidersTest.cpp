/*
 * Runs typed tests, once on SQLite and once on PostgreSQL, against the application server's
 * providers for head-and-line documents, where a document's lines reach the client nested under
 * its head. Each test builds one or more Client sessions, opens documents by a condition string,
 * and edits heads and lines through ClientDataSet. It then calls ApplyUpdates and checks both the
 * refusal messages and the stored rows, often by comparing a Fingerprint of the whole database
 * taken before and after. Direct SQL checks go through Value, which puts in the backend's real
 * names of the head and line tables. A last plain test reaches a server hosted in this process
 * through the loopback address.
 */
#include "platform/appserver/Database.h"
#include "platform/appserver/LocalServer.h"
#include "platform/appserver/LookupServer.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Storage.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DispatchProvider.h"
#include "platform/transport/AppServerConnection.h"
#include "tests/platform/appserver/DemoServerTest.h"
#include "tests/platform/appserver/DocumentClient.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestText.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using namespace qrv::appserver;
using qrv::dataset::AppServerProviders;
using qrv::dataset::ClientDataSet;
using qrv::dataset::DataSetField;
using qrv::test::BackendName;
using qrv::test::ConnectArray;
using qrv::test::ConnectedServer;
using qrv::test::DemoServerTest;
using qrv::test::DocumentClient;
using qrv::test::Fingerprint;
using qrv::test::FreshSettings;
using qrv::test::OnPostgreSQL;
using qrv::test::OnSQLite;
using qrv::test::PgCluster;
using qrv::test::S;
using qrv::test::TempDir;

namespace {

// A client with its own remote data module in this process.
struct Client : DocumentClient {
    // Each Client gets its own ConnectedServer for the given user, so two Clients in one test act
    // as two separate sessions; tests that need a second user pass "CW01".
    explicit Client(const char* user = "DS") : DocumentClient(ConnectedServer(user), 40) {}
};

// Appends a new head of the parent company's balance sheet of December of that year.
void AppendHead(DocumentClient& c, const char* year)
{
    // The head is left in insert state and unposted, so a caller can append lines under it before
    // posting or post it at once.
    c.head->Append();
    // TC001 to TC004 form the document key that refusal messages print as year-12-01-1, for
    // example 2023-12-01-1; with "2023" this is the key of an existing demo document.
    for (auto [field, value] : {std::pair{"TC001", year},
                                {"TC002", "12"},
                                {"TC003", "01"},
                                {"TC004", "1"},
                                {"TC005", "RMB"},
                                {"TC007", "2"},
                                {"TC009", "1"}})
        c.head->FieldByName(S(field))->SetAsString(S(value));
    // FLAG is set explicitly on the new head rather than left empty.
    c.head->FieldByName(QStringLiteral("FLAG"))->SetAsFloat(1);
}

// Matches exactly one demo head, the first test asserts a record count of 1; the columns carry the
// FCSTC prefix so the condition still holds when other tables are joined in.
const char* kParentBalanceSheet2023 = "FCSTC.TC001 = '2023' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01' and "
                                      "FCSTC.TC004 = '1'";

// The using-declarations are needed because members of a dependent base class are not found by
// unqualified lookup inside a template.
template <class Backend> class ModuleProvidersTest : public DemoServerTest<Backend> {
protected:
    using DemoServerTest<Backend>::db_;
    using DemoServerTest<Backend>::storage_;

    // "%1" names the head table, "%2" the line table.
    QVariant Value(QString sql, const QVariantList& values = {})
    {
        // Plain replace rather than QString::arg, so a placeholder may occur several times and
        // LIKE patterns such as '~%' keep their percent signs.
        sql.replace(QLatin1String("%1"), db_->Table(QStringLiteral("FCSTC")));
        sql.replace(QLatin1String("%2"), db_->Table(QStringLiteral("FCSTD")));
        // Values bind in order to the ? marks. Callers also send UPDATE and DELETE statements
        // through here and ignore what comes back.
        return db_->SelectValue(sql, values);
    }
    // The stored amount of one line of the 2023 parent-company balance sheet.
    double Amount(const char* sequence)
    {
        // The key is fixed to document 2023-12-01-1 and only the line sequence TD005 varies, e.g.
        // "0001". If no row matches, the empty QVariant converts to 0.0.
        return Value(QStringLiteral("SELECT TD007 FROM %2 WHERE TD001 = '2023' AND TD002 = '12' AND TD003 = '01' "
                                    "AND TD004 = '1' AND TD005 = ?"),
                     {S(sequence)})
            .toDouble();
    }
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
// Every TYPED_TEST below runs once per backend, and BackendName supplies the label that tells the
// two runs apart.
TYPED_TEST_SUITE(ModuleProvidersTest, Backends, BackendName);

TYPED_TEST(ModuleProvidersTest, TheHeadCarriesItsJoinedNamesAndItsLinesNestedAsQryBody)
{
    Client c;
    // Client::Open takes the condition the client sends with its data request; the lines come with
    // the head rather than through a second open.
    c.Open(S(kParentBalanceSheet2023));
    ASSERT_EQ(c.head->RecordCount(), 1);
    // TC003C, TC003C1 and TC005C are joined names, not stored head columns; the checks pin the
    // text the joins must return for this head.
    EXPECT_EQ(c.Head("TC003C"), S("合并资产负债表"));
    EXPECT_EQ(c.Head("TC003C1"), S("1"));
    EXPECT_EQ(c.Head("TC005C"), S("人民币"));
    EXPECT_EQ(c.head->FieldByName(QStringLiteral("FLAG"))->AsFloat(), 2.0);
    // The count of nested lines must equal every stored line with this key, so no line of the
    // document is lost or duplicated in the nesting.
    EXPECT_EQ(c.body->RecordCount(),
              this->Value(QStringLiteral("SELECT count(*) FROM %2 WHERE TD001 = '2023' AND TD002 = '12' AND TD003 = "
                                         "'01' AND TD004 = '1'"))
                  .toInt());
    c.body->First();
    // After First the body stands on sequence 0001, the line that Amount("0001") and the later
    // tests edit.
    EXPECT_EQ(c.body->FieldByName(QStringLiteral("TD005"))->AsString(), QStringLiteral("0001"));
    // TD006C is another joined name, filled on each line from the line's own TD006.
    EXPECT_FALSE(c.body->FieldByName(QStringLiteral("TD006C"))->AsString().isEmpty());
    // The server's row count follows the condition of the last request.
    EXPECT_EQ(OleCall(c.server, QStringLiteral("GetRecCount")).toInt(), 1);
}

TYPED_TEST(ModuleProvidersTest, TheRecordCountOfAConditionOnAJoinedNameIsTheNumberOfHeadsItReads)
{
    // What query by example writes for the report name and the currency name.
    struct Case {
        const char* condition;
        int heads;
    };
    // With the expected head count per condition; the third case narrows the first one's 6 heads
    // to 5 by also requiring the currency name.
    const Case cases[] = {
        {" (FCSTA.TA002 like '%资产%' ) ", 6},
        {" (CMSMF.MF002 = '港币' ) ", 3},
        {" (FCSTA.TA002 like '%资产%' ) AND (CMSMF.MF002 = '人民币' ) ", 5},
    };
    Client c;
    for (const Case& q : cases) {
        SCOPED_TRACE(q.condition);
        c.Open(S(q.condition));
        EXPECT_EQ(c.head->RecordCount(), q.heads);
        // Called without an argument, GetRecCount counts by the condition of the last Open; the
        // next call must give the same number when the condition is passed explicitly.
        EXPECT_EQ(OleCall(c.server, QStringLiteral("GetRecCount")).toInt(), q.heads);
        EXPECT_EQ(OleCall(c.server, QStringLiteral("GetRecCount"), {S(q.condition)}).toInt(), q.heads);
    }
    // Naming a joined table does not let a condition past the checks.
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    // Each condition is paired with the exact reason the server must give after the "SQL text
    // refused: " prefix.
    const std::pair<const char*, const char*> hostile[] = {
        {"FCSTA.TA002 like '%资产%'; DELETE FROM FCSTC", "the statement separator \";\" is not allowed"},
        {"(FCSTA.TA002 like '%资产%'", "unbalanced parentheses"},
    };
    for (const auto& [condition, why] : hostile) {
        try {
            OleCall(c.server, QStringLiteral("GetRecCount"), {S(condition)});
            // ADD_FAILURE rather than FAIL, so the loop goes on to the next case and to the final
            // fingerprint check.
            ADD_FAILURE() << "counted with " << condition;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("SQL text refused: ") + QLatin1String(why)) << condition;
        }
    }
    EXPECT_EQ(Fingerprint(*this->db_), before);
}

TYPED_TEST(ModuleProvidersTest, SetTopRowLimitsAQueryAndAnUnknownProviderIsNamed)
{
    Client c;
    // The limit is set on the server session before the request it is meant to cap.
    OleCall(c.server, QStringLiteral("SetTopRow"), {5});
    // An empty condition reads unfiltered, so only the top-row limit holds the count at 5.
    c.Open(QString());
    EXPECT_EQ(c.head->RecordCount(), 5);
    // The dataset is closed first; the provider name is looked up when it opens again, which is
    // where the unknown name throws.
    c.head->Close();
    c.head->SetProviderName(QStringLiteral("pvdNothing"));
    try {
        c.head->Open();
        FAIL() << "opened a provider the server does not have";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The application server has no provider \"pvdNothing\""));
    }
}

TYPED_TEST(ModuleProvidersTest, ChangedColumnsAreStoredButJoinedNamesNeverWritten)
{
    // Taken before the client opens, so the loop at the end compares the database before and after
    // the whole session.
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    Client c;
    c.Open(S(kParentBalanceSheet2023));
    c.head->Edit();
    c.head->FieldByName(QStringLiteral("TC008"))->SetAsString(S("已复核"));
    // A joined name is edited on purpose, to show the change is dropped rather than written to the
    // table it was read from.
    c.head->FieldByName(QStringLiteral("TC003C"))->SetAsString(S("改名"));
    c.head->FieldByName(QStringLiteral("FLAG"))->SetAsFloat(3);
    c.head->Post();
    c.body->First();
    c.body->Edit();
    c.body->FieldByName(QStringLiteral("TD007"))->SetAsFloat(1234.56);
    c.body->Post();
    // ApplyUpdates returns the number of refused rows; on failure the refusal texts are printed to
    // explain why.
    ASSERT_EQ(c.head->ApplyUpdates(0), 0) << c.refused.join(u'\n').toStdString();
    EXPECT_EQ(this->Value(QStringLiteral("SELECT TC008 FROM %1 WHERE TC001 = '2023' AND TC002 = '12' AND TC003 = '01' "
                                         "AND TC004 = '1'"))
                  .toString(),
              S("已复核"));
    EXPECT_DOUBLE_EQ(this->Amount("0001"), 1234.56);
    const QMap<QString, QString> after = Fingerprint(*this->db_);
    // Every table except the head and line tables must be unchanged, which covers the table the
    // joined name TC003C comes from. endsWith is used so that backend prefixes on table names do
    // not matter.
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!it.key().endsWith(QLatin1String("FCSTC")) && !it.key().endsWith(QLatin1String("FCSTD"))) {
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
}

TYPED_TEST(ModuleProvidersTest, OfTwoClientsSavingTheSameLineTheSecondIsToldAndTheFirstKeepsItsData)
{
    Client first;
    Client second("CW01");
    // Both clients read the same line before either saves, so the second one's copy is stale once
    // the first applies.
    first.Open(S(kParentBalanceSheet2023));
    second.Open(S(kParentBalanceSheet2023));
    for (auto [client, amount] : {std::pair{&first, 100.0}, std::pair{&second, 200.0}}) {
        client->body->First();
        client->body->Edit();
        client->body->FieldByName(QStringLiteral("TD007"))->SetAsFloat(amount);
        client->body->FieldByName(QStringLiteral("FLAG"))->SetAsFloat(3); // saved edits count up
        client->body->Post();
    }
    // The first client applies first and is stored; the order of the two ApplyUpdates calls
    // decides which client is refused.
    ASSERT_EQ(first.head->ApplyUpdates(0), 0);
    // One refused row: the line the second client changed after the first client's save.
    EXPECT_EQ(second.head->ApplyUpdates(0), 1);
    ASSERT_EQ(second.refused.size(), 1);
    EXPECT_TRUE(second.refused[0].contains(S("已被其他用户修改或删除"))) << second.refused[0].toStdString();
    EXPECT_DOUBLE_EQ(this->Amount("0001"), 100.0);
    // The refused change stays with the second client, who reads the document again to redo it.
    EXPECT_EQ(second.body->ChangeCount(), 1);
    // Reopening throws away the pending change and reads the value the first client stored.
    second.Open(S(kParentBalanceSheet2023));
    second.body->First();
    EXPECT_DOUBLE_EQ(second.body->FieldByName(QStringLiteral("TD007"))->AsFloat(), 100.0);
}

TYPED_TEST(ModuleProvidersTest, ClientsThatNeverRaiseFlagLoseNoSavedChange)
{
    // The line's save counter stands at its highest, so the server's raise wraps it.
    this->Value(QStringLiteral("UPDATE %2 SET FLAG = 999 WHERE TD001 = '2023' AND TD002 = '12' AND TD003 = '01' AND "
                               "TD004 = '1' AND TD005 = '0001'"));
    struct Case {
        const char* what;
        const char* secondColumn; // what the second client changes on the same line, from the same reading
    };
    // The database is not reset between the two cases. On the first pass FLAG goes from 999 to
    // (999 + 1) % 1000 = 0, and the second pass starts from the stored 0 and expects 1.
    for (const Case& edit : {Case{"the same column", "TD007"}, Case{"another column", "TD008"}}) {
        SCOPED_TRACE(edit.what);
        Client first;
        Client second("CW01");
        first.Open(S(kParentBalanceSheet2023));
        second.Open(S(kParentBalanceSheet2023));
        const double flagBefore = first.body->FieldByName(QStringLiteral("FLAG"))->AsFloat();
        first.body->First();
        first.body->Edit();
        // The amount is derived from the counter so that each pass stores a different value, e.g.
        // 1099 on the first pass and 100 on the second.
        first.body->FieldByName(QStringLiteral("TD007"))->SetAsFloat(flagBefore + 100.0);
        first.body->Post();
        ASSERT_EQ(first.head->ApplyUpdates(0), 0) << first.refused.join(u'\n').toStdString();
        const double flagAfter =
            this->Value(QStringLiteral("SELECT FLAG FROM %2 WHERE TD001 = '2023' AND TD002 = '12' AND TD003 = '01' "
                                       "AND TD004 = '1' AND TD005 = '0001'"))
                .toDouble();
        // Checks that the server raised the counter by one modulo 1000, even though neither client
        // touched FLAG.
        EXPECT_EQ(flagAfter, double((qlonglong(flagBefore) + 1) % 1000));

        second.body->First();
        second.body->Edit();
        second.body->FieldByName(QString::fromLatin1(edit.secondColumn))->SetAsString(QStringLiteral("7"));
        second.body->Post();
        // Refused even when the second client changed only TD008, a column the first client left
        // alone, so the conflict is detected per line and not per column.
        EXPECT_EQ(second.head->ApplyUpdates(0), 1);
        ASSERT_EQ(second.refused.size(), 1);
        EXPECT_TRUE(second.refused[0].contains(S("已被其他用户修改或删除"))) << second.refused[0].toStdString();
        EXPECT_DOUBLE_EQ(this->Amount("0001"), flagBefore + 100.0);
    }
}

TYPED_TEST(ModuleProvidersTest, ANewDocumentWithAnExistingKeyIsRefusedAndNothingOfItIsStored)
{
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    Client c;
    // "1=2" matches nothing, which gives empty head and line datasets that are still ready to take
    // new rows.
    c.Open(QStringLiteral("1=2"));
    // Year 2023 repeats the key of an existing demo document, which makes the insert a duplicate.
    AppendHead(c, "2023");
    c.head->Post();
    c.body->Append();
    for (auto [field, value] : {std::pair{"TD001", "2023"},
                                {"TD002", "12"},
                                {"TD003", "01"},
                                {"TD004", "1"},
                                {"TD005", "9001"},
                                {"TD006", "1001"}})
        c.body->FieldByName(S(field))->SetAsString(S(value));
    c.body->Post();
    EXPECT_EQ(c.head->ApplyUpdates(0), 1);
    ASSERT_EQ(c.refused.size(), 1);
    EXPECT_EQ(c.refused[0], S("资料（FCSTC 2023-12-01-1）已存在，不能重复新增。"));
    EXPECT_EQ(Fingerprint(*this->db_), before);
}

TYPED_TEST(ModuleProvidersTest, ALineThatDoesNotFitUndoesItsWholeDocument)
{
    Client c;
    c.Open(S(kParentBalanceSheet2023));
    // Taken after opening, so only the effect of this apply is compared.
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    c.head->Edit();
    c.head->FieldByName(QStringLiteral("TC008"))->SetAsString(S("先改单头"));
    c.head->Post();
    c.body->Last();
    c.body->Edit();
    // Beyond the column's digits: the client's float field takes it, only the server can tell.
    c.body->FieldByName(QStringLiteral("TD007"))->SetAsFloat(1e30);
    c.body->Post();
    // One refused row, yet the fingerprint shows that the earlier head change was undone together
    // with the line.
    EXPECT_EQ(c.head->ApplyUpdates(0), 1);
    ASSERT_EQ(c.refused.size(), 1);
    EXPECT_TRUE(c.refused[0].startsWith(S("栏位 TD007 的值"))) << c.refused[0].toStdString();
    EXPECT_EQ(Fingerprint(*this->db_), before);
}

TYPED_TEST(ModuleProvidersTest, ARowThatBreaksAReferenceIsRefusedOnItsOwnAndNothingOfTheApplyIsStored)
{
    // Says which refusal list must receive the message: a head's refusals reach c.refused, a
    // line's reach lineRefused through the body's OnReconcileError.
    enum Refused { Head, Line };
    struct Case {
        const char* what;
        std::function<void(Client&)> change;
        Refused refused;
        const char* message;
    };
    // The last case removes its document for good.
    const Case cases[] = {
        {"a head given a currency that is not there, with a line changed too",
         [](Client& c) {
             // Only the head is reported here, although the line edit is sent in the same apply.
             c.head->Edit();
             c.head->FieldByName(QStringLiteral("TC005"))->SetAsString(QStringLiteral("XXX"));
             c.head->Post();
             c.body->First();
             c.body->Edit();
             c.body->FieldByName(QStringLiteral("TD007"))->SetAsFloat(4321.0);
             c.body->Post();
         },
         Head, "资料（FCSTC 2023-12-01-1）所指的币种资料（CMSMF XXX）不存在，不能存档。"},
        {"a head given another key while its lines keep the old one",
         [](Client& c) {
             c.head->Edit();
             // The head key moves from 1 to 9 while its stored lines still carry TD004 = '1', so
             // the old key is still referenced.
             c.head->FieldByName(QStringLiteral("TC004"))->SetAsString(QStringLiteral("9"));
             c.head->Post();
         },
         Head, "资料（FCSTC 2023-12-01-1）仍被合并报表单身（FCSTD 2023-12-01-1）引用，不能删除或更改键值。"},
        {"a line added to a document someone else removed meanwhile",
         [this](Client& c) {
             // The document is removed behind the client's back after it was read, which is why
             // this case must come last.
             this->Value(QStringLiteral("DELETE FROM %2 WHERE TD001 = '2023' AND TD002 = '12' AND TD003 = '01' AND "
                                        "TD004 = '1'"));
             this->Value(QStringLiteral("DELETE FROM %1 WHERE TC001 = '2023' AND TC002 = '12' AND TC003 = '01' AND "
                                        "TC004 = '1'"));
             c.body->Append();
             for (auto [field, value] : {std::pair{"TD001", "2023"},
                                         {"TD002", "12"},
                                         {"TD003", "01"},
                                         {"TD004", "1"},
                                         {"TD005", "9001"},
                                         {"TD006", "1001"}})
                 c.body->FieldByName(S(field))->SetAsString(S(value));
             c.body->Post();
         },
         Line, "资料（FCSTD 2023-12-01-1-9001）所指的合并报表单头（FCSTC 2023-12-01-1）不存在，不能存档。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Client c;
        QStringList lineRefused;
        // The parent company's and the subsidiary's balance sheet of 2023: two documents in one apply.
        c.Open(QStringLiteral("FCSTC.TC001 = '2023' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01'"));
        ASSERT_EQ(c.head->RecordCount(), 2);
        c.body->OnReconcileError = [&](ClientDataSet&, const dataset::ReconcileError& e, dataset::UpdateKind,
                                       dataset::ReconcileAction&) { lineRefused.append(e.message); };
        // An edit on the other document, which must also stay unstored once the first document's
        // row is refused.
        c.head->Last();
        c.head->Edit();
        c.head->FieldByName(QStringLiteral("TC008"))->SetAsString(S("另一张单据"));
        c.head->Post();
        c.head->First();
        k.change(c);
        // Taken after the change, because the third case deletes rows directly, so the comparison
        // covers only the apply.
        const QMap<QString, QString> before = Fingerprint(*this->db_);
        // Rows of the refused apply stay pending, so the total must not drop even for the document
        // that raised no error.
        const int changes = c.head->ChangeCount() + c.body->ChangeCount();
        EXPECT_EQ(c.head->ApplyUpdates(0), 1);
        EXPECT_EQ(k.refused == Line ? lineRefused : c.refused, QStringList{S(k.message)});
        // The refusal must go to one list only.
        EXPECT_TRUE((k.refused == Line ? c.refused : lineRefused).isEmpty());
        EXPECT_EQ(c.head->ChangeCount() + c.body->ChangeCount(), changes);
        EXPECT_EQ(Fingerprint(*this->db_), before);
    }
}

TYPED_TEST(ModuleProvidersTest, DeletingADocumentRemovesAllItsLines)
{
    Client c;
    c.Open(S(kParentBalanceSheet2023));
    // Only the head is deleted on the client; the check below shows that the server removes the
    // lines with it.
    c.head->Delete();
    ASSERT_EQ(c.head->ApplyUpdates(0), 0) << c.refused.join(u'\n').toStdString();
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %2 WHERE TD001 = '2023' AND TD002 = '12' AND TD003 = "
                                         "'01' AND TD004 = '1'"))
                  .toInt(),
              0);
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %1 WHERE TC001 = '2023' AND TC002 = '12' AND TC003 = "
                                         "'01' AND TC004 = '1'"))
                  .toInt(),
              0);
}

TYPED_TEST(ModuleProvidersTest, WithNumberingOnANewHeadTakesTheNextNumberAndItsLinesFollow)
{
    Client c;
    c.Open(QStringLiteral("1=2"));
    // Numbering is switched on after the open and before the head is appended, and applies to the
    // heads saved afterwards.
    OleCall(c.server, QStringLiteral("SetIsSeq"), {true});
    c.head->Append();
    for (auto [field, value] :
         {std::pair{"TC001", "2023"}, {"TC002", "12"}, {"TC003", "01"}, {"TC004", "1"}, {"TC005", "RMB"}})
        c.head->FieldByName(S(field))->SetAsString(S(value));
    c.head->Post();
    c.body->Append();
    for (auto [field, value] :
         {std::pair{"TD001", "2023"}, {"TD002", "12"}, {"TD003", "01"}, {"TD004", "1"}, {"TD005", "0001"}})
        c.body->FieldByName(S(field))->SetAsString(S(value));
    c.body->Post();
    ASSERT_EQ(c.head->ApplyUpdates(0), 0) << c.refused.join(u'\n').toStdString();
    // TC004 was given as 1, but the server hands out the next number. The demo already holds heads
    // 1 and 2 for 2023-12-01, as the two-head condition elsewhere shows, so the result is 3.
    EXPECT_EQ(VarToStr(OleCall(c.server, QStringLiteral("WhatIs"), {QStringLiteral("SEQNO")})), QStringLiteral("3"));
    // The line was typed with TD004 = '1' and is stored under the new number 3.
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %2 WHERE TD001 = '2023' AND TD002 = '12' AND TD003 = "
                                         "'01' AND TD004 = '3'"))
                  .toInt(),
              1);
}

TYPED_TEST(ModuleProvidersTest, TheLinesOfANewDocumentAllTakeTheHeadKeyBeforeTheSaveAndAreStored)
{
    const std::pair<const char*, const char*> keys[] = {
        {"TC001", "TD001"}, {"TC002", "TD002"}, {"TC003", "TD003"}, {"TC004", "TD004"}};
    Client c;
    c.Open(QStringLiteral("1=2"));
    AppendHead(c, "2030");
    // Lines added while the head is new hold placeholders where its key goes, and FLAG -1.
    for (int j = 1; j <= 4; ++j) {
        c.body->Append();
        for (auto [from, to] : keys) {
            dataset::Field* f = c.body->FieldByName(S(to));
            // Fills each key field up to its own size with tildes, so a four-character field gets
            // "~~~~".
            f->SetAsString(QString(20, u'~').left(f->Size()));
        }
        c.body->FieldByName(QStringLiteral("TD005"))->SetAsString(QStringLiteral("%1").arg(j, 4, 10, QLatin1Char('0')));
        c.body->FieldByName(QStringLiteral("TD006"))->SetAsString(QStringLiteral("1001"));
        c.body->FieldByName(QStringLiteral("TD007"))->SetAsFloat(j * 10.0);
        // FLAG -1 marks the line as new under a new head.
        c.body->FieldByName(QStringLiteral("FLAG"))->SetAsFloat(-1);
        c.body->Post();
    }
    c.head->Post();
    // The save refreshes the body keys line by line, the body ordered by FLAG meanwhile.
    c.body->SetIndexFieldNames(QStringLiteral("FLAG"));
    int visited = 0;
    for (c.body->First(); !c.body->Eof(); c.body->Next()) {
        c.body->Edit();
        for (auto [from, to] : keys)
            c.body->FieldByName(S(to))->SetAsVariant(c.head->FieldByName(S(from))->AsVariant());
        c.body->Post();
        ++visited;
    }
    // The index is cleared before applying, to restore the body's usual order.
    c.body->SetIndexFieldNames(QString());
    // Proves the loop did not skip a line while it rewrote keys.
    EXPECT_EQ(visited, 4);
    ASSERT_EQ(c.head->ApplyUpdates(0), 0) << c.refused.join(u'\n').toStdString();
    EXPECT_EQ(c.head->ChangeCount(), 0);
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %2 WHERE TD001 = '2030' AND TD002 = '12' AND TD003 = "
                                         "'01' AND TD004 = '1'"))
                  .toInt(),
              4);
    EXPECT_DOUBLE_EQ(this->Value(QStringLiteral("SELECT sum(TD007) FROM %2 WHERE TD001 = '2030'")).toDouble(), 100.0);
    // No line with a tilde placeholder key reached the table.
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %2 WHERE TD001 LIKE '~%'")).toInt(), 0);
}

TYPED_TEST(ModuleProvidersTest, ManyNewLinesAreStoredAndOfThoseThatFailTheFirstIsNamed)
{
    Client c;
    c.Open(QStringLiteral("1=2"));
    // Enough lines that PostgreSQL takes them in several round trips; the second document repeats a line's
    // key at line 280 and has a number beyond its digits at line 290.
    const auto add = [&](const char* year, int lines, int repeatedAt, int tooLargeAt) {
        AppendHead(c, year);
        for (int j = 1; j <= lines; ++j) {
            c.body->Append();
            for (auto [field, value] :
                 {std::pair{"TD001", year}, {"TD002", "12"}, {"TD003", "01"}, {"TD004", "1"}, {"TD006", "1001"}})
                c.body->FieldByName(S(field))->SetAsString(S(value));
            // At j = 280 the sequence becomes 270, repeating an earlier line of the same document.
            const int sequence = j == repeatedAt ? j - 10 : j;
            c.body->FieldByName(QStringLiteral("TD005"))->SetAsString(S("%1").arg(sequence, 4, 10, QLatin1Char('0')));
            c.body->FieldByName(QStringLiteral("TD007"))->SetAsFloat(j == tooLargeAt ? 1e30 : j);
            c.body->Post();
        }
        c.head->Post();
    };
    add("2030", 600, 0, 0);
    add("2031", 300, 280, 290);
    // Only one refusal comes back although document 2031 has two faulty lines: the first failure,
    // the duplicate 0270, is named and the rest of that document is undone.
    EXPECT_EQ(c.head->ApplyUpdates(-1), 1);
    ASSERT_EQ(c.refused.size(), 1);
    EXPECT_EQ(c.refused[0].toStdString(), "资料（FCSTD 2031-12-01-1-0270）已存在，不能重复新增。");
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %2 WHERE TD001 = '2030'")).toInt(), 600);
    // 1 + 2 + … + 600 = 600 × 601 / 2 = 180300, so every amount of the first document was stored.
    EXPECT_DOUBLE_EQ(this->Value(QStringLiteral("SELECT sum(TD007) FROM %2 WHERE TD001 = '2030'")).toDouble(),
                     600 * 601 / 2);
    // Nothing of the failed document remains, neither lines nor head, while 2030 is kept whole.
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %2 WHERE TD001 = '2031'")).toInt(), 0);
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %1 WHERE TC001 = '2031'")).toInt(), 0);
    // The connection goes on as before.
    EXPECT_EQ(this->Value(QStringLiteral("SELECT count(*) FROM %1 WHERE TC001 = '2030'")).toInt(), 1);
}

TYPED_TEST(ModuleProvidersTest, ColourRowsCarryTheColoursOfTheFirstConditionARowMeets)
{
    Client c;
    ClientDataSet colors(&c.owner);
    colors.SetRemoteServer(&c.providers);
    colors.SetProviderName(QStringLiteral("pvdColor"));
    // The request is an array of the condition and an empty second element, sent before Open.
    colors.DataRequest(
        VarArrayOf({QStringLiteral("FCSTC.TC001 = '2023' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01'"), QString()}));
    colors.Open();
    ASSERT_EQ(colors.RecordCount(), 2);
    // Each head row of this provider carries colour strings in place of data; gdHead holds the
    // colour of the condition the row meets first.
    colors.First(); // category 1: the parent company's own data
    EXPECT_EQ(colors.FieldByName(QStringLiteral("gdHead"))->AsString(),
              QStringLiteral("bkcolor=16777215;colorx=8388608"));
    colors.Next(); // category 2: received from a subsidiary
    EXPECT_EQ(colors.FieldByName(QStringLiteral("TC004"))->AsString(), QStringLiteral("2"));
    EXPECT_EQ(colors.FieldByName(QStringLiteral("gdHead"))->AsString(), QStringLiteral("bkcolor=11197951;colorx=0"));
    ClientDataSet bodyColors(&c.owner);
    // Colour rows of the lines arrive nested in qryBodyColor and are opened through this
    // DataSetField.
    bodyColors.SetDataSetField(qobject_cast<DataSetField*>(colors.FieldByName(QStringLiteral("qryBodyColor"))));
    bodyColors.Open();
    int eliminated = 0;
    // In colour rows TD007 holds a colour string, not the amount.
    for (bodyColors.First(); !bodyColors.Eof(); bodyColors.Next())
        if (bodyColors.FieldByName(QStringLiteral("TD007"))->AsString() == QStringLiteral("bkcolor=14745599;colorx=0"))
            ++eliminated;
    // Compared with a direct count of the document 2 lines that carry TD009 = 'Y' and a
    // non-negative amount.
    EXPECT_EQ(eliminated, this->Value(QStringLiteral("SELECT count(*) FROM %2 WHERE TD001 = '2023' AND TD002 = '12' "
                                                     "AND TD003 = '01' AND TD004 = '2' AND TD009 = 'Y' AND TD007 >= 0"))
                              .toInt());
    // Rules out passing by both counts being zero.
    EXPECT_GT(eliminated, 0);
    // Colour rows are only read.
    colors.First();
    colors.Edit();
    colors.FieldByName(QStringLiteral("gdHead"))->SetAsString(QString());
    colors.Post();
    // Applying throws because colour rows are not written back.
    EXPECT_THROW(colors.ApplyUpdates(0), Exception);
}

TYPED_TEST(ModuleProvidersTest, SavedSchemesAreThoseOfTheLoadedUserAndProgramOnly)
{
    Client c;
    // A scheme for user DS and program KTRV31, with ActivePage 1 and the condition TC001 = '2024'.
    OleCall(c.server, QStringLiteral("InsertConTable"),
            {VarArrayOf({S("年底报表"), S("DS"), QStringLiteral("2026-12-12 10:00:00"), QStringLiteral("KTRV31"),
                         QStringLiteral("TC001 = '2024'"), 1, false})});
    // Another user's scheme of the same name, which only that user's session may write.
    this->db_
        ->Exec(QStringLiteral("INSERT INTO %1 (NCONDITION, CREATOR, PROGRAMME, VCONDITION, ActivePage, CREATE_DATE) "
                              "VALUES (?, 'CW01', 'KTRV31', ?, 2, '20261212 10:00:00')")
                   .arg(this->db_->Table(QStringLiteral("DOCUS"))),
               {S("年底报表"), QStringLiteral("TC001 = '2023'")})
        .finish();
    // Loads the schemes of DS in KTRV31; the CW01 row with the same name and program must not
    // appear.
    OleCall(c.server, QStringLiteral("LoadTable"), {VarArrayOf({QStringLiteral("DS"), QStringLiteral("KTRV31")})});
    ClientDataSet schemes(&c.owner);
    schemes.SetRemoteServer(&c.providers);
    schemes.SetProviderName(QStringLiteral("pvdConSave"));
    schemes.Open();
    // The single row's ActivePage 1 and condition identify the DS scheme, not CW01's ActivePage 2.
    ASSERT_EQ(schemes.RecordCount(), 1);
    EXPECT_EQ(schemes.FieldByName(QStringLiteral("CREATOR"))->AsString(), QStringLiteral("DS"));
    EXPECT_EQ(schemes.FieldByName(QStringLiteral("ActivePage"))->AsString(), QStringLiteral("1"));
    EXPECT_EQ(schemes.FieldByName(QStringLiteral("VCONDITION"))->AsString(), QStringLiteral("TC001 = '2024'"));
}

TYPED_TEST(ModuleProvidersTest, AnInjectedConditionIsRefusedWhenItIsSentAndChangesNothing)
{
    const QMap<QString, QString> before = Fingerprint(*this->db_);
    Client c;
    // Each is refused as the request is sent, before any Open, so none of them runs on either
    // backend.
    for (const char* condition : {"1=1; DELETE FROM FCSTD", "TC001 = '2023' -- '", "1=1) UNION SELECT * FROM QRVMA (",
                                  "TC001 = '2023' OR pg_sleep(5) IS NULL"})
        EXPECT_THROW(c.head->DataRequest(VarArrayOf({S(condition), QString()})), Exception) << condition;
    // The second element of the request is checked too.
    EXPECT_THROW(c.head->DataRequest(VarArrayOf({QString(), QStringLiteral("TC001; DROP TABLE FCSTC")})), Exception);
    EXPECT_EQ(Fingerprint(*this->db_), before);
}

} // namespace

TEST(LocalServerTest, AClientAtTheLoopbackAddressGetsItsServerInThisProcessOnAStorageMadeAtFirstUse)
{
    TempDir dir;
    StorageSettings settings;
    settings.kind = DbKind::SQLite;
    settings.dataFolder = dir.Path();
    RegisterLocalServerClasses(settings);
    // No file exists yet; the storage is created only at the first connection.
    EXPECT_TRUE(QDir(dir.Path()).entryList(QDir::Files).isEmpty());

    transport::AppServerConnection connection(RemoteDataModule::ProgId());
    // The loopback address makes the connection use the server classes registered in this process.
    connection.SetAddress(QStringLiteral("127.0.0.1"));
    connection.Open();
    // Connect returns 0 for the demo user's login.
    EXPECT_EQ(OleCall(connection.AppServer(), QStringLiteral("Connect"), {ConnectArray("KTRV31", "DS", "DEMO", "DEMO")})
                  .toInt(),
              0);
    AppServerProviders providers(connection.AppServer());
    EXPECT_EQ(providers.FindProvider(QStringLiteral("pvdMain"))->RowCount(), 22);
    connection.Close();
    // Both classes are unregistered so that later tests in the process do not reach this temporary
    // storage.
    OleClassRegistry::Unregister(RemoteDataModule::ProgId());
    OleClassRegistry::Unregister(LookupServer::ProgId());
}
