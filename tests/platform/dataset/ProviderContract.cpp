/*
 * Runs one contract against whatever Provider each ProviderFactory parameter builds over the
 * document fixture. It covers reading rows in packets, filtering with DataRequest, applying deltas
 * of heads with nested lines, and encoding answers as CBOR. Each test calls Make for a fresh
 * provider over a table with the given number of heads and lines per head, so no state carries
 * between tests. The anonymous helpers build requests and delta rows. ReadAll turns the provider's
 * whole content into strings, so a test can compare what was stored after ApplyUpdates.
 */
#include "tests/platform/dataset/ProviderContract.h"

#include "platform/automation/Variant.h"
#include "tests/platform/dataset/DocumentFixture.h"

namespace qrv::dataset::test {

namespace {

// The tests use count -1 for every remaining row and 0 for none; reset restarts from the first
// row, and metadata asks for the field list.
RecordsRequest request(int count, bool reset, bool metadata)
{
    RecordsRequest r;
    r.count = count;
    r.reset = reset;
    r.metadata = metadata;
    return r;
}

// Original values are set only when the row is not an insert, and new values only for inserts and
// modifications, so a delete or an unmodified carrier sends only what identifies the stored row.
// It always adds one empty nested list, the detail slot that callers fill with line changes
// through nested[0].
DeltaRow headChange(quint32 id, UpdateStatus status, const PacketRow& original, const PacketRow& now)
{
    DeltaRow d;
    d.rowId = id;
    d.status = status;
    if (status != UpdateStatus::Inserted)
        d.original = original.values;
    if (status == UpdateStatus::Inserted || status == UpdateStatus::Modified)
        d.values = now.values;
    d.nested.emplace_back();
    return d;
}

// Lines reuse the head builder but drop the nested slot, since a line has no detail of its own.
DeltaRow lineChange(quint32 id, UpdateStatus status, const PacketRow& original, const PacketRow& now)
{
    DeltaRow d = headChange(id, status, original, now);
    d.nested.clear();
    return d;
}

} // namespace

void ProviderContract::SetUp()
{
    // A factory that is not ready has marked the test skipped or failed; the body does not run then.
    if (GetParam().ready)
        GetParam().ready();
}

// Each call hands the factory a new document table, so whatever an earlier provider stored is
// gone.
std::unique_ptr<Provider> ProviderContract::Make(int heads, int lines) const
{
    return GetParam().make(DocumentTable(heads, lines));
}

QStringList ProviderContract::ReadAll(Provider& provider)
{
    // An empty condition lets rows hidden by an earlier DataRequest come back; the tests' expected
    // lists follow TC002, which goes in the second slot.
    provider.DataRequest(VarArrayOf({QString(), QStringLiteral("TC002")}));
    // Count -1 with reset reads everything from the first row, without field descriptions.
    const Packet p = provider.GetRecords(request(-1, true, false));
    QStringList out;
    for (const PacketRow& r : p.rows) {
        QStringList lines;
        // A head without lines still gives an entry such as "01:". Line values 4 and 5 are
        // sequence and amount, and head value 1 is the period, so Make(1, 1) reads as
        // {"01:0001=101"}.
        if (!r.nested.empty())
            for (const PacketRow& l : r.nested[0])
                lines << VarToStr(l.values.value(4)) + u'=' + VarToStr(l.values.value(5));
        out << VarToStr(r.values.value(1)) + u':' + lines.join(u',');
    }
    return out;
}

TEST_P(ProviderContract, FirstPacketDescribesTheColumnsAndTellsWhetherMoreRowsRemain)
{
    // Asking for three of five rows leaves two unread, so more must be set. Names are compared
    // case-insensitively and types exactly, position by position against HeadFields.
    auto provider = Make(5, 2);
    const Packet p = provider->GetRecords(request(3, true, true));
    ASSERT_EQ(p.fields.size(), HeadFields().size());
    for (std::size_t i = 0; i < p.fields.size(); ++i) {
        EXPECT_EQ(p.fields[i].name.toUpper(), HeadFields()[i].name.toUpper());
        EXPECT_EQ(p.fields[i].type, HeadFields()[i].type) << p.fields[i].name.toStdString();
    }
    EXPECT_EQ(p.rows.size(), 3u);
    EXPECT_TRUE(p.more);
}

TEST_P(ProviderContract, PacketsContinueWhereTheLastOneEndedAndResetStartsOver)
{
    // Reading five heads three at a time, the first packet holds 01 to 03 and the second holds the
    // remaining 04 and 05 with more cleared. A read past the end is empty rather than failing, and
    // fields come only with the metadata flag. A reset with count 2 starts again at 01.
    auto provider = Make(5, 1);
    provider->DataRequest(VarArrayOf({QString(), QStringLiteral("TC002")}));
    const Packet first = provider->GetRecords(request(3, true, true));
    const Packet second = provider->GetRecords(request(3, false, false));
    const Packet third = provider->GetRecords(request(3, false, false));
    ASSERT_EQ(second.rows.size(), 2u);
    EXPECT_FALSE(second.more);
    EXPECT_EQ(VarToStr(second.rows[0].values[1]), QStringLiteral("04"));
    EXPECT_TRUE(second.fields.empty());
    EXPECT_TRUE(third.rows.empty());
    EXPECT_FALSE(third.more);
    const Packet again = provider->GetRecords(request(2, true, false));
    ASSERT_EQ(again.rows.size(), 2u);
    EXPECT_EQ(VarToStr(again.rows[0].values[1]), QStringLiteral("01"));
}

TEST_P(ProviderContract, CountMinusOneGivesEveryRowAndZeroOnlyTheColumns)
{
    // Count -1 returns all four rows and clears more. Count 0 returns only the field list and
    // keeps more set, since every row is still unread.
    auto provider = Make(4, 1);
    const Packet all = provider->GetRecords(request(-1, true, true));
    EXPECT_EQ(all.rows.size(), 4u);
    EXPECT_FALSE(all.more);
    const Packet none = provider->GetRecords(request(0, true, true));
    EXPECT_TRUE(none.rows.empty());
    EXPECT_FALSE(none.fields.empty());
    EXPECT_TRUE(none.more);
}

TEST_P(ProviderContract, NestedRowsTravelWithTheirHead)
{
    // Here the second head carries one nested dataset of three lines. Its third line has sequence
    // 0003 and amount 203, in line with 101, 202 and 701 seen elsewhere, and repeats its head's
    // period 02 at value 1.
    auto provider = Make(2, 3);
    provider->DataRequest(VarArrayOf({QString(), QStringLiteral("TC002")}));
    const Packet p = provider->GetRecords(request(-1, true, true));
    ASSERT_EQ(p.rows.size(), 2u);
    ASSERT_EQ(p.rows[1].nested.size(), 1u);
    ASSERT_EQ(p.rows[1].nested[0].size(), 3u);
    EXPECT_EQ(VarToStr(p.rows[1].nested[0][2].values[4]), QStringLiteral("0003"));
    EXPECT_DOUBLE_EQ(p.rows[1].nested[0][2].values[5].toDouble(), 203.0);
    EXPECT_EQ(VarToStr(p.rows[1].nested[0][2].values[1]), QStringLiteral("02"));
}

TEST_P(ProviderContract, DataRequestConditionSelectsTheRowsOfTheNextReset)
{
    // The condition takes effect at the next reset read and also limits RowCount: TC002 = '03'
    // keeps one of five rows, and 1=2 keeps none.
    auto provider = Make(5, 1);
    provider->DataRequest(VarArrayOf({QStringLiteral("TC002 = '03'"), QString()}));
    const Packet p = provider->GetRecords(request(-1, true, true));
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(VarToStr(p.rows[0].values[1]), QStringLiteral("03"));
    EXPECT_EQ(provider->RowCount(), 1);
    provider->DataRequest(VarArrayOf({QStringLiteral("1=2"), QString()}));
    EXPECT_TRUE(provider->GetRecords(request(-1, true, true)).rows.empty());
    EXPECT_EQ(provider->RowCount(), 0);
}

TEST_P(ProviderContract, HeadAndLinesInsertedModifiedAndDeletedInOneApply)
{
    auto provider = Make(2, 2);
    // The eight row ids are unique across heads and lines, so an error can name exactly one row.
    // The delta goes through toCbor and fromCbor, so the provider sees what a client across the
    // wire would send. Max errors 0 means all of it must succeed.
    Delta delta;
    delta.fields = HeadFields();
    // A new document with two lines.
    PacketRow newHead = HeadRow(7, 0);
    DeltaRow inserted = headChange(1, UpdateStatus::Inserted, {}, newHead);
    inserted.nested[0].push_back(lineChange(2, UpdateStatus::Inserted, {}, BodyRow(7, 1)));
    inserted.nested[0].push_back(lineChange(3, UpdateStatus::Inserted, {}, BodyRow(7, 2)));
    // Document 1: remark changed, line 1 amount changed, line 2 deleted.
    PacketRow changedHead = HeadRow(1, 0);
    changedHead.values[4] = QStringLiteral("changed");
    DeltaRow modified = headChange(4, UpdateStatus::Modified, HeadRow(1, 0), changedHead);
    PacketRow changedLine = BodyRow(1, 1);
    changedLine.values[5] = 55.5;
    modified.nested[0].push_back(lineChange(5, UpdateStatus::Modified, BodyRow(1, 1), changedLine));
    modified.nested[0].push_back(lineChange(6, UpdateStatus::Deleted, BodyRow(1, 2), {}));
    // Document 2 is unchanged but one of its lines goes.
    DeltaRow carrier = headChange(7, UpdateStatus::Unmodified, HeadRow(2, 0), {});
    carrier.nested[0].push_back(lineChange(8, UpdateStatus::Deleted, BodyRow(2, 1), {}));
    delta.rows = {inserted, modified, carrier};

    const ApplyResult result = provider->ApplyUpdates(Delta::fromCbor(delta.toCbor()), 0);
    EXPECT_TRUE(result.committed);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(ReadAll(*provider), (QStringList{QStringLiteral("01:0001=55.5"), QStringLiteral("02:0002=202"),
                                               QStringLiteral("07:0001=701,0002=702")}));
}

TEST_P(ProviderContract, WithNoErrorAllowedOneRefusedRowStoresNothing)
{
    // Row 1 is a valid change, but row 2 inserts document 2, which already exists. With max errors
    // 0 that one refusal also rolls back row 1: committed is false, the single error names row id
    // 2 with a message, and ReadAll still equals the snapshot.
    auto provider = Make(2, 1);
    const QStringList before = ReadAll(*provider);
    Delta delta;
    delta.fields = HeadFields();
    PacketRow changed = HeadRow(1, 0);
    changed.values[4] = QStringLiteral("changed");
    delta.rows.push_back(headChange(1, UpdateStatus::Modified, HeadRow(1, 0), changed));
    delta.rows.push_back(headChange(2, UpdateStatus::Inserted, {}, HeadRow(2, 0))); // the key exists
    const ApplyResult result = provider->ApplyUpdates(delta, 0);
    EXPECT_FALSE(result.committed);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].rowId, 2u);
    EXPECT_FALSE(result.errors[0].message.isEmpty());
    EXPECT_EQ(ReadAll(*provider), before);
}

