/*
 * Tests the work-centre automation object created by prog ID through the OLE class registry. After
 * a login it answers version numbers and catalogue messages, and hands out a validator and a
 * counter that pass lookups, system parameters, user settings and SQL to a local server on a
 * temporary data folder. ExecWork and Com_F2Window go through a launcher and a factory installed
 * by setter functions, which TearDown clears along with the registered classes. Output parameters
 * come back written into the QVariantList passed to OleCall. A last test repeats the calls against
 * a daemon process over a socket, where a password is needed.
 */
#include "platform/workcenter/WorkCenter.h"

#include "platform/appserver/LocalServer.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/workcenter/WorkCenterSession.h"
#include "tests/apps/DaemonProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestText.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace qrv;
using namespace qrv::workcenter;
using qrv::test::S;
using qrv::test::Strings;
using qrv::test::TempDir;
using qrv::test::Texts;

namespace {

// Returns the message of any Exception the call throws, or "<no error>" when it returns; other
// exception types pass through.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Keys sit in row 0 and values in row 1 of a two-dimensional array, and the high bound of
// dimension 2 gives the last column; anything not two-dimensional yields an empty map.
QMap<QString, QString> SysInfo(const Variant& info)
{
    QMap<QString, QString> values;
    if (VarArrayDimCount(info) != 2)
        return values;
    for (int i = 0; i <= VarArrayHighBound(info, 2); ++i)
        values.insert(VarToStr(VarArrayGet(info, 0, i)), VarToStr(VarArrayGet(info, 1, i)));
    return values;
}

class WorkCenterTest : public ::testing::Test {
protected:
    // The server classes are registered before the manager is created and connected as DS to DEMO,
    // and the validator and counter are taken from that connected manager.
    void SetUp() override
    {
        appserver::StorageSettings storage;
        storage.dataFolder = dir_.Path();
        appserver::RegisterLocalServerClasses(storage);
        RegisterWorkCenterClasses({});
        workCenter_ = CreateOleObject(QStringLiteral("LumetraWorkCenter.Manager"));
        EXPECT_TRUE(OleCall(workCenter_, QStringLiteral("Connect"), {S("DS"), S("DEMO")}).toBool());
        validator_ = OleCall(workCenter_, QStringLiteral("Com_Validator"));
        counter_ = OleCall(workCenter_, QStringLiteral("Com_Counter"));
    }
    void TearDown() override
    {
        // Clearing the launcher and factory keeps one test's lambdas, which capture its locals,
        // from running in the next test.
        SetProgramLauncher({});
        SetF2WindowFactory({});
        for (const char* progId : {"LumetraWorkCenter.Manager", "RAZIZ01A.Class1", "F2WindowS.Class1"})
            OleClassRegistry::Unregister(S(progId));
    }

    bool Validate(const char* method, const char* table, const char* kind, const Variant& params, Variant& result)
    {
        // The fifth slot is an output: OleCall writes the lookup result into args[4], and the
        // boolean answer says whether the value was found.
        QVariantList args{S(table), S(kind), S("DEMO"), params, Variant()};
        const bool answer = OleCall(validator_, S(method), args).toBool();
        result = args[4];
        return answer;
    }
    Variant Count(const char* function, const Variant& params)
    {
        QVariantList args{S(function), params, Texts({"DEMO", "DEMO"})};
        return OleCall(counter_, QStringLiteral("GETCOUNTER"), args);
    }
    int ExecWork(const char* program, const Variant& parameter)
    {
        // The first array carries user, company and program; the answer is the launcher's return
        // value or -1.
        QVariantList args{VarArrayOf({S("DS"), S("DEMO"), S(program), 0}), parameter, VarArrayOf({0, 4, Variant()}), 2,
                          Variant()};
        return OleCall(workCenter_, QStringLiteral("ExecWork"), args).toInt();
    }

