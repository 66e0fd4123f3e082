/*
 * The public constructor passes the Float type on to the protected one.
 */
#include "platform/dataset/FloatField.h"

namespace qrv::dataset {

FloatField::FloatField(QObject* parent) : FloatField(dataset::FieldType::Float, parent) {}

FloatField::FloatField(dataset::FieldType type, QObject* parent) : NumericField(type, parent) {}

} // namespace qrv::dataset
