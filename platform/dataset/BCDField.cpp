/*
 * Starts a BCD field at four decimals, its default Size.
 */
#include "platform/dataset/BCDField.h"

namespace qrv::dataset {

BCDField::BCDField(QObject* parent) : FloatField(dataset::FieldType::BCD, parent)
{
    SetSize(4);
}

} // namespace qrv::dataset
