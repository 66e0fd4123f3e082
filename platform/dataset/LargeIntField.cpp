/*
 * A numeric field that carries the LargeInt field type.
 */
#include "platform/dataset/LargeIntField.h"

namespace qrv::dataset {

LargeIntField::LargeIntField(QObject* parent) : NumericField(dataset::FieldType::LargeInt, parent) {}

} // namespace qrv::dataset
