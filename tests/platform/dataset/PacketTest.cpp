/*
 * Tests how a ClientDataSet takes its rows from a provider in packets: fetching further packets by
 * hand, before a scroll or on demand, and passing a data request to the provider. It also checks
 * that packets whose shape or bytes are damaged are refused with a "Malformed data packet"
 * DatabaseError that leaves the dataset closed. FixedProvider answers a given Packet, optionally
 * round-tripped through its CBOR bytes, and BytesProvider answers raw bytes. Other tests check
 * that every value type survives the CBOR form and how declared and dynamic fields are matched to
 * the packet's columns.
 */
#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/IntegerField.h"
#include "platform/dataset/StringField.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

QString period(ClientDataSet* ds)
{
    return ds->FieldByName(QStringLiteral("TC002"))->AsString();
}

// A provider that answers one given packet, for packets no real provider would send; with
// wire set it answers the packet as read back from its bytes with the rows left encoded.
class FixedProvider : public Provider {
public:
    FixedProvider(Packet p, bool wire) : packet_(std::move(p)), wire_(wire) {}
    Packet GetRecords(const RecordsRequest&) override
    {
        // With wire set, the packet goes through toCbor and back with its rows left encoded, so
        // the dataset receives the rows in their encoded form.
        return wire_ ? Packet::fromCbor(packet_.toCbor(), Packet::RowForm::Encoded) : packet_;
    }
    // Only GetRecords matters to these tests; the other calls answer empty values.
    ApplyResult ApplyUpdates(const Delta&, int) override { return {}; }
    QVariant DataRequest(const QVariant&) override { return {}; }
    int RowCount() override { return 0; }

private:
    Packet packet_;
    bool wire_;
};

// One way to damage a valid packet: spoil changes it in place, and message is text the resulting
// error must contain.
struct MalformedCase {
    const char* name;
    std::function<void(Packet&)> spoil;
    const char* message;
};

// Lets gtest print a case by its name.
void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Parameterised by a damage case and by whether the packet passes through its wire form.
class MalformedPacket : public ::testing::TestWithParam<std::tuple<MalformedCase, bool>> {};

} // namespace

TEST(Packets, NextAtTheEndOfTheFetchedRowsWaitsForTheNextPacket)
{
    // Documents(5, 1, 2): five heads, served two rows per packet.
    Documents docs(5, 1, 2);
    docs.head->Open();
    EXPECT_EQ(docs.head->RecordCount(), 2);
    docs.head->Next();
    docs.head->Next();
    EXPECT_TRUE(docs.head->Eof());
    // Only 2 rows are fetched, so the second Next finds nothing beyond record 2. Eof turns on and
    // RecNo stays 2, with no fetch.
    EXPECT_EQ(docs.head->RecNo(), 2);
    // GetNextPacket returns how many rows it added: here 2, then 1, then 0.
    EXPECT_EQ(docs.head->GetNextPacket(), 2);
    EXPECT_FALSE(docs.head->Eof()) << "more rows are there now";
    docs.head->Next();
    EXPECT_EQ(period(docs.head), QStringLiteral("03"));
    EXPECT_EQ(docs.head->GetNextPacket(), 1);
    EXPECT_EQ(docs.head->GetNextPacket(), 0) << "the end of the data";
    EXPECT_EQ(docs.head->RecordCount(), 5);
    // Three calls: the open and two fetches. After the provider reports no more rows, the final
    // GetNextPacket sends no request.
    EXPECT_EQ(docs.provider.GetRecordsCalls, 3) << "no request once the provider said it had no more";
    // Every request after the first has reset and metadata off and asks for the same count of 2.
    for (std::size_t i = 1; i < docs.provider.Requests.size(); ++i) {
        EXPECT_FALSE(docs.provider.Requests[i].reset);
        EXPECT_FALSE(docs.provider.Requests[i].metadata);
        EXPECT_EQ(docs.provider.Requests[i].count, 2);
    }
}

