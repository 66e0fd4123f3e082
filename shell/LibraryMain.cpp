#include "shell/DLLMTCtrller.h"
#include "shell/ModuleEntry.h"

namespace {

// The library's initialisation: the units first, then the module's window class.
struct LibraryInitialisation {
    LibraryInitialisation()
    {
        qrv::InitDLLMTCtrllerUnit();
        qrv::frmRadicalClass = qrv::ModuleFormClass();
    }
} initialisation;

} // namespace

// The library's only export: the shell obtains every controller through it.
extern "C" __attribute__((visibility("default"))) qrv::TDLLBaseController* GetController()
{
    return qrv::CreateController();
}
