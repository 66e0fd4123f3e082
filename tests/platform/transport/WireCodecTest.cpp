#include "platform/automation/AutomationObject.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/CborValues.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Delta.h"
#include "platform/dataset/Packet.h"
#include "platform/transport/Frame.h"
#include "platform/transport/SocketConnection.h"
#include "platform/transport/TransportErrors.h"
#include "platform/transport/VariantCbor.h"
#include "tests/platform/transport/TransportFixtures.h"
#include "tests/support/HostileCbor.h"

#include <QCborStreamWriter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace qrv::transport {
namespace {

using dataset::DatabaseError;
using test::DeepDelta;
using test::SameVariant;

constexpr int kDeep = 30000;

// Bytes of a container nested `levels` deep, each level written by `open` and closed by `close`.
QByteArray Nested(int levels, const std::function<void(QCborStreamWriter&)>& open,
                  const std::function<void(QCborStreamWriter&)>& close,
                  const std::function<void(QCborStreamWriter&)>& innermost = {})
{
    QByteArray bytes;
    QCborStreamWriter w(&bytes);
    for (int i = 0; i < levels; ++i)
        open(w);
    if (innermost)
        innermost(w);
    for (int i = 0; i < levels; ++i)
        close(w);
    return bytes;
}

// A packet whose field list nests a dataset field in a dataset field, `levels` deep.
QByteArray DeepFieldList(int levels)
{
    QByteArray bytes;
    QCborStreamWriter w(&bytes);
    w.startMap(1);
    w.append(QLatin1String("fields"));
    for (int i = 0; i < levels; ++i) {
        w.startArray(1);
        w.startMap(3);
        w.append(QLatin1String("name"));
        w.append(QLatin1String("qryBody"));
        w.append(QLatin1String("type"));
        w.append(dataset::FieldTypeName(dataset::FieldType::DataSet));
        w.append(QLatin1String("fields"));
    }
    w.startArray(0);
    w.endArray();
    for (int i = 0; i < levels; ++i) {
        w.endMap();
        w.endArray();
    }
    w.endMap();
    return bytes;
}

// A two-dimensional array as the wire writes one, with extents of the sender's choosing.
QByteArray Grid(qint64 count1, qint64 count2)
{
    QByteArray bytes;
    QCborStreamWriter w(&bytes);
    w.append(QCborTag(wire::kTagArray2D));
    w.startArray(2);
    w.startArray(2);
    w.append(count1);
    w.append(count2);
    w.endArray();
    w.startArray(0);
    w.endArray();
    w.endArray();
    return bytes;
}

TEST(WireCodecTest, EveryReaderRefusesNestingBeyondItsDepthWithItsOwnError)
{
    // Each of these overflowed the stack of the process that read it, or spent seconds on a few bytes.
    const QByteArray deepArray = Nested(
        kDeep, [](QCborStreamWriter& w) { w.startArray(1); }, [](QCborStreamWriter& w) { w.endArray(); },
        [](QCborStreamWriter& w) { w.append(1); });
    EXPECT_THROW(DecodeVariant(deepArray), ProtocolError);
    EXPECT_THROW(
        DecodeRequest(EncodeRequest(Request{1, CallKind::Invoke, 1, {}, QStringLiteral("Echo"), {}}).chopped(1) +
                      deepArray),
        ProtocolError);
    EXPECT_THROW(dataset::Delta::fromCbor(DeepDelta(kDeep)), DatabaseError);
    EXPECT_THROW(dataset::Packet::fromCbor(DeepFieldList(kDeep)), DatabaseError);

    // What real documents nest (a head with its lines, a line with a nested set) still reads.
    EXPECT_NO_THROW(dataset::Delta::fromCbor(DeepDelta(3)));
    EXPECT_NO_THROW(dataset::Packet::fromCbor(DeepFieldList(3)));
}

TEST(WireCodecTest, TheExtentsOfATwoDimensionalArrayCountAsItsCells)
{
    const qint64 huge = std::numeric_limits<int>::max();
    for (auto [count1, count2] : {std::pair{huge, qint64(0)}, std::pair{qint64(0), huge}}) {
        try {
            DecodeVariant(Grid(count1, count2));
            ADD_FAILURE() << count1 << " x " << count2 << " was accepted";
        } catch (const ProtocolError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("array extents out of range")))
                << e.Message().toStdString();
        }
    }
    EXPECT_EQ(DecodeVariant(Grid(5, 0)).value<VarArray2D>().Count(1), 5);
}

