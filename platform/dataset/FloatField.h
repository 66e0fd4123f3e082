/*
 * A NumericField for doubles with a Precision setting, 15 unless set, also reachable as a Qt
 * property.
 */
#pragma once

#include "platform/dataset/NumericField.h"

namespace qrv::dataset {

// A double-precision number.
class QRV_EXPORT FloatField : public NumericField {
    Q_OBJECT
    Q_PROPERTY(int Precision READ Precision WRITE SetPrecision)

public:
    explicit FloatField(QObject* parent = nullptr);

    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }

protected:
    // Lets a derived class keep this behaviour under its own column type.
    FloatField(dataset::FieldType type, QObject* parent);

private:
    int precision_ = 15;
};

} // namespace qrv::dataset
