#include "forms/Form.h"
#include "platform/automation/Exceptions.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qrv;

namespace {
void processPending()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::processEvents();
}
} // namespace

TEST(Form, ModalRunEndsWithTheModalResult)
{
    TForm form;
    QStringList events;
    form.OnClose = [&](QObject*, TCloseAction&) { events << QStringLiteral("close"); };
    form.OnHide = [&](QObject*) { events << QStringLiteral("hide"); };
    QTimer::singleShot(0, &form, [&] { form.SetModalResult(dialogs::mrYes); });
    EXPECT_EQ(form.ShowModal(), dialogs::mrYes);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());
    EXPECT_EQ(events, QStringList({"close", "hide"}));
}

TEST(Form, ClosingAModalFormCancelsIt)
{
    TForm form;
    QTimer::singleShot(0, &form, [&] { form.close(); });
    EXPECT_EQ(form.ShowModal(), dialogs::mrCancel);
}

TEST(Form, CloseActionNoneAndCloseQueryKeepTheFormOpen)
{
    TForm form;
    int refusals = 2;
    form.OnCloseQuery = [&](QObject*, bool& canClose) { canClose = refusals-- <= 0; };
    form.show();
    form.close();
    EXPECT_TRUE(form.isVisible());
    form.OnCloseQuery = nullptr;
    form.OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caNone; };
    form.close();
    EXPECT_TRUE(form.isVisible());

    // In a modal run a refused close keeps the run going until a later result is accepted.
    int attempts = 0;
    form.hide();
    form.OnClose = [&](QObject*, TCloseAction& action) {
        if (++attempts == 1)
            action = TCloseAction::caNone;
    };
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
    test::ScopedRegistry registry(dir, test::InstallationKey(dir.Path()));
    test::ScopedScript dialogs;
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
    EXPECT_THROW(form.ShowModal(), Exception);
}
