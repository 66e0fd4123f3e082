#pragma once

#include <QString>

#include <exception>

namespace qrv {

// Shows an unexpected failure to the user once, as an error message through the dialog presenter.
void ReportException(const std::exception& error);

// What is done with a failure that is caught and not raised further: one line in the log under `tag`
// (daily file), then the message to the user.
void LogAndReport(const QString& tag, const std::exception& error);

} // namespace qrv
