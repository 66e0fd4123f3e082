/*
 * Unit tests for TBrokers, the object a form uses to reach its work centre. Each test builds a
 * Center, which wires fake automation services and an owner double into a broker: the centre
 * itself, a validator, a lookup window f2 and a counter. The test then calls one broker method and
 * checks both its result and the arguments the fakes recorded. Dialogs are answered through
 * ScopedScript, so message texts, kinds and buttons are compared without a window. The suite
 * fixture installs a client folder with its Language table and a registry giving ANSI code page
 * 936, which several message paddings and conversions depend on.
 */
#include "server/Brokers.h"

#include "language/CodeConverter.h"
#include "language/LanguageTable.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/os/System.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestText.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using qrv::test::S;
using qrv::test::ScopedScript;

namespace {

// A service of the work centre whose methods the test fills; every call is recorded with its arguments.
class FakeService : public DispatchObject {
public:
    using DispatchObject::DefineProperty;
    // Registers a method under name. The wrapper appends the call and its argument list to calls
    // before running answer, so answer can still write into an argument slot and the test later
    // sees both. Calling On again for the same name is how tests swap in a failing answer; earlier
    // records stay in calls.
    void On(const char* name, std::function<Variant(QVariantList&)> answer)
    {
        const QString n = QString::fromLatin1(name);
        // n and answer are captured by value because the method outlives this call; this is
        // captured so records land in the fake that owns the method.
        DefineMethod(n, [this, n, answer](QVariantList& a) {
            calls.append({n, a});
            return answer(a);
        });
    }
    // Returns the arguments of the first recorded call with that name, or an empty list when none
    // was made. Tests that call a method twice clear calls first so they see the latest arguments.
    QVariantList Args(const char* name) const
    {
        for (const auto& c : calls)
            if (c.first == QLatin1String(name))
                return c.second;
        return {};
    }
    // Every call in order, as name and argument list; tests clear it to start a fresh record.
    QList<QPair<QString, QVariantList>> calls;
    // Backing values of the ProductID and BaseLimited properties that Center defines on the
    // validator, read back to see what the broker wrote.
    Variant productId;
    Variant baseLimited;
};

// The window that owns the broker, as the broker sees it.
struct OwnerDouble : TOwnerForm {
    // A fixed handle, so tests can find 4711 among the arguments the broker forwards as the
    // owner's window.
    qlonglong WindowHandle() const override { return 4711; }
    // The caption tests expect as the title of every ShowMsg dialog.
    QString FormCaption() const override { return S("合并报表资料建立"); }
    // Lets a test run code right after a message, to prove the broker calls this hook.
    void AfterMessage() override
    {
        if (afterMessage)
            afterMessage();
    }
    // Only element numbers listed in powers are granted.
    bool HasPower(int element) const override { return powers.contains(element); }
    // Zero when no state is pointed to. A test points lookupState at a local int, so it can switch
    // the lookup path between calls without rebuilding the broker.
    int LookupState() const override { return lookupState ? *lookupState : 0; }
    void SetLookupParam(const Variant& param) override
    {
        if (lookupParam)
            *lookupParam = param;
    }
    Variant LookupReturn() const override { return lookupReturn; }

