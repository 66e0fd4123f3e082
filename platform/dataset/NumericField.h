#pragma once

#include "platform/dataset/Field.h"

namespace qrv::dataset {

// The common base of number fields: DisplayFormat and EditFormat are number formats
// ("#,##0.00") for them.
class QRV_EXPORT NumericField : public Field {
    Q_OBJECT

protected:
    NumericField(dataset::FieldType type, QObject* parent);
};

} // namespace qrv::dataset
