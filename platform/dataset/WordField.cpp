#include "platform/dataset/WordField.h"

namespace qrv::dataset {

WordField::WordField(QObject* parent) : IntegerField(dataset::FieldType::Word, 0, 65535, parent) {}

} // namespace qrv::dataset
