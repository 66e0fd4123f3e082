/*
 * Tests TForm's modal runs, close vetoes, direct and deferred destruction, and how failures in
 * event handlers are reported. A ScopedScript dialog presenter stands in for the user:
 * runNextWindow makes it run the form's own modal loop, while AnswerWindow with a lambda answers
 * without showing anything. Timers with zero delay fire inside the modal loop, which is how a test
 * acts on a form while ShowModal has not yet returned. The typed FormDestruction suite checks that
 * OnDestroy fires once, with the most derived object still whole, for each way a form can be
 * deleted.
 */
#include "forms/Form.h"
#include "tests/shell/TestForm.h"
#include "platform/automation/Exceptions.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qrv;

namespace {
// Delivers posted events and then processes the rest, so a release queued by a caFree close is
// carried out before the test looks.
void processPending()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::processEvents();
}

// Lets the presenter run the form itself, as the real one does.
void runNextWindow(test::ScriptedDialogPresenter& dialogs)
{
    dialogs.AnswerWindow([](dialogs::ModalWindow& window) { return window.Execute(); });
}
} // namespace

TEST(Form, ModalRunEndsWithTheModalResult)
{
    test::ScopedScript dialogs;
    runNextWindow(dialogs);
    TForm form;
    QStringList events;
    form.OnClose = [&](QObject*, TCloseAction&) { events << QStringLiteral("close"); };
    form.OnHide = [&](QObject*) { events << QStringLiteral("hide"); };
    // With zero delay the timer fires inside ShowModal's loop, and setting the result ends the
    // run, firing OnClose and then OnHide.
    QTimer::singleShot(0, &form, [&] { form.SetModalResult(dialogs::mrYes); });
    EXPECT_EQ(form.ShowModal(), dialogs::mrYes);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());
    EXPECT_EQ(events, QStringList({"close", "hide"}));
    EXPECT_EQ(dialogs.WindowNames(), QStringList({"TForm"}));
}

TEST(Form, ClosingAModalFormCancelsIt)
{
    test::ScopedScript dialogs;
    runNextWindow(dialogs);
    TForm form;
    // A plain close with no modal result set ends the run with mrCancel.
    QTimer::singleShot(0, &form, [&] { form.close(); });
    EXPECT_EQ(form.ShowModal(), dialogs::mrCancel);
}

TEST(Form, CloseActionNoneAndCloseQueryKeepTheFormOpen)
{
    TForm form;
    int refusals = 2;
    // Refuses while refusals is above zero: the first call sees 2, leaves canClose false and drops
    // refusals to 1.
    form.OnCloseQuery = [&](QObject*, bool& canClose) { canClose = refusals-- <= 0; };
    form.show();
    form.close();
    EXPECT_TRUE(form.isVisible());
    form.OnCloseQuery = nullptr;
    // caNone vetoes the close even with no close query set.
    form.OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caNone; };
    form.close();
    EXPECT_TRUE(form.isVisible());

    // In a modal run a refused close keeps the run going until a later result is accepted.
    test::ScopedScript dialogs;
    runNextWindow(dialogs);
    int attempts = 0;
    form.hide();
    form.OnClose = [&](QObject*, TCloseAction& action) {
        if (++attempts == 1)
            action = TCloseAction::caNone;
    };
    // The first result goes through OnClose, whose caNone resets ModalResult to 0 and keeps the
    // loop running; the second, mrNo, is accepted and makes attempts 2.
    QTimer::singleShot(0, &form, [&] {
        form.SetModalResult(dialogs::mrOk);
        EXPECT_EQ(form.ModalResult(), 0);
        form.SetModalResult(dialogs::mrNo);
    });
    EXPECT_EQ(form.ShowModal(), dialogs::mrNo);
    EXPECT_EQ(attempts, 2);
}

TEST(Form, FreeAnnouncesTheDestructionOnce)
{
    int destroyed = 0;
    auto* form = new TForm;
    form->OnDestroy = [&](QObject* sender) {
        ++destroyed;
        EXPECT_TRUE(static_cast<TForm*>(sender)->Destroying());
    };
    // Free destroys at once, and OnDestroy already sees Destroying() as true.
    TForm::Free(form);
    EXPECT_EQ(destroyed, 1);

    QPointer<TForm> released = new TForm;
    released->OnDestroy = [&](QObject*) { ++destroyed; };
    released->OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caFree; };
    released->show();
    released->close();
    EXPECT_FALSE(released.isNull()); // freed only once control is back in the event loop
    processPending();
    EXPECT_TRUE(released.isNull());
    EXPECT_EQ(destroyed, 2);
}

