#pragma once

#include "forms/ModuleForm.h"
#include "shell/DLLBaseCtrller.h"

#include <QPointer>

namespace qrv {

// The controller of a module window: creates the window from the form class reference,
// checks the work centre's version, hooks the window's life-cycle events to notify the
// shell, and passes start-up key, mode and rights.
class TDLLMTCtrller : public TDLLBaseController {
public:
    TDLLMTCtrller();
    ~TDLLMTCtrller() override;

    void GetDescription(QString& text) override;
    int32_t GetVisible() override;
    void SetVisible(int16_t value) override;
    quintptr GetWindowHandle() override;
    int32_t Open(const Variant& params) override;
    int32_t SetStartKey(const Variant& params) override;
    int32_t SetStartMode(int32_t mode, int32_t rightsMask, const Variant& param) override;
    void ShowModal(Variant& result) override;
    void CloseForm(int32_t silent) override;
    int32_t GetLoginInfo(Variant& info) override;
    bool IsClosed() override;
    void DoShow(QObject* sender) override;
    void DoHide(QObject* sender) override;
    void DoDestroy(QObject* sender) override;
    void DoClose(QObject* sender, TCloseAction& action) override;

    // The window; none before Open and after it is destroyed.
    TModuleForm* Form() const { return form_.data(); }

private:
    void checkWorkCenterVersion();
    void hookFormEvents();

    QPointer<TModuleForm> form_;
    bool hooked_ = false;
    TForm::TNotifyEvent savedOnShow_;
    TForm::TNotifyEvent savedOnHide_;
    TForm::TNotifyEvent savedOnDestroy_;
    TForm::TCloseEvent savedOnClose_;
};

// The global class references the library is wired through, set while it initialises.
extern TDLLControllerClass DLLControllerClass;
extern TModuleFormClass frmRadicalClass;

// Initialisation of this unit: makes TDLLMTCtrller the class GetController creates.
void InitDLLMTCtrllerUnit();

// The start-up action a shell mode stands for, and whether the mode carries a parameter.
quint8 StartActionOfMode(int32_t mode, bool* takesParam = nullptr);

} // namespace qrv
