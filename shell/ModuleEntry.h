#pragma once

#include "forms/ModuleForm.h"
#include "shell/DLLBaseCtrller.h"

namespace qrv {

// A new controller of the class DLLControllerClass names; the caller owns it.
TDLLBaseController* CreateController();

// The window class of the library's module; each module library defines its own.
TModuleFormClass ModuleFormClass();

} // namespace qrv
