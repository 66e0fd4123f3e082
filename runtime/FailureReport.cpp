/*
 * Turns a caught std::exception into an error message for the user, decoding its what() text as
 * UTF-8, optionally after writing a log line.
 */
#include "runtime/FailureReport.h"

#include "platform/dialogs/DialogPresenter.h"
#include "runtime/LogFile.h"

#include <QCoreApplication>

namespace qrv {

void ReportException(const std::exception& error)
{
    dialogs::ShowError(QString::fromUtf8(error.what()));
}

void LogAndReport(const QString& tag, const std::exception& error)
{
    WriteLog(tag, QString::fromUtf8(error.what()), QStringLiteral("D"));
    ReportException(error);
}

} // namespace qrv
