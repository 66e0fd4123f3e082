/*
 * Writes field values and field descriptions as CBOR and reads them back through a Reader that
 * wraps the wire reader. Every failure of the wrapped reader comes back through Fail, which raises
 * DatabaseError prefixed with what the bytes were, so callers see one error type. Field
 * descriptions are arrays of maps with name, type, size, required and, only when present, nested
 * fields. The reader accepts those keys in any order and skips unknown ones.
 */
#include "platform/dataset/CborValues.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/wire/WireWriter.h"

namespace qrv::dataset {

namespace {

// What a field can hold travels in its own wire form; anything else as its text.
bool HasWireForm(const QVariant& value)
{
    // Lists the scalar types a stored field can hold; any other type, a list say, goes out as its
    // text.
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime: return true;
    default: return false;
    }
}

} // namespace

void CborValues::WriteValue(QCborStreamWriter& w, const QVariant& value)
{
    // A field is never Empty: both travel as null.
    if (VarIsEmptyOrNull(value))
        w.append(nullptr);
    else if (HasWireForm(value))
        wire::WireWriter::WriteValue(w, value);
    else
        w.append(value.toString());
}

void CborValues::WriteFields(QCborStreamWriter& w, const std::vector<FieldDesc>& fields)
{
    w.startArray(quint64(fields.size()));
    for (const FieldDesc& f : fields) {
        // The map length must match the pairs written below: four, plus one when there are nested
        // fields.
        w.startMap(f.fields.empty() ? 4 : 5);
        w.append(QLatin1String("name"));
        w.append(f.name);
        w.append(QLatin1String("type"));
        w.append(FieldTypeName(f.type));
        w.append(QLatin1String("size"));
        w.append(qint64(f.size));
        w.append(QLatin1String("required"));
        w.append(f.required);
        if (!f.fields.empty()) {
            w.append(QLatin1String("fields"));
            // Nested fields recurse with the same layout.
            WriteFields(w, f.fields);
        }
        w.endMap();
    }
    w.endArray();
}

// The wire reader's error handler ends in Fail, so malformed input throws DatabaseError instead of
// returning.
CborValues::Reader::Reader(const QByteArray& bytes, QString what, wire::WireLimits limits)
    : what_(std::move(what)), r_(bytes, limits, [this](const QString& detail, qint64) { Fail(detail); })
{
    // An empty input fails at once rather than at the first read.
    if (bytes.isEmpty())
        Fail(QStringLiteral("no bytes"));
}

void CborValues::Reader::Fail(const QString& detail) const
{
    throw DatabaseError(what_ + QStringLiteral(": ") + detail);
}

void CborValues::Reader::EnterArray()
{
    r_.EnterArray();
}

void CborValues::Reader::EnterMap()
{
    r_.EnterMap();
}

bool CborValues::Reader::HasNext()
{
    return r_.HasNext();
}

void CborValues::Reader::Leave()
{
    r_.LeaveSkipping();
}

bool CborValues::Reader::IsArray()
{
    return r_.IsArray();
}

qsizetype CborValues::Reader::Length()
{
    return r_.Length();
}

bool CborValues::Reader::IsNull()
{
    return r_.IsNull();
}

QString CborValues::Reader::ReadString()
{
    return r_.ReadText();
}

qint64 CborValues::Reader::ReadInteger()
{
    return r_.ReadInteger();
}

bool CborValues::Reader::ReadBool()
{
    return r_.ReadBool();
}

QVariant CborValues::Reader::ReadValue()
{
    // Only a scalar can be a value; an array or map in its place fails.
    if (r_.IsArray() || r_.IsMap())
        Fail(QStringLiteral("a value was expected"));
    const QVariant v = r_.Read();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    // Every integer comes back as qlonglong, whatever width it was read in. An unsigned 64-bit one
    // fails, and since Fail throws, it does not fall through.
    case QMetaType::LongLong: return QVariant(qlonglong(v.toLongLong()));
    case QMetaType::ULongLong: Fail(QStringLiteral("an integer out of range"));
    // A field holds no invalid date or time: what is not one is null, as the row reader has it.
    case QMetaType::QDate: return v.toDate().isValid() ? v : VarNull();
    case QMetaType::QTime: return v.toTime().isValid() ? v : VarNull();
    case QMetaType::QDateTime: return v.toDateTime().isValid() ? v : VarNull();
    default: break;
    }
    // A field has no Empty; an undefined value reads as null.
    return VarIsEmpty(v) ? VarNull() : v;
}

std::vector<FieldDesc> CborValues::Reader::ReadFields()
{
    std::vector<FieldDesc> fields;
    EnterArray();
    while (HasNext()) {
        FieldDesc f;
        QString typeName;
        EnterMap();
        while (HasNext()) {
            // Keys may come in any order, and unknown ones are skipped with their values.
            const QString key = ReadString();
            if (key == QLatin1String("name"))
                f.name = ReadString();
            else if (key == QLatin1String("type"))
                typeName = ReadString();
            else if (key == QLatin1String("size"))
                f.size = int(ReadInteger());
            else if (key == QLatin1String("required"))
                f.required = ReadBool();
            else if (key == QLatin1String("fields"))
                f.fields = ReadFields();
            else
                Skip();
        }
        Leave();
        // The type is resolved after the whole map is read, since the type key may come anywhere
        // in it; a type it does not know fails with the field's name.
        f.type = FieldTypeFromName(typeName);
        if (f.type == FieldType::Unknown)
            Fail(QStringLiteral("field \"%1\" has an unknown type \"%2\"").arg(f.name, typeName));
        fields.push_back(std::move(f));
    }
    // Leaves the outer array after its last description.
    Leave();
    return fields;
}

void CborValues::Reader::Skip()
{
    r_.Skip();
}

QByteArray CborValues::Reader::TakeItem()
{
    return r_.TakeItem();
}

QByteArray CborValues::Reader::TakeRest()
{
    return r_.TakeRest();
}

void CborValues::Reader::ExpectEnd()
{
    r_.Finish();
}

} // namespace qrv::dataset
