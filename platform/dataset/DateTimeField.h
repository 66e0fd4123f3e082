#pragma once

#include "platform/dataset/Field.h"

namespace qrv::dataset {

// A date with a time of day; DisplayFormat uses the suite's date format language.
class QRV_EXPORT DateTimeField : public Field {
    Q_OBJECT

public:
    explicit DateTimeField(QObject* parent = nullptr);

protected:
    DateTimeField(dataset::FieldType type, QObject* parent);
    int DefaultDisplayWidth() const override { return 18; }
};

} // namespace qrv::dataset
