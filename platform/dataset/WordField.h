#pragma once

#include "platform/dataset/IntegerField.h"

namespace qrv::dataset {

// A 16-bit unsigned integer.
class QRV_EXPORT WordField : public IntegerField {
    Q_OBJECT

public:
    explicit WordField(QObject* parent = nullptr);
};

} // namespace qrv::dataset
