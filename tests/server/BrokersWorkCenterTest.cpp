/*
 * Integration tests that run TBrokers against the work centre registered in this process and its
 * in-process server, which stores data in a temp folder. SetUp registers the server and
 * work-centre classes, creates the manager by its ProgID and connects it as DS to DEMO before
 * filling in the broker's login fields. TearDown unregisters three ProgIDs so each test registers
 * fresh classes. The standalone test repeats the setup by hand but connects without a login.
 */
#include "server/Brokers.h"

#include "platform/appserver/LocalServer.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/StringField.h"
#include "platform/workcenter/WorkCenter.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::S;

namespace {

// The broker of a form logged in as DS to DEMO, on the work centre of this process and its in-process server.
class BrokersWorkCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        appserver::StorageSettings storage;
        storage.dataFolder = dir_.Path();
        // Registration comes before CreateOleObject, which looks the class up by ProgID.
        appserver::RegisterLocalServerClasses(storage);
        workcenter::RegisterWorkCenterClasses({});
        brokers_.WorkCenter = CreateOleObject(QStringLiteral("LumetraWorkCenter.Manager"));
        OleCall(brokers_.WorkCenter, QStringLiteral("Connect"), {S("DS"), S("DEMO")});
        brokers_.ProgramID = QStringLiteral("KTRV31");
        brokers_.UserID = QStringLiteral("DS");
        brokers_.CompanyID = QStringLiteral("DEMO");
        brokers_.Database = QStringLiteral("DEMO");
        brokers_.ServiceFlags = 0b1010; // the lookup windows are the GUI library's
    }
    void TearDown() override
    {
        // Unregistering these three ProgIDs keeps one test's registration from reaching the next.
        for (const char* progId : {"LumetraWorkCenter.Manager", "RAZIZ01A.Class1", "F2WindowS.Class1"})
            OleClassRegistry::Unregister(S(progId));
    }

    test::TempDir dir_;
    TBrokers brokers_;
};

} // namespace

TEST_F(BrokersWorkCenterTest, TheBrokerReadsTheProgramTheSystemValuesAndItsMessagesFromTheWorkCentre)
{
    ASSERT_TRUE(brokers_.Attach());
    EXPECT_EQ(brokers_.ProgramName, S("合并报表资料建立"));
    // These values come from the server's data, not from fakes. An unknown program ID comes back
    // as itself.
    ASSERT_TRUE(brokers_.ReadSysInfo());
    EXPECT_EQ(brokers_.GetSysValue(QStringLiteral("SYS001")), QStringLiteral("1"));
    EXPECT_EQ(brokers_.GetSysValue(QStringLiteral("SYS003")), QStringLiteral("RMB"));
    EXPECT_EQ(brokers_.GetProgramName(QStringLiteral("KTRV31")), S("合并报表资料建立"));
    EXPECT_EQ(brokers_.GetProgramName(QStringLiteral("NOSUCH")), QStringLiteral("NOSUCH"));

    test::ScopedScript script;
    script.Answer(dialogs::mrOk);
    brokers_.ShowMsg(QStringLiteral("E"), QStringLiteral("000001"), {S("币种")});
    // Only the start is checked, because the rest of the message text comes from the server's
    // data.
    EXPECT_TRUE(script.Texts().at(0).startsWith(S("币种"))) << script.Texts().at(0).toStdString();
}

TEST_F(BrokersWorkCenterTest, ChecksQueriesAndNextNumbersGoThroughTheValidator)
{
    ASSERT_TRUE(brokers_.Attach());
    Variant result;
    // A known currency code finds its name, and an unknown one makes CheckValue return false.
    ASSERT_TRUE(brokers_.CheckValue(QStringLiteral("CMSMF"), QStringLiteral("01"), result, VarArrayOf({S("RMB")})));
    EXPECT_EQ(VarToStr(VarArrayGet(result, 0)), S("人民币"));
    EXPECT_FALSE(brokers_.CheckValue(QStringLiteral("CMSMF"), QStringLiteral("01"), result, VarArrayOf({S("XXX")})));
    ASSERT_TRUE(brokers_.QueryData(QStringLiteral("NUMFD"), QStringLiteral("01"), result, VarArrayOf({S("FCSTD")})));
    // A high bound above 0 in dimension 1 means more than one entry came back for FCSTD.
    EXPECT_GT(VarArrayHighBound(result, 1), 0);

    // The next line number of the 2023 parent-company balance sheet.
    QObject owner;
    dataset::ClientDataSet ds(&owner);
    // Four key fields sized to the record below. All four names in the key list end with a comma,
    // so every value is sent.
    for (const auto& [name, size] : {std::pair{"TD001", 4}, {"TD002", 2}, {"TD003", 6}, {"TD004", 1}}) {
        auto* f = new dataset::StringField(&ds);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetSize(size);
    }
    ds.CreateDataSet();
    ds.AppendRecord({S("2023"), S("12"), S("01"), S("1")});
    QString next;
    ASSERT_TRUE(brokers_.GetMaxSeq(ds, QStringLiteral("FCSTD"), next, QStringLiteral("TD005"),
                                   QStringLiteral("TD001,TD002,TD003,TD004,")));
    // The next number is four characters long and greater than 1.
    EXPECT_EQ(next.size(), 4);
    EXPECT_GT(next.toInt(), 1);
}

// A module started on its own connects its work centre without a login and opens with its test login.
TEST(BrokersStandaloneTest, AWorkCentreConnectedWithoutALoginServesTheFormsTestLogin)
{
    test::TempDir dir;
    appserver::StorageSettings storage;
    storage.dataFolder = dir.Path();
    appserver::RegisterLocalServerClasses(storage);
    workcenter::RegisterWorkCenterClasses({});
    TBrokers brokers;
    brokers.WorkCenter = CreateOleObject(QStringLiteral("LumetraWorkCenter.Manager"));
    // Connect with no arguments succeeds, and the broker's login fields are still set by hand.
    EXPECT_TRUE(OleCall(brokers.WorkCenter, QStringLiteral("Connect")).toBool());
    brokers.ProgramID = QStringLiteral("KTRV31");
    brokers.UserID = QStringLiteral("DS");
    brokers.CompanyID = QStringLiteral("DEMO");
    brokers.Database = QStringLiteral("DEMO");
    brokers.ServiceFlags = 0b1010;
    ASSERT_TRUE(brokers.Attach());
    EXPECT_EQ(brokers.ProgramName, S("合并报表资料建立"));
    ASSERT_TRUE(brokers.ReadSysInfo());
    EXPECT_EQ(brokers.GetSysValue(QStringLiteral("SYS003")), QStringLiteral("RMB"));
    EXPECT_EQ(brokers.GetProgramName(QStringLiteral("KTRV31")), S("合并报表资料建立"));
    // Unregistered here because this test has no fixture to do it.
    for (const char* progId : {"LumetraWorkCenter.Manager", "RAZIZ01A.Class1", "F2WindowS.Class1"})
        OleClassRegistry::Unregister(S(progId));
}
