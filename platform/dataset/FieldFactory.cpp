/*
 * Maps each column type to its own field class, passing parent to that class's constructor.
 * FixedChar gets its own class although it derives from StringField. Unknown creates nothing.
 */
#include "platform/dataset/FieldFactory.h"

#include "platform/dataset/BCDField.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/BooleanField.h"
#include "platform/dataset/CurrencyField.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DateField.h"
#include "platform/dataset/DateTimeField.h"
#include "platform/dataset/FixedCharField.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/IntegerField.h"
#include "platform/dataset/LargeIntField.h"
#include "platform/dataset/MemoField.h"
#include "platform/dataset/SmallIntField.h"
#include "platform/dataset/StringField.h"
#include "platform/dataset/TimeField.h"
#include "platform/dataset/WideStringField.h"
#include "platform/dataset/WordField.h"

namespace qrv::dataset {

Field* FieldFactory::Create(FieldType type, QObject* parent)
{
    switch (type) {
    case FieldType::String: return new StringField(parent);
    case FieldType::FixedChar: return new FixedCharField(parent);
    case FieldType::WideString: return new WideStringField(parent);
    case FieldType::SmallInt: return new SmallIntField(parent);
    case FieldType::Integer: return new IntegerField(parent);
    case FieldType::Word: return new WordField(parent);
    case FieldType::LargeInt: return new LargeIntField(parent);
    case FieldType::Float: return new FloatField(parent);
    case FieldType::Currency: return new CurrencyField(parent);
    case FieldType::BCD: return new BCDField(parent);
    case FieldType::Boolean: return new BooleanField(parent);
    case FieldType::Date: return new DateField(parent);
    case FieldType::Time: return new TimeField(parent);
    case FieldType::DateTime: return new DateTimeField(parent);
    case FieldType::Memo: return new MemoField(parent);
    case FieldType::Blob: return new BlobField(parent);
    case FieldType::DataSet: return new DataSetField(parent);
    // Unknown falls out of the switch, and so does any value not listed, so callers must check for
    // a null result before using the field.
    case FieldType::Unknown: break;
    }
    return nullptr;
}

} // namespace qrv::dataset
