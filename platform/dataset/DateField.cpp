/*
 * Builds a date field as a DateTimeField typed Date.
 */
#include "platform/dataset/DateField.h"

namespace qrv::dataset {

DateField::DateField(QObject* parent) : DateTimeField(dataset::FieldType::Date, parent) {}

} // namespace qrv::dataset
