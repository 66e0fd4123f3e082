#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"
#include "platform/transport/VariantCbor.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <optional>

namespace qrv::transport {

// A frame is a 4-byte big-endian payload length followed by that many bytes of CBOR.
constexpr qint64 kDefaultMaxFrameSize = qint64(64) * 1024 * 1024;
constexpr int kFrameHeaderSize = 4;
constexpr int kProtocolVersion = 2;

// Hello opens every connection and carries the protocol version and the connection key.
enum class CallKind : int { Hello = 0, Invoke = 1, Get = 2, Set = 3, Create = 4, Release = 5 };

struct Request {
    quint64 callId = 0;
    CallKind kind = CallKind::Invoke;
    // The object a call goes to; Create names a ProgID instead.
    quint64 objectId = 0;
    QString progId;
    // Method or property name; Hello carries the connection key here.
    QString member;
    QVariantList args;
};

struct RemoteFault {
    QString className;
    QString message;
};

struct Reply {
    quint64 callId = 0;
    Variant result;
    // The arguments as the callee left them, so by-reference changes reach the caller.
    QVariantList args;
    std::optional<RemoteFault> error;
};

// The payloads are CBOR arrays: a request [1, callId, kind, objectId | progId, member, args],
// a reply [2, callId, result, args, null | [className, message]].
QRV_EXPORT QByteArray EncodeRequest(const Request& request);
QRV_EXPORT Request DecodeRequest(const QByteArray& payload, CborLimits limits = {});
QRV_EXPORT QByteArray EncodeReply(const Reply& reply);
QRV_EXPORT Reply DecodeReply(const QByteArray& payload, CborLimits limits = {});

// Prefixes a payload with its length; a payload over the maximum raises ProtocolError.
QRV_EXPORT QByteArray WrapFrame(const QByteArray& payload, qint64 maxFrameSize = kDefaultMaxFrameSize);

// Collects bytes from a stream and cuts them into frames. A header announcing more than the
// maximum raises ProtocolError at once, before any of the body is waited for or stored.
class QRV_EXPORT FrameBuffer {
public:
    explicit FrameBuffer(qint64 maxFrameSize = kDefaultMaxFrameSize);

    void SetMaxFrameSize(qint64 maxFrameSize) { maxFrameSize_ = maxFrameSize; }
    void Append(const QByteArray& bytes);
    std::optional<QByteArray> Next();
    // True when a frame has begun but not all of it has arrived.
    bool HasPartialFrame() const { return buffer_.size() > offset_; }

private:
    qint64 maxFrameSize_;
    QByteArray buffer_;
    qsizetype offset_ = 0;
};

} // namespace qrv::transport