    TempDir dir_;
    Variant workCenter_;
    Variant validator_;
    Variant counter_;
};

} // namespace

TEST_F(WorkCenterTest, AnswersItsVersionAndProduct)
{
    const struct {
        const char* name;
        int value;
    } cases[] = {{"DependencyVersion", 8000}, {"VersionType", 1}, {"ProductID", 3}};
    for (const auto& c : cases) {
        // Each value must be reachable both as a property and as a method call.
        EXPECT_EQ(OleGet(workCenter_, S(c.name)).toInt(), c.value) << c.name;
        EXPECT_EQ(OleCall(workCenter_, S(c.name)).toInt(), c.value) << c.name;
    }
    EXPECT_FALSE(OleCall(workCenter_, QStringLiteral("CallHelp"), {Texts({"KTR", "14310000"})}).toBool());
}

TEST_F(WorkCenterTest, GetMessageAnswersTheCatalogueTextAndAnEmptyTextForAMissingCode)
{
    EXPECT_EQ(OleCall(workCenter_, QStringLiteral("GetMessage"), {S("E"), S("000032")}).toString(), S("%s"));
    EXPECT_EQ(OleCall(workCenter_, QStringLiteral("GetMessage"), {S("W"), S("100079")}).toString(),
              S("%s，是否继续？"));
    // A missing code gives an empty string, not an empty variant.
    const Variant missing = OleCall(workCenter_, QStringLiteral("GetMessage"), {S("E"), S("999999")});
    EXPECT_TRUE(VarIsStr(missing));
    EXPECT_TRUE(missing.toString().isEmpty());
}

TEST_F(WorkCenterTest, EachWorkCenterRemembersItsOwnLoginAndResolvesTheCompanysDatabase)
{
    const auto session = std::dynamic_pointer_cast<WorkCenter>(VarToDispatch(workCenter_))->Session();
    EXPECT_EQ(session->UserId(), S("DS"));
    EXPECT_EQ(session->CompanyId(), S("DEMO"));
    EXPECT_EQ(session->Database(), S("DEMO"));

    const Variant other = CreateOleObject(QStringLiteral("LumetraWorkCenter.Manager"));
    const auto otherSession = std::dynamic_pointer_cast<WorkCenter>(VarToDispatch(other))->Session();
    // A second manager has its own session and starts with no login.
    EXPECT_NE(otherSession, session);
    EXPECT_TRUE(otherSession->UserId().isEmpty());
    OleCall(other, QStringLiteral("Connect"), {S("CW01"), S("NOPE")});
    // Connect to an unknown company does not throw; the error comes when Database() resolves the
    // company.
    EXPECT_EQ(ErrorOf([&] { otherSession->Database(); }), S("The company NOPE does not exist"));
    // The first manager's login is untouched by the second one.
    EXPECT_EQ(session->UserId(), S("DS"));
}

