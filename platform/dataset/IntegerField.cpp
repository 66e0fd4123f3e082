/*
 * Integer fields that reject stored values outside an inclusive range fixed at construction.
 */
#include "platform/dataset/IntegerField.h"

#include "platform/dataset/DatabaseError.h"

#include <climits>

namespace qrv::dataset {

IntegerField::IntegerField(QObject* parent) : IntegerField(dataset::FieldType::Integer, INT_MIN, INT_MAX, parent) {}

// The protected constructor lets a caller with another field type pass a narrower or wider range
// than the 32-bit default.
IntegerField::IntegerField(dataset::FieldType type, qint64 min, qint64 max, QObject* parent)
    : NumericField(type, parent), min_(min), max_(max)
{
}

void IntegerField::CheckValue(const QVariant& stored) const
{
    const qint64 v = stored.toLongLong();
    // Both bounds are inclusive: with the default range, 2147483647 passes and 2147483648 raises
    // DatabaseError naming the field and range.
    if (v < min_ || v > max_)
        throw DatabaseError(QStringLiteral("'%1' is not a valid value for field '%2'. The allowed range is %3 to %4")
                                .arg(v)
                                .arg(DisplayName())
                                .arg(min_)
                                .arg(max_));
}

} // namespace qrv::dataset
