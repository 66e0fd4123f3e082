#pragma once

#include "platform/Export.h"
#include "platform/automation/AutomationObject.h"

#include <QString>

#include <memory>

namespace qrv::workcenter {

class WorkCenterSession;

// The validator service of the work centre: checks and lookups answered by the lookup server's
// catalogue. A failing server call raises; the client decides what to show.
class QRV_EXPORT Validator : public DispatchObject {
public:
    explicit Validator(std::shared_ptr<WorkCenterSession> session);

private:
    // Calls the lookup server's method of the same name and hands the by-reference arguments back.
    Variant forward(const QString& method, QVariantList& args, int count);

    std::shared_ptr<WorkCenterSession> session_;
    Variant productId_;
    Variant baseLimited_;
};

} // namespace qrv::workcenter