TEST_F(WorkCenterTest, ConnectWithoutArgumentsKeepsTheLoginAndOnlyTwoOrThreeNameOne)
{
    const auto session = std::dynamic_pointer_cast<WorkCenter>(VarToDispatch(workCenter_))->Session();
    // Connect with no arguments answers true and keeps DS and DEMO.
    EXPECT_TRUE(OleCall(workCenter_, QStringLiteral("Connect")).toBool());
    EXPECT_EQ(session->UserId(), S("DS"));
    EXPECT_EQ(session->CompanyId(), S("DEMO"));

    // A program on its own: no login at all, every call names its company and database.
    const Variant alone = CreateOleObject(QStringLiteral("LumetraWorkCenter.Manager"));
    // A fresh manager connects with no arguments and no user, yet its counter and validator answer
    // when each call names the company.
    EXPECT_TRUE(OleCall(alone, QStringLiteral("Connect")).toBool());
    EXPECT_TRUE(std::dynamic_pointer_cast<WorkCenter>(VarToDispatch(alone))->Session()->UserId().isEmpty());
    QVariantList company{S("DEMO")};
    EXPECT_EQ(SysInfo(OleCall(OleCall(alone, QStringLiteral("Com_Counter")), QStringLiteral("GetSysInfo"), company))
                  .value(S("SYS001")),
              S("1"));
    QVariantList check{S("ADMMB"), S("06"), S("DEMO"), Texts({"KTRV31", "DEMO"}), Variant()};
    EXPECT_TRUE(OleCall(OleCall(alone, QStringLiteral("Com_Validator")), QStringLiteral("CheckValue"), check).toBool());
    EXPECT_EQ(Strings(check[4]).value(0), S("合并报表资料建立"));

    // One argument or four are refused with the same message; only two or three are accepted.
    for (const QVariantList& given : {QVariantList{S("DS")}, QVariantList{S("DS"), S("DEMO"), S("pw"), S("more")}}) {
        QVariantList args = given;
        EXPECT_EQ(ErrorOf([&] { OleCall(alone, QStringLiteral("Connect"), args); }), S("Invalid number of parameters"))
            << given.size();
    }
}

TEST_F(WorkCenterTest, ValidatorForwardsChecksToTheLookupServer)
{
    Variant result;
    // A program lookup fills the result array with its fields, the English name at index 9.
    ASSERT_TRUE(Validate("CheckValue", "ADMMB", "06", Texts({"KTRV31", "DEMO"}), result));
    EXPECT_EQ(Strings(result).value(0), S("合并报表资料建立"));
    EXPECT_EQ(Strings(result).value(9), S("Consolidated Statement Data Entry"));
    ASSERT_TRUE(Validate("CheckValue", "FCSTA", "01", Texts({"01"}), result));
    EXPECT_EQ(Strings(result), QStringList({S("1"), S("合并资产负债表")}));
    // A failed check answers false and leaves the result empty.
    EXPECT_FALSE(Validate("CheckValue", "FCSTA", "01", Texts({"99"}), result));
    EXPECT_TRUE(VarIsEmpty(result));
    // QueryData answers each row as one bracketed text with fields joined by bars.
    ASSERT_TRUE(Validate("QueryData", "FCSTA", "01", Texts({"02"}), result));
    EXPECT_EQ(Strings(result), QStringList{S("[02|合并损益表|2]")});

    // The output slot at index 6 receives the sequence as four digits, 0001 here.
    QVariantList seq{
        S("FCSTD"), S("TD001,TD002,TD003,TD004,"), Texts({"2030", "01", "01", "1"}), S("TD005"), S("KTRV31"), S("DEMO"),
        Variant()};
    EXPECT_TRUE(OleCall(validator_, QStringLiteral("QueryMaxSeq"), seq).toBool());
    EXPECT_EQ(seq[6].toString(), S("0001"));

    OleSet(validator_, QStringLiteral("ProductID"), 3);
    OleSet(validator_, QStringLiteral("BaseLimited"), S("Y"));
    // Property names match regardless of case.
    EXPECT_EQ(OleGet(validator_, QStringLiteral("productid")).toInt(), 3);
    EXPECT_EQ(OleGet(validator_, QStringLiteral("baselimited")).toString(), S("Y"));

    // An unknown lookup throws instead of answering false.
    EXPECT_EQ(ErrorOf([&] { Validate("CheckValue", "XXXXX", "01", Texts({"01"}), result); }),
              S("No lookup \"XXXXX\"/\"01\" is defined"));
}

