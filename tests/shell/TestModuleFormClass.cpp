#include "shell/ModuleEntry.h"
#include "tests/shell/TestForm.h"

namespace qrv {

TModuleFormClass ModuleFormClass()
{
    return &CreateModuleForm<test::TTestForm>;
}

} // namespace qrv
