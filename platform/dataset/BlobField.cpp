/*
 * Makes a Field of type Blob; it adds nothing else.
 */
#include "platform/dataset/BlobField.h"

namespace qrv::dataset {

BlobField::BlobField(QObject* parent) : Field(dataset::FieldType::Blob, parent) {}

} // namespace qrv::dataset
