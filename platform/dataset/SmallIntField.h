#pragma once

#include "platform/dataset/IntegerField.h"

namespace qrv::dataset {

// A 16-bit signed integer.
class QRV_EXPORT SmallIntField : public IntegerField {
    Q_OBJECT

public:
    explicit SmallIntField(QObject* parent = nullptr);
};

} // namespace qrv::dataset