    QList<int> powers;
    const int* lookupState = nullptr;
    Variant* lookupParam = nullptr;
    Variant lookupReturn;
    std::function<void()> afterMessage;
};

// Wires a broker to a fake work centre. The centre answers three message keys, gives 3 as
// ProductID and hands out the validator, lookup window and counter fakes through its Com_ methods.
// The login is user DS of company and database DEMO on program KTRV31.
struct Center {
    Center()
    {
        center->On("GetMessage", [](QVariantList& a) -> Variant {
            // Messages are looked up by kind and number joined with a slash; for example, kind E
            // and number 000001 give E/000001. Any other key answers an empty variant.
            const QString key = VarToStr(a[0]) + u'/' + VarToStr(a[1]);
            if (key == QLatin1String("E/000032"))
                return S("%s");
            if (key == QLatin1String("E/000001"))
                return S("%s不存在，请重新输入！");
            if (key == QLatin1String("W/000001"))
                return S("资料查询失败，请检查查询条件后再试！");
            return Variant();
        });
        center->On("ProductID", [](QVariantList&) { return Variant(3); });
        // These lambdas capture this, so they keep pointing at the Center that built them and at
        // its fake members.
        center->On("Com_Validator", [this](QVariantList&) { return VarFromDispatch(validator); });
        center->On("Com_F2Window", [this](QVariantList&) { return VarFromDispatch(f2); });
        center->On("Com_Counter", [this](QVariantList&) { return VarFromDispatch(counter); });
        // ProductID and BaseLimited are real properties, so the test can see what the broker
        // writes into them before CheckValue runs.
        validator->DefineProperty(
            QStringLiteral("ProductID"), [this] { return validator->productId; },
            [this](const Variant& v) { validator->productId = v; });
        validator->DefineProperty(
            QStringLiteral("BaseLimited"), [this] { return validator->baseLimited; },
            [this](const Variant& v) { validator->baseLimited = v; });
        // The program master of KTRV31, with its English name as element 9.
        validator->On("CheckValue", [](QVariantList& a) {
            // a[4] is the out-argument the broker reads the program master from. Element 0 is the
            // name and elements 1 to 6 are the attributes. Elements 7 and 8 are the single-letter
            // values from which the test expects BatchFlag true and ProgramKind 2.
            a[4] = VarArrayOf({S("合并报表资料建立"), S("附加"), S("二"), S("三"), S("四"), S("五"), S("六"), S("Y"),
                               S("E"), S("Consolidated statements")});
            return Variant(true);
        });
        // A one-row table of name pairs whose second column is the English name.
        counter->On("GETCOUNTER", [](QVariantList&) {
            return VarArrayOf({VarArrayOf({S("合并报表资料建立"), S("Consolidated statements")})});
        });
        // Only the login fields and the centre are set here; the service fields are left to Attach
        // or to each test.
        brokers.WorkCenter = VarFromDispatch(center);
        brokers.ProgramID = QStringLiteral("KTRV31");
        brokers.UserID = QStringLiteral("DS");
        brokers.CompanyID = QStringLiteral("DEMO");
        brokers.Database = QStringLiteral("DEMO");
        // The broker keeps a raw pointer to owner, which lives exactly as long as this Center.
        brokers.Owner = &owner;
    }
    // A client whose interface speaks the given code page.
    void ClientCodePage(const char* codePage, quint8 displayKind = 0)
    {
        // Configure receives 936 as its first and third code page and the requested one as its
        // second. Tests use 437 for an English client and 950 with display kind 2 for Big5.
        converter = std::make_unique<TCodeConverter>();
        converter->Configure(QStringLiteral("936"), QString::fromLatin1(codePage), QStringLiteral("936"), displayKind,
                             0);
        // Converter is a raw pointer; the unique_ptr member keeps ownership.
        brokers.Converter = converter.get();
    }

    OwnerDouble owner;
    // The fakes are shared, so VarFromDispatch can hand the same object to the broker while the
    // test keeps inspecting its calls.
    std::shared_ptr<FakeService> center = std::make_shared<FakeService>();
    std::shared_ptr<FakeService> validator = std::make_shared<FakeService>();
    std::shared_ptr<FakeService> f2 = std::make_shared<FakeService>();
    std::shared_ptr<FakeService> counter = std::make_shared<FakeService>();
    std::unique_ptr<TCodeConverter> converter;
    TBrokers brokers;
};

// Registry text appended to the installation key, giving the machine an ANSI code page of 936.
const QByteArray kChineseSystem = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=936\n";

// A machine with the client installed, its "Language" table with it, on a Simplified Chinese system.
class BrokersTest : public ::testing::Test {
protected:
    // Built once for the suite: a temp client folder with an ini naming UI code page 936, a copy
    // of the source tree's Language table, and a scoped registry pointing the installation at that
    // folder.
    static void SetUpTestSuite()
    {
        dir_ = new test::TempDir;
        const QString client = dir_->FilePath(QStringLiteral("client/"));
        dir_->Write(QStringLiteral("client/CadrelleC.ini"), "[CodePage]\nUICodePage=936\n");
        QFile::copy(QStringLiteral(QRV_SOURCE_DIR "/data/Language"), client + QStringLiteral("Language"));
        registry_ = new test::ScopedRegistry(*dir_, test::InstallationKey(client) + kChineseSystem);
    }
    static void TearDownTestSuite()
    {
        // The registry is deleted before the folder because it was built on that folder.
        delete registry_;
        delete dir_;
    }
    static test::TempDir* dir_;
    static test::ScopedRegistry* registry_;
};

test::TempDir* BrokersTest::dir_ = nullptr;
test::ScopedRegistry* BrokersTest::registry_ = nullptr;

} // namespace