TEST_F(WorkCenterTest, CounterAnswersTheSystemParametersAndTheServerFunctions)
{
    QVariantList company{S("DEMO")};
    const QMap<QString, QString> info = SysInfo(OleCall(counter_, QStringLiteral("GetSysInfo"), company));
    EXPECT_EQ(info.value(S("SYS001")), S("1"));
    EXPECT_EQ(info.value(S("QRV002")), S("演示集团股份有限公司"));

    // What the client sends for a program's name, for currency digits and for attachment keys.
    EXPECT_EQ(
        Strings(Count("SimpleSQL", VarArrayOf({S("SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='KTRV31'"),
                                               S("MB002,MB011,MB012,MB013"), S("DEMO"), S("N")}))),
        QStringList({S("[合并报表资料建立|Consolidated Statement Data Entry|合併報表資料建立|KTRV31C.dll]")}));
    EXPECT_EQ(Strings(Count("SimpleSql", VarArrayOf({S("select top 1 MF001,MF003 from $$CMSMF CMSMF where MF001='USD'"),
                                                     S("MF001,MF003"), S(""), S("N")})))
                  .size(),
              1);
    EXPECT_EQ(Strings(Count("QueryUDFData", VarArrayOf({S("SELECT TA002 FROM $$FCSTA WHERE TA001 = :1"), S(""),
                                                        S("DEMO"), S("N"), Texts({"02"})}))),
              QStringList({S("[合并损益表]")}));

    // A setting not yet stored reads as an empty string; the slash path IsColorManage under
    // InputSettings003 is stored as nested XML elements.
    EXPECT_EQ(Count("GetUserDefine", Texts({"DEMO", "DS", "KTRV31", "InputSettings003"})).toString(), S(""));
    EXPECT_TRUE(
        VarIsEmpty(Count("SetUserDefine", Texts({"DEMO", "DS", "KTRV31", "InputSettings003/IsColorManage", "True"}))));
    EXPECT_EQ(Count("GetUserDefine", Texts({"DEMO", "DS", "KTRV31", "InputSettings003"})).toString(),
              S("<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>"));
    // The caller collects a refusal as text.
    EXPECT_EQ(Count("SetUserDefine", Texts({"DEMO", "DS", "KTRV31", ".", "no document"})).toString(),
              S("SetUserDefine: the value is not an XML document"));

    const char* insert =
        "INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES ('ZZTEST', 'DEMO', 'k', '0001')";
    // TransactionSQL answers the number of rows changed, 1 for a single insert.
    EXPECT_EQ(Count("TransactionSQL", VarArrayOf({S(insert), S("")})).toInt(), 1);
    EXPECT_EQ(Strings(Count("SimpleSql", VarArrayOf({S("SELECT KeyValues FROM ATTACH WHERE Parent = 'ZZTEST'"),
                                                     S("KeyValues"), S("DEMO"), S("N")}))),
              QStringList({S("[k]")}));
    // A change to FCSTA is refused with an exception.
    EXPECT_EQ(ErrorOf([&] {
                  Count("TransactionSQL", VarArrayOf({S("DELETE FROM FCSTA"), S("")}));
              }),
              S("SQL text refused: the server does not allow changes to table FCSTA"));

    // No workflow is configured: the job is accepted and nothing follows.
    EXPECT_TRUE(VarIsEmpty(Count("INSERTROVANTAJOB", Texts({"KTRV31", "2024"}))));
    // An unknown function name throws, naming the function.
    EXPECT_EQ(ErrorOf([&] { Count("NoSuchFunction", Variant()); }),
              S("GETCOUNTER: unknown function \"NoSuchFunction\""));
}

