/*
 * Tests of the module controller a shell gets from CreateController. They cover opening a form
 * with a login array, the version check against the work centre, visibility, start keys, start
 * modes, rights and closing. ModuleFormClass is defined here so the library builds TTestForm,
 * which records its handlers into events. The fixture's OnNotify appends each notification code to
 * both codes and events, so one list shows handlers and codes in order. SetUp resets TTestForm's
 * static settings, and TearDown destroys the controller before detaching Events.
 */
#include "platform/automation/Exceptions.h"
#include "server/Brokers.h"
#include "shell/DLLMTCtrller.h"
#include "shell/ModuleEntry.h"
#include "tests/shell/FakeWorkCenter.h"
#include "tests/shell/TestForm.h"
#include "tests/support/ScriptedDialogPresenter.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace qrv {
TModuleFormClass ModuleFormClass()
{
    // Hands the library a factory for TTestForm; SetUp stores it in frmRadicalClass.
    return &CreateModuleForm<test::TTestForm>;
}
} // namespace qrv

using namespace qrv;
using qrv::test::TTestForm;

namespace {

// Login array: user, company, database, a zero and a nested array, in the order Open hands them to
// the form and its broker.
const Variant kLogin = VarArrayOf(
    {QStringLiteral("DS"), QStringLiteral("DEMO"), QStringLiteral("DEMODB"), 0, VarArrayOf({QStringLiteral("x")})});

// A controller as the library hands it out, with the shell's notifications recorded.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sets DLLControllerClass; without it, CreateController throws.
        InitDLLMTCtrllerUnit();
        frmRadicalClass = ModuleFormClass();
        TTestForm::Events = &events;
        TTestForm::OpenResult = true;
        TTestForm::CloseActionOnUserClose = TCloseAction::caHide;
        // The cast relies on InitDLLMTCtrllerUnit registering TDLLMTCtrller as the class
        // CreateController builds.
        controller.reset(static_cast<TDLLMTCtrller*>(CreateController()));
        // Version 8000 is the one Open accepts; center lets the test count version calls.
        controller->WorkCenter = test::MakeWorkCenter(8000, &center);
        // self is captured so every notification can be checked to come from this controller.
        controller->OnNotify = [this, self = controller.get()](int32_t code, TDLLBaseController* sender) {
            EXPECT_EQ(sender, self);
            codes.append(code);
            events.append(QString::number(code));
        };
    }
    void TearDown() override
    {
        // The controller goes first because destroying it closes the form, whose handlers still
        // write to events.
        controller.reset();
        TTestForm::Events = nullptr;
    }
    TTestForm* form() const { return static_cast<TTestForm*>(controller->Form()); }

    std::unique_ptr<TDLLMTCtrller> controller;
    std::shared_ptr<test::FakeWorkCenter> center;
    QList<int32_t> codes;
    QStringList events;
};

} // namespace

TEST(ModuleEntry, ControllerClassReferenceMustBeSet)
{
    // Without DLLControllerClass, CreateController throws this message. After init, each call
    // builds a separate TDLLMTCtrller.
    DLLControllerClass = nullptr;
    try {
        delete CreateController();
        FAIL() << "no controller class must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("QRV DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible"));
    }
    InitDLLMTCtrllerUnit();
    std::unique_ptr<TDLLBaseController> a(CreateController());
    std::unique_ptr<TDLLBaseController> b(CreateController());
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(dynamic_cast<TDLLMTCtrller*>(a.get()), nullptr);
}

TEST_F(ControllerTest, FormClassReferenceMustBeSet)
{
    // Open with no form class throws and leaves the controller closed.
    frmRadicalClass = nullptr;
    try {
        controller->Open(kLogin);
        FAIL() << "no form class must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("QRV DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible"));
    }
    EXPECT_TRUE(controller->IsClosed());
}

TEST_F(ControllerTest, OpenCreatesTheHiddenFormAndHandsOverTheLogin)
{
    // Open returns 0, keeps the form hidden, notifies 256 once and asks the centre for its version
    // twice.
    EXPECT_EQ(controller->Open(kLogin), 0);
    ASSERT_NE(form(), nullptr);
    EXPECT_FALSE(form()->isVisible());
    EXPECT_EQ(codes, QList<int32_t>({256}));
    EXPECT_EQ(center->versionCalls, 2);
    EXPECT_TRUE(VarIsDispatch(form()->Brokers()->WorkCenter));
    EXPECT_EQ(VarToDispatch(form()->Brokers()->WorkCenter), center);
    EXPECT_EQ(form()->openCount, 1);
    EXPECT_EQ(form()->lastParams, kLogin);
    EXPECT_FALSE(form()->ModuleFileName.isEmpty());
    EXPECT_NE(controller->GetWindowHandle(), 0u);

    Variant info;
    // The login info is four strings: user, company, program ID and program name.
    EXPECT_EQ(controller->GetLoginInfo(info), 0);
    ASSERT_EQ(VarArrayHighBound(info, 1), 3);
    EXPECT_EQ(info.toList(), QVariantList({QStringLiteral("DS"), QStringLiteral("DEMO"), QStringLiteral("KTRV31"),
                                           QStringLiteral("合并报表资料建立")}));
    for (const Variant& v : info.toList())
        EXPECT_EQ(v.metaType().id(), QMetaType::QString);
}

