#pragma once

#include "platform/dataset/Field.h"

namespace qrv::dataset {

// Text whose size counts characters, not bytes.
class QRV_EXPORT WideStringField : public Field {
    Q_OBJECT

public:
    explicit WideStringField(QObject* parent = nullptr);

protected:
    void CheckValue(const QVariant& stored) const override;
    int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 10; }
};

} // namespace qrv::dataset
