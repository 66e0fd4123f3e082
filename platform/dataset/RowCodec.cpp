/*
 * Packs a row's values into one malloc'd block and reads them back. A row is a header of one
 * length byte per column followed by the cells' bytes in column order: 0 to 250 is a short cell of
 * that many bytes, 251 is Null with no bytes, 252 is a long cell whose bytes start with a 4-byte
 * length. RowEncoder builds header and data in separate buffers and Finish joins them, while
 * RowCodec finds a cell by walking the header from the first column. Normalise decides which
 * variants each storage kind accepts before encoding.
 */
#include "platform/dataset/RowCodec.h"

#include "platform/automation/Variant.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qrv::dataset {

namespace {

// A date-time is stored as its Julian day times this, plus the milliseconds since midnight.
constexpr qint64 kMsPerDay = 86400000;
// Tag byte of a float kept as its 8 raw bytes; tags 0 to 4 mean a scaled integer follows.
constexpr std::uint8_t kFloatRaw = 0xFF;
// A float with tag k holds its value times kPowers[k] as an integer.
constexpr double kPowers[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};

// Maps signed to unsigned so values near zero of either sign stay small for the varint: 0 to 0, -1
// to 1, 1 to 2, -2 to 3.
quint64 zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}

// Inverse of zigzag: the low bit gives the sign, so 3 becomes -2 and 2 becomes 1.
qint64 unzigzag(quint64 v)
{
    return qint64(v >> 1) ^ -qint64(v & 1);
}

