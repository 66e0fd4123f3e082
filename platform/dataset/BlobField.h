#pragma once

#include "platform/dataset/Field.h"

namespace qrv::dataset {

// Bytes of any length.
class QRV_EXPORT BlobField : public Field {
    Q_OBJECT

public:
    explicit BlobField(QObject* parent = nullptr);
};

} // namespace qrv::dataset
