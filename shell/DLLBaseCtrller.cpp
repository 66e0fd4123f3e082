/*
 * The default lifecycle handlers each forward one notification code to OnNotify, and none of them
 * uses its sender or close action.
 */
#include "shell/DLLBaseCtrller.h"

namespace qrv {

TDLLBaseController::TDLLBaseController() = default;

TDLLBaseController::~TDLLBaseController() = default;

void TDLLBaseController::DoCreated()
{
    Notify(ncCreated);
}

void TDLLBaseController::DoShow(QObject*)
{
    Notify(ncShown);
}

void TDLLBaseController::DoHide(QObject*)
{
    Notify(ncHidden);
}

void TDLLBaseController::DoDestroy(QObject*)
{
    Notify(ncDestroyed);
}

void TDLLBaseController::DoClose(QObject*, TCloseAction&)
{
    Notify(ncClosed);
}

void TDLLBaseController::Notify(int32_t code)
{
    // Nothing happens without a handler. The controller itself is passed as the sender.
    if (OnNotify)
        OnNotify(code, this);
}

void TDLLBaseController::Reserved() {}

} // namespace qrv
