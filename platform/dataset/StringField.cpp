/*
 * Implements text fields with a byte-size limit. Stored values are padded with blanks to Size for
 * fixed-character fields, and CheckValue refuses text longer than Size as measured by
 * GbText::ByteLength.
 */
#include "platform/dataset/StringField.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/GbText.h"

namespace qrv::dataset {

StringField::StringField(QObject* parent) : StringField(dataset::FieldType::String, parent) {}

StringField::StringField(dataset::FieldType type, QObject* parent) : Field(type, parent)
{
    SetSize(20);
    fixedChar_ = type == dataset::FieldType::FixedChar;
}

QVariant StringField::pad(const QVariant& stored) const
{
    // The value is left unpadded when the field is not fixed-character, when the value is empty or
    // null, or when there is no size to pad to.
    if (!fixedChar_ || VarIsEmptyOrNull(stored) || Size() <= 0)
        return stored;
    QString text = stored.toString();
    const int bytes = GbText::ByteLength(text);
    // Pads by bytes, not characters: with Size 10 and a text measuring 4 bytes, 6 blanks are
    // added. A text already at or over Size is left as is.
    if (bytes < Size())
        text += QString(Size() - bytes, u' ');
    return text;
}

QVariant StringField::ToStorage(const QVariant& value) const
{
    return pad(Field::ToStorage(value));
}

QVariant StringField::FromText(const QString& text) const
{
    return pad(text);
}

void StringField::CheckValue(const QVariant& stored) const
{
    if (Size() <= 0)
        return;
    const int bytes = GbText::ByteLength(stored.toString());
    if (bytes > Size())
        throw DatabaseError(QStringLiteral("Field '%1' holds at most %2 bytes; the text given takes %3")
                                .arg(DisplayName())
                                .arg(Size())
                                .arg(bytes));
}

} // namespace qrv::dataset
