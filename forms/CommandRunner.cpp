#include "forms/CommandRunner.h"

#include "platform/automation/Exceptions.h"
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

bool RunCommand(const QString& tag, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        WriteLog(tag, QString::fromUtf8(e.what()), QStringLiteral("D"));
        ReportException(e);
        return false;
    }
}

} // namespace qrv
