/*
 * Parses CBOR rows out of a byte buffer one item at a time, through a cursor at_ that every read
 * advances. Callers walk rows with ReadArrayHeader and TakeBreak, hand each field to AppendValue
 * with its column's storage kind, and call Skip for items they do not keep. Every read goes
 * through peek, need and readArgument, which refuse to read past size_. Text is checked as UTF-8
 * and tagged dates and times become Qt values. Each malformed item ends in Fail, which throws
 * DatabaseError prefixed with what_.
 */
#include "platform/dataset/WireRowReader.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/wire/WireFormat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace qrv::dataset {

namespace {

// In CBOR the byte 0xFF is the break that closes an indefinite-length array, map or string.
constexpr quint8 kBreak = 0xFF;
using wire::kTagDate;
using wire::kTagDateTime;
constexpr quint64 kTagTime = wire::kTagTimeOfDay;
// Taken from a default-constructed WireLimits; skipItem refuses nesting deeper than this.
const int kMaxDepth = wire::WireLimits{}.maxDepth;

// Accepts only well-formed UTF-8 of one to four bytes per character. It refuses stray continuation
// bytes, truncated sequences, overlong forms (C0 80 decodes to 0, below the 0x80 minimum for two
// bytes), code points above 0x10FFFF and surrogates.
bool validUtf8(const unsigned char* p, qint64 n)
{
    qint64 i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        quint32 cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        static const quint32 minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += extra + 1;
    }
    return true;
}

// Widens an IEEE half-precision float. For example, 0x3C00 has exponent 15 and mantissa 0, giving
// 1024 × 2^(15−25) = 1.0. Exponent 0 gives subnormals, and exponent 31 gives infinity or NaN.
double halfToDouble(quint16 h)
{
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    double v;
    if (exponent == 0)
        v = std::ldexp(mantissa, -24);
    else if (exponent != 31)
        v = std::ldexp(mantissa + 1024, exponent - 25);
    else
        v = mantissa == 0 ? INFINITY : NAN;
    return (h & 0x8000) ? -v : v;
}

} // namespace

// bytes_ keeps a share of the buffer, so data_ stays valid for as long as the reader lives.
WireRowReader::WireRowReader(const QByteArray& bytes, QString what)
    : data_(bytes.constData()), size_(bytes.size()), bytes_(bytes), what_(std::move(what))
{
}

void WireRowReader::Fail(const QString& detail) const
{
    throw DatabaseError(what_ + QStringLiteral(": ") + detail);
}

void WireRowReader::need(qint64 bytes) const
{
    // A negative count comes from a length too large for qint64 and is refused like one past the
    // end.
    if (bytes < 0 || at_ + bytes > size_)
        Fail(QStringLiteral("the data ends early"));
}

quint8 WireRowReader::peek() const
{
    need(1);
    return quint8(data_[at_]);
}

bool WireRowReader::AtArray() const
{
    return !AtEnd() && (quint8(data_[at_]) >> 5) == 4;
}

// Additional info below 24 is the value itself. Values 24 to 27 mean it follows in 1, 2, 4 or 8
// big-endian bytes, so 0x19 0x01 0x00 gives 256; anything else is malformed. The caller has
// already stepped past the initial byte.
quint64 WireRowReader::readArgument(quint8 initial)
{
    const quint8 info = initial & 0x1F;
    if (info < 24)
        return info;
    int n = 0;
    switch (info) {
    case 24: n = 1; break;
    case 25: n = 2; break;
    case 26: n = 4; break;
    case 27: n = 8; break;
    default: Fail(QStringLiteral("a malformed item"));
    }
    need(n);
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | quint8(data_[at_ + i]);
    at_ += n;
    return v;
}

qint64 WireRowReader::ReadArrayHeader()
{
    const quint8 initial = peek();
    if ((initial >> 5) != 4)
        Fail(QStringLiteral("an array was expected"));
    ++at_;
    if ((initial & 0x1F) == 31)
        return -1;
    const quint64 n = readArgument(initial);
    // Each item takes a byte at least, so a longer array cannot be in the data.
    if (n > quint64(size_ - at_))
        Fail(QStringLiteral("the data ends early"));
    return qint64(n);
}

