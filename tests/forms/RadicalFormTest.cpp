/*
 * Tests the root document form in several areas. It covers decoding a rights string into command
 * elements, deriving the program code and help base from the module file name, opening a module
 * with shell parameters, and routing function keys and lookups to the form. openedWindow is the
 * common opener: it uses the loopback server and the harness work centre and leaves the window
 * hidden. TRootWindow records F2 and F3 with the control they reached. Its F2 also runs a lookup
 * when lookupField is set, and its F11 always throws so the form's error path can be seen.
 */
#include "controls/F2LookupEvent.h"
#include "controls/QvcEdit.h"
#include "datamodules/RadicalCD.h"
#include "forms/RadicalCF.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "server/Brokers.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::S;
using qrv::test::WindowHarness;

namespace {

// A document window on the root form: a code and a remark edit, with the function keys recorded.
class TRootWindow : public TfrmRadical {
public:
    // Both edits start unbound; the lookup test binds code to TC005 itself.
    explicit TRootWindow(QWidget* owner = nullptr) : TfrmRadical(owner)
    {
        setObjectName(QStringLiteral("frmRoot"));
        resize(360, 120);
        code = new TQvDBEdit(this);
        code->setObjectName(QStringLiteral("edTC005"));
        code->setGeometry(60, 14, 100, 22);
        remark = new TQvDBEdit(this);
        remark->setObjectName(QStringLiteral("edTC010"));
        remark->setGeometry(60, 50, 200, 22);
    }

    TDataModuleClass DataModuleClass() const override
    {
        return [](QObject* owner) -> TdmRadical* { return new TdmRadical(owner); };
    }

    // Records first, then looks up in CMSMF with "01" only when a test has set lookupField.
    void KeyF2(int& key, QWidget* control) override
    {
        (void)key;
        keys << QStringLiteral("F2:%1").arg(name(control));
        if (lookupField)
            LookupField(*lookupField, QStringLiteral("CMSMF"), Variant(), QStringLiteral("01"));
    }
    // The comma expression appends the entry and discards key in one statement.
    void KeyF3(int& key, QWidget* control) override { keys << QStringLiteral("F3:%1").arg(name(control)), (void)key; }
    void KeyF11(int& key, QWidget* control) override
    {
        (void)key;
        (void)control;
        // Throws on every F11, so the test sees the form catch an exception from a key handler and
        // show its text.
        throw Exception(S("查找服务没有回应"));
    }

    static QString name(QWidget* control) { return control ? control->objectName() : QStringLiteral("-"); }

    TQvDBEdit* code;
    TQvDBEdit* remark;
    QStringList keys;
    // Null by default, so F2 only records until a test supplies a field.
    dataset::Field* lookupField = nullptr;
};

const QString kModulePath = QStringLiteral("/opt/qrv/modules/libKTRV31C.so");

// Returns an owning raw pointer that callers wrap in a unique_ptr. A failed open is only flagged
// by EXPECT_TRUE, and the window is returned anyway.
TRootWindow* openedWindow(WindowHarness& harness, const Variant& params)
{
    harness.UseLoopbackServer();
    auto* window = static_cast<TRootWindow*>(CreateForm<TRootWindow>());
    window->ModuleFileName = kModulePath;
    window->Brokers()->WorkCenter = harness.WorkCenter();
    EXPECT_TRUE(window->OpenModule(params));
    return window;
}

// User, company twice, zero and a one-element extra array. The extra array becomes ModuleParam,
// whose first element the open test reads back as "extra".
Variant shellParams()
{
    return VarArrayOf({WindowHarness::User(), WindowHarness::Company(), WindowHarness::Company(), 0,
                       VarArrayOf({QStringLiteral("extra")})});
}

} // namespace

