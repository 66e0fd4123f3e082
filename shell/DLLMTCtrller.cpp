/*
 * Implements the module controller that the shell drives through TDLLBaseController. Open creates
 * the window through frmRadicalClass, checks the work centre's dependency version, hands the work
 * centre to the window's brokers and hooks the window's show, hide, destroy and close events. Each
 * hook first runs the handler the window had before, then notifies the shell. form_ is a QPointer,
 * so it becomes null when the window is freed by any path; DoDestroy also clears it after copying
 * the return code and value into ResultCode and ResultValue. The start-up key, mode and rights
 * take effect only after Open has made a window.
 */
#include "shell/DLLMTCtrller.h"

#include "forms/ModuleForm.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/os/System.h"
#include "server/Brokers.h"

#include <QScopeGuard>

namespace qrv {

// Null until InitDLLMTCtrllerUnit runs; CreateController refuses to create a controller while it
// is null.
TDLLControllerClass DLLControllerClass = nullptr;
// Null until it is assigned during library initialisation; Open throws while it is null.
TModuleFormClass frmRadicalClass = nullptr;

namespace {

// The only work-centre version this module runs against.
constexpr int kDependencyVersion = 8000;

const QString kThisTooOld = QStringLiteral("This program's version is too old, please update.");
const QString kCenterTooOld = QStringLiteral("LumetraWorkCenter version too old,please update.");
// Shown, and put in front of the exception's text, when the version call itself fails with a
// std::exception.
const QString kVersionCheckFailed = QStringLiteral("LumetraWorkCenter version too old,please update!");

// Which right each of the low eight bits of the shell's mask governs.
constexpr int kRightOfMaskBit[8] = {0, 3, 2, 1, 4, 5, 6, 7};

// The factory stored in DLLControllerClass; each call returns a new controller that the caller
// owns. Open also uses its address to locate this library's file.
TDLLBaseController* createMTCtrller()
{
    return new TDLLMTCtrller;
}

} // namespace

void InitDLLMTCtrllerUnit()
{
    DLLControllerClass = &createMTCtrller;
}

// Modes 1 to 5 keep their number, 7 and 8 keep theirs and take a parameter, 10 becomes 9 with a
// parameter, 12 becomes 10 and 13 becomes 11. Any other mode, such as 6 or 11, gives 0. takesParam
// may be null.
quint8 StartActionOfMode(int32_t mode, bool* takesParam)
{
    bool param = false;
    quint8 action = 0;
    switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: action = quint8(mode); break;
    case 7:
        action = 7;
        param = true;
        break;
    case 8:
        action = 8;
        param = true;
        break;
    case 10:
        action = 9;
        param = true;
        break;
    case 12: action = 10; break;
    case 13: action = 11; break;
    default: action = 0; break;
    }
    if (takesParam)
        *takesParam = param;
    return action;
}

TDLLMTCtrller::TDLLMTCtrller() = default;

TDLLMTCtrller::~TDLLMTCtrller()
{
    // CloseForm fires the close notification and frees the window; any exception it throws is
    // swallowed here.
    try {
        if (form_)
            CloseForm(0);
    } catch (...) {
        // A destructor cannot report; the window is freed below in any case.
    }
    // If CloseForm stopped before freeing the window, it is freed here unless it is already being
    // destroyed.
    if (form_ && !form_->Destroying())
        TForm::Free(form_);
}

void TDLLMTCtrller::GetDescription(QString& text)
{
    if (form_)
        text = form_->ModuleHint;
}

int32_t TDLLMTCtrller::GetVisible()
{
    // Returns -1 for a visible window, the automation convention for true, and 0 when the window
    // is hidden or absent.
    return form_ && form_->isVisible() ? -1 : 0;
}

void TDLLMTCtrller::SetVisible(int16_t value)
{
    if (!form_)
        return;
    // Zero hides the window. Any other value shows it, restoring it first if it is minimized, and
    // brings it to the front.
    if (value == 0) {
        form_->hide();
        return;
    }
    if (form_->isMinimized())
        form_->showNormal();
    else
        form_->show();
    form_->raise();
    form_->activateWindow();
}

quintptr TDLLMTCtrller::GetWindowHandle()
{
    return form_ ? quintptr(form_->winId()) : 0;
}

// Requires the work centre's DependencyVersion to equal kDependencyVersion exactly. A reported
// 8100 means this program is too old, and 7900 means the work centre is too old. Each mismatch
// shows a message and then throws.
void TDLLMTCtrller::checkWorkCenterVersion()
{
    try {
        if (kDependencyVersion < VarToInt(OleCall(WorkCenter, QStringLiteral("DependencyVersion")))) {
            dialogs::ShowMessage(kThisTooOld);
            throw Exception(kThisTooOld);
        }
        if (kDependencyVersion > VarToInt(OleCall(WorkCenter, QStringLiteral("DependencyVersion")))) {
            dialogs::ShowMessage(kCenterTooOld);
            throw Exception(kCenterTooOld);
        }
    } catch (const std::exception& e) {
        dialogs::ShowMessage(kVersionCheckFailed);
        throw Exception(kVersionCheckFailed + QString::fromUtf8(e.what()));
    }
}

