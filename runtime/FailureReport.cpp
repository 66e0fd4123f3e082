#include "runtime/FailureReport.h"

#include "platform/dialogs/DialogPresenter.h"
#include "runtime/LogFile.h"

#include <QCoreApplication>

namespace qrv {

void ReportException(const std::exception& error)
{
    dialogs::MessageBoxRequest request;
    request.caption = QCoreApplication::applicationName();
    request.text = QString::fromUtf8(error.what());
    request.kind = dialogs::MessageKind::Error;
    dialogs::MessageButton ok = dialogs::StandardButton(dialogs::mrOk);
    ok.isDefault = true;
    request.buttons = {ok};
    dialogs::DialogPresenter::Current().ShowMessage(request);
}

void LogAndReport(const QString& tag, const std::exception& error)
{
    WriteLog(tag, QString::fromUtf8(error.what()), QStringLiteral("D"));
    ReportException(error);
}

} // namespace qrv