TEST(RootFormRights, PowerDataDecodesIntoTheCommandElements)
{
    struct Case {
        const char* data;
        QList<int> elements;
    };
    // Elements 0 to 14 and 37 are granted for every string, even "X" alone. Each expected set is
    // these plus the case's own elements.
    QList<int> always;
    for (int e = 0; e <= 14; ++e)
        always << e;
    always << 37;
    const Case cases[] = {
        {"X,Y,n,NYYNNNRYYNNY,YYYYYYY,NNNNNNN", {30, 33, 34, 36, 38, 39, 45, 46, 47, 48, 49, 50, 51, 52}},
        {"X,y,Y,YYYYYYYYYYYY,NNNNNNN,YYYYYYY",
         {30, 31, 32, 33, 36, 38, 39, 40, 41, 42, 43, 44, 45, 53, 54, 55, 56, 57, 58, 59}},
        {"X,N,N,NNNNNNRR", {34, 35}},
        // Short lists and short elements grant nothing beyond the fixed elements.
        {"X", {}},
        {"X,Y,Y,NY", {30, 31, 38}},
    };
    for (const Case& c : cases) {
        TPowers expected;
        for (int e : always + c.elements)
            expected.Include(e);
        EXPECT_EQ(TfrmRadical::PowersOf(QString::fromLatin1(c.data)), expected) << c.data;
    }
}

TEST(RootFormIdentity, ProgramCodeAndHelpBaseComeFromTheLibraryName)
{
    const struct {
        const char* file;
        const char* code;
    } programs[] = {{"KTRV31C.dll", "KTRV31"},
                    {"/opt/qrv/libKTRV31C.so", "KTRV31"},
                    {"ktrm12a.dll", "KTRM12"},
                    {"NODOT", ""},
                    {"abc.dll", ""},
                    {"", ""},
                    {"/a.b/KTRV31C.so.1", "KTRV31"},
                    {"libktrv31c.so", "LIBKTRV31"}};
    // The harness is built without the loopback server because no module is opened; only the name
    // functions run.
    WindowHarness harness;
    std::unique_ptr<TRootWindow> window(static_cast<TRootWindow*>(CreateForm<TRootWindow>()));
    // The cases cover a directory containing a dot, a trailing version suffix and a lowercase
    // name. Names that yield no code give an empty string, as "NODOT", "abc.dll" and "" show.
    for (const auto& p : programs) {
        window->ModuleFileName = QString::fromLatin1(p.file);
        EXPECT_EQ(window->GetProgramID(), QString::fromLatin1(p.code)) << p.file;
    }
    const struct {
        const char* code;
        const char* base;
    } helps[] = {{"KTRM12", "8112"}, {"KTRI31", "1431"}, {"KTRQ05", "1105"}, {"KTRA77", "6177"},
                 {"ktrm12", "8112"}, {"KTRV31", ""},     {"KTR", ""}};
    // Lowercase codes give the same base as uppercase ones (ktrm12 and KTRM12). KTRV31 and the
    // short KTR give an empty base.
    for (const auto& h : helps)
        EXPECT_EQ(TfrmRadical::HelpBase(QString::fromLatin1(h.code)), QString::fromLatin1(h.base)) << h.code;
}

TEST(RootFormOpen, OpensTheModuleAgainstTheDemoCompany)
{
    WindowHarness harness;
    std::unique_ptr<TRootWindow> window(openedWindow(harness, shellParams()));
    // The caption carries the company in brackets, and the broker holds the code taken from the
    // file name. The data module shares the window's broker and date kind.
    EXPECT_EQ(window->Caption(), S("合并报表资料建立[演示集团股份有限公司]"));
    EXPECT_EQ(window->Brokers()->ProgramID, QStringLiteral("KTRV31"));
    EXPECT_EQ(window->Brokers()->UserID, WindowHarness::User());
    EXPECT_EQ(window->DatabaseName, WindowHarness::Company());
    EXPECT_EQ(VarToStr(VarArrayGet(window->ModuleParam, 0)), QStringLiteral("extra"));
    ASSERT_NE(window->DataModule, nullptr);
    EXPECT_TRUE(VarIsDispatch(window->DataModule->AppServer));
    EXPECT_EQ(window->DataModule->Brokers, window->Brokers());
    EXPECT_EQ(window->DataModule->DateKind, window->DateKind);
    // The rights are those the server holds for the user, decoded.
    const QString powerData = window->Brokers()->ServerValue(QStringLiteral("POWER_DATA"));
    // Checked as non-empty so the comparison works on real server data rather than the fixed
    // elements alone.
    ASSERT_FALSE(powerData.isEmpty());
    EXPECT_EQ(window->Powers, TfrmRadical::PowersOf(powerData));
    EXPECT_EQ(window->Brokers()->UserGroup, window->Brokers()->ServerValue(QStringLiteral("USER_GROUP")));
    // Opening does not show the window; tests show it themselves.
    EXPECT_FALSE(window->isVisible());
}