TEST_F(BrokersTest, AttachCreatesTheServicesTheFlagsAskForAndReadsTheProgramMaster)
{
    Center c;
    // 0b1010 sets bits 1 and 3. The test below uses 0b1100 for the lookup window and the counter,
    // so bit 1 selects the validator, bit 2 the lookup window and bit 3 the counter.
    c.brokers.ServiceFlags = 0b1010; // the validator and the counter only
    // BaseLimited is read from ServerData as a key=value line and must reach the validator
    // property.
    c.brokers.ServerData = {QStringLiteral("BaseLimited=N")};
    ASSERT_TRUE(c.brokers.Attach());
    EXPECT_TRUE(VarIsDispatch(c.brokers.Validator));
    EXPECT_TRUE(VarIsDispatch(c.brokers.Counter));
    EXPECT_TRUE(VarIsEmpty(c.brokers.F2Window));
    EXPECT_EQ(c.brokers.ProgramName, S("合并报表资料建立"));
    EXPECT_EQ(c.brokers.ProgramAttr1, S("附加"));
    EXPECT_EQ(c.brokers.ProgramAttr6, S("六"));
    EXPECT_TRUE(c.brokers.BatchFlag);
    EXPECT_EQ(c.brokers.ProgramKind, 2);
    const QVariantList check = c.validator->Args("CheckValue");
    // The first three CheckValue arguments are fixed by the broker. The fourth is the key array,
    // whose first element is the program ID.
    EXPECT_EQ(check.mid(0, 3), (QVariantList{QStringLiteral("ADMMB"), QStringLiteral("06"), QStringLiteral("DEMO")}));
    EXPECT_EQ(VarToStr(VarArrayGet(check[3], 0)), QStringLiteral("KTRV31"));
    // Set on the validator before the call.
    EXPECT_EQ(c.validator->productId.toInt(), 3);
    EXPECT_EQ(VarToStr(c.validator->baseLimited), QStringLiteral("N"));

    // An English client takes the program's name from element 9.
    Center english;
    // Code page 437 makes the broker take the name from element 9 instead of element 0.
    english.ClientCodePage("437");
    ASSERT_TRUE(english.brokers.Attach());
    EXPECT_EQ(english.brokers.ProgramName, QStringLiteral("Consolidated statements"));
}

TEST_F(BrokersTest, AttachFailsWithoutAWorkCentreAndBeepsThreeTimesWhenAServiceFails)
{
    TBrokers none;
    // A default broker has no work centre, so Attach fails before calling anything.
    EXPECT_FALSE(none.Attach());
    Center c;
    // One service throwing makes Attach report false.
    c.center->On("Com_F2Window", [](QVariantList&) -> Variant { throw AutomationError(QStringLiteral("broken")); });
    // Counting the difference keeps beeps from earlier tests out of the check.
    const int before = os::BeepCount();
    EXPECT_FALSE(c.brokers.Attach());
    EXPECT_EQ(os::BeepCount() - before, 3);
}

TEST_F(BrokersTest, ServerDataAndSystemValues)
{
    TBrokers b;
    for (const auto& [value, expected] :
         {std::pair{"100", 40}, {"25", 25}, {"abc", 0}, {"", 0}, {"-1", -1}, {"-3", -3}}) {
        b.ServerData = {QStringLiteral("MAX_RECORD=") + QString::fromLatin1(value)};
        EXPECT_EQ(b.GetMaxRecord(), expected) << value;
    }
    // No MAX_RECORD line at all also gives 0.
    b.ServerData.clear();
    EXPECT_EQ(b.GetMaxRecord(), 0);

    Center c;
    c.counter->On("GetSysInfo", [](QVariantList&) {
        // The value is indexed first by name-or-value, then by row: column 0 holds names and
        // column 1 values. ReadSysInfo turns each row into a name=value line.
        Variant a = VarArrayCreate(1, 1);
        VarArrayPut(a, S("SYS001"), 0, 0);
        VarArrayPut(a, S("1"), 1, 0);
        VarArrayPut(a, S("SYS002"), 0, 1);
        VarArrayPut(a, S("/"), 1, 1);
        return a;
    });
    c.brokers.Counter = VarFromDispatch(c.counter);
    ASSERT_TRUE(c.brokers.ReadSysInfo());
    EXPECT_EQ(c.brokers.GetSysValue(QStringLiteral("SYS002")), QStringLiteral("/"));
    // SetSysValue replaces an existing entry in place, and an empty name is dropped, so SysInfo
    // keeps exactly two lines.
    c.brokers.SetSysValue(QStringLiteral("SYS002"), QStringLiteral("-"));
    c.brokers.SetSysValue(QString(), QStringLiteral("ignored"));
    EXPECT_EQ(c.brokers.SysInfo, (QStringList{QStringLiteral("SYS001=1"), QStringLiteral("SYS002=-")}));
}

