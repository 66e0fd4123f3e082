#pragma once

#include "platform/dialogs/DialogPresenter.h"

#include <QList>

namespace qrv::test {

// Records every message it is asked to show and answers from a script. A message with no
// scripted answer fails the running test and is answered with the default button.
class ScriptedDialogPresenter : public dialogs::DialogPresenter {
public:
    int ShowMessage(const dialogs::MessageBoxRequest& request) override;

    void Answer(int result) { answers_.append(result); }
    const QList<dialogs::MessageBoxRequest>& Requests() const { return requests_; }
    QStringList Texts() const;

private:
    QList<int> answers_;
    QList<dialogs::MessageBoxRequest> requests_;
};

// A presenter installed for one test: scripted answers, recorded requests.
class ScopedScript : public ScriptedDialogPresenter {
public:
    ScopedScript() : installed_(*this) {}

private:
    dialogs::ScopedDialogPresenter installed_;
};

} // namespace qrv::test
