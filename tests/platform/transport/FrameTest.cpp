/*
 * Exercises the wire format: request and reply round trips, rejection of payloads of the wrong
 * shape, and FrameBuffer cutting a byte stream into frames. A frame is a 4-byte length header
 * followed by the payload. WrapFrame and FrameBuffer each refuse a length above their limit with
 * ProtocolError, FrameBuffer as soon as the header is read.
 */
#include "platform/transport/Frame.h"
#include "platform/transport/TransportErrors.h"
#include "tests/platform/transport/TransportFixtures.h"

#include <gtest/gtest.h>

namespace qrv::transport {
namespace {

TEST(FrameTest, RequestsRoundTrip)
{
    // One case per call kind, including null and byte-array arguments and a Hello carrying
    // kProtocolVersion.
    const Request cases[] = {
        {7, CallKind::Create, 0, QStringLiteral("RAZIZ01A.Class1"), QString(), {}},
        {8, CallKind::Invoke, 3, QString(), QStringLiteral("LoadTable"), {QStringLiteral("FCSTC"), VarNull(), 40}},
        {9, CallKind::Set, 3, QString(), QStringLiteral("Name"), {QByteArray("x")}},
        {1, CallKind::Hello, 0, QString(), QStringLiteral("key"), {kProtocolVersion}},
    };
    for (const Request& in : cases) {
        const Request out = DecodeRequest(EncodeRequest(in));
        EXPECT_EQ(out.callId, in.callId);
        EXPECT_EQ(out.kind, in.kind);
        EXPECT_EQ(out.objectId, in.objectId);
        EXPECT_EQ(out.progId, in.progId);
        EXPECT_EQ(out.member, in.member);
        EXPECT_TRUE(test::SameVariant(out.args, in.args)) << int(in.kind);
    }
}

TEST(FrameTest, RepliesRoundTripWithAndWithoutError)
{
    // The ok reply also carries an argument list, which must come back alongside the result and
    // with no error set.
    const Reply ok{12, VarArrayOf({1, 2}), {VarEmpty(), QStringLiteral("changed")}, std::nullopt};
    const Reply out = DecodeReply(EncodeReply(ok));
    EXPECT_EQ(out.callId, 12u);
    EXPECT_TRUE(test::SameVariant(out.result, ok.result));
    EXPECT_TRUE(test::SameVariant(out.args, ok.args));
    EXPECT_FALSE(out.error.has_value());

    const Reply failed{13, VarEmpty(), {}, RemoteFault{QStringLiteral("EOleError"), QStringLiteral("Unknown name")}};
    const Reply back = DecodeReply(EncodeReply(failed));
    ASSERT_TRUE(back.error.has_value());
    EXPECT_EQ(back.error->className, QStringLiteral("EOleError"));
    EXPECT_EQ(back.error->message, QStringLiteral("Unknown name"));
}

TEST(FrameTest, RejectsPayloadsOfTheWrongShape)
{
    // Each payload is valid on its own; each case misreads or corrupts one, and every case must
    // raise ProtocolError rather than give a partial decode. That includes a single trailing byte
    // after a complete request.
    const QByteArray reply = EncodeReply(Reply{1, 1, {}, std::nullopt});
    const QByteArray request = EncodeRequest(Request{1, CallKind::Invoke, 1, QString(), QStringLiteral("X"), {}});
    QByteArray badKind = request;
    badKind[3] = char(9); // [0x86, 0x01 tag, 0x01 call id, kind]
    const struct {
        const char* name;
        QByteArray payload;
        bool asRequest;
    } cases[] = {
        {"a reply read as a request", reply, true},
        {"a request read as a reply", request, false},
        {"an unknown call kind", badKind, true},
        {"a bare value", EncodeVariant(5), true},
        {"a request with data after it", request + QByteArray(1, '\0'), true},
    };
    for (const auto& c : cases)
        EXPECT_THROW(c.asRequest ? (void)DecodeRequest(c.payload) : (void)DecodeReply(c.payload), ProtocolError)
            << c.name;
}

TEST(FrameTest, BufferCutsAStreamArrivingByteByByte)
{
    const QByteArray stream = WrapFrame("first") + WrapFrame(QByteArray()) + WrapFrame("third");
    FrameBuffer buffer;
    QList<QByteArray> frames;
    // Feeding one byte at a time makes Next see every partial header and payload, and the inner
    // loop drains all frames complete so far. The empty middle frame must come out as an empty
    // payload, not as Next having nothing.
    for (char c : stream) {
        buffer.Append(QByteArray(1, c));
        while (auto f = buffer.Next())
            frames.append(*f);
    }
    EXPECT_EQ(frames, (QList<QByteArray>{"first", QByteArray(), "third"}));
    EXPECT_FALSE(buffer.HasPartialFrame());
}

TEST(FrameTest, OversizedFramesAreRefusedFromTheHeader)
{
    // With limit 10 an 11-byte payload is refused, while a 10-byte one wraps to 14 bytes: 4 of
    // header plus 10.
    EXPECT_THROW(WrapFrame(QByteArray(11, 'x'), 10), ProtocolError);
    EXPECT_EQ(WrapFrame(QByteArray(10, 'x'), 10).size(), 14);

    FrameBuffer buffer(10);
    // A header alone that announces 11 bytes is enough for Next to refuse, before any payload
    // arrives.
    buffer.Append(QByteArray::fromHex("0000000b"));
    EXPECT_THROW(buffer.Next(), ProtocolError);

    FrameBuffer huge;
    // A buffer with its default limit refuses the largest length a 4-byte header can announce.
    huge.Append(QByteArray::fromHex("ffffffff"));
    EXPECT_THROW(huge.Next(), ProtocolError);
}

} // namespace
} // namespace qrv::transport
