/*
 * Turns control failures into error boxes: RunGuarded answers true only when the action returns
 * normally, drops SilentAbort without a message and shows the message of any other caught
 * exception.
 */
#include "controls/ControlErrors.h"

#include "platform/automation/Exceptions.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QCoreApplication>

namespace qrv {

void ShowControlError(const QString& text)
{
    dialogs::ShowError(text);
}

bool RunGuarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const SilentAbort&) {
    } catch (const Exception& e) {
        ShowControlError(e.Message());
    } catch (const std::exception& e) {
        ShowControlError(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace qrv