void TDLLMTCtrller::hookFormEvents()
{
    // The guard stops a second Open on the same window from saving these lambdas as the previous
    // handlers, which would make each Do method call itself.
    if (hooked_)
        return;
    hooked_ = true;
    savedOnShow_ = form_->OnShow;
    savedOnHide_ = form_->OnHide;
    savedOnDestroy_ = form_->OnDestroy;
    savedOnClose_ = form_->OnClose;
    form_->OnShow = [this](QObject* sender) { DoShow(sender); };
    form_->OnHide = [this](QObject* sender) { DoHide(sender); };
    form_->OnDestroy = [this](QObject* sender) { DoDestroy(sender); };
    form_->OnClose = [this](QObject* sender, TCloseAction& action) { DoClose(sender, action); };
}

int32_t TDLLMTCtrller::Open(const Variant& params)
{
    int32_t result = -1;
    if (!form_) {
        if (!frmRadicalClass)
            throw Exception(QStringLiteral("QRV DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible"));
        form_ = frmRadicalClass(nullptr);
        // A new window has none of this controller's handlers yet, so they must be hooked again.
        hooked_ = false;
        // Uses the path of the module that contains createMTCtrller, which is this library's own
        // file.
        form_->ModuleFileName = os::ModulePathOf(reinterpret_cast<const void*>(&createMTCtrller));
        // Runs before the work centre is passed to the window, so a mismatched work centre is
        // never handed over.
        checkWorkCenterVersion();
        form_->Brokers()->WorkCenter = WorkCenter;
        DoCreated();
    }
    hookFormEvents();
    // Returns 0 when the window opened the module and -1 otherwise.
    if (form_->OpenModule(params))
        result = 0;
    return result;
}

int32_t TDLLMTCtrller::SetStartKey(const Variant& params)
{
    if (!form_ || VarIsNull(params) || !VarIsArray(params))
        return -1;
    try {
        // Element 1 is either the key itself or an array of key and extra value; for example, an
        // element ["K01", 5] sets StartKey to K01 and StartKeyExtra to 5. Any std::exception while
        // reading gives -1.
        const Variant element = VarArrayGet(params, 1);
        if (VarIsArray(element)) {
            // Read both before storing, so a short array leaves the window as it was.
            const QString key = VarToStr(VarArrayGet(element, 0));
            const Variant extra = VarArrayGet(element, 1);
            form_->StartKey = key;
            form_->StartKeyExtra = extra;
        } else {
            form_->StartKey = VarToStr(element);
        }
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int32_t TDLLMTCtrller::SetStartMode(int32_t mode, int32_t rightsMask, const Variant& param)
{
    if (!form_)
        return -1;
    // Rights are only removed here, never added. Each clear bit among the low eight excludes the
    // right kRightOfMaskBit names: a mask of 0xFD clears bit 1 and so excludes right 3. Higher
    // bits are ignored.
    for (int bit = 0; bit < 8; ++bit)
        if ((rightsMask & (1 << bit)) == 0)
            form_->Rights.Exclude(kRightOfMaskBit[bit]);
    // Refreshes the window's commands after the rights change.
    form_->UpdateCommandStates();
    bool takesParam = false;
    form_->StartAction = StartActionOfMode(mode, &takesParam);
    // Modes without a parameter leave StartParam at its old value.
    if (takesParam)
        form_->StartParam = param;
    return 0;
}

void TDLLMTCtrller::ShowModal(Variant& result)
{
    if (!form_)
        return;
    form_->ShowModal();
    // A window that freed itself on closing has already handed over its return value.
    result = form_ ? form_->ReturnValue : ResultValue;
    // Does nothing when the window has already freed itself.
    CloseForm(0);
}

void TDLLMTCtrller::CloseForm(int32_t silent)
{
    // Returns when the window is already being destroyed, so it is never freed twice.
    if (!form_ || form_->Destroying())
        return;
    // Only a non-silent close runs DoClose with caHide, so the saved close handler and the shell's
    // close notification happen before the window goes.
    if (silent == 0) {
        TCloseAction action = TCloseAction::caHide;
        DoClose(form_, action);
    }
    // Freeing may run DoDestroy, which clears form_, so the pointer is first taken into a local.
    TModuleForm* form = form_;
    TForm::Free(form);
    form_ = nullptr;
}

int32_t TDLLMTCtrller::GetLoginInfo(Variant& info)
{
    if (!form_)
        return -1;
    const TBrokers* b = form_->Brokers();
    // Order: user, company, program ID, program name.
    info = VarArrayOf({b->UserID, b->CompanyID, b->ProgramID, b->ProgramName});
    return 0;
}

bool TDLLMTCtrller::IsClosed()
{
    return !form_;
}

void TDLLMTCtrller::DoShow(QObject* sender)
{
    // Runs the window's own handler before notifying the shell, as the other three hooks do.
    if (savedOnShow_)
        savedOnShow_(sender);
    Notify(ncShown);
}

void TDLLMTCtrller::DoHide(QObject* sender)
{
    if (savedOnHide_)
        savedOnHide_(sender);
    Notify(ncHidden);
}

void TDLLMTCtrller::DoDestroy(QObject* sender)
{
    // Clears form_ on the way out even if the saved handler or Notify throws. The return code and
    // value are copied first, so ShowModal and the shell can still read them once the window is
    // gone.
    const auto forget = qScopeGuard([this] { form_ = nullptr; });
    if (form_) {
        ResultCode = form_->ReturnCode;
        ResultValue = form_->ReturnValue;
        if (savedOnDestroy_)
            savedOnDestroy_(sender);
        Notify(ncDestroyed);
    }
}

void TDLLMTCtrller::DoClose(QObject* sender, TCloseAction& action)
{
    if (savedOnClose_)
        savedOnClose_(sender, action);
    Notify(ncClosed);
}

} // namespace qrv