TEST_F(ControllerTest, OpenAnswersMinusOneWhenTheFormDoesNotOpen)
{
    TTestForm::OpenResult = false;
    // When the form fails to open, Open returns -1, yet the form stays with the controller.
    EXPECT_EQ(controller->Open(kLogin), -1);
    EXPECT_FALSE(controller->IsClosed());
}

TEST_F(ControllerTest, OnlyVersion8000Opens)
{
    struct Case {
        Variant version;
        QStringList messages;
        QString error;
    };
    // Each rejected version throws the failure text joined with a reason: 8001 and 7999 each add a
    // dialog of their own first, while 8000.x is not an integer and shows only the failure dialog.
    const QString failed = QStringLiteral("LumetraWorkCenter version too old,please update!");
    const QList<Case> cases = {
        {8001,
         {QStringLiteral("This program's version is too old, please update."), failed},
         failed + QStringLiteral("This program's version is too old, please update.")},
        {7999,
         {QStringLiteral("LumetraWorkCenter version too old,please update."), failed},
         failed + QStringLiteral("LumetraWorkCenter version too old,please update.")},
        {QStringLiteral("8000.x"), {failed}, failed + QStringLiteral("'8000.x' is not a valid integer value")},
    };
    for (const Case& c : cases) {
        test::ScopedScript dialogs;
        // Two answers are queued because a rejected version can show two dialogs.
        dialogs.Answer(dialogs::mrOk);
        dialogs.Answer(dialogs::mrOk);
        std::unique_ptr<TDLLBaseController> ctl(CreateController());
        ctl->WorkCenter = test::MakeWorkCenter(c.version);
        try {
            ctl->Open(kLogin);
            ADD_FAILURE() << "version " << VarToStr(c.version).toStdString() << " must not open";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_EQ(dialogs.Texts(), c.messages);
        // The created window stays with the controller.
        EXPECT_FALSE(ctl->IsClosed());
    }
}

TEST_F(ControllerTest, WorkCenterWithoutTheVersionCallDoesNotOpen)
{
    test::ScopedScript dialogs;
    dialogs.Answer(dialogs::mrOk);
    // An object without the version method fails the same way, with the automation error text
    // after the prefix.
    controller->WorkCenter = VarFromDispatch(std::make_shared<DispatchObject>());
    try {
        controller->Open(kLogin);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("LumetraWorkCenter version too old,please update!Unknown name")));
    }
    EXPECT_TRUE(codes.isEmpty()); // 256 comes only after the check
}

TEST_F(ControllerTest, SecondOpenReusesTheFormAndHooksOnce)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    TTestForm* first = form();
    // A second Open reuses the form and passes the new login. It does not ask for the version
    // again, and showing still gives one show and one 272.
    ASSERT_EQ(controller->Open(VarArrayOf({QStringLiteral("U2"), QStringLiteral("C2"), QStringLiteral("D2"), 0, 1})),
              0);
    EXPECT_EQ(form(), first);
    EXPECT_EQ(first->openCount, 2);
    EXPECT_EQ(first->Brokers()->UserID, QStringLiteral("U2"));
    EXPECT_EQ(center->versionCalls, 2);
    events.clear();
    controller->SetVisible(-1);
    EXPECT_EQ(events, QStringList({"show", "272"}));
}

TEST_F(ControllerTest, LifeCycleNotificationsFollowTheFormsOwnHandlers)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    events.clear();
    controller->SetVisible(-1);
    EXPECT_EQ(controller->GetVisible(), -1);
    controller->SetVisible(0);
    EXPECT_EQ(controller->GetVisible(), 0);
    controller->SetVisible(1);
    form()->showMinimized();
    controller->SetVisible(1);
    EXPECT_FALSE(form()->isMinimized());
    form()->ReturnCode = 42;
    form()->ReturnValue = QStringLiteral("done");
    controller->CloseForm(0);
    // Each handler is followed by its code: show 272, hide 288, close 320 and destroy 304.
    // SetVisible(1) restores a minimized form, and closing copies ReturnCode and ReturnValue onto
    // the controller.
    EXPECT_EQ(events, QStringList({"show", "272", "hide", "288", "show", "272", "close", "320", "destroy", "304"}));
    EXPECT_TRUE(controller->IsClosed());
    EXPECT_EQ(controller->ResultCode, 42);
    EXPECT_EQ(controller->ResultValue, Variant(QStringLiteral("done")));
}

