/*
 * Reads and shows a boolean through the two ';'-separated texts of DisplayValues, with blank text
 * as Null.
 */
#include "platform/dataset/BooleanField.h"

#include "platform/automation/Variant.h"

namespace qrv::dataset {

BooleanField::BooleanField(QObject* parent) : Field(dataset::FieldType::Boolean, parent) {}

QVariant BooleanField::FromText(const QString& text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return VarNull();
    const QStringList parts = displayValues_.split(u';');
    // Matching ignores case, and an empty part never matches: with "Yes;No", " yes " gives true.
    if (!parts.value(0).isEmpty() && t.compare(parts.value(0), Qt::CaseInsensitive) == 0)
        return QVariant(true);
    if (!parts.value(1).isEmpty() && t.compare(parts.value(1), Qt::CaseInsensitive) == 0)
        return QVariant(false);
    return ToStorage(t);
}

QString BooleanField::FormatText(const QVariant& stored, bool) const
{
    if (VarIsEmptyOrNull(stored))
        return QString();
    const QStringList parts = displayValues_.split(u';');
    // The display flag is not used; with no ';' in DisplayValues, false shows as empty text.
    return stored.toBool() ? parts.value(0) : parts.value(1);
}

} // namespace qrv::dataset
