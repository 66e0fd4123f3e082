/*
 * Makes a signed 16-bit integer field by giving IntegerField the bounds -32768 and 32767.
 */
#include "platform/dataset/SmallIntField.h"

namespace qrv::dataset {

SmallIntField::SmallIntField(QObject* parent) : IntegerField(dataset::FieldType::SmallInt, -32768, 32767, parent) {}

} // namespace qrv::dataset