bool WireRowReader::TakeBreak()
{
    // peek raises at the end of the data, so an array whose break never comes fails rather than
    // looping forever.
    if (peek() != kBreak)
        return false;
    ++at_;
    return true;
}

QByteArray WireRowReader::readTextBytes(quint8 initial, bool text)
{
    const int major = initial >> 5;
    QByteArray out;
    // Each chunk must be a definite-length string of the same major type. The UTF-8 check runs on
    // the joined bytes, so a character split across chunks is accepted.
    if ((initial & 0x1F) == 31) {
        // Chunks of the same kind up to a break.
        for (;;) {
            const quint8 c = peek();
            ++at_;
            if (c == kBreak)
                break;
            if ((c >> 5) != major || (c & 0x1F) == 31)
                Fail(QStringLiteral("a malformed text"));
            const quint64 n = readArgument(c);
            need(qint64(n));
            out.append(data_ + at_, qsizetype(n));
            at_ += qint64(n);
        }
    } else {
        const quint64 n = readArgument(initial);
        need(qint64(n));
        out = QByteArray(data_ + at_, qsizetype(n));
        at_ += qint64(n);
    }
    if (text && !validUtf8(reinterpret_cast<const unsigned char*>(out.constData()), out.size()))
        Fail(QStringLiteral("a text that is not UTF-8"));
    return out;
}

// Reads one non-container item as a QVariant: integers as qlonglong, byte strings as QByteArray,
// text as QString, tagged dates and times as Qt values, and simple values as booleans, null or
// doubles. Arrays and maps raise.
QVariant WireRowReader::readScalar()
{
    const quint8 initial = peek();
    ++at_;
    const int major = initial >> 5;
    switch (major) {
    case 0: {
        const quint64 v = readArgument(initial);
        if (v > quint64(std::numeric_limits<qint64>::max()))
            Fail(QStringLiteral("an integer out of range"));
        return QVariant(qlonglong(v));
    }
    case 1: {
        const quint64 v = readArgument(initial);
        if (v > quint64(std::numeric_limits<qint64>::max()))
            Fail(QStringLiteral("an integer out of range"));
        // A negative integer encodes −1 − v, so v = 0 gives −1 and v = INT64_MAX gives the
        // smallest qint64.
        return QVariant(qlonglong(-1 - qint64(v)));
    }
    case 2: return QVariant(readTextBytes(initial, false));
    case 3: return QVariant(QString::fromUtf8(readTextBytes(initial, true)));
    case 6: {
        const quint64 tag = readArgument(initial);
        const quint8 next = peek();
        // A tagged null is an empty date, time or date-time: a null value in a row.
        if (next == 0xF6 && (tag == kTagDate || tag == kTagTime || tag == kTagDateTime)) {
            ++at_;
            return VarNull();
        }
        if (tag == kTagDateTime) {
            if ((next >> 5) != 3)
                Fail(QStringLiteral("a date-time without its text"));
            ++at_;
            const QString text = QString::fromUtf8(readTextBytes(next, true));
            const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!dt.isValid())
                Fail(QStringLiteral("bad date-time \"%1\"").arg(text.left(40)));
            return QVariant(dt);
        }
        if (tag == kTagDate || tag == kTagTime) {
            if ((next >> 5) != 0 && (next >> 5) != 1)
                Fail(QStringLiteral("a date or time without its number"));
            const qint64 n = readScalar().toLongLong();
            if (tag == kTagTime) {
                if (n < 0 || n >= wire::kMillisecondsPerDay)
                    Fail(QStringLiteral("a time of day out of range"));
                return QVariant(QTime::fromMSecsSinceStartOfDay(int(n)));
            }
            // Epoch days are bounded before the Julian-day addition, so an out-of-range count
            // becomes an invalid date and fails here.
            const QDate d = n < -wire::kMaxEpochDays || n > wire::kMaxEpochDays
                                ? QDate()
                                : QDate::fromJulianDay(n + wire::kUnixEpochJulianDay);
            if (!d.isValid())
                Fail(QStringLiteral("a date out of range"));
            return QVariant(d);
        }
        Fail(QStringLiteral("unknown tag %1").arg(tag));
    }
    case 7: {
        const quint8 info = initial & 0x1F;
        switch (info) {
        case 20: return QVariant(false);
        case 21: return QVariant(true);
        case 22:
        case 23: return VarNull();
        case 25: {
            const quint64 h = readArgument(initial);
            return QVariant(halfToDouble(quint16(h)));
        }
        case 26: {
            const quint32 bits = quint32(readArgument(initial));
            float f;
            std::memcpy(&f, &bits, 4);
            return QVariant(double(f));
        }
        case 27: {
            const quint64 bits = readArgument(initial);
            double d;
            std::memcpy(&d, &bits, 8);
            return QVariant(d);
        }
        // This covers one-byte simple values (info 24) and a break met where a value belongs.
        default: Fail(QStringLiteral("an unknown simple value"));
        }
    }
    default: Fail(QStringLiteral("a value was expected"));
    }
}

