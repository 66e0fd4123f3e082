/*
 * Maps each field type to the lowercase name a packet uses and back, through one shared table, and
 * tells which types hold a number. Both name lookups scan that table in order, so a type or name
 * missing from it falls to the Unknown case.
 */
#include "platform/dataset/DataSetTypes.h"

#include <array>
#include <utility>

namespace qrv::dataset {

namespace {

// One entry per type except Unknown, so Unknown has no packet name of its own.
constexpr std::array<std::pair<FieldType, const char*>, 17> kNames{{
    {FieldType::String, "string"},
    {FieldType::FixedChar, "fixedchar"},
    {FieldType::WideString, "widestring"},
    {FieldType::SmallInt, "smallint"},
    {FieldType::Integer, "integer"},
    {FieldType::Word, "word"},
    {FieldType::LargeInt, "largeint"},
    {FieldType::Float, "float"},
    {FieldType::Currency, "currency"},
    {FieldType::BCD, "bcd"},
    {FieldType::Boolean, "boolean"},
    {FieldType::Date, "date"},
    {FieldType::Time, "time"},
    {FieldType::DateTime, "datetime"},
    {FieldType::Memo, "memo"},
    {FieldType::Blob, "blob"},
    {FieldType::DataSet, "dataset"},
}};

} // namespace

// Boolean, the date and time types, text, memo, blob and nested datasets all fall to false.
bool IsNumericType(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: return true;
    default: return false;
    }
}

// Unknown, or any type not in the table, gives "unknown".
QString FieldTypeName(FieldType type)
{
    for (const auto& [t, name] : kNames)
        if (t == type)
            return QString::fromLatin1(name);
    return QStringLiteral("unknown");
}

// Matching ignores case, so "Integer" gives Integer; "unknown" matches no entry and comes back as
// Unknown, which keeps FieldTypeName(Unknown) round-tripping.
FieldType FieldTypeFromName(const QString& name)
{
    for (const auto& [t, n] : kNames)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return t;
    return FieldType::Unknown;
}

} // namespace qrv::dataset
