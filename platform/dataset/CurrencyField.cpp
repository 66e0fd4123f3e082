/*
 * Formats currency amounts with a default money pattern when no display format is set.
 */
#include "platform/dataset/CurrencyField.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/NumberFormat.h"

namespace qrv::dataset {

CurrencyField::CurrencyField(QObject* parent) : FloatField(dataset::FieldType::Currency, parent) {}

QString CurrencyField::FormatText(const QVariant& stored, bool display) const
{
    // Empty or null values, edit text and fields with their own display format fall back to the
    // FloatField formatting.
    if (display && DisplayFormat().isEmpty() && !VarIsEmptyOrNull(stored))
        return NumberFormat::FormatFloat(QStringLiteral("#,##0.00"), stored.toDouble());
    return FloatField::FormatText(stored, display);
}

} // namespace qrv::dataset
