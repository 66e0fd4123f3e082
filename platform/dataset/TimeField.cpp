/*
 * Makes a date-time field typed as Time, with an 8-column default display width.
 */
#include "platform/dataset/TimeField.h"

namespace qrv::dataset {

TimeField::TimeField(QObject* parent) : DateTimeField(dataset::FieldType::Time, parent) {}

} // namespace qrv::dataset
