#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"
#include "platform/wire/WireFormat.h"
#include "platform/wire/WireReader.h"
#include "platform/wire/WireWriter.h"

#include <QByteArray>
#include <QString>

namespace qrv::transport {

// Bounds on what a decoder accepts, so a hostile peer cannot exhaust the stack or memory.
using CborLimits = wire::WireLimits;

// Writes automation values in the system's wire form (platform/wire): Empty = undefined, Null =
// null, dates and times and two-dimensional arrays under tags.
class QRV_EXPORT VariantCborWriter : public wire::WireWriter {
public:
    using wire::WireWriter::WireWriter;
};

// Reads what VariantCborWriter wrote. Every malformed, truncated or over-limit input raises
// ProtocolError.
class QRV_EXPORT VariantCborReader : public wire::WireReader {
public:
    VariantCborReader(const QByteArray& data, CborLimits limits = {});

    bool NextIsNull() const { return IsNullOnly(); }
    void LeaveArray() { LeaveExact(); }
};

QRV_EXPORT QByteArray EncodeVariant(const Variant& value);
QRV_EXPORT Variant DecodeVariant(const QByteArray& data, CborLimits limits = {});

} // namespace qrv::transport
