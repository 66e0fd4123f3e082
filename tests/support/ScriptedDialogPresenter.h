#pragma once

#include "platform/dialogs/DialogPresenter.h"

#include <QList>

#include <functional>

namespace qrv::test {

// Records every message it is asked to show and answers from a script. A message with no
// scripted answer fails the running test and is answered with the default button.
class ScriptedDialogPresenter : public dialogs::DialogPresenter {
public:
    int ShowMessage(const dialogs::MessageBoxRequest& request) override;

    // A window is handed to the next scripted handler, which may drive it (with QTest on its widgets)
    // and answers its modal result; a window with no handler fails the running test and answers mrCancel.
    int ShowWindow(dialogs::ModalWindow& window) override;

    using WindowHandler = std::function<int(dialogs::ModalWindow& window)>;
    using MessageCheck = std::function<void(const dialogs::MessageBoxRequest& request)>;
    // Answers the next message with result; the check, when given, sees the message first.
    void Answer(int result, MessageCheck check = {}) { answers_.append({result, std::move(check)}); }
    void AnswerWindow(WindowHandler handler) { windows_.append(std::move(handler)); }
    const QList<dialogs::MessageBoxRequest>& Requests() const { return requests_; }
    // Scripted answers no message has taken yet.
    int Pending() const { return int(answers_.size()); }
    QStringList Texts() const;
    const QStringList& WindowNames() const { return windowNames_; }

private:
    struct ScriptedAnswer {
        int result;
        MessageCheck check;
    };
    QList<ScriptedAnswer> answers_;
    QList<dialogs::MessageBoxRequest> requests_;
    QList<WindowHandler> windows_;
    QStringList windowNames_;
};

// A presenter installed for one test: scripted answers, recorded requests.
class ScopedScript : public ScriptedDialogPresenter {
public:
    ScopedScript() : installed_(*this) {}

private:
    dialogs::ScopedDialogPresenter installed_;
};

} // namespace qrv::test
