#pragma once

#include "platform/dataset/Field.h"

namespace qrv::dataset {

// Text with a size in bytes of code page 936 (a Chinese character takes two). A longer text is
// refused with an error the user can act on; it is never cut silently, so no typed character
// is lost. A fixed-character field pads its text with blanks to its size.
class QRV_EXPORT StringField : public Field {
    Q_OBJECT
    Q_PROPERTY(bool FixedChar READ FixedChar WRITE SetFixedChar)

public:
    explicit StringField(QObject* parent = nullptr);

    bool FixedChar() const { return fixedChar_; }
    void SetFixedChar(bool fixed) { fixedChar_ = fixed; }

protected:
    StringField(dataset::FieldType type, QObject* parent);
    QVariant ToStorage(const QVariant& value) const override;
    QVariant FromText(const QString& text) const override;
    void CheckValue(const QVariant& stored) const override;
    int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 10; }

private:
    QVariant pad(const QVariant& stored) const;
    bool fixedChar_ = false;
};

} // namespace qrv::dataset
