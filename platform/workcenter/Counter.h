#pragma once

#include "platform/Export.h"
#include "platform/automation/AutomationObject.h"

#include <QString>

#include <memory>

namespace qrv::workcenter {

class WorkCenterSession;

// The counter service of the work centre: system parameters and the generic server functions that
// the client calls by name through GETCOUNTER.
class QRV_EXPORT Counter : public DispatchObject {
public:
    explicit Counter(std::shared_ptr<WorkCenterSession> session);

private:
    // GetSysInfo(company) → 2 x n array: row 0 the names, row 1 the values.
    Variant getSysInfo(QVariantList& args);
    // GETCOUNTER(functionName, parameters, [CompanyID, Database]).
    Variant getCounter(QVariantList& args);

    // The database a call names, else that of the context, else the logged-in company's.
    QString database(const Variant& named, const QVariantList& context) const;

    std::shared_ptr<WorkCenterSession> session_;
};

} // namespace qrv::workcenter
