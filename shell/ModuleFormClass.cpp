/*
 * Supplies this library's module window class, a factory that creates TfrmKtrv31 windows.
 */
#include "module/KTRV31CF.h"
#include "shell/ModuleEntry.h"

namespace qrv {

TModuleFormClass ModuleFormClass()
{
    return &CreateModuleForm<TfrmKtrv31>;
}

} // namespace qrv
