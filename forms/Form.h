#pragma once

#include "forms/CloseAction.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <utility>

class QEventLoop;

namespace qrv {

// The generic form every window of the system derives from: the life-cycle events a
// controller or an owner hooks (OnShow, OnHide, OnClose, OnDestroy), closing by close
// action, modal runs with a modal result, and destruction that announces itself while
// the whole object still exists. Forms are made with CreateForm<T>, whose object announces
// its destruction before any destructor runs, however it is deleted (delete, its owner,
// Free, Release); one made with a plain new announces it only when TForm's part goes.
class TForm : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TCloseEvent = std::function<void(QObject* sender, TCloseAction& action)>;
    using TCloseQueryEvent = std::function<void(QObject* sender, bool& canClose)>;

    explicit TForm(QWidget* owner = nullptr);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // Runs the form modally until its modal result is set or it is closed; answers the result.
    // The run goes through the dialog presenter, so a script can drive or answer it.
    int ShowModal();
    bool IsModal() const { return modal_ != nullptr; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);

    // Closes the way the user's close button does: asks CloseQuery, runs OnClose and then
    // hides, minimises or frees the form as the close action says.
    void Close();
    // Frees the form once control is back in the event loop.
    void Release();
    // Frees the form now; OnDestroy runs first, while every part of the form still exists.
    static void Free(TForm* form);
    bool Destroying() const { return destroying_; }

protected:
    // Runs once the whole form is built (for forms made with CreateForm): the components every
    // class of the chain added exist, so creation steps may walk them.
    virtual void DoCreate();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void DoDestroy();
    virtual bool CloseQuery();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    template <class T> friend class TFinalForm;
    struct ModalState;
    class ModalRun;
    // Announces the destruction once.
    void BeforeDestruction();
    void AfterConstruction();
    int runModal();
    bool closeModal();

    bool destroying_ = false;
    int modalResult_ = 0;
    ModalState* modal_ = nullptr;
};

// The most derived class of every form made by CreateForm: its destructor runs first, while every
// part of the form still exists, so OnDestroy and the form's own DoDestroy see the whole form.
template <class T> class TFinalForm final : public T {
public:
    template <class... Args> explicit TFinalForm(Args&&... args) : T(std::forward<Args>(args)...)
    {
        this->AfterConstruction();
    }
    ~TFinalForm() override { this->BeforeDestruction(); }
};

template <class T, class... Args> T* CreateForm(Args&&... args)
{
    static_assert(std::is_base_of_v<TForm, T>);
    return new TFinalForm<T>(std::forward<Args>(args)...);
}

} // namespace qrv
