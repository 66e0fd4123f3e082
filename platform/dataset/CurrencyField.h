#pragma once

#include "platform/dataset/FloatField.h"

namespace qrv::dataset {

// An amount of money: shown with thousands separators and two decimals unless a display
// format says otherwise.
class QRV_EXPORT CurrencyField : public FloatField {
    Q_OBJECT

public:
    explicit CurrencyField(QObject* parent = nullptr);

protected:
    QString FormatText(const QVariant& stored, bool display) const override;
};

} // namespace qrv::dataset