TEST(Packets, FetchingBeforeTheScrollMovesOntoTheNextPacketsFirstRow)
{
    Documents docs(4, 1, 2);
    docs.head->Open();
    // As the base data module does before every scroll of its head.
    docs.head->BeforeScroll = [](ClientDataSet& ds) {
        if (ds.Eof() && ds.State() == DataSetState::Browse) {
            ds.DisableControls();
            ds.GetNextPacket();
            ds.EnableControls();
        }
    };
    docs.head->Next();
    docs.head->Next();
    EXPECT_TRUE(docs.head->Eof());
    docs.head->Next();
    EXPECT_EQ(period(docs.head), QStringLiteral("03"));
    EXPECT_EQ(docs.head->RecordCount(), 4);
}

TEST(Packets, FetchOnDemandFetchesWhenTheCursorNeedsMoreRows)
{
    Documents docs(7, 1, 3);
    docs.head->SetFetchOnDemand(true);
    docs.head->Open();
    EXPECT_EQ(docs.head->RecordCount(), 3);
    // MoveBy(3) from record 1 needs record 4, which comes with the second packet of 3, so 6 rows
    // are loaded.
    docs.head->MoveBy(3);
    EXPECT_EQ(period(docs.head), QStringLiteral("04"));
    EXPECT_EQ(docs.head->RecordCount(), 6);
    // Last fetches until the provider has no more, loading all 7.
    docs.head->Last();
    EXPECT_EQ(period(docs.head), QStringLiteral("07"));
    EXPECT_EQ(docs.head->RecordCount(), 7);
    docs.head->Next();
    EXPECT_TRUE(docs.head->Eof());

    Documents more(7, 1, 2);
    more.head->SetFetchOnDemand(true);
    more.head->Open();
    // With packets of 2, Locate fetches while it searches until it reaches the 6th head.
    EXPECT_TRUE(more.head->Locate(QStringLiteral("TC002"), QStringLiteral("06")));
    EXPECT_EQ(more.head->RecNo(), 6);
}

TEST(Packets, ZeroRecordsPerPacketOpensWithTheColumnsOnly)
{
    // A packet size of 0 opens with the columns and no rows; the next fetch then brings all 3
    // rows.
    Documents docs(3, 1, 0);
    docs.head->Open();
    EXPECT_TRUE(docs.head->Active());
    EXPECT_EQ(docs.head->RecordCount(), 0);
    EXPECT_NE(docs.head->FindField(QStringLiteral("TC008")), nullptr);
    EXPECT_EQ(docs.head->GetNextPacket(), 3);
}

TEST(Packets, DataRequestReachesTheProviderBeforeTheNextOpen)
{
    Documents docs(5, 1);
    docs.head->Open();
    docs.head->Close();
    const QVariant condition = VarArrayOf({QStringLiteral("FCSTC.TC002 = '04'"), QStringLiteral("TC001")});
    // The request reaches the provider at once and its answer is returned; it decides which rows
    // the next Open gets.
    EXPECT_EQ(docs.head->DataRequest(condition), QVariant(true));
    EXPECT_EQ(docs.provider.LastDataRequest, condition);
    docs.head->Open();
    EXPECT_EQ(docs.head->RecordCount(), 1);
    EXPECT_EQ(period(docs.head), QStringLiteral("04"));
    docs.head->Close();
    // A condition that matches nothing leaves the reopened dataset empty.
    docs.head->DataRequest(VarArrayOf({QStringLiteral("1=2"), QString()}));
    docs.head->Open();
    EXPECT_TRUE(docs.head->IsEmpty());
}