// Reads a little-endian base-128 number from `at` and leaves `at` after its last byte. Each byte
// adds its low 7 bits, and a set high bit means another follows: 0xAC 0x02 gives 44 + 2*128 = 300.
// Reading stops at `length` even if the last byte asks for more.
quint64 readVarint(const std::uint8_t* p, std::uint32_t length, std::uint32_t& at)
{
    quint64 v = 0;
    int shift = 0;
    while (at < length) {
        const std::uint8_t b = p[at++];
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    return v;
}

// Copies rather than casts because a long cell's length need not be aligned; the byte order is the
// machine's, as closeCell writes it.
std::uint32_t readU32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// The block comes from malloc in Finish or Copy, so it is released with free.
PackedRow::~PackedRow()
{
    std::free(bytes_);
}

// Frees the block this row held, then takes the other's and leaves the other empty;
// self-assignment keeps the block.
PackedRow& PackedRow::operator=(PackedRow&& other) noexcept
{
    if (this != &other) {
        std::free(bytes_);
        bytes_ = other.bytes_;
        other.bytes_ = nullptr;
    }
    return *this;
}

// An empty row copies as empty; otherwise the copy has the bytes Size counts, so columnCount must
// be the one the row was encoded with.
PackedRow PackedRow::Copy(int columnCount) const
{
    if (!bytes_)
        return PackedRow();
    const std::size_t size = RowCodec::Size(bytes_, columnCount);
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    std::memcpy(copy, bytes_, size);
    return PackedRow(copy);
}

// A length byte up to kMaxShort is a cell of that many bytes; kLong reads the 4-byte length and
// skips it too. Any other byte, kNull included, leaves the cell Null and `data` unmoved, since
// such cells have no bytes.
RowCodec::Cell RowCodec::takeCell(std::uint8_t length, const std::uint8_t*& data)
{
    Cell cell;
    if (length == kLong) {
        cell.null = false;
        cell.length = readU32(data);
        cell.bytes = data + 4;
        data += 4 + cell.length;
    } else if (length <= kMaxShort) {
        cell.null = false;
        cell.length = length;
        cell.bytes = data;
        data += length;
    }
    return cell;
}

// Out-of-range columns and a missing row read as Null. Earlier cells are skipped one by one
// because each cell's start depends on the lengths of all before it, so column n costs n steps.
RowCodec::Cell RowCodec::CellAt(const std::uint8_t* row, int columnCount, int column)
{
    if (!row || column < 0 || column >= columnCount)
        return Cell();
    const std::uint8_t* data = row + columnCount;
    for (int i = 0; i < column; ++i)
        takeCell(row[i], data);
    return takeCell(row[column], data);
}

// Header of columnCount bytes plus every cell, found by skipping all cells and measuring where the
// walk ends.
std::size_t RowCodec::Size(const std::uint8_t* row, int columnCount)
{
    if (!row)
        return 0;
    const std::uint8_t* data = row + columnCount;
    for (int i = 0; i < columnCount; ++i)
        takeCell(row[i], data);
    return std::size_t(data - row);
}

// Two missing rows are equal; one missing row never equals a present one. Otherwise the encoded
// bytes are compared, header included.
bool RowCodec::Equal(const std::uint8_t* a, const std::uint8_t* b, int columnCount)
{
    if (!a || !b)
        return a == b;
    const std::size_t size = Size(a, columnCount);
    return size == Size(b, columnCount) && std::memcmp(a, b, size) == 0;
}

// Reads the cell's varint from its start and undoes the zigzag; dates, times and date-times decode
// through this too.
qint64 RowCodec::DecodeInteger(const Cell& cell)
{
    std::uint32_t at = 0;
    return unzigzag(readVarint(cell.bytes, cell.length, at));
}

// An empty cell reads as 0. Tag 0xFF with 9 bytes is raw; otherwise the tag is a scale followed by
// a zigzag varint: tag 2 with mantissa 1234 reads as 1234 / 100 = 12.34.
double RowCodec::DecodeFloat(const Cell& cell)
{
    if (cell.length == 0)
        return 0.0;
    const std::uint8_t tag = cell.bytes[0];
    if (tag == kFloatRaw && cell.length == 9) {
        double v;
        std::memcpy(&v, cell.bytes + 1, 8);
        return v;
    }
    std::uint32_t at = 1;
    const qint64 m = unzigzag(readVarint(cell.bytes, cell.length, at));
    return tag == 0 ? double(m) : double(m) / kPowers[tag < 5 ? tag : 0];
}

// A Null cell decodes as Null whatever the kind; the kind only picks how present bytes are read.
QVariant RowCodec::Decode(StorageKind kind, const Cell& cell)
{
    if (cell.null)
        return VarNull();
    switch (kind) {
    case StorageKind::Text:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(cell.bytes), qsizetype(cell.length)));
    case StorageKind::Bytes:
        return QVariant(QByteArray(reinterpret_cast<const char*>(cell.bytes), qsizetype(cell.length)));
    case StorageKind::Integer: return QVariant(qlonglong(DecodeInteger(cell)));
    case StorageKind::Float: return QVariant(DecodeFloat(cell));
    // An empty Boolean cell reads as false.
    case StorageKind::Boolean: return QVariant(cell.length > 0 && cell.bytes[0] != 0);
    case StorageKind::Date: return QVariant(QDate::fromJulianDay(DecodeInteger(cell)));
    case StorageKind::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(int(DecodeInteger(cell))));
    case StorageKind::DateTime: {
        const qint64 v = DecodeInteger(cell);
        qint64 day = v / kMsPerDay;
        qint64 ms = v % kMsPerDay;
        // Division truncates toward zero, so a negative count needs moving down a day: -1 gives
        // day 0 and ms -1 at first, then day -1 and ms 86399999.
        if (ms < 0) {
            ms += kMsPerDay;
            --day;
        }
        return QVariant(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms))));
    }
    // Nested columns keep no value in the row and always decode as Null.
    case StorageKind::Nested: return VarNull();
    }
    return VarNull();
}

// The header is walked with the schema's column count, so the row must have been encoded for this
// schema.
QVariant RowCodec::Decode(const Schema& schema, const std::uint8_t* row, int column)
{
    return Decode(schema.columns[size_t(column)].storage, CellAt(row, schema.Count(), column));
}

QVariantList RowCodec::DecodeAll(const Schema& schema, const std::uint8_t* row)
{
    QVariantList values;
    const int n = schema.Count();
    values.reserve(n);
    // One walk over the cells: finding each from the start would cost the square of the columns.
    const std::uint8_t* data = row ? row + n : nullptr;
    for (int i = 0; i < n; ++i)
        values.append(row ? Decode(schema.columns[size_t(i)].storage, takeCell(row[i], data)) : VarNull());
    return values;
}

