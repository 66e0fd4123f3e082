/*
 * Turns requests and replies into tagged CBOR arrays and back, and wraps encoded payloads in a
 * length header for the stream. Decoding checks the leading tag, so a reply passed to
 * DecodeRequest, or a request passed to DecodeReply, is refused. FrameBuffer gathers stream bytes
 * and hands out one whole payload per call to Next.
 */
#include "platform/transport/Frame.h"

#include "platform/transport/TransportErrors.h"

#include <QtEndian>

namespace qrv::transport {

namespace {
constexpr int kRequestTag = 1;
constexpr int kReplyTag = 2;
} // namespace

QByteArray EncodeRequest(const Request& request)
{
    QByteArray out;
    VariantCborWriter writer(&out);
    QCborStreamWriter& w = writer.Stream();
    w.startArray(6);
    w.append(kRequestTag);
    w.append(request.callId);
    w.append(int(request.kind));
    // Create has no object yet, so its fourth element is the ProgID text. Every other kind carries
    // the numeric object id there, and DecodeRequest branches the same way.
    if (request.kind == CallKind::Create)
        w.append(request.progId);
    else
        w.append(request.objectId);
    w.append(request.member);
    writer.WriteList(request.args);
    w.endArray();
    return out;
}

Request DecodeRequest(const QByteArray& payload, CborLimits limits)
{
    VariantCborReader r(payload, limits);
    Request request;
    r.EnterArray(6);
    if (r.ReadInteger() != kRequestTag)
        throw ProtocolError(QStringLiteral("Malformed message: a request was expected"));
    request.callId = quint64(r.ReadInteger());
    const qint64 kind = r.ReadInteger();
    // The kind is range-checked before the cast, so a number from the wire never becomes an
    // undefined CallKind; for example, 6 is refused.
    if (kind < int(CallKind::Hello) || kind > int(CallKind::Release))
        throw ProtocolError(QStringLiteral("Malformed message: unknown call kind %1").arg(kind));
    request.kind = CallKind(kind);
    if (request.kind == CallKind::Create)
        request.progId = r.ReadText();
    else
        request.objectId = quint64(r.ReadInteger());
    request.member = r.ReadText();
    request.args = r.ReadList();
    r.LeaveArray();
    r.Finish();
    return request;
}

QByteArray EncodeReply(const Reply& reply)
{
    QByteArray out;
    VariantCborWriter writer(&out);
    QCborStreamWriter& w = writer.Stream();
    w.startArray(5);
    w.append(kReplyTag);
    w.append(reply.callId);
    writer.Write(reply.result);
    writer.WriteList(reply.args);
    // The fifth element is null on success, or a [className, message] pair when the call failed.
    if (reply.error) {
        w.startArray(2);
        w.append(reply.error->className);
        w.append(reply.error->message);
        w.endArray();
    } else {
        w.appendNull();
    }
    w.endArray();
    return out;
}

Reply DecodeReply(const QByteArray& payload, CborLimits limits)
{
    VariantCborReader r(payload, limits);
    Reply reply;
    r.EnterArray(5);
    if (r.ReadInteger() != kReplyTag)
        throw ProtocolError(QStringLiteral("Malformed message: a reply was expected"));
    reply.callId = quint64(r.ReadInteger());
    reply.result = r.Read();
    reply.args = r.ReadList();
    // Mirrors EncodeReply: null means no error, and anything else must be the two-element fault
    // array.
    if (r.NextIsNull()) {
        r.SkipNull();
    } else {
        r.EnterArray(2);
        RemoteFault fault;
        fault.className = r.ReadText();
        fault.message = r.ReadText();
        r.LeaveArray();
        reply.error = fault;
    }
    r.LeaveArray();
    r.Finish();
    return reply;
}

QByteArray WrapFrame(const QByteArray& payload, qint64 maxFrameSize)
{
    // Checked before the header is built, so a payload above the limit is never framed at all.
    if (payload.size() > maxFrameSize)
        throw ProtocolError(QStringLiteral("A message of %1 bytes exceeds the limit of %2 bytes")
                                .arg(payload.size())
                                .arg(maxFrameSize));
    QByteArray frame(kFrameHeaderSize, Qt::Uninitialized);
    // For example, a 300-byte payload gets the header bytes 00 00 01 2C.
    qToBigEndian(quint32(payload.size()), frame.data());
    frame += payload;
    return frame;
}

FrameBuffer::FrameBuffer(qint64 maxFrameSize) : maxFrameSize_(maxFrameSize) {}

void FrameBuffer::Append(const QByteArray& bytes)
{
    // Drop what was consumed before growing, so the buffer holds at most one frame and a read.
    if (offset_ > 0) {
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
    buffer_ += bytes;
}

std::optional<QByteArray> FrameBuffer::Next()
{
    const qsizetype available = buffer_.size() - offset_;
    if (available < kFrameHeaderSize)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + offset_);
    if (qint64(length) > maxFrameSize_)
        throw ProtocolError(
            QStringLiteral("A message of %1 bytes exceeds the limit of %2 bytes").arg(length).arg(maxFrameSize_));
    // For example, with 10 bytes available and a header announcing 8, only 6 body bytes are
    // present, so Next waits for more.
    if (available - kFrameHeaderSize < qsizetype(length))
        return std::nullopt;
    QByteArray payload = buffer_.mid(offset_ + kFrameHeaderSize, length);
    // Consumed frames are skipped by advancing offset_ instead of copying the remainder. Append
    // compacts the buffer later, and the buffer is cleared outright once every byte is consumed.
    offset_ += kFrameHeaderSize + qsizetype(length);
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    return payload;
}

} // namespace qrv::transport