TEST_F(BrokersTest, GetMaxSeqSendsOneValuePerNameThatACommaFollows)
{
    Center c;
    c.brokers.Validator = VarFromDispatch(c.validator);
    c.validator->On("QueryMaxSeq", [](QVariantList& a) {
        // a[6] is the out-argument carrying the next number as text.
        a[6] = QStringLiteral("0003");
        return Variant(true);
    });
    QObject owner;
    dataset::ClientDataSet ds(&owner);
    // Two four-character string fields and one record give GetMaxSeq values to send by field name.
    for (const char* name : {"TC001", "TC002"}) {
        auto* f = new dataset::StringField(&ds);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetSize(4);
    }
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("2024"), QStringLiteral("12")});
    QString result;
    // Only names followed by a comma are sent. TC001,TC002, yields two values, while TC001,TC002
    // yields one, because no comma follows TC002.
    for (const auto& [keys, count] : {std::pair{"TC001,TC002,", 2}, {"TC001,TC002", 1}}) {
        c.validator->calls.clear();
        ASSERT_TRUE(c.brokers.GetMaxSeq(ds, QStringLiteral("FCSTD"), result, QStringLiteral("TD005"),
                                        QString::fromLatin1(keys)));
        EXPECT_EQ(result, QStringLiteral("0003"));
        // Argument 2 holds the key values; its high bound plus one is their count.
        EXPECT_EQ(VarArrayHighBound(c.validator->Args("QueryMaxSeq")[2], 1) + 1, count) << keys;
    }
    // When the service throws, GetMaxSeq returns false and sets the result to unKnow.
    c.validator->On("QueryMaxSeq", [](QVariantList&) -> Variant { throw AutomationError(QStringLiteral("down")); });
    EXPECT_FALSE(
        c.brokers.GetMaxSeq(ds, QStringLiteral("FCSTD"), result, QStringLiteral("TD005"), QStringLiteral("TC001,")));
    EXPECT_EQ(result, QStringLiteral("unKnow"));
}

TEST_F(BrokersTest, RunProgramShowsTheTextOfANegativeCodeWithTheProgramsName)
{
    Center c;
    c.brokers.Counter = VarFromDispatch(c.counter);
    // -5 is a code with a text of its own. That text is shown with the program's name, looked up
    // through the counter, in brackets.
    c.center->On("ExecWork", [](QVariantList&) { return Variant(-5); });
    ScopedScript script;
    script.Answer(dialogs::mrOk);
    Variant result;
    // True as the third argument asks for the message; the returned code is the work centre's
    // answer unchanged.
    EXPECT_EQ(c.brokers.RunProgram(QStringLiteral("KTRV31"), S("参数"), true, result), -5);
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_EQ(script.Texts()[0], S("[合并报表资料建立]作业程序无运行作业权限! "));
    const QVariantList exec = c.center->Args("ExecWork");
    // The first ExecWork argument is an array with the program ID at element 2 and the owner's
    // handle at element 3.
    EXPECT_EQ(VarToStr(VarArrayGet(exec[0], 2)), QStringLiteral("KTRV31"));
    EXPECT_EQ(VarArrayGet(exec[0], 3).toLongLong(), 4711);
    EXPECT_EQ(VarArrayGet(exec[2], 1).toInt(), 4); // the default options
    EXPECT_EQ(exec[3].toInt(), 2);
    // Quiet when asked to be, and -1 without a work centre.
    EXPECT_EQ(c.brokers.RunProgram(QStringLiteral("KTRV31"), Variant(), false, result), -5);
    TBrokers none;
    // A broker without a work centre answers -1.
    EXPECT_EQ(none.RunProgram(QStringLiteral("KTRV31"), Variant(), true, result), -1);
}

TEST_F(BrokersTest, RunProgramShowsAnEmptyMessageForACodeWithoutText)
{
    // Codes without a text, such as -8, -9 and -100, still show an error dialog, whose text is a
    // single blank.
    for (int code : {-8, -9, -100}) {
        // A fresh Center per code keeps recorded calls and queued answers from carrying over
        // between rounds.
        Center c;
        c.brokers.Counter = VarFromDispatch(c.counter);
        c.center->On("ExecWork", [code](QVariantList&) { return Variant(code); });
        ScopedScript script;
        script.Answer(dialogs::mrOk);
        Variant result;
        EXPECT_EQ(c.brokers.RunProgram(QStringLiteral("KTRV31"), Variant(), true, result), code);
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral(" ")}) << code;
        EXPECT_EQ(script.Requests().value(0).kind, dialogs::MessageKind::Error) << code;
    }
}