bool RowCodec::Normalise(StorageKind kind, const QVariant& in, QVariant* out)
{
    // Null and empty values, and any value for a Nested column, become Null and succeed.
    if (VarIsEmptyOrNull(in) || kind == StorageKind::Nested) {
        *out = VarNull();
        return true;
    }
    // Each kind accepts only the types listed below; every other type returns false and leaves
    // *out untouched.
    const int id = in.metaType().id();
    switch (kind) {
    case StorageKind::Text:
        if (id == QMetaType::QString) {
            *out = in;
            return true;
        }
        if (id == QMetaType::QByteArray) {
            *out = QString::fromUtf8(in.toByteArray());
            return true;
        }
        if (id == QMetaType::QChar) {
            *out = QString(in.toChar());
            return true;
        }
        return false;
    case StorageKind::Bytes:
        if (id == QMetaType::QByteArray) {
            *out = in;
            return true;
        }
        if (id == QMetaType::QString) {
            *out = in.toString().toUtf8();
            return true;
        }
        return false;
    case StorageKind::Integer:
        switch (id) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: *out = QVariant(qlonglong(in.toLongLong())); return true;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = in.toDouble();
            // A double is taken only when it is whole and within about the qint64 range: 3.0
            // becomes 3, while 3.5 or 1e19 is refused.
            if (std::trunc(d) != d || std::abs(d) > 9.2e18)
                return false;
            *out = QVariant(qlonglong(d));
            return true;
        }
        case QMetaType::Bool: *out = QVariant(qlonglong(in.toBool() ? 1 : 0)); return true;
        default: return false;
        }
    case StorageKind::Float:
        // Numbers of any width widen to double; Bool and the char types are refused here.
        switch (id) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong: *out = QVariant(in.toDouble()); return true;
        default: return false;
        }
    case StorageKind::Boolean:
        if (id == QMetaType::Bool) {
            *out = in;
            return true;
        }
        // Besides bool, only Int and LongLong are accepted, any nonzero value meaning true.
        if (id == QMetaType::Int || id == QMetaType::LongLong) {
            *out = QVariant(in.toLongLong() != 0);
            return true;
        }
        return false;
    case StorageKind::Date:
        // Invalid dates and date-times are refused rather than stored.
        if (id == QMetaType::QDate && in.toDate().isValid()) {
            *out = in;
            return true;
        }
        if (id == QMetaType::QDateTime && in.toDateTime().isValid()) {
            *out = QVariant(in.toDateTime().date());
            return true;
        }
        // Strings must parse as ISO 8601 dates; an unparsable string is refused.
        if (id == QMetaType::QString) {
            const QDate d = QDate::fromString(in.toString(), Qt::ISODate);
            if (!d.isValid())
                return false;
            *out = QVariant(d);
            return true;
        }
        return false;
    case StorageKind::Time:
        if (id == QMetaType::QTime && in.toTime().isValid()) {
            *out = in;
            return true;
        }
        if (id == QMetaType::QDateTime && in.toDateTime().isValid()) {
            *out = QVariant(in.toDateTime().time());
            return true;
        }
        if (id == QMetaType::QString) {
            const QTime t = QTime::fromString(in.toString(), Qt::ISODateWithMs);
            if (!t.isValid())
                return false;
            *out = QVariant(t);
            return true;
        }
        return false;
    case StorageKind::DateTime:
        if (id == QMetaType::QDateTime && in.toDateTime().isValid()) {
            *out = in;
            return true;
        }
        // A date alone becomes that day at midnight.
        if (id == QMetaType::QDate && in.toDate().isValid()) {
            *out = QVariant(QDateTime(in.toDate(), QTime(0, 0)));
            return true;
        }
        if (id == QMetaType::QString) {
            const QDateTime dt = QDateTime::fromString(in.toString(), Qt::ISODateWithMs);
            if (!dt.isValid())
                return false;
            *out = QVariant(dt);
            return true;
        }
        return false;
    case StorageKind::Nested: break;
    }
    return false;
}

// Starts a new row: drops the previous header and data but keeps their capacity. It must come
// before each row's first Append, since Finish does not clear.
void RowEncoder::Begin(int columnCount)
{
    lengths_.clear();
    lengths_.reserve(size_t(columnCount));
    data_.clear();
}

