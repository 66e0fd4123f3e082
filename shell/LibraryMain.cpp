#include "dialogs/OptionsCF.h"
#include "language/FixWideCharCodepage.h"
#include "query/ColorComponents.h"
#include "query/QvQBE.h"
#include "query/QuickSearch.h"
#include "shell/DLLMTCtrller.h"
#include "shell/ModuleEntry.h"

namespace {

// The library's initialisation: the units first, then the module's window class. The extra
// Big5 mappings live as long as the library is loaded.
struct LibraryInitialisation {
    LibraryInitialisation()
    {
        qrv::InstallBig5Extension();
        qrv::InitDLLMTCtrllerUnit();
        qrv::InstallColorConditions();
        qrv::InstallQueryByExample();
        qrv::InstallQuickSearch();
        qrv::InstallOptionsDialog();
        qrv::frmRadicalClass = qrv::ModuleFormClass();
    }
    ~LibraryInitialisation() { qrv::RemoveBig5Extension(); }
} initialisation;

} // namespace

// The library's only export: the shell obtains every controller through it.
extern "C" __attribute__((visibility("default"))) qrv::TDLLBaseController* GetController()
{
    return qrv::CreateController();
}
