#pragma once

#include "platform/dataset/Field.h"

namespace qrv::dataset {

// True or false, shown and typed as the two texts of DisplayValues ("True;False").
class QRV_EXPORT BooleanField : public Field {
    Q_OBJECT
    Q_PROPERTY(QString DisplayValues READ DisplayValues WRITE SetDisplayValues)

public:
    explicit BooleanField(QObject* parent = nullptr);

    QString DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const QString& values) { displayValues_ = values; }

protected:
    QVariant FromText(const QString& text) const override;
    QString FormatText(const QVariant& stored, bool display) const override;
    int DefaultDisplayWidth() const override { return 5; }

private:
    QString displayValues_ = QStringLiteral("True;False");
};

} // namespace qrv::dataset
