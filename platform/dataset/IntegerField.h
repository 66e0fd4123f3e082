#pragma once

#include "platform/dataset/NumericField.h"

namespace qrv::dataset {

// A 32-bit integer; small-integer and word fields narrow the range.
class QRV_EXPORT IntegerField : public NumericField {
    Q_OBJECT

public:
    explicit IntegerField(QObject* parent = nullptr);

    qint64 MinValue() const { return min_; }
    qint64 MaxValue() const { return max_; }

protected:
    IntegerField(dataset::FieldType type, qint64 min, qint64 max, QObject* parent);
    void CheckValue(const QVariant& stored) const override;

private:
    qint64 min_;
    qint64 max_;
};

} // namespace qrv::dataset
