/*
 * Limits text fields by character count: CheckValue refuses any value with more code points than
 * Size.
 */
#include "platform/dataset/WideStringField.h"

#include "platform/dataset/DatabaseError.h"

namespace qrv::dataset {

WideStringField::WideStringField(QObject* parent) : Field(dataset::FieldType::WideString, parent)
{
    SetSize(20);
}

void WideStringField::CheckValue(const QVariant& stored) const
{
    const QString text = stored.toString();
    // Counted as UCS-4 code points, so a character outside the BMP counts once even though it
    // takes two QString units.
    const int length = int(text.toUcs4().size());
    if (Size() > 0 && length > Size())
        throw DatabaseError(QStringLiteral("Field '%1' holds at most %2 characters; the text given has %3")
                                .arg(DisplayName())
                                .arg(Size())
                                .arg(length));
}

} // namespace qrv::dataset
