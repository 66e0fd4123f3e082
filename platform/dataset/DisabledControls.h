#pragma once

#include "platform/dataset/ClientDataSet.h"

#include <QPointer>

namespace qrv::dataset {

// Keeps a dataset's controls quiet for a scope and gives them their one refresh when it ends, on every
// path out of it, an exception included:
//   DisabledControls quiet(*cdsBody1);
class DisabledControls {
public:
    explicit DisabledControls(ClientDataSet& dataSet) : dataSet_(&dataSet) { dataSet.DisableControls(); }
    ~DisabledControls()
    {
        if (dataSet_)
            dataSet_->EnableControls();
    }
    DisabledControls(const DisabledControls&) = delete;
    DisabledControls& operator=(const DisabledControls&) = delete;

private:
    // A dataset freed inside the scope has no controls left to wake.
    QPointer<ClientDataSet> dataSet_;
};

} // namespace qrv::dataset