TEST_F(WorkCenterTest, ExecWorkStartsARegisteredProgramThroughTheInstalledLauncher)
{
    // With no launcher installed, ExecWork answers -1.
    EXPECT_EQ(ExecWork("KTRI01", S("x")), -1);

    QStringList started;
    Variant received;
    SetProgramLauncher([&](const QString& program, const Variant& parameter) {
        started.append(program);
        received = parameter;
        return 7;
    });
    // The program name reaches the launcher upper-cased, and the launcher's 7 comes back
    // unchanged.
    EXPECT_EQ(ExecWork("ktri01", S("2024")), 7);
    EXPECT_EQ(started, QStringList{S("KTRI01")});
    EXPECT_EQ(received.toString(), S("2024"));
    // A program the program master does not know is not started.
    EXPECT_EQ(ExecWork("NOPE99", S("x")), -1);
    QVariantList six{S("v"), Variant(), Variant(), Variant(), Variant(), VarArrayOf({6, 0, S("v")}), Variant()};
    // This differently shaped argument list answers -1, and the launcher is still called only once
    // in the test.
    EXPECT_EQ(OleCall(workCenter_, QStringLiteral("ExecWork"), six).toInt(), -1);
    EXPECT_EQ(started.size(), 1);
}

TEST_F(WorkCenterTest, F2WindowComesFromTheInstalledFactory)
{
    // Without a factory, Com_F2Window throws.
    EXPECT_EQ(ErrorOf([&] { OleCall(workCenter_, QStringLiteral("Com_F2Window")); }),
              S("F2Window service is not installed"));
    std::shared_ptr<WorkCenterSession> given;
    SetF2WindowFactory([&](std::shared_ptr<WorkCenterSession> session) {
        given = session;
        return Variant(S("service"));
    });
    EXPECT_EQ(OleCall(workCenter_, QStringLiteral("Com_F2Window")).toString(), S("service"));
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->UserId(), S("DS"));
    // The factory receives this manager's own session object.
    EXPECT_EQ(given, std::dynamic_pointer_cast<WorkCenter>(VarToDispatch(workCenter_))->Session());
}

TEST(WorkCenterRemoteTest, AnswersFromTheDaemonOverTheSocket)
{
    TempDir data;
    TempDir work;
    // Port 0 lets the system pick a free port, which Port() reads back.
    test::Daemon daemon(
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), data.Path()},
        work.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    // "127.0.0.1" would mean this process; the name reaches the daemon.
    WorkCenterSession::Settings settings;
    settings.address = QStringLiteral("localhost");
    settings.port = daemon.Port();
    RegisterWorkCenterClasses(settings);
    const Variant workCenter = CreateOleObject(QStringLiteral("LumetraWorkCenter.Manager"));
    // Unregistering right after creation leaves the created object working, and these remote
    // settings register no F2WindowS class.
    OleClassRegistry::Unregister(QStringLiteral("LumetraWorkCenter.Manager"));
    EXPECT_FALSE(OleClassRegistry::IsRegistered(QStringLiteral("F2WindowS.Class1")));

    // The daemon serves only a login; the work centre passes on the password it was given.
    OleCall(workCenter, QStringLiteral("Connect"), {S("DS"), S("DEMO")});
    // Without a password, the daemon refuses the login on the first call that needs the server.
    EXPECT_TRUE(ErrorOf([&] { OleCall(workCenter, QStringLiteral("GetMessage"), {S("E"), S("000032")}); })
                    .endsWith(QLatin1String("refused the connection: login refused")));
    // With the demo password, the same message call succeeds.
    OleCall(workCenter, QStringLiteral("Connect"), {S("DS"), S("DEMO"), test::kDemoPassword});
    EXPECT_EQ(OleCall(workCenter, QStringLiteral("GetMessage"), {S("E"), S("000032")}).toString(), S("%s"));
    QVariantList company{S("DEMO")};
    EXPECT_EQ(
        SysInfo(OleCall(OleCall(workCenter, QStringLiteral("Com_Counter")), QStringLiteral("GetSysInfo"), company))
            .value(S("SYS001")),
        S("1"));
    QVariantList args{S("FCSTA"), S("01"), S("DEMO"), Texts({"02"}), Variant()};
    EXPECT_TRUE(
        OleCall(OleCall(workCenter, QStringLiteral("Com_Validator")), QStringLiteral("CheckValue"), args).toBool());
    EXPECT_EQ(Strings(args[4]), QStringList({S("2"), S("合并损益表")}));
}
