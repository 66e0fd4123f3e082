#include "shell/ModuleEntry.h"

namespace qrv {

// The consolidated-report window is not part of the library yet; until it is, Open
// answers that the form class reference is not assigned.
TModuleFormClass ModuleFormClass()
{
    return nullptr;
}

} // namespace qrv
