#include "platform/transport/VariantCbor.h"

#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/transport/TransportErrors.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <limits>

namespace qrv::transport {

namespace {
// Standard tags: 0 date/time text (RFC 8949), 40 multi-dimensional array (RFC 8746), 100 days
// since 1970-01-01 (RFC 8943). No standard tag holds a bare time of day, so we use our own.
constexpr quint64 kTagDateTime = 0;
constexpr quint64 kTagArrayND = 40;
constexpr quint64 kTagEpochDays = 100;
constexpr quint64 kTagTimeOfDay = 0x51525601;

constexpr qint64 kUnixEpochJulianDay = 2440588;
// Far beyond any QDate, small enough that adding the epoch cannot overflow.
constexpr qint64 kMaxEpochDays = qint64(1) << 40;
} // namespace

VariantCborWriter::VariantCborWriter(QByteArray* out) : writer_(out) {}

void VariantCborWriter::WriteList(const QVariantList& values)
{
    writer_.startArray(quint64(values.size()));
    for (const Variant& v : values)
        Write(v);
    writer_.endArray();
}

void VariantCborWriter::Write(const Variant& value)
{
    if (VarIsEmpty(value)) {
        writer_.append(QCborSimpleType::Undefined);
        return;
    }
    if (VarIsNull(value)) {
        writer_.appendNull();
        return;
    }
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Bool: writer_.append(value.toBool()); return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::LongLong: writer_.append(value.toLongLong()); return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong: writer_.append(value.toULongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: writer_.append(value.toDouble()); return;
    case QMetaType::QString:
    case QMetaType::QChar: writer_.append(value.toString()); return;
    case QMetaType::QByteArray: writer_.append(value.toByteArray()); return;
    case QMetaType::QVariantList: WriteList(value.toList()); return;
    case QMetaType::QStringList: {
        const QStringList items = value.toStringList();
        writer_.startArray(quint64(items.size()));
        for (const QString& s : items)
            writer_.append(s);
        writer_.endArray();
        return;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        writer_.append(QCborTag(kTagEpochDays));
        if (d.isValid())
            writer_.append(d.toJulianDay() - kUnixEpochJulianDay);
        else
            writer_.appendNull();
        return;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        writer_.append(QCborTag(kTagTimeOfDay));
        if (t.isValid())
            writer_.append(qint64(t.msecsSinceStartOfDay()));
        else
            writer_.appendNull();
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Years outside 0..9999 have no ISO text; the ERP's dates never go there.
        const QString text = dt.isValid() ? dt.toString(Qt::ISODateWithMs) : QString();
        if (dt.isValid() && text.isEmpty())
            throw AutomationError(
                QStringLiteral("The date %1 cannot be sent to the application server").arg(dt.date().toString()));
        writer_.append(QCborTag(kTagDateTime));
        writer_.append(text);
        return;
    }
    default: break;
    }
    if (type == QMetaType::fromType<VarArray2D>()) {
        const auto array = value.value<VarArray2D>();
        writer_.append(QCborTag(kTagArrayND));
        writer_.startArray(2);
        writer_.startArray(2);
        writer_.append(qint64(array.Count(1)));
        writer_.append(qint64(array.Count(2)));
        writer_.endArray();
        writer_.startArray(quint64(array.Count(1)) * quint64(array.Count(2)));
        for (int i = 0; i < array.Count(1); ++i)
            for (int j = 0; j < array.Count(2); ++j)
                Write(array.At(i, j));
        writer_.endArray();
        writer_.endArray();
        return;
    }
    if (type == QMetaType::fromType<DispatchHolder>())
        throw AutomationError(
            QStringLiteral("An automation object cannot be passed to or from the application server"));
    throw AutomationError(
        QStringLiteral("A value of type %1 cannot be passed to the application server").arg(type.name()));
}

VariantCborReader::VariantCborReader(const QByteArray& data, CborLimits limits)
    : data_(data), reader_(data_), limits_(limits)
{
}

void VariantCborReader::fail(const QString& what) const
{
    throw ProtocolError(QStringLiteral("Malformed message at byte %1: %2").arg(reader_.currentOffset()).arg(what));
}

void VariantCborReader::checkReader() const
{
    if (reader_.lastError() != QCborError::NoError)
        fail(reader_.lastError().toString());
}

void VariantCborReader::countItem()
{
    if (++items_ > limits_.maxItems)
        fail(QStringLiteral("more than %1 values").arg(limits_.maxItems));
}

void VariantCborReader::enter()
{
    if (depth_ + 1 > limits_.maxDepth)
        fail(QStringLiteral("nested deeper than %1").arg(limits_.maxDepth));
    // Every element takes at least one byte, so a longer count is a lie we need not allocate for.
    if (reader_.isLengthKnown() && reader_.length() > quint64(data_.size() - reader_.currentOffset()))
        fail(QStringLiteral("container longer than the message"));
}

Variant VariantCborReader::Read()
{
    checkReader();
    countItem();
    switch (reader_.type()) {
    case QCborStreamReader::UnsignedInteger: {
        const quint64 n = reader_.toUnsignedInteger();
        reader_.next();
        if (n <= quint64(std::numeric_limits<int>::max()))
            return Variant(int(n));
        if (n <= quint64(std::numeric_limits<qint64>::max()))
            return Variant(qint64(n));
        return Variant(qulonglong(n));
    }
    case QCborStreamReader::NegativeInteger: {
        const quint64 magnitude = quint64(reader_.toNegativeInteger());
        reader_.next();
        // toNegativeInteger gives -value, so 0 means the magnitude wrapped around 2^64.
        if (magnitude == 0 || magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
            fail(QStringLiteral("integer below the 64-bit range"));
        const qint64 n = qint64(0 - magnitude);
        if (n >= std::numeric_limits<int>::min())
            return Variant(int(n));
        return Variant(n);
    }
    case QCborStreamReader::ByteArray: return Variant(readBytes());
    case QCborStreamReader::String: return Variant(ReadText());
    case QCborStreamReader::Array: {
        --items_; // the array itself is not an element; its items are counted
        return Variant(readArrayBody());
    }
    case QCborStreamReader::Tag: return readTagged();
    case QCborStreamReader::SimpleType: {
        const QCborSimpleType s = reader_.toSimpleType();
        reader_.next();
        switch (s) {
        case QCborSimpleType::False: return Variant(false);
        case QCborSimpleType::True: return Variant(true);
        case QCborSimpleType::Null: return VarNull();
        case QCborSimpleType::Undefined: return VarEmpty();
        default: fail(QStringLiteral("unknown simple value %1").arg(int(s)));
        }
    }
    case QCborStreamReader::Float16: {
        const double d = double(reader_.toFloat16());
        reader_.next();
        return Variant(d);
    }
    case QCborStreamReader::Float: {
        const double d = double(reader_.toFloat());
        reader_.next();
        return Variant(d);
    }
    case QCborStreamReader::Double: {
        const double d = reader_.toDouble();
        reader_.next();
        return Variant(d);
    }
    case QCborStreamReader::Map: fail(QStringLiteral("a map is not a value"));
    case QCborStreamReader::Invalid: fail(QStringLiteral("truncated or invalid data"));
    }
    fail(QStringLiteral("unknown item"));
}

QVariantList VariantCborReader::readArrayBody()
{
    enter();
    QVariantList list;
    if (reader_.isLengthKnown())
        list.reserve(qsizetype(reader_.length()));
    if (!reader_.enterContainer())
        fail(QStringLiteral("cannot enter array"));
    ++depth_;
    while (reader_.hasNext())
        list.append(Read());
    checkReader();
    if (!reader_.leaveContainer())
        fail(QStringLiteral("unterminated array"));
    --depth_;
    return list;
}

QByteArray VariantCborReader::readBytes()
{
    QByteArray out;
    for (;;) {
        const qsizetype chunk = reader_.currentStringChunkSize();
        if (chunk < 0 || chunk > data_.size() - reader_.currentOffset())
            fail(QStringLiteral("string longer than the message"));
        auto r = reader_.readByteArray();
        if (r.status == QCborStreamReader::EndOfString)
            return out;
        if (r.status != QCborStreamReader::Ok)
            fail(QStringLiteral("bad byte string"));
        out += r.data;
    }
}

QString VariantCborReader::ReadText()
{
    checkReader();
    if (!reader_.isString())
        fail(QStringLiteral("text expected"));
    QString out;
    for (;;) {
        const qsizetype chunk = reader_.currentStringChunkSize();
        if (chunk < 0 || chunk > data_.size() - reader_.currentOffset())
            fail(QStringLiteral("string longer than the message"));
        auto r = reader_.readString();
        if (r.status == QCborStreamReader::EndOfString)
            return out;
        if (r.status != QCborStreamReader::Ok)
            fail(QStringLiteral("bad text string"));
        out += r.data;
    }
}

Variant VariantCborReader::readTagged()
{
    const quint64 tag = quint64(reader_.toTag());
    reader_.next();
    checkReader();
    switch (tag) {
    case kTagEpochDays:
    case kTagTimeOfDay: {
        if (NextIsNull()) {
            SkipNull();
            return tag == kTagEpochDays ? Variant(QDate()) : Variant(QTime());
        }
        const qint64 n = ReadInteger();
        if (tag == kTagTimeOfDay) {
            if (n < 0 || n >= 24 * 3600 * 1000)
                fail(QStringLiteral("time of day out of range"));
            return Variant(QTime::fromMSecsSinceStartOfDay(int(n)));
        }
        if (n < -kMaxEpochDays || n > kMaxEpochDays)
            fail(QStringLiteral("date out of range"));
        const QDate d = QDate::fromJulianDay(n + kUnixEpochJulianDay);
        if (!d.isValid())
            fail(QStringLiteral("date out of range"));
        return Variant(d);
    }
    case kTagDateTime: {
        const QString text = ReadText();
        if (text.isEmpty())
            return Variant(QDateTime());
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            fail(QStringLiteral("bad date and time"));
        return Variant(dt);
    }
    case kTagArrayND: {
        EnterArray(2);
        EnterArray(2);
        const qint64 count1 = ReadInteger();
        const qint64 count2 = ReadInteger();
        LeaveArray();
        if (!reader_.isArray())
            fail(QStringLiteral("array elements expected"));
        const QVariantList cells = readArrayBody();
        LeaveArray();
        if (count1 < 0 || count2 < 0 || count1 > std::numeric_limits<int>::max() ||
            count2 > std::numeric_limits<int>::max() || count1 * count2 != cells.size())
            fail(QStringLiteral("array extents do not match its elements"));
        VarArray2D array{int(count1), int(count2)};
        for (int i = 0; i < count1; ++i)
            for (int j = 0; j < count2; ++j)
                array.Set(i, j, cells[i * count2 + j]);
        return Variant::fromValue(array);
    }
    default: fail(QStringLiteral("unknown tag %1").arg(tag));
    }
}

QVariantList VariantCborReader::ReadList()
{
    checkReader();
    if (!reader_.isArray())
        fail(QStringLiteral("array expected"));
    return readArrayBody();
}

qint64 VariantCborReader::ReadInteger()
{
    checkReader();
    if (!reader_.isInteger())
        fail(QStringLiteral("integer expected"));
    const Variant v = Read();
    if (v.metaType().id() == QMetaType::ULongLong)
        fail(QStringLiteral("integer out of range"));
    return v.toLongLong();
}

bool VariantCborReader::NextIsNull()
{
    checkReader();
    return reader_.isNull();
}

void VariantCborReader::SkipNull()
{
    if (!NextIsNull())
        fail(QStringLiteral("null expected"));
    reader_.next();
}

void VariantCborReader::EnterArray(qsizetype count)
{
    checkReader();
    if (!reader_.isArray() || !reader_.isLengthKnown() || reader_.length() != quint64(count))
        fail(QStringLiteral("array of %1 items expected").arg(count));
    enter();
    if (!reader_.enterContainer())
        fail(QStringLiteral("cannot enter array"));
    ++depth_;
}

void VariantCborReader::LeaveArray()
{
    checkReader();
    if (reader_.hasNext())
        fail(QStringLiteral("unexpected item"));
    if (!reader_.leaveContainer())
        fail(QStringLiteral("unterminated array"));
    --depth_;
}

void VariantCborReader::Finish()
{
    checkReader();
    if (reader_.currentOffset() != data_.size())
        fail(QStringLiteral("data after the end of the message"));
}

QByteArray EncodeVariant(const Variant& value)
{
    QByteArray out;
    VariantCborWriter writer(&out);
    writer.Write(value);
    return out;
}

Variant DecodeVariant(const QByteArray& data, CborLimits limits)
{
    VariantCborReader reader(data, limits);
    Variant value = reader.Read();
    reader.Finish();
    return value;
}

} // namespace qrv::transport
