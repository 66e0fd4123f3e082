/*
 * The public constructor delegates with DateTime; subclasses such as DateField pass their own
 * type.
 */
#include "platform/dataset/DateTimeField.h"

namespace qrv::dataset {

DateTimeField::DateTimeField(QObject* parent) : DateTimeField(dataset::FieldType::DateTime, parent) {}

DateTimeField::DateTimeField(dataset::FieldType type, QObject* parent) : Field(type, parent) {}

} // namespace qrv::dataset