TEST(Form, FailingHandlersAreReportedNotPropagated)
{
    test::TempDir dir;
    // The registry scope is tied to the temporary folder whose Log subfolder is checked below.
    test::ScopedRegistry registry(dir, test::InstallationKey(dir.Path()));
    test::ScopedScript dialogs;
    // One answer is queued, for the single error message that the exception thrown in OnShow
    // brings up.
    dialogs.Answer(dialogs::mrOk);
    TForm form;
    form.setObjectName(QStringLiteral("frmFailing"));
    form.OnShow = [](QObject*) { throw Exception(QStringLiteral("show failed")); };
    form.OnHide = [](QObject*) { Abort(); };
    form.show();
    form.hide();
    ASSERT_EQ(dialogs.Requests().size(), 1); // the silent abort shows nothing
    EXPECT_EQ(dialogs.Requests()[0].text, QStringLiteral("show failed"));
    EXPECT_EQ(dialogs.Requests()[0].kind, dialogs::MessageKind::Error);
    // The failure is in the log under the form's name.
    const QStringList logs = QDir(dir.Path() + QStringLiteral("Log")).entryList({QStringLiteral("Alert_frmFailing_*")});
    EXPECT_EQ(logs.size(), 1);
}

TEST(Form, ShowModalOnAVisibleFormIsRefused)
{
    TForm form;
    form.show();
    // Only a hidden form may start a modal run.
    EXPECT_THROW(form.ShowModal(), Exception);
}

TEST(Form, AModalFormIsAnsweredByTheScript)
{
    test::ScopedScript dialogs;
    TForm form;
    auto* edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("edName"));
    dialogs.AnswerWindow([](dialogs::ModalWindow& window) {
        // The script reaches the form's controls and answers without showing it.
        window.Widget()->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("方案一"));
        return int(dialogs::mrOk);
    });
    EXPECT_EQ(form.ShowModal(), dialogs::mrOk);
    EXPECT_EQ(form.ModalResult(), dialogs::mrOk);
    EXPECT_EQ(edit->text(), QStringLiteral("方案一"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());
}

namespace {

// Two levels below TForm, with a part of its own that OnDestroy may still use.
class TDeepForm : public test::TTestForm {
public:
    using TTestForm::TTestForm;
    QString ownPart = QStringLiteral("alive");
};

template <class T> class FormDestruction : public ::testing::Test {
protected:
    // OnDestroy runs while the final class's destructor has not finished: the whole form is there.
    void Watch(T* form)
    {
        form->OnDestroy = [this](QObject* sender) {
            ++announced;
            // The dynamic type falls back as each destructor finishes, so this cast succeeds only
            // if OnDestroy runs before TFinalForm<T>'s destructor is done.
            wholeForm = dynamic_cast<TFinalForm<T>*>(sender) != nullptr;
            if constexpr (std::is_same_v<T, TDeepForm>)
                wholeForm = wholeForm && static_cast<TDeepForm*>(sender)->ownPart == QStringLiteral("alive");
        };
    }
    int announced = 0;
    bool wholeForm = false;
};

using FormClasses = ::testing::Types<TForm, test::TTestForm, TDeepForm>;
TYPED_TEST_SUITE(FormDestruction, FormClasses);

} // namespace

TYPED_TEST(FormDestruction, EveryWayOfDeletingAnnouncesItOnceWithTheWholeForm)
{
    using Form = TypeParam;
    // Deletion through a QObject pointer, through the owning widget, through Free, and by a caFree
    // close followed by event processing.
    const std::function<void(Form*, QWidget*)> ways[] = {
        [](Form* form, QWidget*) { delete static_cast<QObject*>(form); },
        [](Form*, QWidget* owner) { delete owner; },
        [](Form* form, QWidget*) { TForm::Free(form); },
        [](Form* form, QWidget*) {
            form->OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caFree; };
            form->show();
            form->close();
            processPending();
        },
    };
    for (size_t way = 0; way < std::size(ways); ++way) {
        SCOPED_TRACE(way);
        this->announced = 0;
        this->wholeForm = false;
        auto* owner = new QWidget;
        QPointer<Form> form = CreateForm<Form>(owner);
        // Replaces the form's own OnDestroy, including TTestForm's recording handler.
        this->Watch(form.data());
        ways[way](form.data(), owner);
        EXPECT_TRUE(form.isNull());
        EXPECT_EQ(this->announced, 1);
        EXPECT_TRUE(this->wholeForm);
        // Way 1 has already deleted the owner along with the form.
        if (way != 1)
            delete owner;
    }
}