void RowEncoder::AppendNull()
{
    // A Null cell takes only its header byte; no data bytes follow.
    lengths_.push_back(RowCodec::kNull);
}

// Closes the cell whose bytes were appended from `start` on; their count decides the header byte.
void RowEncoder::closeCell(std::size_t start)
{
    const std::size_t length = data_.size() - start;
    if (length <= RowCodec::kMaxShort) {
        lengths_.push_back(std::uint8_t(length));
        return;
    }
    // Long values carry their length in front of their bytes.
    const auto l32 = std::uint32_t(length);
    // A 300-byte text gets header byte kLong, and the 4 bytes of 300 in machine order are inserted
    // before its 300 bytes, where takeCell reads them.
    data_.insert(data_.begin() + std::ptrdiff_t(start), reinterpret_cast<const std::uint8_t*>(&l32),
                 reinterpret_cast<const std::uint8_t*>(&l32) + 4);
    lengths_.push_back(RowCodec::kLong);
}

void RowEncoder::appendCell(const std::uint8_t* bytes, std::size_t length)
{
    const std::size_t start = data_.size();
    data_.insert(data_.end(), bytes, bytes + length);
    closeCell(start);
}

// Writes 7 bits at a time, low bits first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02, and 0 still writes one byte.
void RowEncoder::appendVarint(quint64 value)
{
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value)
            b |= 0x80;
        data_.push_back(b);
    } while (value);
}

