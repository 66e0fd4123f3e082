#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataSetTypes.h"

class QObject;

namespace qrv::dataset {

class Field;

// Makes the field class that holds a column type; used for fields created from packet metadata.
class QRV_EXPORT FieldFactory {
public:
    static Field* Create(FieldType type, QObject* parent);
};

} // namespace qrv::dataset
