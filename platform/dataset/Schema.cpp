/*
 * Builds a Schema from a packet's field descriptions, checking names and types and recursing into
 * dataset fields to build their nested schemas. ToFields turns a schema back into field
 * descriptions. StorageOf maps each field type to the storage its values take in a packed row.
 */
#include "platform/dataset/Schema.h"

#include "platform/dataset/DatabaseError.h"

#include <QSet>

namespace qrv::dataset {

StorageKind StorageOf(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Memo: return StorageKind::Text;
    case FieldType::Blob: return StorageKind::Bytes;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt: return StorageKind::Integer;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: return StorageKind::Float;
    case FieldType::Boolean: return StorageKind::Boolean;
    case FieldType::Date: return StorageKind::Date;
    case FieldType::Time: return StorageKind::Time;
    case FieldType::DateTime: return StorageKind::DateTime;
    case FieldType::DataSet: return StorageKind::Nested;
    case FieldType::Unknown: break;
    }
    // Reached only for Unknown or a value outside the listed types; such columns fall back to Text
    // storage.
    return StorageKind::Text;
}

int Schema::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (columns[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::shared_ptr<const Schema> Schema::FromFields(const std::vector<FieldDesc>& fields)
{
    auto schema = std::make_shared<Schema>();
    QSet<QString> names;
    for (const FieldDesc& f : fields) {
        if (f.name.trimmed().isEmpty())
            throw DatabaseError(QStringLiteral("Malformed data packet: a field has no name"));
        // Names are compared upper-cased, so "Qty" and "QTY" count as a duplicate, matching the
        // case-blind lookup in IndexOf.
        const QString key = f.name.toUpper();
        if (names.contains(key))
            throw DatabaseError(QStringLiteral("Malformed data packet: field \"%1\" appears twice").arg(f.name));
        names.insert(key);
        // Besides Unknown, any value below zero or above DataSet is refused here, before StorageOf
        // sees it.
        if (f.type == FieldType::Unknown || int(f.type) < 0 || int(f.type) > int(FieldType::DataSet))
            throw DatabaseError(QStringLiteral("Malformed data packet: field \"%1\" has an unknown type").arg(f.name));
        Column c;
        c.name = f.name;
        c.type = f.type;
        c.storage = StorageOf(f.type);
        c.size = f.size;
        c.required = f.required;
        if (f.type == FieldType::DataSet) {
            // Read before the push below, so the first dataset column gets 0 and the second gets
            // 1, matching each one's place in nestedColumns.
            c.nestedIndex = int(schema->nestedColumns.size());
            c.nested = FromFields(f.fields);
            // Count() is taken before this column is added, so it is this column's own index. A
            // nested schema's errors propagate out of the recursive call above.
            schema->nestedColumns.push_back(schema->Count());
        }
        schema->columns.push_back(std::move(c));
    }
    return schema;
}

std::vector<FieldDesc> Schema::ToFields() const
{
    std::vector<FieldDesc> fields;
    for (const Column& c : columns) {
        FieldDesc f;
        f.name = c.name;
        f.type = c.type;
        f.size = c.size;
        f.required = c.required;
        if (c.nested)
            f.fields = c.nested->ToFields();
        fields.push_back(std::move(f));
    }
    return fields;
}

} // namespace qrv::dataset
