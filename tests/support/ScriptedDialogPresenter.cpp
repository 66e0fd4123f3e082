/*
 * Answers message boxes and modal windows from two first-in-first-out scripts, filled by Answer
 * and AnswerWindow, and logs each request or window name before answering, so a test can inspect
 * all of them afterwards.
 */
#include "tests/support/ScriptedDialogPresenter.h"

#include <gtest/gtest.h>

namespace qrv::test {

int ScriptedDialogPresenter::ShowMessage(const dialogs::MessageBoxRequest& request)
{
    requests_.append(request);
    if (!answers_.isEmpty()) {
        const ScriptedAnswer answer = answers_.takeFirst();
        if (answer.check)
            answer.check(request);
        return answer.result;
    }
    // Unscripted message: a non-fatal test failure, then the result of the first button marked
    // default, or mrOk when no button is.
    ADD_FAILURE() << "unexpected dialog: " << request.text.toStdString();
    for (const auto& b : request.buttons)
        if (b.isDefault)
            return b.result;
    return dialogs::mrOk;
}

int ScriptedDialogPresenter::ShowWindow(dialogs::ModalWindow& window)
{
    windowNames_.append(window.WindowName());
    if (!windows_.isEmpty())
        return windows_.takeFirst()(window);
    ADD_FAILURE() << "unexpected window: " << window.WindowName().toStdString();
    return dialogs::mrCancel;
}

QStringList ScriptedDialogPresenter::Texts() const
{
    QStringList texts;
    for (const auto& r : requests_)
        texts << r.text;
    return texts;
}

} // namespace qrv::test
