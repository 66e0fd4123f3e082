#include "shell/ModuleEntry.h"
#include "tests/shell/TestForm.h"

namespace qrv {

TModuleFormClass ModuleFormClass()
{
    // The library's window closes as a document window does when the user presses Esc, and goes; with
    // KTRV31T_CLOSE_ACTION=hide it only hides, as a window kept for the next start does.
    return [](QWidget* owner) {
        test::TTestForm::CloseOnEscape = true;
        test::TTestForm::CloseActionOnUserClose =
            qgetenv("KTRV31T_CLOSE_ACTION") == "hide" ? TCloseAction::caHide : TCloseAction::caFree;
        return CreateModuleForm<test::TTestForm>(owner);
    };
}

} // namespace qrv