TEST_F(BrokersTest, WithoutTheValidatorChecksAndQueriesFindNothing)
{
    Center c;
    c.brokers.ServiceFlags = 0b1100; // the lookup window and the counter, no validator
    ASSERT_TRUE(c.brokers.Attach());
    EXPECT_TRUE(VarIsEmpty(c.brokers.Validator));
    // Without the validator, Attach skips reading the program master, so ProgramName stays empty
    // and the validator fake records nothing.
    EXPECT_TRUE(c.brokers.ProgramName.isEmpty());
    EXPECT_TRUE(c.validator->calls.isEmpty());
    for (const bool query : {false, true}) {
        // result starts non-empty to show that both methods clear it when they find nothing.
        Variant result = S("stale");
        const bool found =
            query ? c.brokers.QueryData(QStringLiteral("FCSTA"), QStringLiteral("01"), result, VarArrayOf({S("01")}))
                  : c.brokers.CheckValue(QStringLiteral("FCSTA"), QStringLiteral("01"), result, VarArrayOf({S("01")}));
        EXPECT_FALSE(found) << query;
        EXPECT_TRUE(VarIsEmpty(result)) << query;
    }
    // Nor does a broker without a counter reach one.
    TBrokers none;
    // CallCounter on a broker without a counter returns an empty variant, and GetProgramName falls
    // back to the ID it was given.
    EXPECT_TRUE(VarIsEmpty(none.CallCounter(QStringLiteral("SimpleSQL"), VarArrayOf({S("SELECT 1")}))));
    EXPECT_EQ(none.GetProgramName(QStringLiteral("KTRV31")), QStringLiteral("KTRV31"));
}