TEST_F(ControllerTest, SilentCloseSkipsTheCloseHandlers)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    events.clear();
    // CloseForm(1) goes straight to destroy and 304.
    controller->CloseForm(1);
    EXPECT_EQ(events, QStringList({"destroy", "304"}));
    EXPECT_TRUE(controller->IsClosed());
}

TEST_F(ControllerTest, EmptyNotificationHandlerStillRunsTheFormsHandlers)
{
    // With no OnNotify, the form's handlers still run, alone.
    controller->OnNotify = nullptr;
    ASSERT_EQ(controller->Open(kLogin), 0);
    controller->SetVisible(-1);
    controller->CloseForm(0);
    EXPECT_EQ(events, QStringList({"show", "close", "destroy"}));
}

TEST_F(ControllerTest, FormClosedByTheUserIsHiddenOrFreedByItsCloseAction)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    controller->SetVisible(-1);
    events.clear();
    // A user close with caHide sends close and 320, then hides the form rather than destroying it.
    form()->close(); // the window's close button
    EXPECT_EQ(events, QStringList({"close", "320", "hide", "288"}));
    EXPECT_FALSE(controller->IsClosed());

    TTestForm::CloseActionOnUserClose = TCloseAction::caFree;
    controller->SetVisible(-1);
    events.clear();
    form()->close();
    // With caFree, the form is gone only after posted events are processed. The result code after
    // a user close is 7.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(events.mid(0, 2), QStringList({"close", "320"}));
    EXPECT_TRUE(events.contains(QStringLiteral("304")));
    EXPECT_TRUE(controller->IsClosed());
    EXPECT_EQ(controller->ResultCode, 7);
}

TEST_F(ControllerTest, ShowModalReturnsTheFormsValueAndClosesIt)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    test::ScopedScript dialogs;
    // The scripted presenter runs the modal loop for real. The singleShot fires inside it, sets
    // the return values and ends the loop with mrOk.
    dialogs.AnswerWindow([](dialogs::ModalWindow& window) { return window.Execute(); });
    QTimer::singleShot(0, [this] {
        form()->ReturnValue = QStringLiteral("chosen");
        form()->ReturnCode = 3;
        form()->SetModalResult(dialogs::mrOk);
    });
    Variant result;
    // ShowModal writes ReturnValue into result and closes the form, which notifies 304.
    controller->ShowModal(result);
    EXPECT_EQ(result, Variant(QStringLiteral("chosen")));
    EXPECT_TRUE(controller->IsClosed());
    EXPECT_EQ(controller->ResultCode, 3);
    EXPECT_EQ(controller->ResultValue, Variant(QStringLiteral("chosen")));
    EXPECT_TRUE(codes.contains(304));
}

TEST_F(ControllerTest, StartKeyFromElementOne)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    struct Case {
        Variant params;
        int32_t result;
        QString key;
        Variant extra;
    };
    // Element 1 is the key: a string or a number is taken as text, and a two-element array gives
    // key and extra. Any other shape returns -1 and leaves the form unchanged.
    const QList<Case> cases = {
        {VarArrayOf({QStringLiteral("ignored"), QStringLiteral("2026")}), 0, QStringLiteral("2026"), Variant()},
        {VarArrayOf({0, VarArrayOf({QStringLiteral("K1"), 12})}), 0, QStringLiteral("K1"), 12},
        {VarArrayOf({0, 5}), 0, QStringLiteral("5"), Variant()},
        {VarArrayOf({0}), -1, QString(), Variant()},                                     // no element 1
        {VarArrayOf({0, VarArrayOf({QStringLiteral("K2")})}), -1, QString(), Variant()}, // short inner array
        {QStringLiteral("not an array"), -1, QString(), Variant()},
        {VarNull(), -1, QString(), Variant()},
        {VarArrayCreate(1, 1), -1, QString(), Variant()},
    };
    for (const Case& c : cases) {
        form()->StartKey.clear();
        form()->StartKeyExtra = Variant();
        EXPECT_EQ(controller->SetStartKey(c.params), c.result);
        EXPECT_EQ(form()->StartKey, c.key);
        EXPECT_EQ(form()->StartKeyExtra, c.extra);
    }
}

