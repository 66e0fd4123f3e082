/*
 * Routes every message box and modal window through one process-wide presenter held in a
 * mutex-guarded State. ScopedDialogPresenter installs a presenter and restores the previous one
 * when destroyed. With none installed, Current falls back to a presenter that prints to stderr.
 * StandardButton builds the usual buttons, and ShowMessage and ShowError build one-button requests
 * for the current presenter.
 */
#include "platform/dialogs/DialogPresenter.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

namespace qrv::dialogs {

namespace {

class StreamPresenter : public DialogPresenter {
public:
    // Prints caption and text, then answers the first button marked default, else the first
    // button, else mrOk when the request has none.
    int ShowMessage(const MessageBoxRequest& request) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(request.caption), qPrintable(request.text));
        for (const MessageButton& b : request.buttons)
            if (b.isDefault)
                return b.result;
        return request.buttons.isEmpty() ? mrOk : request.buttons.first().result;
    }
};

struct State {
    std::mutex mutex;
    DialogPresenter* installed = nullptr;
};

// A function-local static, so the state is built on first use.
State& state()
{
    static State s;
    return s;
}

} // namespace

ModalWindow::~ModalWindow() = default;

DialogPresenter::~DialogPresenter() = default;

int DialogPresenter::ShowWindow(ModalWindow& window)
{
    return window.Execute();
}

DialogPresenter& DialogPresenter::Current()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.installed)
        return *s.installed;
    // Used only while nothing is installed; it is built the first time that happens.
    static StreamPresenter stream;
    return stream;
}

// Returns the presenter it replaces so the caller can put it back; nested scopes thus restore in
// reverse order.
DialogPresenter* DialogPresenter::Install(DialogPresenter* presenter)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    DialogPresenter* previous = s.installed;
    s.installed = presenter;
    return previous;
}

ScopedDialogPresenter::ScopedDialogPresenter(DialogPresenter& presenter)
    : previous_(DialogPresenter::Install(&presenter))
{
}

ScopedDialogPresenter::~ScopedDialogPresenter()
{
    DialogPresenter::Install(previous_);
}

// The name is the button's fixed identifier and the caption its label, with & marking the
// accelerator; no button comes out as default. Any result not listed yields a Help button whose
// result is mrNone.
MessageButton StandardButton(int result)
{
    switch (result) {
    case mrOk: return {QStringLiteral("OK"), QStringLiteral("OK"), mrOk, false};
    case mrCancel: return {QStringLiteral("Cancel"), QStringLiteral("Cancel"), mrCancel, false};
    case mrAbort: return {QStringLiteral("Abort"), QStringLiteral("&Abort"), mrAbort, false};
    case mrRetry: return {QStringLiteral("Retry"), QStringLiteral("&Retry"), mrRetry, false};
    case mrIgnore: return {QStringLiteral("Ignore"), QStringLiteral("&Ignore"), mrIgnore, false};
    case mrYes: return {QStringLiteral("Yes"), QStringLiteral("&Yes"), mrYes, false};
    case mrNo: return {QStringLiteral("No"), QStringLiteral("&No"), mrNo, false};
    case mrAll: return {QStringLiteral("All"), QStringLiteral("&All"), mrAll, false};
    case mrNoToAll: return {QStringLiteral("NoToAll"), QStringLiteral("N&o to All"), mrNoToAll, false};
    case mrYesToAll: return {QStringLiteral("YesToAll"), QStringLiteral("Yes to &All"), mrYesToAll, false};
    default: return {QStringLiteral("Help"), QStringLiteral("&Help"), mrNone, false};
    }
}

void ShowMessage(const QString& text)
{
    MessageBoxRequest request;
    request.caption = QCoreApplication::applicationName();
    request.text = text;
    request.kind = MessageKind::Custom;
    MessageButton ok = StandardButton(mrOk);
    ok.isDefault = true;
    request.buttons = {ok};
    // The chosen result is discarded, since a single OK button leaves nothing to choose.
    DialogPresenter::Current().ShowMessage(request);
}

void ShowError(const QString& text, const QString& caption)
{
    MessageBoxRequest request;
    request.caption = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
    request.text = text;
    request.kind = MessageKind::Error;
    MessageButton ok = StandardButton(mrOk);
    ok.isDefault = true;
    request.buttons = {ok};
    DialogPresenter::Current().ShowMessage(request);
}

} // namespace qrv::dialogs
