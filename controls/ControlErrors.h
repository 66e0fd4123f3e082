#pragma once

#include <QString>

#include <functional>

namespace qrv {

// Shows an error box through the dialog presenter.
void ShowControlError(const QString& text);

// Runs what a key, click or focus change of a control asks for, so that no exception reaches Qt's
// event loop: a silent abort is swallowed, any other failure is shown as an error box. Answers
// whether the action ran to its end.
bool RunGuarded(const std::function<void()>& action);

} // namespace qrv
