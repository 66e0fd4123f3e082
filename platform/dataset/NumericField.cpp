#include "platform/dataset/NumericField.h"

namespace qrv::dataset {

NumericField::NumericField(dataset::FieldType type, QObject* parent) : Field(type, parent) {}

} // namespace qrv::dataset
