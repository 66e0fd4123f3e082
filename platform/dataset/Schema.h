#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/Packet.h"

#include <QString>

#include <memory>
#include <vector>

namespace qrv::dataset {

// How a column's values are held in a packed row; field types of one kind share a storage.
enum class StorageKind : quint8 { Text, Bytes, Integer, Float, Boolean, Date, Time, DateTime, Nested };

QRV_EXPORT StorageKind StorageOf(FieldType type);

class Schema;

struct QRV_EXPORT Column {
    QString name;
    FieldType type = FieldType::Unknown;
    StorageKind storage = StorageKind::Text;
    int size = 0;
    bool required = false;
    int nestedIndex = -1; // position among the dataset columns
    std::shared_ptr<const Schema> nested;
};

// The columns of one level of rows, shared by every cursor on them.
class QRV_EXPORT Schema {
public:
    std::vector<Column> columns;
    std::vector<int> nestedColumns; // column index of each dataset column, in order

    int Count() const { return int(columns.size()); }
    // Column index by name without regard to case, -1 when there is none.
    int IndexOf(const QString& name) const;
    // Raises DatabaseError naming the packet's fault (unknown type, duplicate name).
    static std::shared_ptr<const Schema> FromFields(const std::vector<FieldDesc>& fields);
    std::vector<FieldDesc> ToFields() const;
};

} // namespace qrv::dataset
