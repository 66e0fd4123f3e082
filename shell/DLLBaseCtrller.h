#pragma once

#include "forms/CloseAction.h"
#include "platform/automation/Variant.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace qrv {

// The controller the shell drives the module through. The shell is built separately and
// calls these operations by their place in the virtual table, so their order, argument
// and result types are fixed: change nothing here without changing every shell.
class TDLLBaseController {
public:
    using TNotifyEvent = std::function<void(int32_t code, TDLLBaseController* sender)>;

    TDLLBaseController();
    virtual ~TDLLBaseController();

    virtual void GetDescription(QString& text) = 0;
    virtual int32_t GetVisible() = 0;
    virtual void SetVisible(int16_t value) = 0;
    virtual quintptr GetWindowHandle() = 0;
    virtual int32_t Open(const Variant& params) = 0;
    virtual int32_t SetStartKey(const Variant& params) = 0;
    virtual int32_t SetStartMode(int32_t mode, int32_t rightsMask, const Variant& param) = 0;
    virtual void ShowModal(Variant& result) = 0;
    virtual void CloseForm(int32_t silent) = 0;
    virtual int32_t GetLoginInfo(Variant& info) = 0;
    virtual bool IsClosed() = 0;
    virtual void DoCreated();
    virtual void DoShow(QObject* sender);
    virtual void DoHide(QObject* sender);
    virtual void DoDestroy(QObject* sender);
    virtual void DoClose(QObject* sender, TCloseAction& action);
    virtual void Notify(int32_t code);
    virtual void Reserved();

    Variant WorkCenter;
    int32_t ResultCode = 0;
    Variant ResultValue;
    TNotifyEvent OnNotify;
};

// Notification codes passed to OnNotify.
enum : int32_t {
    ncCreated = 0x100,
    ncShown = 0x110,
    ncHidden = 0x120,
    ncDestroyed = 0x130,
    ncClosed = 0x140,
};

// The controller class GetController instantiates.
using TDLLControllerClass = TDLLBaseController* (*)();

} // namespace qrv
