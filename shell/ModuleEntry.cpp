/*
 * Creates a controller through the factory that DLLControllerClass holds, and throws when no
 * factory was registered.
 */
#include "shell/ModuleEntry.h"

#include "platform/automation/Exceptions.h"
#include "shell/DLLMTCtrller.h"

namespace qrv {

TDLLBaseController* CreateController()
{
    if (!DLLControllerClass)
        throw Exception(QStringLiteral("QRV DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible"));
    return DLLControllerClass();
}

} // namespace qrv
