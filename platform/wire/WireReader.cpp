/*
 * Decodes CBOR into Variants and lets callers walk arrays and maps item by item, holding every
 * step to the depth and item limits of WireLimits. Each public reader first calls check() to turn
 * any error the stream reader has recorded into a failure, then tests the item's type, counts it
 * and moves past it with advance(). enter() guards each container before it is opened, and depth_
 * rises on entry and falls on leaving, so EnterArray or EnterMap must be paired with LeaveExact or
 * LeaveSkipping. Fail never returns, because the caller's handler throws.
 */
#include "platform/wire/WireReader.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <limits>

namespace qrv::wire {

// reader_ is declared after data_, so it is built over the member data_ rather than the argument,
// and it reads bytes that live as long as this reader does.
WireReader::WireReader(const QByteArray& data, WireLimits limits, Failure fail)
    : data_(data), reader_(data_), limits_(limits), fail_(std::move(fail))
{
}

void WireReader::Fail(const QString& detail) const
{
    // The handler gets the stream's current offset, so its report can point into the message.
    fail_(detail, reader_.currentOffset());
    // The failure handler must throw; a handler that returns must not let a reader go on.
    std::terminate();
}

// Called before nearly every read and after each move, so an error left by the previous step is
// reported before the next item is looked at.
void WireReader::check() const
{
    const QCborError error = reader_.lastError();
    if (error == QCborError::NoError)
        return;
    // The data may end right after the outermost item; whoever reads on learns that it ended.
    if (error == QCborError::EndOfFile) {
        if (depth_ == 0)
            return;
        Fail(QStringLiteral("the data ends early"));
    }
    Fail(QStringLiteral("bad encoding (%1)").arg(error.toString()));
}

// items_ counts every item read, skipped or entered over the reader's whole life, so the limit
// bounds the message rather than one container: with maxItems 4,000,000 the 4,000,001st item
// fails.
void WireReader::countItem()
{
    if (++items_ > limits_.maxItems)
        Fail(QStringLiteral("more than %1 values").arg(limits_.maxItems));
}

// Runs before depth_ is raised, so with maxDepth 32 the 33rd nested level fails. The length test
// means an array claiming 1000 items with 20 bytes left fails before any reserve uses that count.
void WireReader::enter()
{
    if (depth_ + 1 > limits_.maxDepth)
        Fail(QStringLiteral("nested deeper than %1").arg(limits_.maxDepth));
    // Every element takes at least one byte, so a longer count is a lie we need not allocate for.
    if (reader_.isLengthKnown() && reader_.length() > quint64(data_.size() - reader_.currentOffset()))
        Fail(QStringLiteral("a container longer than the message"));
}

// With depth_ 30 and maxDepth 32, next() may descend only 2 more levels while passing over a
// container; qMax keeps the argument at least 1, so a scalar can still be passed at the limit.
void WireReader::advance()
{
    // next() recurses into containers; it may go no deeper than what is left of the limit.
    if (!reader_.next(qMax(1, limits_.maxDepth - depth_)))
        Fail(QStringLiteral("an item is cut short or nested too deep"));
    check();
}

Variant WireReader::Read()
{
    check();
    countItem();
    // Each branch takes its value before advance(), because the stream reader's to...() accessors
    // describe the item it stands on.
    switch (reader_.type()) {
    case QCborStreamReader::UnsignedInteger: {
        const quint64 n = reader_.toUnsignedInteger();
        advance();
        // An unsigned value narrows to the smallest type that holds it: 5 gives int, 3,000,000,000
        // gives qint64, and 2^63 or more gives qulonglong, which ReadInteger refuses.
        if (n <= quint64(std::numeric_limits<int>::max()))
            return Variant(int(n));
        if (n <= quint64(std::numeric_limits<qint64>::max()))
            return Variant(qint64(n));
        return Variant(qulonglong(n));
    }
    case QCborStreamReader::NegativeInteger: {
        const quint64 magnitude = quint64(reader_.toNegativeInteger());
        advance();
        // toNegativeInteger gives -value, so 0 means the magnitude wrapped around 2^64.
        if (magnitude == 0 || magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
            Fail(QStringLiteral("an integer below the 64-bit range"));
        // The subtraction wraps in unsigned arithmetic, so -5 arrives as magnitude 5 and becomes
        // int -5, and magnitude 2^63 becomes the qint64 minimum.
        const qint64 n = qint64(0 - magnitude);
        if (n >= std::numeric_limits<int>::min())
            return Variant(int(n));
        return Variant(n);
    }
    case QCborStreamReader::ByteArray: return Variant(ReadBytes());
    case QCborStreamReader::String: return Variant(ReadText());
    case QCborStreamReader::Array: return Variant(readArrayBody());
    case QCborStreamReader::Tag: return readTagged();
    case QCborStreamReader::SimpleType: {
        const QCborSimpleType s = reader_.toSimpleType();
        advance();
        switch (s) {
        case QCborSimpleType::False: return Variant(false);
        case QCborSimpleType::True: return Variant(true);
        case QCborSimpleType::Null: return VarNull();
        case QCborSimpleType::Undefined: return VarEmpty();
        default: Fail(QStringLiteral("an unknown simple value %1").arg(int(s)));
        }
    }
    case QCborStreamReader::Float16: {
        const double d = double(reader_.toFloat16());
        advance();
        return Variant(d);
    }
    case QCborStreamReader::Float: {
        const double d = double(reader_.toFloat());
        advance();
        return Variant(d);
    }
    case QCborStreamReader::Double: {
        const double d = reader_.toDouble();
        advance();
        return Variant(d);
    }
    // A map is never decoded as a value; a caller reaches one only through EnterMap and walks its
    // keys and values itself.
    case QCborStreamReader::Map: Fail(QStringLiteral("a map is not a value"));
    case QCborStreamReader::Invalid: Fail(QStringLiteral("the data ends early"));
    }
    Fail(QStringLiteral("an unknown item"));
}

// Shared by Read and ReadList, both of which have already counted the array; each element is
// counted by its own Read. The reserve trusts the declared length only because enter() has bound
// it by the bytes that remain.
QVariantList WireReader::readArrayBody()
{
    enter();
    QVariantList list;
    if (reader_.isLengthKnown())
        list.reserve(qsizetype(reader_.length()));
    if (!reader_.enterContainer())
        Fail(QStringLiteral("cannot enter an array"));
    ++depth_;
    while (HasNext())
        list.append(Read());
    if (!reader_.leaveContainer())
        Fail(QStringLiteral("an unterminated array"));
    --depth_;
    check();
    return list;
}

// A byte or text string read chunk by chunk, no chunk longer than what is left of the message.
template <class Out, class ReadChunk> Out WireReader::readChunks(ReadChunk readChunk, const QString& what)
{
    Out out;
    for (;;) {
        // The size is tested before each chunk is read, so a string declaring more bytes than
        // remain fails before the stream reader allocates for it.
        const qsizetype chunk = reader_.currentStringChunkSize();
        if (chunk < 0 || chunk > data_.size() - reader_.currentOffset())
            Fail(QStringLiteral("a %1 longer than the message").arg(what));
        auto r = readChunk();
        if (r.status == QCborStreamReader::EndOfString)
            break;
        if (r.status != QCborStreamReader::Ok)
            Fail(QStringLiteral("a bad %1").arg(what));
        out += r.data;
    }
    check();
    return out;
}

QByteArray WireReader::ReadBytes()
{
    check();
    if (!reader_.isByteArray())
        Fail(QStringLiteral("bytes were expected"));
    return readChunks<QByteArray>([this] { return reader_.readByteArray(); }, QStringLiteral("byte string"));
}

QString WireReader::ReadText()
{
    check();
    if (!reader_.isString())
        Fail(QStringLiteral("a text was expected"));
    return readChunks<QString>([this] { return reader_.readString(); }, QStringLiteral("text string"));
}

bool WireReader::ReadBool()
{
    check();
    if (!reader_.isBool())
        Fail(QStringLiteral("a boolean was expected"));
    const bool v = reader_.toBool();
    advance();
    return v;
}

// The tag is consumed first, so every branch below starts on the tagged content.
Variant WireReader::readTagged()
{
    const quint64 tag = quint64(reader_.toTag());
    advance();
    switch (tag) {
    case kTagDate:
    case kTagTimeOfDay:
    case kTagDateTime: {
        // A null after any of the three time tags yields an invalid value of the matching type,
        // which is how WireWriter sends an invalid date, time or date-time.
        if (reader_.isNull()) {
            SkipNull();
            return tag == kTagDate ? Variant(QDate()) : tag == kTagTimeOfDay ? Variant(QTime()) : Variant(QDateTime());
        }
        if (tag == kTagDateTime) {
            const QString text = ReadText();
            const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!dt.isValid())
                Fail(QStringLiteral("a bad date-time \"%1\"").arg(text.left(40)));
            return Variant(dt);
        }
        // ReadInteger refuses anything beyond qint64, so n below is signed and in range.
        const qint64 n = ReadInteger();
        if (tag == kTagTimeOfDay) {
            // A day holds 86,400,000 ms, so 0 is midnight, 86,399,999 is the last millisecond, and
            // 86,400,000 fails.
            if (n < 0 || n >= kMillisecondsPerDay)
                Fail(QStringLiteral("a time of day out of range"));
            return Variant(QTime::fromMSecsSinceStartOfDay(int(n)));
        }
        // n counts days from 1970-01-01: 0 gives 1970-01-01 and -1 gives 1969-12-31. A value
        // beyond kMaxEpochDays skips the addition and fails as an invalid date.
        const QDate d =
            n < -kMaxEpochDays || n > kMaxEpochDays ? QDate() : QDate::fromJulianDay(n + kUnixEpochJulianDay);
        if (!d.isValid())
            Fail(QStringLiteral("a date out of range"));
        return Variant(d);
    }
    case kTagArray2D: {
        // The content is [[count1, count2], [cells]]: the outer pair is entered, then the extents
        // pair, which is read and left exactly, leaving the stream on the cells array.
        EnterArray(2);
        EnterArray(2);
        const qint64 count1 = ReadInteger();
        const qint64 count2 = ReadInteger();
        LeaveExact();
        // The extents are bounded like the cells are, so an empty array cannot declare a huge one.
        if (count1 < 0 || count2 < 0 || count1 > limits_.maxItems || count2 > limits_.maxItems ||
            count1 > std::numeric_limits<int>::max() || count2 > std::numeric_limits<int>::max())
            Fail(QStringLiteral("array extents out of range"));
        // The extents are counted on top of the cells, so a 2×3 array adds 5 here and 6 more as
        // its cells are read.
        items_ += count1 + count2;
        if (items_ > limits_.maxItems)
            Fail(QStringLiteral("more than %1 values").arg(limits_.maxItems));
        if (!reader_.isArray())
            Fail(QStringLiteral("array elements were expected"));
        const QVariantList cells = readArrayBody();
        LeaveExact();
        // Each extent is at most the int maximum, so the product fits in qint64. With count1 2 and
        // count2 3, six cells are needed, and cell (1, 2) is cells[1 * 3 + 2], index 5.
        if (count1 * count2 != cells.size())
            Fail(QStringLiteral("array extents do not match its elements"));
        VarArray2D array{int(count1), int(count2)};
        for (int i = 0; i < count1; ++i)
            for (int j = 0; j < count2; ++j)
                array.Set(i, j, cells[i * count2 + j]);
        return Variant::fromValue(array);
    }
    default: Fail(QStringLiteral("an unknown tag %1").arg(tag));
    }
}

// Counts the array itself, since readArrayBody counts only its elements.
QVariantList WireReader::ReadList()
{
    check();
    if (!reader_.isArray())
        Fail(QStringLiteral("an array was expected"));
    countItem();
    return readArrayBody();
}

// Delegates to Read for the sign and size rules, so the integer is counted as an item; a
// qulonglong result means 2^63 or more.
qint64 WireReader::ReadInteger()
{
    check();
    if (!reader_.isInteger())
        Fail(QStringLiteral("an integer was expected"));
    const Variant v = Read();
    if (v.metaType().id() == QMetaType::ULongLong)
        Fail(QStringLiteral("an integer out of range"));
    return v.toLongLong();
}

bool WireReader::IsNull() const
{
    return reader_.isNull() || reader_.isUndefined();
}

bool WireReader::IsNullOnly() const
{
    return reader_.isNull();
}

bool WireReader::IsArray() const
{
    return reader_.isArray();
}

bool WireReader::IsMap() const
{
    return reader_.isMap();
}

qsizetype WireReader::Length() const
{
    // -1 for an indefinite-length container and for any item that is not a container.
    return (reader_.isArray() || reader_.isMap()) && reader_.isLengthKnown() ? qsizetype(reader_.length()) : -1;
}

// Accepts undefined as well as null, as IsNull does.
void WireReader::SkipNull()
{
    check();
    if (!IsNull())
        Fail(QStringLiteral("null was expected"));
    countItem();
    advance();
}

void WireReader::EnterArray()
{
    check();
    if (!reader_.isArray())
        Fail(QStringLiteral("an array was expected"));
    countItem();
    enter();
    if (!reader_.enterContainer())
        Fail(QStringLiteral("cannot enter an array"));
    ++depth_;
    check();
}

// Demands a definite length, so an indefinite-length array fails even when it holds exactly count
// items.
void WireReader::EnterArray(qsizetype count)
{
    check();
    if (!reader_.isArray() || !reader_.isLengthKnown() || reader_.length() != quint64(count))
        Fail(QStringLiteral("an array of %1 items was expected").arg(count));
    EnterArray();
}

void WireReader::EnterMap()
{
    check();
    if (!reader_.isMap())
        Fail(QStringLiteral("a map was expected"));
    countItem();
    enter();
    if (!reader_.enterContainer())
        Fail(QStringLiteral("cannot enter a map"));
    ++depth_;
    check();
}

// hasNext() may parse the next header, so it is checked on both sides; a next item of type Invalid
// means the bytes ran out inside the container.
bool WireReader::HasNext()
{
    check();
    const bool more = reader_.hasNext();
    check();
    if (more && reader_.type() == QCborStreamReader::Invalid)
        Fail(QStringLiteral("the data ends early"));
    return more;
}

void WireReader::LeaveExact()
{
    if (HasNext())
        Fail(QStringLiteral("an unexpected item"));
    if (!reader_.leaveContainer())
        Fail(QStringLiteral("a container ends early"));
    --depth_;
    check();
}

void WireReader::LeaveSkipping()
{
    // Each leftover item goes through Skip, so it is still counted and its nesting still bounded.
    while (HasNext())
        Skip();
    if (!reader_.leaveContainer())
        Fail(QStringLiteral("a container ends early"));
    --depth_;
    check();
}

// A container counts as one item and is passed over whole by advance(), its inner items uncounted;
// enter() still rejects one that is too deep or longer than the remaining data.
void WireReader::Skip()
{
    check();
    countItem();
    if (reader_.isArray() || reader_.isMap()) {
        enter();
        advance();
        return;
    }
    advance();
}

QByteArray WireReader::TakeItem()
{
    check();
    const qint64 start = reader_.currentOffset();
    Skip();
    // The bytes between the offsets before and after Skip are the item's exact encoding, so
    // another reader can decode them.
    return data_.mid(start, reader_.currentOffset() - start);
}

QByteArray WireReader::TakeRest() const
{
    check();
    return data_.mid(reader_.currentOffset());
}

void WireReader::Finish()
{
    check();
    // check() lets the data end at depth 0 but says nothing of extra bytes, so any byte left after
    // the outermost item fails here.
    if (reader_.currentOffset() != data_.size())
        Fail(QStringLiteral("data after the end of the message"));
}

} // namespace qrv::wire
