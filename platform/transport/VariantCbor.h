#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"

#include <QByteArray>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QString>

namespace qrv::transport {

// Bounds on what a decoder accepts, so a hostile peer cannot exhaust the stack or memory.
struct CborLimits {
    int maxDepth = 32;
    qsizetype maxItems = 4'000'000;
};

// Writes automation values as CBOR: Empty = undefined, Null = null, dates and times and
// two-dimensional arrays under tags. An automation object or a type with no wire form raises
// AutomationError, since an object cannot be passed to another process.
class QRV_EXPORT VariantCborWriter {
public:
    explicit VariantCborWriter(QByteArray* out);

    QCborStreamWriter& Stream() { return writer_; }
    void Write(const Variant& value);
    void WriteList(const QVariantList& values);

private:
    QCborStreamWriter writer_;
};

// Reads what VariantCborWriter wrote. Every malformed, truncated or over-limit input raises
// ProtocolError; no allocation is sized by a length field beyond the bytes actually present.
class QRV_EXPORT VariantCborReader {
public:
    VariantCborReader(const QByteArray& data, CborLimits limits = {});

    Variant Read();
    QVariantList ReadList();
    qint64 ReadInteger();
    QString ReadText();
    bool NextIsNull();
    void SkipNull();
    // Enters an array of exactly count items; LeaveArray() checks nothing follows.
    void EnterArray(qsizetype count);
    void LeaveArray();
    // Checks that the whole input was consumed.
    void Finish();

private:
    [[noreturn]] void fail(const QString& what) const;
    void checkReader() const;
    void countItem();
    void enter();
    QVariantList readArrayBody();
    Variant readTagged();
    QByteArray readBytes();

    QByteArray data_;
    mutable QCborStreamReader reader_;
    CborLimits limits_;
    int depth_ = 0;
    qsizetype items_ = 0;
};

QRV_EXPORT QByteArray EncodeVariant(const Variant& value);
QRV_EXPORT Variant DecodeVariant(const QByteArray& data, CborLimits limits = {});

} // namespace qrv::transport
