/*
 * A plain field that carries the Memo field type.
 */
#include "platform/dataset/MemoField.h"

namespace qrv::dataset {

MemoField::MemoField(QObject* parent) : Field(dataset::FieldType::Memo, parent) {}

} // namespace qrv::dataset
