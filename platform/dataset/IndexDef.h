#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataSetTypes.h"

#include <QString>

namespace qrv::dataset {

// A named index: field names separated by ";", the fields among them that sort descending
// or without regard to case, and options that apply to all of them.
struct QRV_EXPORT IndexDef {
    QString Name;
    QString Fields;
    QString DescFields;
    QString CaseInsFields;
    IndexOptions Options;
};

} // namespace qrv::dataset
