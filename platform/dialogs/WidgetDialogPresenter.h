#pragma once

#include "platform/dialogs/DialogPresenter.h"

namespace qrv::dialogs {

// Shows each request as a modal QMessageBox on the active window.
class QRV_EXPORT WidgetDialogPresenter : public DialogPresenter {
public:
    int ShowMessage(const MessageBoxRequest& request) override;
};

} // namespace qrv::dialogs
