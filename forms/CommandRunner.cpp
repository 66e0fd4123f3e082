/*
 * Runs one command and turns its outcome into a boolean, logging and reporting every
 * std::exception except a silent abort.
 */
#include "forms/CommandRunner.h"

#include "platform/automation/Exceptions.h"

namespace qrv {

bool RunCommand(const QString& tag, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        LogAndReport(tag, e);
        return false;
    }
}

} // namespace qrv
