/*
 * A StringField built with the FixedChar column type.
 */
#include "platform/dataset/FixedCharField.h"

namespace qrv::dataset {

FixedCharField::FixedCharField(QObject* parent) : StringField(dataset::FieldType::FixedChar, parent) {}

} // namespace qrv::dataset