// Every failure the broker carries on from leaves its reason in the day's log of the installation.
TEST_F(BrokersTest, FailuresTheBrokerCarriesOnFromAreLogged)
{
    // The log lives in the Log folder of the client installed by the suite fixture.
    const QString logFolder = dir_->FilePath(QStringLiteral("client/Log"));
    // Concatenates every Alert_Brokers_*.log file, so the check does not depend on the day in the
    // file name.
    const auto logged = [&] {
        QString text;
        for (const QString& name : QDir(logFolder).entryList({QStringLiteral("Alert_Brokers_*.log")}, QDir::Files)) {
            QFile file(logFolder + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    };
    // Each case pairs the line the log must gain with the action that should write it; the part
    // before the colon names the method that carried on.
    const struct {
        const char* line;
        std::function<void(Center&)> run;
    } cases[] = {
        {"Attach: service A down",
         [](Center& c) {
             c.center->On("Com_F2Window",
                          [](QVariantList&) -> Variant { throw AutomationError(QStringLiteral("service A down")); });
             EXPECT_FALSE(c.brokers.Attach());
         }},
        {"GetMaxSeq: numbering B down",
         [](Center& c) {
             c.brokers.Validator = VarFromDispatch(c.validator);
             c.validator->On("QueryMaxSeq", [](QVariantList&) -> Variant {
                 throw AutomationError(QStringLiteral("numbering B down"));
             });
             QObject owner;
             dataset::ClientDataSet ds(&owner);
             QString result;
             EXPECT_FALSE(
                 c.brokers.GetMaxSeq(ds, QStringLiteral("FCSTD"), result, QStringLiteral("TD005"), QStringLiteral("")));
         }},
        {"Calculate: calculator C down",
         [](Center& c) {
             c.brokers.F2Window = VarFromDispatch(c.f2);
             c.f2->On("GetCalcValue",
                      [](QVariantList&) -> Variant { throw AutomationError(QStringLiteral("calculator C down")); });
             ScopedScript script;
             script.Answer(dialogs::mrOk);
             EXPECT_TRUE(c.brokers.Calculate(QStringLiteral("1+2")).isEmpty());
         }},
        {"OpenLookup.ProductID: product D unknown",
         [](Center& c) {
             c.brokers.F2Window = VarFromDispatch(c.f2);
             c.f2->On("F2GetData", [](QVariantList&) { return Variant(); });
             // ProductID fails while OpenLookup builds its array, yet OpenLookup still goes on to
             // the lookup service.
             c.center->On("ProductID",
                          [](QVariantList&) -> Variant { throw AutomationError(QStringLiteral("product D unknown")); });
             c.brokers.OpenLookup(QStringLiteral("CMSMF"), QStringLiteral("01"), Variant(), false, QString(), 0, false,
                                  QString(), QString(), QString());
         }},
    };
    for (const auto& c : cases) {
        // Checking absence first proves that the line comes from this case. The log folder lasts
        // for the whole suite.
        EXPECT_FALSE(logged().contains(S(c.line))) << c.line;
        Center center;
        c.run(center);
        EXPECT_TRUE(logged().contains(S(c.line))) << c.line;
    }
}

TEST_F(BrokersTest, OpenLookupSendsTheFullArrayOrServesTheFormsOwnLookupStates)
{
    Center c;
    c.brokers.F2Window = VarFromDispatch(c.f2);
    // BaseLimited=Y is expected as element 14 of the lookup array.
    c.brokers.ServerData = {QStringLiteral("BaseLimited=Y")};
    c.owner.powers = {35};
    c.f2->On("F2GetData", [](QVariantList&) { return VarArrayOf({VarArrayOf({S("RMB"), S("人民币")})}); });
    const Variant rows = c.brokers.OpenLookup(QStringLiteral("CMSMF"), QStringLiteral("01"), VarArrayOf({S("R")}), true,
                                              S("文本"), 0, false, S("a"), S("b"), S("c"));
    EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(rows, 0), 0)), QStringLiteral("RMB"));
    const Variant lookup = c.f2->Args("F2GetData")[0];
    // The full array has nineteen elements, indices 0 to 18.
    ASSERT_EQ(VarArrayHighBound(lookup, 1), 18);
    const QVariantList expected{QStringLiteral("CMSMF"),
                                QStringLiteral("01"),
                                Variant(),
                                true,
                                S("文本"),
                                QStringLiteral("DEMO"),
                                QStringLiteral("DEMO"),
                                qlonglong(4711),
                                1,
                                false,
                                3,
                                QStringLiteral("a"),
                                QStringLiteral("b"),
                                QStringLiteral("c"),
                                QStringLiteral("Y"),
                                true,
                                false};
    // Element 2 is skipped and the others are compared as text. For example, element 7 carries the
    // owner's handle 4711 and element 10 the product ID 3 from the centre.
    for (int i = 0; i < expected.size(); ++i) {
        if (i == 2)
            continue;
        EXPECT_EQ(VarToStr(VarArrayGet(lookup, i)), VarToStr(expected[i])) << "element " << i;
    }
    // Element 17 is an automation object and element 18 is the user ID.
    EXPECT_TRUE(VarIsDispatch(VarArrayGet(lookup, 17)));
    EXPECT_EQ(VarToStr(VarArrayGet(lookup, 18)), QStringLiteral("DS"));

    // Asked by a lookup combo: the first fourteen elements go to the form, the service is not called.
    c.f2->calls.clear();
    Variant param;
    // State 1 returns empty after handing the array over; state 2 returns the form's LookupReturn.
    // Both are read through pointers, so the test only changes state between calls.
    int state = 1;
    c.owner.lookupState = &state;
    c.owner.lookupParam = &param;
    c.owner.lookupReturn = S("combo's answer");
    EXPECT_TRUE(VarIsEmpty(c.brokers.OpenLookup(QStringLiteral("CMSMF"), QStringLiteral("01"), Variant(), false,
                                                QString(), 0, false, QString(), QString(), QString())));
    EXPECT_EQ(VarArrayHighBound(param, 1), 13);
    state = 2;
    EXPECT_EQ(VarToStr(c.brokers.OpenLookup(QStringLiteral("CMSMF"), QStringLiteral("01"), Variant(), false, QString(),
                                            0, false, QString(), QString(), QString())),
              S("combo's answer"));
    EXPECT_TRUE(c.f2->calls.isEmpty());
}

TEST_F(BrokersTest, ACalculatorThatFailsAsksForAnUpdate)
{
    Center c;
    c.brokers.F2Window = VarFromDispatch(c.f2);
    // GetCalcValue throwing yields an empty result and a message naming the library to update.
    c.f2->On("GetCalcValue", [](QVariantList&) -> Variant { throw AutomationError(QStringLiteral("no such entry")); });
    ScopedScript script;
    script.Answer(dialogs::mrOk);
    EXPECT_TRUE(c.brokers.Calculate(QStringLiteral("1+2")).isEmpty());
    EXPECT_EQ(script.Texts(), QStringList{S("请更新F2WindowC.dll ")});
}

