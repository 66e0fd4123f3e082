/*
 * Implements the test module window. Its own handlers append event names to the shared static
 * Events list when one is set. OpenModule counts calls, keeps the parameters, fills Brokers from
 * the first three and reports ReturnCode 7. Esc closes the window when CloseOnEscape is set.
 */
#include "tests/shell/TestForm.h"

#include "server/Brokers.h"

namespace qrv::test {

QStringList* TTestForm::Events = nullptr;
bool TTestForm::OpenResult = true;
TCloseAction TTestForm::CloseActionOnUserClose = TCloseAction::caHide;
bool TTestForm::CloseOnEscape = false;

namespace {
void record(const char* what)
{
    if (TTestForm::Events)
        TTestForm::Events->append(QString::fromLatin1(what));
}
} // namespace

TTestForm::TTestForm(QWidget* owner) : TModuleForm(owner)
{
    setObjectName(QStringLiteral("frmTest"));
    OnShow = [](QObject*) { record("show"); };
    OnHide = [](QObject*) { record("hide"); };
    OnDestroy = [](QObject*) { record("destroy"); };
    OnClose = [](QObject*, TCloseAction& action) {
        record("close");
        // Read at each close, so a changed setting also affects forms already built.
        action = CloseActionOnUserClose;
    };
}

bool TTestForm::OpenModule(const Variant& params)
{
    ++openCount;
    lastParams = params;
    Brokers()->UserID = VarToStr(VarArrayGet(params, 0));
    Brokers()->CompanyID = VarToStr(VarArrayGet(params, 1));
    Brokers()->Database = VarToStr(VarArrayGet(params, 2));
    Brokers()->ProgramID = QStringLiteral("KTRV31");
    Brokers()->ProgramName = QStringLiteral("合并报表资料建立");
    ReturnCode = 7;
    return OpenResult;
}

void TTestForm::FormKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    TModuleForm::FormKeyDown(key, modifiers);
    if (CloseOnEscape && key == Qt::Key_Escape) {
        // Zeroed only after the base handler has seen the key.
        key = 0;
        Close();
    }
}

} // namespace qrv::test