TEST_P(ProviderContract, WithAnyNumberOfErrorsTheAcceptedRowsAreStored)
{
    // Max errors -1 lets any number of rows fail. Rows 1 and 3 insert documents 2 and 1, which
    // exist, so both are reported in row order. Row 2's remark change is committed, as the
    // filtered read of period 01 shows.
    auto provider = Make(2, 1);
    Delta delta;
    delta.fields = HeadFields();
    PacketRow changed = HeadRow(1, 0);
    changed.values[4] = QStringLiteral("changed");
    delta.rows.push_back(headChange(1, UpdateStatus::Inserted, {}, HeadRow(2, 0)));
    delta.rows.push_back(headChange(2, UpdateStatus::Modified, HeadRow(1, 0), changed));
    delta.rows.push_back(headChange(3, UpdateStatus::Inserted, {}, HeadRow(1, 0)));
    const ApplyResult result = provider->ApplyUpdates(delta, -1);
    EXPECT_TRUE(result.committed);
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_EQ(result.errors[0].rowId, 1u);
    EXPECT_EQ(result.errors[1].rowId, 3u);
    provider->DataRequest(VarArrayOf({QStringLiteral("TC002 = '01'"), QString()}));
    const Packet p = provider->GetRecords(request(-1, true, false));
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(VarToStr(p.rows[0].values[4]), QStringLiteral("changed"));
}