// Tries fast paths that write straight into the encoder, then falls back to readScalar and
// encoder.AppendValue. A value the encoder refuses is reported through refused when it is
// non-null. Malformed data raises instead of returning false.
bool WireRowReader::AppendValue(StorageKind kind, RowEncoder& encoder, QVariant* refused)
{
    const quint8 initial = peek();
    const int major = initial >> 5;
    // The common cases without making a value first.
    if (major == 3 && kind == StorageKind::Text && (initial & 0x1F) != 31) {
        ++at_;
        const quint64 n = readArgument(initial);
        need(qint64(n));
        const auto* p = reinterpret_cast<const unsigned char*>(data_ + at_);
        if (!validUtf8(p, qint64(n)))
            Fail(QStringLiteral("a text that is not UTF-8"));
        encoder.AppendUtf8(data_ + at_, std::size_t(n));
        at_ += qint64(n);
        return true;
    }
    if (initial == 0xF6 || initial == 0xF7) {
        ++at_;
        encoder.AppendNull();
        return true;
    }
    // Only a double goes in directly; half and single floats go through readScalar.
    if (initial == 0xFB && kind == StorageKind::Float) {
        ++at_;
        const quint64 bits = readArgument(initial);
        double d;
        std::memcpy(&d, &bits, 8);
        encoder.AppendFloat(d);
        return true;
    }
    if ((major == 0 || major == 1) && kind == StorageKind::Integer) {
        const QVariant v = readScalar();
        encoder.AppendInteger(v.toLongLong());
        return true;
    }
    // A row's value may not be an array or map; this raises rather than reporting a refusal.
    if (major == 4 || major == 5)
        Fail(QStringLiteral("a value was expected"));
    const QVariant value = readScalar();
    if (encoder.AppendValue(kind, value))
        return true;
    if (refused)
        *refused = value;
    return false;
}

void WireRowReader::Skip()
{
    skipItem(0);
}

// Steps over one item of any kind without keeping it. Arrays, maps and tags each add one level of
// depth, and text is skipped without the UTF-8 check.
void WireRowReader::skipItem(int depth)
{
    if (depth > kMaxDepth)
        Fail(QStringLiteral("nesting too deep"));
    const quint8 initial = peek();
    ++at_;
    const int major = initial >> 5;
    switch (major) {
    case 0:
    case 1: readArgument(initial); return;
    case 2:
    case 3: readTextBytes(initial, false); return;
    case 4:
    case 5: {
        // A map entry is a key and a value, so it takes two items.
        const int per = major == 5 ? 2 : 1;
        if ((initial & 0x1F) == 31) {
            while (!TakeBreak())
                for (int k = 0; k < per; ++k)
                    skipItem(depth + 1);
            return;
        }
        const quint64 n = readArgument(initial);
        // Refused as in ReadArrayHeader, before looping over a count the data cannot hold.
        if (n > quint64(size_ - at_))
            Fail(QStringLiteral("the data ends early"));
        for (quint64 i = 0; i < n * quint64(per); ++i)
            skipItem(depth + 1);
        return;
    }
    case 6:
        readArgument(initial);
        skipItem(depth + 1);
        return;
    default:
        // A break is only consumed by TakeBreak inside an indefinite container, so one met here is
        // out of place.
        if ((initial & 0x1F) == 31)
            Fail(QStringLiteral("a stray break"));
        // Info 24 to 27 carry payload bytes (a one-byte simple value or a float), which
        // readArgument steps over; info 28 to 30 make it fail.
        if ((initial & 0x1F) >= 24)
            readArgument(initial);
        return;
    }
}

} // namespace qrv::dataset
