/*
 * Writes text the program supplies into a field whether or not the field is read-only. Typed-text
 * entry is used for numbers when asked; all other text is stored through SetAsString.
 */
#include "platform/dataset/ForcedAssignment.h"

#include "platform/dataset/Field.h"
#include "platform/dataset/GbText.h"

namespace qrv::dataset {

bool ForcedAssignment::Assign(Field* field, const QString& text, bool numericAsEditText)
{
    if (!field)
        return false;
    // The destructor puts the saved flag back on every exit, including an exception from SetText
    // or SetAsString.
    struct RestoreReadOnly {
        Field* f;
        bool readOnly;
        ~RestoreReadOnly() { f->SetReadOnly(readOnly); }
    } restore{field, field->ReadOnly()};
    field->SetReadOnly(false);
    const FieldType type = field->DataType();
    // LargeInt, Word, Currency, BCD and the other types always take the string path below.
    const bool number = type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Float;
    if (numericAsEditText && number) {
        field->SetText(text);
        return true;
    }
    QString value = text;
    // Size 0 means no cut. Example: a String of size 4 holding two GB characters and a letter
    // keeps the characters (2+2 bytes) and loses the letter. A WideString of size 3 given "abcd"
    // keeps "abc".
    if (field->Size() > 0) {
        if (type == FieldType::String || type == FieldType::FixedChar)
            value.truncate(GbText::FitLength(value, field->Size()));
        else if (type == FieldType::WideString && value.toUcs4().size() > field->Size())
            value = QString::fromUcs4(reinterpret_cast<const char32_t*>(value.toUcs4().constData()), field->Size());
    }
    field->SetAsString(value);
    return true;
}

} // namespace qrv::dataset
