#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/Delta.h"

#include <functional>

namespace qrv::dataset {

class ClientDataSet;

// The events of a dataset, fired in the fixed order the event order tests write down. A Before
// event may throw (the silent abort included) to refuse the operation; the dataset is left as
// it was.
struct QRV_EXPORT DataSetEvents {
    using Handler = std::function<void(ClientDataSet& dataSet)>;
    using ReconcileHandler = std::function<void(ClientDataSet& dataSet, const ReconcileError& error,
                                                UpdateKind updateKind, ReconcileAction& action)>;

    Handler BeforeOpen;
    Handler AfterOpen;
    Handler BeforeClose;
    Handler AfterClose;
    Handler BeforeInsert;
    Handler AfterInsert;
    Handler BeforeEdit;
    Handler AfterEdit;
    Handler BeforePost;
    Handler AfterPost;
    Handler BeforeCancel;
    Handler AfterCancel;
    Handler BeforeDelete;
    Handler AfterDelete;
    Handler BeforeScroll;
    Handler AfterScroll;
    Handler OnNewRecord;
    Handler OnCalcFields;
    ReconcileHandler OnReconcileError;
};

} // namespace qrv::dataset
