#pragma once

#include "runtime/FailureReport.h"

#include <QString>

#include <functional>

namespace qrv {

// Runs one command, key or event handler so that no exception reaches Qt's event loop:
// a silent abort ends the command quietly, anything else is written to the log under
// `tag` and shown to the user once. Answers true when the command ran to its end.
bool RunCommand(const QString& tag, const std::function<void()>& command);

} // namespace qrv