TEST_P(MalformedPacket, RaisesAClearErrorAndLeavesTheDataSetClosed)
{
    const MalformedCase& c = std::get<0>(GetParam());
    // A valid packet of head fields and two rows, with 2 and 1 lines, before the case spoils it.
    Packet packet;
    packet.fields = HeadFields();
    packet.rows = {HeadRow(1, 2), HeadRow(2, 1)};
    c.spoil(packet);
    FixedProvider provider(packet, std::get<1>(GetParam()));
    MemoryRemoteServer server;
    server.Add(QStringLiteral("pvdMain"), &provider);
    ClientDataSet ds;
    ds.setObjectName(QStringLiteral("cdsMain"));
    ds.SetRemoteServer(&server);
    ds.SetProviderName(QStringLiteral("pvdMain"));
    try {
        ds.Open();
        FAIL() << "the packet was taken";
    } catch (const DatabaseError& e) {
        // The message must name the specific problem as well as carry the common prefix.
        EXPECT_NE(e.Message().indexOf(QString::fromUtf8(c.message)), -1) << e.Message().toStdString();
        EXPECT_NE(e.Message().indexOf(QStringLiteral("Malformed data packet")), -1);
    }
    // A failed open leaves nothing behind: the dataset is not active and has no fields and no
    // rows.
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0) << "no fields are left from the failed open";
    EXPECT_EQ(ds.RecordCount(), 0);
}

namespace {

// Messages count rows from 1, so rows[1] is reported as "row 2". Value 5 of a head row is FLAG,
// and renaming field 1 to "tc001" repeats TC001 without regard to case.
const MalformedCase kMalformed[] = {
    {"WrongFieldCount", [](Packet& p) { p.rows[1].values.removeLast(); }, "row 2 has 6 values for 7 fields"},
    {"UnknownType", [](Packet& p) { p.fields[2].type = FieldType::Unknown; }, "field \"TC003\" has an unknown type"},
    {"TruncatedNestedRows", [](Packet& p) { p.rows[0].nested.clear(); },
     "row 1 has 0 lists of nested rows for 1 dataset fields"},
    {"NestedRowWithTooFewValues", [](Packet& p) { p.rows[0].nested[0][1].values.removeLast(); },
     "row 1, qryBody row 2 has 6 values for 7 fields"},
    {"ValueOfTheWrongType", [](Packet& p) { p.rows[1].values[5] = QStringLiteral("many"); }, "row 2, field \"FLAG\""},
    {"NoColumns", [](Packet& p) { p.fields.clear(); }, "it describes no fields"},
    {"DuplicateColumn", [](Packet& p) { p.fields[1].name = QStringLiteral("tc001"); }, "appears twice"},
};

std::string malformedName(const ::testing::TestParamInfo<std::tuple<MalformedCase, bool>>& info)
{
    // For example, WrongFieldCount becomes WrongFieldCountFromTheWire or WrongFieldCountInProcess.
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "FromTheWire" : "InProcess");
}

} // namespace

// Combine runs each of the 7 cases both in process and from the wire, 14 tests in all.
INSTANTIATE_TEST_SUITE_P(Table, MalformedPacket, ::testing::Combine(::testing::ValuesIn(kMalformed), ::testing::Bool()),
                         malformedName);

TEST(Packets, AMalformedLaterPacketKeepsTheRowsAlreadyThere)
{
    Documents docs(4, 1, 2);
    // Row index 2 is the third head, the first row of the second 2-row packet.
    docs.provider.Table().rows[2].values.removeLast(); // in the second packet
    docs.head->Open();
    // The bad packet is refused, but the open dataset keeps the 2 rows it already had.
    EXPECT_THROW(docs.head->GetNextPacket(), DatabaseError);
    EXPECT_TRUE(docs.head->Active());
    EXPECT_EQ(docs.head->RecordCount(), 2);
}

