#pragma once

#include "platform/dataset/Field.h"

namespace qrv::dataset {

// Text of any length.
class QRV_EXPORT MemoField : public Field {
    Q_OBJECT

public:
    explicit MemoField(QObject* parent = nullptr);
};

} // namespace qrv::dataset