// Encodes UTF-16 to UTF-8 straight into the data buffer, with no temporary QByteArray.
void RowEncoder::AppendText(const QString& text)
{
    const std::size_t start = data_.size();
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    // Three bytes per UTF-16 unit is the most any unit needs: a BMP character takes up to 3, a
    // surrogate pair 4 for two units.
    data_.reserve(data_.size() + size_t(n) * 3);
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            data_.push_back(std::uint8_t(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        // U+00E9 is below 0x800 and becomes C3 A9.
        if (c < 0x800) {
            data_.push_back(std::uint8_t(0xC0 | (c >> 6)));
            data_.push_back(std::uint8_t(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            data_.push_back(std::uint8_t(0xE0 | (c >> 12)));
            data_.push_back(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
            data_.push_back(std::uint8_t(0x80 | (c & 0x3F)));
        } else {
            data_.push_back(std::uint8_t(0xF0 | (c >> 18)));
            data_.push_back(std::uint8_t(0x80 | ((c >> 12) & 0x3F)));
            data_.push_back(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
            data_.push_back(std::uint8_t(0x80 | (c & 0x3F)));
        }
    }
    closeCell(start);
}

void RowEncoder::AppendUtf8(const char* bytes, std::size_t length)
{
    // Copied without conversion or checking.
    appendCell(reinterpret_cast<const std::uint8_t*>(bytes), length);
}

void RowEncoder::AppendBytes(const char* bytes, std::size_t length)
{
    appendCell(reinterpret_cast<const std::uint8_t*>(bytes), length);
}

// Small values of either sign take one byte: -3 zigzags to 5 and is stored as 0x05; a full qint64
// needs at most 10 bytes.
void RowEncoder::AppendInteger(qint64 value)
{
    const std::size_t start = data_.size();
    appendVarint(zigzag(value));
    closeCell(start);
}

void RowEncoder::AppendFloat(double value)
{
    const std::size_t start = data_.size();
    // Infinities, NaN and magnitudes of 1e15 and above always go raw.
    if (std::isfinite(value) && std::abs(value) < 1e15) {
        // Tries scales 1 to 10000 and keeps the first whose integer divides back to the same
        // double: 12.34 fails at 1 and 10, and at 100 gives 1234, stored as tag 2 and the varint
        // of 2468, bytes 02 A4 13, three bytes instead of nine.
        for (std::uint8_t k = 0; k < 5; ++k) {
            const double scaled = value * kPowers[k];
            const double m = std::nearbyint(scaled);
            // Beyond 9e15 the integer is no longer exact in a double, and larger scales only grow
            // it, so trying stops.
            if (std::abs(m) >= 9.0e15)
                break;
            const double back = k == 0 ? m : m / kPowers[k];
            // Negative zero would come back as +0, so it stays raw to keep its sign; 1/3 matches
            // no scale and is raw too.
            if (back == value && !(value == 0.0 && std::signbit(value))) {
                data_.push_back(k);
                appendVarint(zigzag(qint64(m)));
                closeCell(start);
                return;
            }
        }
    }
    data_.push_back(kFloatRaw);
    std::uint8_t raw[8];
    std::memcpy(raw, &value, 8);
    data_.insert(data_.end(), raw, raw + 8);
    closeCell(start);
}

void RowEncoder::AppendBoolean(bool value)
{
    const std::uint8_t b = value ? 1 : 0;
    appendCell(&b, 1);
}

void RowEncoder::AppendDate(const QDate& date)
{
    // Dates are stored as their Julian day number.
    AppendInteger(date.toJulianDay());
}

void RowEncoder::AppendTime(const QTime& time)
{
    AppendInteger(time.msecsSinceStartOfDay());
}

void RowEncoder::AppendDateTime(const QDateTime& value)
{
    // The same count Decode splits again: day 2451545 at midnight is 211813488000000.
    AppendInteger(value.date().toJulianDay() * kMsPerDay + value.time().msecsSinceStartOfDay());
}

bool RowEncoder::AppendValue(StorageKind kind, const QVariant& value)
{
    // When Normalise refuses a value nothing is appended, so the caller must add a cell itself to
    // keep one per column, as Encode does with Null.
    if (kind == StorageKind::Nested || VarIsEmptyOrNull(value)) {
        AppendNull();
        return true;
    }
    const int id = value.metaType().id();
    // The common exact types first, without a conversion through Normalise.
    if (kind == StorageKind::Text && id == QMetaType::QString) {
        // Reads the variant's stored value in place instead of converting a copy.
        AppendText(*static_cast<const QString*>(value.constData()));
        return true;
    }
    if (kind == StorageKind::Float && id == QMetaType::Double) {
        AppendFloat(*static_cast<const double*>(value.constData()));
        return true;
    }
    if (kind == StorageKind::Integer && id == QMetaType::LongLong) {
        AppendInteger(*static_cast<const qlonglong*>(value.constData()));
        return true;
    }
    QVariant v;
    if (!RowCodec::Normalise(kind, value, &v))
        return false;
    switch (kind) {
    case StorageKind::Text: AppendText(v.toString()); break;
    case StorageKind::Bytes: {
        const QByteArray b = v.toByteArray();
        AppendBytes(b.constData(), size_t(b.size()));
        break;
    }
    case StorageKind::Integer: AppendInteger(v.toLongLong()); break;
    case StorageKind::Float: AppendFloat(v.toDouble()); break;
    case StorageKind::Boolean: AppendBoolean(v.toBool()); break;
    case StorageKind::Date: AppendDate(v.toDate()); break;
    case StorageKind::Time: AppendTime(v.toTime()); break;
    case StorageKind::DateTime: AppendDateTime(v.toDateTime()); break;
    case StorageKind::Nested: AppendNull(); break;
    }
    return true;
}

// Joins header and data into one malloc'd block owned by the result; a row with no columns still
// gets a 1-byte block, so the result is never empty. The buffers stay as they are until the next
// Begin.
PackedRow RowEncoder::Finish()
{
    const std::size_t size = lengths_.size() + data_.size();
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    if (!lengths_.empty())
        std::memcpy(bytes, lengths_.data(), lengths_.size());
    if (!data_.empty())
        std::memcpy(bytes + lengths_.size(), data_.data(), data_.size());
    return PackedRow(bytes);
}

PackedRow RowEncoder::Encode(const Schema& schema, const QVariantList& values)
{
    // Every post encodes a row: the buffers stay with the thread instead of being allocated each time.
    thread_local RowEncoder e;
    // Missing trailing values and values a column cannot hold become Null, and extra values are
    // ignored, so the row has exactly Count cells.
    e.Begin(schema.Count());
    for (int i = 0; i < schema.Count(); ++i)
        if (i >= values.size() || !e.AppendValue(schema.columns[size_t(i)].storage, values.at(i)))
            e.AppendNull();
    return e.Finish();
}

} // namespace qrv::dataset