TEST(Packets, RowsLoadedFromTheWireFormAreTheRowsSent)
{
    // Every value type, Nulls, empty texts, Chinese text and nested rows, loaded both ways.
    Packet p;
    p.fields = HeadFields();
    p.rows = {HeadRow(1, 3), HeadRow(2, 0)};
    p.rows[1].values[4] = QString();
    p.rows[1].values[5] = VarNull();
    p.rows[0].values[4] = QStringLiteral("合并报表 备注");
    p.rows[0].values[5] = qlonglong(7); // an integer for a float column is a number all the same
    // Opens a dataset and a body bound to its qryBody field, and renders each head as its field
    // texts followed by its lines.
    const auto load = [&](bool wire) {
        FixedProvider provider(p, wire);
        MemoryRemoteServer server;
        server.Add(QStringLiteral("pvdMain"), &provider);
        ClientDataSet ds;
        ds.SetRemoteServer(&server);
        ds.SetProviderName(QStringLiteral("pvdMain"));
        ds.Open();
        ClientDataSet body;
        body.SetDataSetField(qobject_cast<DataSetField*>(ds.FieldByName(QStringLiteral("qryBody"))));
        body.Open();
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList values;
            for (Field* f : ds.Fields())
                values << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
            for (body.First(); !body.Eof(); body.Next())
                values << body.FieldByName(QStringLiteral("TD005"))->AsString() + u'=' +
                              body.FieldByName(QStringLiteral("TD007"))->AsString();
            out << values.join(u'|');
        }
        return out;
    };
    const QStringList inProcess = load(false);
    // Both paths must give the same text.
    EXPECT_EQ(load(true), inProcess);
    EXPECT_EQ(inProcess.value(0), QStringLiteral("2026|01|11001|1|合并报表 备注|7|<null>|0001=101|0002=102|0003=103"));
    // Head 2's empty remark shows as an empty entry and its FLAG as <null>, and it has no lines.
    EXPECT_EQ(inProcess.value(1), QStringLiteral("2026|02|11002|1||<null>|<null>"));
}

TEST(Packets, ThePacketSurvivesTheWireWithEveryValueType)
{
    Packet p;
    FieldDesc f;
    // One column for each FieldType the wire form must carry.
    for (auto [name, type] : std::initializer_list<std::pair<const char*, FieldType>>{{"S", FieldType::String},
                                                                                      {"I", FieldType::LargeInt},
                                                                                      {"F", FieldType::Float},
                                                                                      {"B", FieldType::Boolean},
                                                                                      {"D", FieldType::Date},
                                                                                      {"T", FieldType::Time},
                                                                                      {"DT", FieldType::DateTime},
                                                                                      {"X", FieldType::Blob}}) {
        f.name = QString::fromLatin1(name);
        f.type = type;
        p.fields.push_back(f);
    }
    PacketRow r;
    r.values = {QStringLiteral("合并 ok"),
                qlonglong(-9007199254740993LL),
                12.25,
                true,
                QDate(2026, 12, 8),
                QTime(23, 59, 58, 7),
                QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)),
                QByteArray("\x00\xff", 2)};
    p.rows.push_back(r);
    // A row of Nulls, one per column.
    PacketRow nulls;
    for (int i = 0; i < 8; ++i)
        nulls.values.append(VarNull());
    p.rows.push_back(nulls);
    p.more = true;
    // Read back fully, the fields, the rows and the more flag must equal what was written.
    const Packet back = Packet::fromCbor(p.toCbor());
    EXPECT_EQ(back.fields, p.fields);
    EXPECT_EQ(back.rows, p.rows);
    EXPECT_TRUE(back.more);
    // Read in encoded form, rows stays empty and DecodedRows gives the rows. Writing that packet
    // out again keeps its rows.
    const Packet encoded = Packet::fromCbor(p.toCbor(), Packet::RowForm::Encoded);
    EXPECT_TRUE(encoded.rows.empty());
    EXPECT_EQ(encoded.DecodedRows(), p.rows);
    EXPECT_EQ(Packet::fromCbor(encoded.toCbor()).rows, p.rows);
}

