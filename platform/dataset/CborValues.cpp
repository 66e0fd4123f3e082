#include "platform/dataset/CborValues.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace qrv::dataset {

namespace {

// RFC 8943 full-date, RFC 8949 date/time string, and our own tag for a time of day.
constexpr quint64 kTagDate = 1004;
constexpr quint64 kTagDateTime = 0;
constexpr quint64 kTagTime = 40001;

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");

} // namespace

void CborValues::WriteValue(QCborStreamWriter& w, const QVariant& value)
{
    if (VarIsEmptyOrNull(value)) {
        w.append(nullptr);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::QString: w.append(value.toString()); return;
    case QMetaType::Bool: w.append(value.toBool()); return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long: w.append(qint64(value.toLongLong())); return;
    case QMetaType::ULongLong: w.append(quint64(value.toULongLong())); return;
    case QMetaType::Double:
    case QMetaType::Float: w.append(value.toDouble()); return;
    case QMetaType::QByteArray: w.appendByteString(value.toByteArray().constData(), value.toByteArray().size()); return;
    case QMetaType::QDate:
        w.append(QCborTag(kTagDate));
        w.append(value.toDate().toString(Qt::ISODate));
        return;
    case QMetaType::QTime:
        w.append(QCborTag(kTagTime));
        w.append(value.toTime().toString(kTimeFormat));
        return;
    case QMetaType::QDateTime:
        w.append(QCborTag(kTagDateTime));
        w.append(value.toDateTime().toString(kDateTimeFormat));
        return;
    default: w.append(value.toString()); return;
    }
}

void CborValues::WriteFields(QCborStreamWriter& w, const std::vector<FieldDesc>& fields)
{
    w.startArray(quint64(fields.size()));
    for (const FieldDesc& f : fields) {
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
            WriteFields(w, f.fields);
        }
        w.endMap();
    }
    w.endArray();
}

CborValues::Reader::Reader(const QByteArray& bytes, QString what)
    : r_(bytes), bytes_(bytes), what_(std::move(what)), size_(bytes.size())
{
    if (bytes.isEmpty())
        Fail(QStringLiteral("no bytes"));
    check();
}

void CborValues::Reader::Fail(const QString& detail) const
{
    throw DatabaseError(what_ + QStringLiteral(": ") + detail);
}

void CborValues::Reader::check()
{
    // The data may end only after the outermost item.
    if (r_.lastError() == QCborError::EndOfFile && depth_ > 0)
        Fail(QStringLiteral("the data ends early"));
    if (r_.lastError() != QCborError::NoError && r_.lastError() != QCborError::EndOfFile)
        Fail(QStringLiteral("bad encoding (%1)").arg(r_.lastError().toString()));
}

void CborValues::Reader::EnterArray()
{
    if (!r_.isArray())
        Fail(QStringLiteral("an array was expected"));
    r_.enterContainer();
    ++depth_;
    check();
}

void CborValues::Reader::EnterMap()
{
    if (!r_.isMap())
        Fail(QStringLiteral("a map was expected"));
    r_.enterContainer();
    ++depth_;
    check();
}

bool CborValues::Reader::HasNext()
{
    check();
    const bool more = r_.hasNext();
    check();
    if (more && r_.type() == QCborStreamReader::Invalid)
        Fail(QStringLiteral("the data ends early"));
    return more;
}

void CborValues::Reader::Leave()
{
    while (r_.hasNext())
        Skip();
    if (!r_.leaveContainer())
        Fail(QStringLiteral("a container ends early"));
    --depth_;
    check();
}

bool CborValues::Reader::IsArray()
{
    return r_.isArray();
}

qsizetype CborValues::Reader::Length()
{
    return (r_.isArray() || r_.isMap()) && r_.isLengthKnown() ? qsizetype(r_.length()) : -1;
}

bool CborValues::Reader::IsNull()
{
    return r_.isNull() || r_.isUndefined();
}

