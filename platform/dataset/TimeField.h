#pragma once

#include "platform/dataset/DateTimeField.h"

namespace qrv::dataset {

// A time of day.
class QRV_EXPORT TimeField : public DateTimeField {
    Q_OBJECT

public:
    explicit TimeField(QObject* parent = nullptr);

protected:
    int DefaultDisplayWidth() const override { return 8; }
};

} // namespace qrv::dataset
