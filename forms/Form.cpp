/*
 * Implements the form life cycle. Creation, destruction, show, hide and close hooks each run
 * through RunCommand under the form's object name. Closing asks CloseQuery and then acts on the
 * close action OnClose leaves. A modal run waits in a nested event loop held in a ModalState on
 * runModal's stack and reached through modal_. SetModalResult ends that loop only once closeModal
 * agrees, and the destructor ends it too, marking the state destroyed.
 */
#include "forms/Form.h"

#include "forms/CommandRunner.h"
#include "platform/automation/Exceptions.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QShowEvent>
#include <QTimer>

namespace qrv {

// Lives on runModal's stack; destroyed tells runModal the form was deleted while the loop ran, so
// it must not touch any member afterwards.
struct TForm::ModalState {
    QEventLoop loop;
    int result = 0;
    bool destroyed = false;
};

TForm::TForm(QWidget* owner) : QWidget(owner, owner ? Qt::Window : Qt::WindowFlags())
{
    // Qt never deletes the form on close; freeing comes only from the caFree action through
    // Release.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm()
{
    BeforeDestruction();
    // Deleted during a modal run: the waiting runModal gets mrCancel and returns without using the
    // freed form.
    if (modal_) {
        modal_->destroyed = true;
        modal_->result = dialogs::mrCancel;
        modal_->loop.quit();
    }
}

void TForm::BeforeDestruction()
{
    // Both ~TFinalForm and ~TForm call this, and Free calls it before delete, so the flag keeps
    // OnDestroy to one run.
    if (destroying_)
        return;
    destroying_ = true;
    RunCommand(objectName(), [this] { DoDestroy(); });
}

void TForm::AfterConstruction()
{
    RunCommand(objectName(), [this] { DoCreate(); });
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::Free(TForm* form)
{
    if (!form)
        return;
    form->BeforeDestruction();
    delete form;
}

void TForm::Release()
{
    // Deferred so handlers still on the stack finish first; with the form as context, the pending
    // call is dropped if the form is deleted earlier.
    QTimer::singleShot(0, this, [this] { Free(this); });
}

void TForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TForm::DoHide()
{
    if (OnHide)
        OnHide(this);
}

void TForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, so only shows the program asks for run
    // DoShow.
    if (!event->spontaneous())
        RunCommand(objectName(), [this] { DoShow(); });
}

void TForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        RunCommand(objectName(), [this] { DoHide(); });
}

void TForm::closeEvent(QCloseEvent* event)
{
    // Hiding, minimising and freeing are decided by the close action, not by Qt.
    event->ignore();
    Close();
}

void TForm::Close()
{
    if (destroying_)
        return;
    // During a modal run, closing is a cancel, so the nested loop ends through SetModalResult's
    // close check.
    if (modal_) {
        SetModalResult(dialogs::mrCancel);
        return;
    }
    RunCommand(objectName(), [this] {
        if (!CloseQuery())
            return;
        TCloseAction action = TCloseAction::caHide;
        DoClose(action);
        switch (action) {
        case TCloseAction::caNone: break;
        case TCloseAction::caHide: hide(); break;
        case TCloseAction::caMinimize: showMinimized(); break;
        case TCloseAction::caFree: Release(); break;
        }
    });
}

bool TForm::closeModal()
{
    bool ended = false;
    RunCommand(objectName(), [&] {
        if (!CloseQuery())
            return;
        TCloseAction action = TCloseAction::caHide;
        DoClose(action);
        // Any action but caNone ends the modal run; the action itself is not carried out here.
        ended = action != TCloseAction::caNone;
    });
    return ended;
}

void TForm::SetModalResult(int result)
{
    // The result is stored even outside a modal run or when it is 0, and then nothing else
    // happens.
    modalResult_ = result;
    if (!modal_ || result == 0)
        return;
    if (closeModal()) {
        modal_->result = result;
        modal_->loop.quit();
    } else {
        // A refused close leaves the run going: SetModalResult(mrOk) with OnCloseQuery answering
        // false puts the result back to 0.
        modalResult_ = 0;
    }
}

// The form as a window the dialog presenter runs: by default it runs itself; a script may drive it
// and answer, or answer without running it at all.
class TForm::ModalRun : public dialogs::ModalWindow {
public:
    explicit ModalRun(TForm& form) : form_(form) {}
    QString WindowName() const override
    {
        const QString name = QString::fromLatin1(form_.metaObject()->className());
        // Drops the namespace: "qrv::TfrmX" gives "TfrmX"; a name without ':' gives index -1, so
        // the whole name is kept.
        return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    }
    QWidget* Widget() const override { return &form_; }
    int Execute() override
    {
        ran_ = true;
        return form_.runModal();
    }
    bool Ran() const { return ran_; }

private:
    TForm& form_;
    bool ran_ = false;
};

int TForm::ShowModal()
{
    if (isVisible() || modal_)
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    ModalRun run(*this);
    const int result = dialogs::DialogPresenter::Current().ShowWindow(run);
    // A script answered without running the form, so the answer is stored where ModalResult reads
    // it.
    if (!run.Ran())
        modalResult_ = result;
    return result;
}

int TForm::runModal()
{
    if (isVisible() || modal_)
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    ModalState state;
    modal_ = &state;
    modalResult_ = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    // DoShow may already have set a result or deleted the form; the loop is entered only if
    // neither happened.
    if (!state.destroyed && modalResult_ == 0)
        state.loop.exec(QEventLoop::DialogExec);
    // The form is gone, so only the stack state is read.
    if (state.destroyed)
        return state.result;
    modal_ = nullptr;
    if (modalResult_ == 0)
        modalResult_ = dialogs::mrCancel; // the application quit under the modal run
    hide();
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

} // namespace qrv