QString CborValues::Reader::ReadString()
{
    if (!r_.isString())
        Fail(QStringLiteral("a text was expected"));
    QString text;
    auto chunk = r_.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        text += chunk.data;
        chunk = r_.readString();
    }
    if (chunk.status == QCborStreamReader::Error)
        Fail(QStringLiteral("a text is cut short"));
    return text;
}

qint64 CborValues::Reader::ReadInteger()
{
    if (!r_.isInteger())
        Fail(QStringLiteral("an integer was expected"));
    const qint64 v = qint64(r_.toInteger());
    r_.next();
    check();
    return v;
}

bool CborValues::Reader::ReadBool()
{
    if (!r_.isBool())
        Fail(QStringLiteral("a boolean was expected"));
    const bool v = r_.toBool();
    r_.next();
    check();
    return v;
}

QVariant CborValues::Reader::ReadValue()
{
    check();
    switch (r_.type()) {
    case QCborStreamReader::Invalid: Fail(QStringLiteral("the data ends early"));
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger: return QVariant(qlonglong(ReadInteger()));
    case QCborStreamReader::String: return QVariant(ReadString());
    case QCborStreamReader::ByteArray: {
        QByteArray bytes;
        auto chunk = r_.readByteArray();
        while (chunk.status == QCborStreamReader::Ok) {
            bytes += chunk.data;
            chunk = r_.readByteArray();
        }
        if (chunk.status == QCborStreamReader::Error)
            Fail(QStringLiteral("a byte string is cut short"));
        return QVariant(bytes);
    }
    case QCborStreamReader::Float16:
    case QCborStreamReader::Float:
    case QCborStreamReader::Double: {
        double v = r_.isDouble() ? r_.toDouble() : r_.isFloat() ? double(r_.toFloat()) : double(r_.toFloat16());
        r_.next();
        check();
        return QVariant(v);
    }
    case QCborStreamReader::SimpleType: {
        if (r_.isBool())
            return QVariant(ReadBool());
        const bool nullish = r_.isNull() || r_.isUndefined();
        if (!nullish)
            Fail(QStringLiteral("an unknown simple value"));
        r_.next();
        check();
        return VarNull();
    }
    case QCborStreamReader::Tag: {
        const quint64 tag = quint64(r_.toTag());
        r_.next();
        check();
        const QString text = ReadString();
        if (tag == kTagDate) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid())
                Fail(QStringLiteral("bad date \"%1\"").arg(text));
            return QVariant(d);
        }
        if (tag == kTagTime) {
            QTime t = QTime::fromString(text, kTimeFormat);
            if (!t.isValid())
                t = QTime::fromString(text, Qt::ISODateWithMs);
            if (!t.isValid())
                Fail(QStringLiteral("bad time \"%1\"").arg(text));
            return QVariant(t);
        }
        if (tag == kTagDateTime) {
            QDateTime dt = QDateTime::fromString(text, kDateTimeFormat);
            if (!dt.isValid())
                dt = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!dt.isValid())
                Fail(QStringLiteral("bad date-time \"%1\"").arg(text));
            return QVariant(dt);
        }
        Fail(QStringLiteral("unknown tag %1").arg(tag));
    }
    default: Fail(QStringLiteral("a value was expected"));
    }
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
        f.type = FieldTypeFromName(typeName);
        if (f.type == FieldType::Unknown)
            Fail(QStringLiteral("field \"%1\" has an unknown type \"%2\"").arg(f.name, typeName));
        fields.push_back(std::move(f));
    }
    Leave();
    return fields;
}

void CborValues::Reader::Skip()
{
    check();
    if (!r_.next())
        Fail(QStringLiteral("an item is cut short"));
    check();
}

QByteArray CborValues::Reader::TakeItem()
{
    check();
    const qint64 start = r_.currentOffset();
    Skip();
    return bytes_.mid(start, r_.currentOffset() - start);
}

QByteArray CborValues::Reader::TakeRest()
{
    check();
    return bytes_.mid(r_.currentOffset());
}

void CborValues::Reader::ExpectEnd()
{
    check();
    if (r_.currentOffset() < size_)
        Fail(QStringLiteral("bytes follow the end"));
}

} // namespace qrv::dataset