TEST(Packets, BytesThatAreNotAPacketAreRefused)
{
    const QByteArray good = [] {
        Packet p;
        p.fields = HeadFields();
        p.rows = {HeadRow(1, 2)};
        return p.toCbor();
    }();
    EXPECT_NO_THROW(Packet::fromCbor(good));
    // Cuts after the first byte, at a third, at half and just before the end must each be refused
    // with the common prefix.
    for (const qsizetype cut : {qsizetype(1), good.size() / 3, good.size() / 2, good.size() - 1}) {
        try {
            Packet::fromCbor(good.left(cut));
            ADD_FAILURE() << "a packet cut at " << cut << " was taken";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Malformed data packet"))) << e.Message().toStdString();
        }
    }
    QByteArray unknownType = good;
    // Renaming the float type's text in the bytes gives a type the reader does not know, which the
    // message names.
    unknownType.replace("float", "fl0at");
    try {
        Packet::fromCbor(unknownType);
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_NE(e.Message().indexOf(QStringLiteral("unknown type \"fl0at\"")), -1) << e.Message().toStdString();
    }
    // Two packets back to back are refused rather than read as the first.
    EXPECT_THROW(Packet::fromCbor(good + good), DatabaseError);
    // Delta and ApplyResult reading refuse bad bytes too, including no bytes at all.
    EXPECT_THROW(Delta::fromCbor(QByteArray("\xa1\x64rows\x01", 7)), DatabaseError);
    EXPECT_THROW(ApplyResult::fromCbor(QByteArray()), DatabaseError);
}

TEST(Packets, WithoutDeclaredFieldsEveryColumnBecomesAFieldUntilTheDataSetCloses)
{
    Documents docs(2, 2);
    ClientDataSet head;
    head.setObjectName(QStringLiteral("cdsDynamic"));
    head.SetRemoteServer(&docs.server);
    head.SetProviderName(QStringLiteral("pvdMain"));
    head.Open();
    // With no declared fields, every packet column becomes a field: 7, including the qryBody
    // dataset field.
    ASSERT_EQ(head.FieldCount(), 7);
    auto* year = qobject_cast<StringField*>(head.FieldByName(QStringLiteral("TC001")));
    ASSERT_NE(year, nullptr);
    // Size, required flag and type come from the packet's column description.
    EXPECT_EQ(year->Size(), 4);
    EXPECT_TRUE(year->Required()) << "the column's required flag comes along";
    EXPECT_TRUE(year->IsDynamic());
    EXPECT_EQ(head.FieldByName(QStringLiteral("FLAG"))->DataType(), FieldType::Float);
    auto* lines = qobject_cast<DataSetField*>(head.FieldByName(QStringLiteral("qryBody")));
    ASSERT_NE(lines, nullptr);
    ClientDataSet body;
    body.SetDataSetField(lines);
    body.Open();
    EXPECT_EQ(body.FieldCount(), 7);
    EXPECT_EQ(body.RecordCount(), 2);
    // Closing frees the dynamic fields, which closes the body and unbinds it from the qryBody
    // field.
    head.Close();
    EXPECT_EQ(head.FieldCount(), 0);
    EXPECT_FALSE(body.Active());
    EXPECT_EQ(body.DataSetField(), nullptr) << "the field it was bound to is gone";
}

TEST(Packets, DeclaredFieldsMustBeInThePacketWithAMatchingType)
{
    Documents docs(1, 0);
    // A declared field with no column in the packet makes Open fail and leaves the dataset closed.
    auto* extra = new StringField(docs.head);
    extra->SetFieldName(QStringLiteral("TC099"));
    try {
        docs.head->Open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("cdsMain: Field 'TC099' not found"));
    }
    EXPECT_FALSE(docs.head->Active());
    delete extra;

    ClientDataSet wrong;
    wrong.setObjectName(QStringLiteral("cdsWrong"));
    wrong.SetRemoteServer(&docs.server);
    wrong.SetProviderName(QStringLiteral("pvdMain"));
    (new IntegerField(&wrong))->SetFieldName(QStringLiteral("TC001"));
    try {
        wrong.Open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("cdsWrong: Type mismatch for field 'TC001', expecting: integer actual: string"));
    }
    EXPECT_FALSE(wrong.Active());
    EXPECT_EQ(wrong.FieldCount(), 1) << "declared fields stay declared";
}