TEST_F(BrokersTest, ShowMsgBuildsTheDialogOfEachType)
{
    Center c;
    // The hook writes a system value, so finding it set proves the broker called AfterMessage
    // after the dialog.
    c.owner.afterMessage = [&] { c.brokers.SetSysValue(QStringLiteral("after"), QStringLiteral("1")); };
    ScopedScript script;

    // "T": the "E" text, a question on a second line, four buttons with Chinese captions.
    script.Answer(dialogs::mrYesToAll);
    // The argument fills the %s of the E/000001 pattern to make the first part of the expected
    // text.
    EXPECT_EQ(c.brokers.ShowMsg(QStringLiteral("T"), QStringLiteral("000001"), {S("币种")}), dialogs::mrYesToAll);
    const dialogs::MessageBoxRequest& t = script.Requests().last();
    EXPECT_EQ(t.text, S("币种不存在，请重新输入！ \r\n是否继续?"));
    EXPECT_EQ(t.kind, dialogs::MessageKind::Error);
    EXPECT_EQ(t.caption, S("合并报表资料建立"));
    // The font and charset expected for the code page 936 client this suite installs.
    EXPECT_EQ(t.fontName, QStringLiteral("SimSun"));
    EXPECT_EQ(t.charset, 134);
    QStringList captions;
    for (const auto& b : t.buttons)
        captions << b.caption;
    EXPECT_EQ(captions, (QStringList{S("是(&Y)"), S("否(&N)"), S("取消"), S("全是(&A)")}));
    EXPECT_EQ(c.brokers.GetSysValue(QStringLiteral("after")), QStringLiteral("1"));

    // "W" answered with Cancel: a silent abort with the flag, only the answer without it.
    script.Answer(dialogs::mrCancel);
    // The fifth argument, false after code page 936, is the flag that turns the abort off.
    EXPECT_THROW(c.brokers.ShowMsg(QStringLiteral("W"), QStringLiteral("000001"), {QString()}), SilentAbort);
    script.Answer(dialogs::mrCancel);
    EXPECT_EQ(c.brokers.ShowMsg(QStringLiteral("W"), QStringLiteral("000001"), {QString()}, 936, false),
              dialogs::mrCancel);
    const dialogs::MessageBoxRequest& w = script.Requests().last();
    EXPECT_EQ(w.kind, dialogs::MessageKind::Warning);
    ASSERT_EQ(w.buttons.size(), 2);
    // By default the first button is the default one.
    EXPECT_TRUE(w.buttons[0].isDefault);

    // The default button can be Cancel.
    script.Answer(dialogs::mrOk);
    // The sixth argument names the answer whose button becomes the default.
    c.brokers.ShowMsg(QStringLiteral("C"), QStringLiteral("000001"), {QString()}, 936, true, dialogs::mrCancel);
    EXPECT_FALSE(script.Requests().last().buttons[0].isDefault);
    EXPECT_TRUE(script.Requests().last().buttons[1].isDefault);

    // A pattern its arguments do not fill raises, and shows nothing.
    const qsizetype shown = script.Requests().size();
    // An empty argument list leaves the %s of E/000001 unfilled.
    EXPECT_THROW(c.brokers.ShowMsg(QStringLiteral("E"), QStringLiteral("000001"), {}), ConvertError);
    EXPECT_EQ(script.Requests().size(), shown);
}

TEST_F(BrokersTest, ShowMsgOnEnglishAndTraditionalClients)
{
    Center english;
    // An English client gets English button captions.
    english.ClientCodePage("437");
    ScopedScript script;
    script.Answer(dialogs::mrOk);
    english.brokers.ShowMsg(QStringLiteral("Q"), QStringLiteral("000032"), {QStringLiteral("Go on")});
    EXPECT_EQ(script.Requests().last().buttons[0].caption, QStringLiteral("OK"));
    EXPECT_EQ(script.Requests().last().buttons[1].caption, QStringLiteral("Cancel"));

    // A Big5 interface: text and captions through the table converter, four blanks for Big5, the Big5 font.
    Center big5;
    big5.ClientCodePage("950", 2);
    script.Answer(dialogs::mrOk);
    big5.brokers.ShowMsg(QStringLiteral("W"), QStringLiteral("000001"), {QString()});
    const dialogs::MessageBoxRequest& r = script.Requests().last();
    // 4 + 1 + 6 gives eleven blanks after the converted text.
    EXPECT_EQ(r.text, GbToBig5(S("资料查询失败，请检查查询条件后再试！")) + QString(4 + 1 + 6, u' '));
    EXPECT_EQ(r.buttons[0].caption, GbToBig5(S("确定")));
    EXPECT_EQ(r.charset, 136);
}