// With only four parameters the open still returns true. The harness answers the error message
// with code 000038, and the close is posted rather than run at once.
TEST(RootFormOpen, AShortParameterArrayInsideTheShellAnnouncesTheErrorAndCloses)
{
    WindowHarness harness;
    harness.UseLoopbackServer();
    auto* window = static_cast<TRootWindow*>(CreateForm<TRootWindow>());
    std::unique_ptr<TRootWindow> owned(window);
    window->ModuleFileName = kModulePath;
    window->Brokers()->WorkCenter = harness.WorkCenter();
    bool closed = false;
    window->OnClose = [&closed](QObject*, TCloseAction&) { closed = true; };
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000038"), dialogs::mrOk);
    EXPECT_TRUE(
        window->OpenModule(VarArrayOf({WindowHarness::User(), WindowHarness::Company(), WindowHarness::Company(), 0})));
    // The open goes on; the close request arrives afterwards.
    EXPECT_FALSE(closed);
    // qWait spins the event loop so the queued close is delivered.
    QTest::qWait(20);
    EXPECT_TRUE(closed);
}

TEST(RootFormOpen, AFormOnItsOwnWhoseOpenFailsSaysSoAndClosesAtItsNextPaint)
{
    WindowHarness harness;
    // Clearing the shell property makes the form run on its own. With the work centre class
    // registered as null, construction itself fails, shows an "Error!!" message box and sets
    // StandaloneFailed.
    qApp->setProperty("qrvShellHost", QVariant());
    // No work centre is installed on this machine.
    ScopedOleClass noWorkCenter(QStringLiteral("LumetraWorkCenter.Manager"), nullptr);
    QString shown;
    harness.Dialogs().Answer(dialogs::mrOk,
                             [&shown](const dialogs::MessageBoxRequest& request) { shown = request.caption; });
    std::unique_ptr<TRootWindow> window(static_cast<TRootWindow*>(CreateForm<TRootWindow>()));
    EXPECT_EQ(shown, QStringLiteral("Error!!"));
    EXPECT_TRUE(window->StandaloneFailed);
    bool closed = false;
    window->OnClose = [&closed](QObject*, TCloseAction&) { closed = true; };
    window->show();
    // The close is held until the window is painted, which this wait lets happen after show.
    QTest::qWait(50);
    EXPECT_TRUE(closed);
}

TEST(RootFormKeys, FunctionKeysAndTheirMessagesReachTheFormWithTheControl)
{
    WindowHarness harness;
    std::unique_ptr<TRootWindow> window(openedWindow(harness, shellParams()));
    WindowHarness::Show(window.get());
    WindowHarness::Focus(window.get(), QStringLiteral("edTC005"));
    WindowHarness::Press(window.get(), Qt::Key_F2);
    WindowHarness::Press(window.get(), Qt::Key_F3);
    // A control asks for F3 of another control by message.
    TF2LookupEvent message(window->remark, Qt::Key_F3);
    QApplication::sendEvent(window.get(), &message);
    EXPECT_EQ(window->keys,
              (QStringList{QStringLiteral("F2:edTC005"), QStringLiteral("F3:edTC005"), QStringLiteral("F3:edTC010")}));

    // Enter moves on to the next control.
    WindowHarness::Press(window.get(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), window->remark);

    // A failing key command is shown to the user and goes no further.
    harness.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
        EXPECT_TRUE(request.text.contains(S("查找服务没有回应"))) << request.text.toStdString();
    });
    // KeyF11 throws. The answer callback checks the shown text, and isVisible confirms the failure
    // did not close the window.
    WindowHarness::Press(window.get(), Qt::Key_F11);
    EXPECT_TRUE(window->isVisible());
}