// The scalars a dataset carries. The dataset has no Empty: it arrives as Null.
QList<test::SampleValue> FieldValues()
{
    QList<test::SampleValue> values;
    for (const test::SampleValue& sample : test::SampleValues()) {
        const int id = sample.value.metaType().id();
        if (id == QMetaType::QVariantList || sample.value.metaType() == QMetaType::fromType<VarArray2D>() ||
            id == QMetaType::ULongLong)
            continue;
        values.append(sample);
    }
    return values;
}

// What a dataset reads back of a value: integers as 64-bit, an invalid date, time or date-time as Null.
Variant AsFieldValue(const Variant& v)
{
    if (VarIsEmptyOrNull(v))
        return VarNull();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong: return QVariant(qlonglong(v.toLongLong()));
    case QMetaType::Float: return QVariant(v.toDouble());
    case QMetaType::QString: return QVariant(v.toString());
    case QMetaType::QDate: return v.toDate().isValid() ? v : VarNull();
    case QMetaType::QTime: return v.toTime().isValid() ? v : VarNull();
    case QMetaType::QDateTime: return v.toDateTime().isValid() ? v : VarNull();
    default: return v;
    }
}

TEST(WireCodecTest, EveryKindOfValueCrossesADatasetPacketAndTheSocketInOneForm)
{
    ScopedOleClass probe(QString::fromLatin1(test::TransportProbe::kProgId),
                         [] { return std::make_shared<test::TransportProbe>(); });
    ServerOptions options;
    options.allowedProgIds = {QString::fromLatin1(test::TransportProbe::kProgId)};
    test::ServerThread server(options);
    SocketConnection::Options client;
    client.host = QStringLiteral("127.0.0.1");
    client.port = server.Port();
    auto connection = SocketConnection::Open(client);
    const Variant echo = connection->CreateObject(QString::fromLatin1(test::TransportProbe::kProgId));

    const QList<test::SampleValue> samples = FieldValues();
    dataset::Packet packet;
    dataset::PacketRow row;
    for (const auto& sample : samples)
        row.values.append(sample.value);
    packet.rows.push_back(row);
    const std::vector<dataset::PacketRow> fromPacket =
        dataset::Packet::fromCbor(packet.toCbor(), dataset::Packet::RowForm::Encoded).DecodedRows();
    ASSERT_EQ(fromPacket.size(), 1u);
    ASSERT_EQ(fromPacket[0].values.size(), samples.size());

    for (qsizetype i = 0; i < samples.size(); ++i) {
        const test::SampleValue& sample = samples[i];
        SCOPED_TRACE(sample.name);
        const Variant expected = sample.expected.isValid() ? sample.expected : sample.value;
        const Variant overSocket = OleCall(echo, QStringLiteral("Echo"), {sample.value});
        EXPECT_TRUE(SameVariant(overSocket, expected)) << overSocket.metaType().name();
        EXPECT_TRUE(SameVariant(fromPacket[0].values[i], AsFieldValue(expected)))
            << fromPacket[0].values[i].metaType().name();
        // One codec: a value that a field can hold is the same bytes in a packet as in a frame.
        if (!VarIsEmpty(sample.value)) {
            QByteArray inPacket;
            QCborStreamWriter w(&inPacket);
            dataset::CborValues::WriteValue(w, sample.value);
            if (AsFieldValue(sample.value).metaType() == sample.value.metaType() || VarIsNull(sample.value)) {
                EXPECT_EQ(inPacket.toHex().toStdString(), EncodeVariant(sample.value).toHex().toStdString());
            }
        }
    }
}

} // namespace
} // namespace qrv::transport
