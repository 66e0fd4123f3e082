/*
 * A date-only field that keeps the date-time behaviour and overrides only its default display
 * width, 10 instead of 18.
 */
#pragma once

#include "platform/dataset/DateTimeField.h"

namespace qrv::dataset {

// A calendar date.
class QRV_EXPORT DateField : public DateTimeField {
    Q_OBJECT

public:
    explicit DateField(QObject* parent = nullptr);

protected:
    int DefaultDisplayWidth() const override { return 10; }
};

} // namespace qrv::dataset