namespace {

// Answers with given wire bytes, read with the rows left encoded.
class BytesProvider : public Provider {
public:
    explicit BytesProvider(QByteArray bytes) : bytes_(std::move(bytes)) {}
    // Each call parses the bytes again with rows left encoded, so the dataset meets the raw row
    // bytes when it opens.
    Packet GetRecords(const RecordsRequest&) override { return Packet::fromCbor(bytes_, Packet::RowForm::Encoded); }
    ApplyResult ApplyUpdates(const Delta&, int) override { return {}; }
    QVariant DataRequest(const QVariant&) override { return {}; }
    int RowCount() override { return 0; }

private:
    QByteArray bytes_;
};

// Opens a dataset on the bytes: the rows it shows, or the error it raised.
QString openOn(const QByteArray& bytes)
{
    // Returns "N rows" on success or the error text on failure. If the dataset stayed active after
    // throwing, it returns a marker text instead, which no caller accepts.
    BytesProvider provider(bytes);
    MemoryRemoteServer server;
    server.Add(QStringLiteral("pvdMain"), &provider);
    ClientDataSet ds;
    ds.SetRemoteServer(&server);
    ds.SetProviderName(QStringLiteral("pvdMain"));
    try {
        ds.Open();
    } catch (const DatabaseError& e) {
        if (ds.Active())
            return QStringLiteral("open after an error");
        return e.Message();
    }
    return QStringLiteral("%1 rows").arg(ds.RecordCount());
}

} // namespace

TEST(Packets, DamagedRowBytesFromTheWireAreRefusedNeverTrusted)
{
    Packet p;
    p.fields = HeadFields();
    p.rows = {HeadRow(1, 2), HeadRow(2, 1)};
    const QByteArray good = p.toCbor();
    // The undamaged bytes load both rows.
    EXPECT_EQ(openOn(good), QStringLiteral("2 rows"));
    // Cut anywhere: a clear error, the dataset closed.
    for (qsizetype cut = good.size() - 1; cut > good.size() / 2; cut -= 7) {
        const QString result = openOn(good.left(cut));
        EXPECT_TRUE(result.startsWith(QStringLiteral("Malformed data packet"))) << cut << ": " << result.toStdString();
    }
    // Text that is not UTF-8.
    QByteArray badText = good;
    // Puts a byte that cannot occur in UTF-8 into the second remark's text.
    badText.replace("remark 2", "remark \xff");
    EXPECT_NE(openOn(badText).indexOf(QStringLiteral("not UTF-8")), -1) << openOn(badText).toStdString();
    // An array that claims more items than there are bytes.
    QByteArray huge = good;
    // The position just past the "rows" key text, where the rows array begins.
    const qsizetype rowsAt = huge.indexOf("rows") + 4;
    huge[rowsAt] = char(0x9B); // an array of 2^64 - 1 items follows
    huge.insert(rowsAt + 1, QByteArray(8, char(0xFF)));
    EXPECT_TRUE(openOn(huge).startsWith(QStringLiteral("Malformed data packet")));
    // Bytes after the rows.
    EXPECT_NE(openOn(good + QByteArray("\x01", 1)).indexOf(QStringLiteral("bytes follow")), -1);
    // Every single byte of the rows changed: loaded or refused, never anything else.
    for (qsizetype i = rowsAt; i < good.size(); ++i) {
        QByteArray damaged = good;
        damaged[i] = char(quint8(damaged[i]) ^ 0x5A);
        const QString result = openOn(damaged);
        EXPECT_TRUE(result.endsWith(QStringLiteral(" rows")) ||
                    result.startsWith(QStringLiteral("Malformed data packet")))
            << i << ": " << result.toStdString();
    }
}
