#pragma once

#include "platform/dataset/StringField.h"

namespace qrv::dataset {

// A text column of fixed width: values are padded with blanks to the field's size.
class QRV_EXPORT FixedCharField : public StringField {
    Q_OBJECT

public:
    explicit FixedCharField(QObject* parent = nullptr);
};

} // namespace qrv::dataset
