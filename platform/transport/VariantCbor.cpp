/*
 * Binds the wire reader and writer to automation values. The reader's error callback throws
 * ProtocolError naming the byte offset, so decoding stops at the first fault, and EncodeVariant
 * and DecodeVariant each handle exactly one value per buffer.
 */
#include "platform/transport/VariantCbor.h"

#include "platform/transport/TransportErrors.h"

namespace qrv::transport {

VariantCborReader::VariantCborReader(const QByteArray& data, CborLimits limits)
    : wire::WireReader(data, limits, [](const QString& what, qint64 offset) {
          throw ProtocolError(QStringLiteral("Malformed message at byte %1: %2").arg(offset).arg(what));
      })
{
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
    // Finish runs after the single value is read, before the value is handed back.
    reader.Finish();
    return value;
}

} // namespace qrv::transport