TEST_F(ControllerTest, StartModeMapsActionsAndParams)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    struct Case {
        int32_t mode;
        quint8 action;
        bool takesParam;
    };
    // Modes 1, 3, 5, 7 and 8 keep their number, 10 becomes 9, 12 becomes 10 and 13 becomes 11, and
    // other modes give action 0. Only modes 7, 8 and 10 copy the parameter; the rest leave
    // StartParam as it was.
    const QList<Case> cases = {{1, 1, false}, {3, 3, false},   {5, 5, false},   {7, 7, true},  {8, 8, true},
                               {10, 9, true}, {12, 10, false}, {13, 11, false}, {0, 0, false}, {6, 0, false},
                               {9, 0, false}, {11, 0, false},  {14, 0, false},  {-1, 0, false}};
    for (const Case& c : cases) {
        form()->StartParam = QStringLiteral("before");
        EXPECT_EQ(controller->SetStartMode(c.mode, 255, QStringLiteral("param")), 0);
        EXPECT_EQ(form()->StartAction, c.action) << c.mode;
        EXPECT_EQ(form()->StartParam.toString(), c.takesParam ? QStringLiteral("param") : QStringLiteral("before"))
            << c.mode;
    }
}

TEST_F(ControllerTest, RightsMaskCanOnlyNarrow)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    // Mask 255 leaves the full range 0 to 8, and each SetStartMode call updates command states
    // once.
    EXPECT_EQ(controller->SetStartMode(0, 255, Variant()), 0);
    EXPECT_EQ(form()->Rights, TRights::Range(0, 8));
    EXPECT_EQ(form()->commandStateUpdates, 1);

    // Bit 1 governs element 3 and bit 3 element 1.
    controller->SetStartMode(0, 255 & ~2, Variant());
    EXPECT_FALSE(form()->Rights.Contains(3));
    EXPECT_TRUE(form()->Rights.Contains(1));
    // Clearing bit 3 removes element 1 on top of the already removed element 3.
    controller->SetStartMode(0, 255 & ~8, Variant());
    EXPECT_FALSE(form()->Rights.Contains(1));
    // A set bit never gives a removed right back.
    controller->SetStartMode(0, 255, Variant());
    EXPECT_FALSE(form()->Rights.Contains(3));

    // Mask 0 leaves only element 8. This is the fifth SetStartMode call, hence five updates.
    controller->SetStartMode(0, 0, Variant());
    EXPECT_EQ(form()->Rights, TRights({8}));
    EXPECT_EQ(form()->commandStateUpdates, 5);
}

TEST_F(ControllerTest, OperationsWithoutAFormGiveTheNoFormResults)
{
    // Before Open, every call returns its no-form result and leaves its out-arguments and the
    // notification list untouched.
    QString description = QStringLiteral("unchanged");
    controller->GetDescription(description);
    EXPECT_EQ(description, QStringLiteral("unchanged"));
    EXPECT_EQ(controller->GetVisible(), 0);
    controller->SetVisible(-1);
    EXPECT_EQ(controller->GetWindowHandle(), 0u);
    EXPECT_EQ(controller->SetStartKey(VarArrayOf({0, QStringLiteral("K")})), -1);
    EXPECT_EQ(controller->SetStartMode(1, 255, Variant()), -1);
    Variant result = QStringLiteral("unchanged");
    controller->ShowModal(result);
    EXPECT_EQ(result, Variant(QStringLiteral("unchanged")));
    controller->CloseForm(0);
    Variant info;
    EXPECT_EQ(controller->GetLoginInfo(info), -1);
    EXPECT_TRUE(controller->IsClosed());
    EXPECT_TRUE(codes.isEmpty());
}

TEST_F(ControllerTest, DescriptionIsTheModuleHint)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    QString description = QStringLiteral("x");
    controller->GetDescription(description);
    // Without a ModuleHint, the description is cleared to empty.
    EXPECT_EQ(description, QString());
    form()->ModuleHint = QStringLiteral("合并报表");
    controller->GetDescription(description);
    EXPECT_EQ(description, QStringLiteral("合并报表"));
}

TEST_F(ControllerTest, DestroyingTheControllerClosesTheForm)
{
    ASSERT_EQ(controller->Open(kLogin), 0);
    QPointer<TModuleForm> window = controller->Form();
    // Destroying the controller closes and frees the form, notifying 320 and then 304 after the
    // 256 from Open.
    controller.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(codes, QList<int32_t>({256, 320, 304}));
}
