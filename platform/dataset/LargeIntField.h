#pragma once

#include "platform/dataset/NumericField.h"

namespace qrv::dataset {

// A 64-bit integer.
class QRV_EXPORT LargeIntField : public NumericField {
    Q_OBJECT

public:
    explicit LargeIntField(QObject* parent = nullptr);
};

} // namespace qrv::dataset