// The code edit is bound to TC005 of an appended record. PickLookupRow makes the next lookup
// return HKD, which LookupFields writes both to the field and to the focused edit. After
// CancelLookup the field keeps HKD.
TEST(RootFormLookup, TheChosenRowIsWrittenIntoTheFieldAndTheEditBeingTyped)
{
    WindowHarness harness;
    std::unique_ptr<TRootWindow> window(openedWindow(harness, shellParams()));
    dataset::ClientDataSet dataSet;
    dataSet.setObjectName(QStringLiteral("cdsMain"));
    for (const char* name : {"TC005", "TC006"}) {
        auto* field = new dataset::StringField(&dataSet);
        field->SetFieldName(QString::fromLatin1(name));
        field->SetSize(20);
    }
    dataSet.CreateDataSet();
    dataSet.Append();
    dataset::DataSource source;
    source.SetDataSet(&dataSet);
    window->code->SetDataSource(&source);
    window->code->SetDataField(QStringLiteral("TC005"));
    WindowHarness::Show(window.get());
    WindowHarness::Focus(window.get(), QStringLiteral("edTC005"));

    harness.PickLookupRow(QStringLiteral("HKD"));
    window->LookupFields(*dataSet.FindField(QStringLiteral("TC005")), QStringLiteral("TC005"), false, false, Variant(),
                         QStringLiteral("01"), QStringLiteral("CMSMF"));
    EXPECT_EQ(dataSet.FindField(QStringLiteral("TC005"))->AsString(), QStringLiteral("HKD"));
    EXPECT_EQ(window->code->text(), QStringLiteral("HKD"));

    // A cancelled lookup leaves the field as it is.
    harness.CancelLookup();
    window->LookupField(*dataSet.FindField(QStringLiteral("TC005")), QStringLiteral("CMSMF"), Variant(),
                        QStringLiteral("01"));
    EXPECT_EQ(dataSet.FindField(QStringLiteral("TC005"))->AsString(), QStringLiteral("HKD"));
}

TEST(RootFormLookup, ALookupComboAsksForTheParametersAndReturnsItsResultThroughTheFormsLookup)
{
    WindowHarness harness;
    std::unique_ptr<TRootWindow> window(openedWindow(harness, shellParams()));
    dataset::ClientDataSet dataSet;
    auto* field = new dataset::StringField(&dataSet);
    field->SetFieldName(QStringLiteral("TC005"));
    field->SetSize(4);
    dataSet.CreateDataSet();
    dataSet.Append();
    // With lookupField set, KeyF2 runs a lookup on CMSMF with "01"; these are the values expected
    // in params below.
    window->lookupField = field;

    // Asked for its parameters, the form's lookup opens nothing and hands over what it would have opened.
    Variant params;
    window->GetBaseClassParam(window->code, params);
    EXPECT_EQ(window->LookupState(), 0);
    // The first element is the table and code pair. Element 1 is the date kind and element 6 the
    // caption.
    const Variant lookup = VarArrayGet(params, 0);
    ASSERT_TRUE(VarIsArray(lookup));
    EXPECT_EQ(VarToStr(VarArrayGet(lookup, 0)), QStringLiteral("CMSMF"));
    EXPECT_EQ(VarToStr(VarArrayGet(lookup, 1)), QStringLiteral("01"));
    EXPECT_EQ(VarToInt(VarArrayGet(params, 1)), window->DateKind);
    EXPECT_EQ(VarToStr(VarArrayGet(params, 6)), window->Caption());
    EXPECT_TRUE(harness.Dialogs().WindowNames().isEmpty());

    // The combo's result is the lookup's answer.
    window->SetReturn(window->code, VarArrayOf({VarArrayOf({QStringLiteral("USD")})}));
    EXPECT_EQ(window->LookupState(), 0);
    EXPECT_EQ(field->AsString(), QStringLiteral("USD"));
    EXPECT_TRUE(harness.Dialogs().WindowNames().isEmpty());
}