TEST_F(BrokersTest, WithoutAWorkCentreAMessageIsOnlyItsArguments)
{
    TBrokers b;
    // Without a work centre, GetMessage is empty, so ShowMsg shows only its joined arguments. Here
    // there are none, so it shows a single blank, and the unknown type X gives a custom dialog.
    EXPECT_TRUE(b.GetMessage(QStringLiteral("E"), QStringLiteral("000001")).isEmpty());
    ScopedScript script;
    script.Answer(dialogs::mrOk);
    b.ShowMsg(QStringLiteral("X"), QStringLiteral("000001"), {});
    EXPECT_EQ(script.Requests().last().text, QStringLiteral(" "));
    EXPECT_EQ(script.Requests().last().kind, dialogs::MessageKind::Custom);
    // On a system whose ANSI code page is not 936 the dialog text gets six blanks more.
    test::TempDir western;
    // This registry replaces the suite's code page 936 for the rest of the test; the same call
    // then shows seven blanks instead of one.
    test::ScopedRegistry registry(
        western, "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=1252\n");
    script.Answer(dialogs::mrOk);
    b.ShowMsg(QStringLiteral("X"), QStringLiteral("000001"), {});
    EXPECT_EQ(script.Requests().last().text, QStringLiteral("       "));
}

TEST_F(BrokersTest, TheWindowServicesGetTheLoginAndTheFormsHandle)
{
    Center c;
    // Before F2Window is set, InputDay returns empty.
    EXPECT_TRUE(c.brokers.InputDay(true, QStringLiteral("20261212")).isEmpty()); // no service yet
    c.brokers.F2Window = VarFromDispatch(c.f2);
    c.f2->On("ShowInputDay", [](QVariantList&) { return Variant(S("20261231")); });
    c.f2->On("GetPhrase2", [](QVariantList& a) {
        a[3] = S("按经审计的财务报表录入");
        return Variant(0);
    });
    c.f2->On("ShowCharaters", [](QVariantList& a) {
        a[2] = 7;
        return Variant(S("※"));
    });
    c.center->On("ExecWork", [](QVariantList&) { return Variant(0); });

    EXPECT_EQ(c.brokers.InputDay(true, QStringLiteral("20261212")), QStringLiteral("20261231"));
    const Variant day = c.f2->Args("ShowInputDay")[0];
    // Element 2 of the first argument array is the company.
    EXPECT_EQ(VarToStr(VarArrayGet(day, 2)), QStringLiteral("DEMO"));

    QString phrase;
    EXPECT_EQ(c.brokers.GetPhrase(phrase), 0);
    EXPECT_EQ(phrase, S("按经审计的财务报表录入"));
    // GetPhrase2 receives user, company and the owner's handle, and its fourth argument is written
    // back as the phrase.
    EXPECT_EQ(c.f2->Args("GetPhrase2").mid(0, 3), (QVariantList{QStringLiteral("DS"), QStringLiteral("DEMO"), 4711}));

    int value = 1;
    // ShowCharacters passes value in and reads a[2] back into it, so value changes from 1 to 7.
    // Element 4 carries the owner's handle.
    EXPECT_EQ(VarToStr(c.brokers.ShowCharacters(QString(), QStringLiteral("OTHER"), value, true, 0)), S("※"));
    EXPECT_EQ(value, 7);
    const QVariantList chars = c.f2->Args("ShowCharaters");
    EXPECT_EQ(VarToStr(chars[0]), QStringLiteral("DS"));
    EXPECT_EQ(VarToStr(chars[1]), QStringLiteral("OTHER"));
    EXPECT_EQ(VarToStr(chars[4]), QStringLiteral("4711"));

    // ExecWorkSix calls ExecWork with seven arguments. The sixth is an array starting with 6 and
    // carrying the given text at element 2.
    c.brokers.ExecWorkSix(S("单据"));
    const QVariantList six = c.center->Args("ExecWork");
    ASSERT_EQ(six.size(), 7);
    EXPECT_EQ(VarArrayGet(six[5], 0).toInt(), 6);
    EXPECT_EQ(VarToStr(VarArrayGet(six[5], 2)), S("单据"));
}