TEST_P(ProviderContract, ARowChangedSinceItWasReadIsRefused)
{
    auto provider = Make(1, 1);
    PacketRow stale = HeadRow(1, 0);
    stale.values[5] = 0.0; // the FLAG it had when read is no longer the stored one
    PacketRow changed = stale;
    changed.values[4] = QStringLiteral("overwrite");
    Delta delta;
    delta.fields = HeadFields();
    delta.rows.push_back(headChange(9, UpdateStatus::Modified, stale, changed));
    const ApplyResult result = provider->ApplyUpdates(delta, 0);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].rowId, 9u);
    EXPECT_EQ(ReadAll(*provider), QStringList{QStringLiteral("01:0001=101")});
}

TEST_P(ProviderContract, AnswersSurviveTheWireEncoding)
{
    auto provider = Make(2, 2);
    const Packet p = provider->GetRecords(request(-1, true, true));
    const Packet back = Packet::fromCbor(p.toCbor());
    EXPECT_EQ(back.fields, p.fields);
    EXPECT_EQ(back.rows, p.rows);
    EXPECT_EQ(back.more, p.more);
    Delta delta;
    delta.fields = HeadFields();
    // Inserting head 1 again, into a table that already holds it, gives the result a non-empty
    // errors list to encode.
    delta.rows.push_back(headChange(1, UpdateStatus::Inserted, {}, HeadRow(1, 0)));
    const ApplyResult result = provider->ApplyUpdates(delta, -1);
    const ApplyResult again = ApplyResult::fromCbor(result.toCbor());
    EXPECT_EQ(again.committed, result.committed);
    EXPECT_EQ(again.errors, result.errors);
}

} // namespace qrv::dataset::test
