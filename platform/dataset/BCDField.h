#pragma once

#include "platform/dataset/FloatField.h"

namespace qrv::dataset {

// A decimal number of a given precision; Size is the number of decimals. Values are held as
// doubles, exact for the fifteen significant digits such columns carry here.
class QRV_EXPORT BCDField : public FloatField {
    Q_OBJECT

public:
    explicit BCDField(QObject* parent = nullptr);
};

} // namespace qrv::dataset
