#pragma once

#include "platform/Export.h"

#include <QFlags>
#include <QObject>
#include <QString>

namespace qrv::dataset {

Q_NAMESPACE_EXPORT(QRV_EXPORT)

// The column types a packet can describe and a field can hold.
enum class FieldType {
    Unknown,
    String,     // text with a size in bytes of code page 936
    FixedChar,  // text padded with blanks to its size
    WideString, // text with a size in characters
    SmallInt,
    Integer,
    Word,
    LargeInt,
    Float,
    Currency,
    BCD,
    Boolean,
    Date,
    Time,
    DateTime,
    Memo,
    Blob,
    DataSet // nested rows
};
Q_ENUM_NS(FieldType)

enum class FieldKind { Data, Calculated, Lookup, InternalCalc };
Q_ENUM_NS(FieldKind)

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };
Q_ENUM_NS(DataSetState)

enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
Q_ENUM_NS(UpdateStatus)

enum class UpdateKind { Modify, Insert, Delete };
Q_ENUM_NS(UpdateKind)

// What a reconcile handler decides for a row the provider refused. Skip and Correct keep the
// change in the log for another apply; Cancel reverts the row; Merge takes the row as applied;
// Abort keeps this and every later refused row as it is and stops asking.
enum class ReconcileAction { Skip, Abort, Merge, Correct, Cancel };
Q_ENUM_NS(ReconcileAction)

enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

enum class IndexOption { Primary = 0x1, Unique = 0x2, Descending = 0x4, CaseInsensitive = 0x8 };
Q_DECLARE_FLAGS(IndexOptions, IndexOption)

// The name a packet uses for a type ("string", "integer" …), and back; Unknown for a name
// no packet may carry.
QRV_EXPORT QString FieldTypeName(FieldType type);
// Integers, floats, currencies and BCDs: the types that hold a number.
QRV_EXPORT bool IsNumericType(FieldType type);
QRV_EXPORT FieldType FieldTypeFromName(const QString& name);

} // namespace qrv::dataset

Q_DECLARE_OPERATORS_FOR_FLAGS(qrv::dataset::LocateOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(qrv::dataset::IndexOptions)
