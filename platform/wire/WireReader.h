#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"
#include "platform/wire/WireFormat.h"

#include <QByteArray>
#include <QCborStreamReader>
#include <QString>

#include <functional>

namespace qrv::wire {

// Reads the one wire form of WireFormat.h from untrusted bytes. Every malformed, truncated or
// over-limit input is reported through `fail`, which must throw (each caller raises its own error
// type); no allocation is sized by a length field beyond the bytes actually present, and no
// recursion goes deeper than the limits allow.
class QRV_EXPORT WireReader {
public:
    using Failure = std::function<void(const QString& detail, qint64 offset)>;

    WireReader(const QByteArray& data, WireLimits limits, Failure fail);

    // Any value: scalars, tagged dates, times and date-times, arrays (as lists) and
    // two-dimensional arrays. Integers come as int when they fit, else as qint64.
    Variant Read();
    QVariantList ReadList();
    qint64 ReadInteger();
    QString ReadText();
    QByteArray ReadBytes();
    bool ReadBool();

    bool IsNull() const;     // null or undefined
    bool IsNullOnly() const; // null only
    bool IsArray() const;
    bool IsMap() const;
    // The number of items of the container the stream stands on, -1 when not told.
    qsizetype Length() const;
    void SkipNull();

    void EnterArray();
    // Enters an array of exactly `count` items.
    void EnterArray(qsizetype count);
    void EnterMap();
    bool HasNext();
    // Leaves the container after checking that nothing of it is left.
    void LeaveExact();
    // Leaves the container, skipping what is left of it.
    void LeaveSkipping();
    void Skip();
    // The bytes of the item the stream stands on (checked to be well-formed), skipping it.
    QByteArray TakeItem();
    // Every byte from the item the stream stands on to the end of the data, unchecked.
    QByteArray TakeRest() const;
    // Checks that the whole input was consumed.
    void Finish();

    [[noreturn]] void Fail(const QString& detail) const;

private:
    void check() const;
    void countItem();
    void enter();
    QVariantList readArrayBody();
    Variant readTagged();
    template <class Out, class ReadChunk> Out readChunks(ReadChunk readChunk, const QString& what);
    void advance();

    QByteArray data_;
    mutable QCborStreamReader reader_;
    WireLimits limits_;
    Failure fail_;
    int depth_ = 0;
    qsizetype items_ = 0;
};

} // namespace qrv::wire
