/*
 * Tests a head dataset and the body dataset nested in it, using the Documents fixture. In its
 * tests, Documents(h, l) gives h heads with l lines each, and a line's TD007 amount is the head
 * number times 100 plus the line number (head 3's lines hold 301 and 302). The body shows only the
 * lines of the head's current record, opens its head and closes with it, and an edit or insert in
 * the body puts a browsing head into Edit. Body changes count in the head's ChangeCount, are
 * undone when the head is cancelled, and go to the provider together with the head's changes, as
 * nested rows of one Delta.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

QString value(ClientDataSet* ds, const char* name)
{
    return ds->FieldByName(QString::fromLatin1(name))->AsString();
}

void set(ClientDataSet* ds, const char* name, const QVariant& v)
{
    ds->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
}

// Lists the body's lines as "TD005=TD007" from first to last, leaving the body at Eof.
QStringList lines(ClientDataSet* body)
{
    QStringList out;
    for (body->First(); !body->Eof(); body->Next())
        out << value(body, "TD005") + u'=' + value(body, "TD007");
    return out;
}

// Adds a line to the body the way the framework does: the head key copied in, a sequence number.
void addLine(Documents& d, const QString& sequence, double amount)
{
    d.body->Append();
    // TD001 to TD004 take TC001 to TC004 of the head's current record, tying the line to that
    // head.
    for (const auto& [from, to] :
         {std::pair{"TC001", "TD001"}, {"TC002", "TD002"}, {"TC003", "TD003"}, {"TC004", "TD004"}})
        set(d.body, to, d.head->FieldByName(QString::fromLatin1(from))->AsVariant());
    set(d.body, "TD005", sequence);
    set(d.body, "TD007", amount);
    d.body->Post();
}

} // namespace

TEST(Nested, TheBodyFollowsTheHeadsCurrentRecord)
{
    Documents docs(3, 2);
    docs.Open();
    EXPECT_EQ(lines(docs.body), (QStringList{QStringLiteral("0001=101"), QStringLiteral("0002=102")}));
    docs.head->Next();
    EXPECT_EQ(docs.body->RecordCount(), 2);
    EXPECT_EQ(value(docs.body, "TD002"), QStringLiteral("02"));
    // Moving the head swaps in its lines and puts the body on the first of them.
    EXPECT_EQ(docs.body->RecNo(), 1) << "a new head shows its first line";
    docs.head->Last();
    EXPECT_EQ(lines(docs.body), (QStringList{QStringLiteral("0001=301"), QStringLiteral("0002=302")}));
    // The body's own order applies to every head's lines.
    docs.body->SetIndexFieldNames(QStringLiteral("TD007"));
    // The named index replaces the TD007 order set just before. Ordered by amount, the lines would
    // come as 101 then 102, but the descending TD005 index lists 0002 first.
    docs.body->AddIndex(QStringLiteral("desc"), QStringLiteral("TD005"), IndexOption::Descending);
    docs.body->SetIndexName(QStringLiteral("desc"));
    // The order stays with the body when the head moves to another record.
    docs.head->First();
    EXPECT_EQ(lines(docs.body), (QStringList{QStringLiteral("0002=102"), QStringLiteral("0001=101")}));
}

TEST(Nested, OpeningAndClosingGoThroughTheHead)
{
    Documents docs(2, 1);
    docs.body->Open();
    EXPECT_TRUE(docs.head->Active()) << "a nested dataset opens its master";
    EXPECT_EQ(docs.body->RecordCount(), 1);
    docs.head->Close();
    EXPECT_FALSE(docs.body->Active()) << "closing the master closes what is nested in it";
    docs.head->Open();
    EXPECT_FALSE(docs.body->Active()) << "reopening the master leaves that to its users";
}

TEST(Nested, EditingTheBodyOfABrowsingHeadPutsTheHeadIntoEdit)
{
    Documents docs(3, 2);
    docs.Open();
    docs.body->Next();
    // Editing a line of a head that is in Browse puts the head into Edit.
    docs.body->Edit();
    EXPECT_EQ(docs.head->State(), DataSetState::Edit);
    set(docs.body, "TD007", 7.5);
    docs.body->Post();
    EXPECT_TRUE(docs.head->Modified()) << "its nested rows are part of the head's record";
    // The changed line counts in the head's ChangeCount, though none of the head's own fields
    // changed.
    EXPECT_EQ(docs.head->ChangeCount(), 1);
    docs.head->Post();
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Unmodified) << "the head's own values did not change";
    EXPECT_EQ(docs.body->UpdateStatus(), UpdateStatus::Modified);
    const Delta delta = docs.head->DeltaPacket();
    ASSERT_EQ(delta.rows.size(), 1u);
    EXPECT_EQ(delta.rows[0].status, UpdateStatus::Unmodified);
    ASSERT_EQ(delta.rows[0].nested[0].size(), 1u);
    EXPECT_EQ(delta.rows[0].nested[0][0].status, UpdateStatus::Modified);
    // Only TD007 was set, so ChangedColumns names that single column.
    EXPECT_EQ(delta.rows[0].nested[0][0].ChangedColumns(), QList<int>{5});
    // Inserting a line into a browsing head edits it too.
    docs.head->Next();
    // Appending a line to head 2 while it browses puts it into Edit, just as editing a line does.
    addLine(docs, QStringLiteral("0003"), 3);
    EXPECT_EQ(docs.head->State(), DataSetState::Edit);
    docs.head->Next(); // leaving the head posts it with its new line
    // Count: the modified line of head 1 plus the inserted line of head 2 give 2.
    EXPECT_EQ(docs.head->ChangeCount(), 2);
    docs.head->Prior();
    EXPECT_EQ(docs.body->RecordCount(), 3);
}

TEST(Nested, CancellingTheHeadTakesBackItsBodyChanges)
{
    Documents docs(2, 2);
    docs.Open();
    docs.head->Edit();
    docs.body->Edit();
    set(docs.body, "TD007", 999);
    docs.body->Post();
    addLine(docs, QStringLiteral("0003"), 3);
    docs.body->First();
    docs.body->Delete();
    EXPECT_EQ(docs.head->ChangeCount(), 3);
    docs.head->Cancel();
    EXPECT_EQ(docs.head->ChangeCount(), 0);
    EXPECT_EQ(lines(docs.body), (QStringList{QStringLiteral("0001=101"), QStringLiteral("0002=102")}));
}

TEST(Nested, LinesOfANewHeadGoAwayWhenTheHeadIsCancelled)
{
    Documents docs(1, 1);
    docs.Open();
    docs.head->Append();
    EXPECT_EQ(docs.body->RecordCount(), 0) << "a new head has no lines";
    set(docs.head, "TC002", QStringLiteral("09"));
    addLine(docs, QStringLiteral("0001"), 1);
    addLine(docs, QStringLiteral("0002"), 2);
    EXPECT_EQ(docs.head->State(), DataSetState::Insert);
    EXPECT_EQ(docs.body->RecordCount(), 2);
    // Cancelling the inserted head drops it with both its lines, leaving head 1 and its single
    // line.
    docs.head->Cancel();
    EXPECT_EQ(docs.head->ChangeCount(), 0);
    EXPECT_EQ(docs.head->RecordCount(), 1);
    EXPECT_EQ(lines(docs.body), QStringList{QStringLiteral("0001=101")});
}

TEST(Nested, AddingALineToAnEmptyHeadTableStartsANewHead)
{
    Documents docs(0, 0);
    docs.Open();
    // With no head record at all, Append on the body also starts a new head record for the line.
    docs.body->Append();
    EXPECT_EQ(docs.head->State(), DataSetState::Insert);
    EXPECT_EQ(docs.body->State(), DataSetState::Insert);
}

TEST(Nested, HeadAndBodyChangesGoToTheProviderInOneApply)
{
    Documents docs(3, 2);
    docs.Open();
    // Document 1: remark and first line's amount changed.
    docs.head->Edit();
    set(docs.head, "TC008", QStringLiteral("changed"));
    // The body edit is never posted directly; the head's Post carries it, as the stored 55.5 shows
    // later.
    docs.body->Edit();
    set(docs.body, "TD007", 55.5);
    docs.head->Post();
    // Document 3 loses its second line.
    docs.head->Last();
    // Deleting a line of head 3 while it browses puts that head into Edit, which the Post below
    // ends.
    docs.body->Last();
    docs.body->Delete();
    docs.head->Post();
    // A new document with two lines.
    docs.head->Append();
    set(docs.head, "TC001", QStringLiteral("2026"));
    set(docs.head, "TC002", QStringLiteral("08"));
    set(docs.head, "TC003", QStringLiteral("110008"));
    set(docs.head, "TC004", QStringLiteral("1"));
    addLine(docs, QStringLiteral("0001"), 801);
    addLine(docs, QStringLiteral("0002"), 802);
    docs.head->Post();
    // Count: head 1 and its line modified (2), head 3's line deleted (3), and the new head with
    // its two lines (6).
    EXPECT_EQ(docs.head->ChangeCount(), 6);

    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.provider.ApplyCalls, 1) << "head and body travel in one call";
    EXPECT_EQ(docs.head->ChangeCount(), 0);
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Unmodified);
    EXPECT_EQ(docs.Stored(),
              (QStringList{QStringLiteral("01:0001=55.5,0002=102"), QStringLiteral("02:0001=201,0002=202"),
                           QStringLiteral("03:0001=301"), QStringLiteral("08:0001=801,0002=802")}));
    const Delta& sent = docs.provider.LastDelta;
    // Head 2 had no changes and is not sent, so the Delta holds heads 1 and 3 and the new one, in
    // that order. Head 3 goes as Unmodified, carrying its Deleted line.
    ASSERT_EQ(sent.rows.size(), 3u);
    EXPECT_EQ(sent.rows[0].status, UpdateStatus::Modified);
    EXPECT_EQ(sent.rows[1].status, UpdateStatus::Unmodified);
    EXPECT_EQ(sent.rows[1].nested[0][0].status, UpdateStatus::Deleted);
    EXPECT_EQ(sent.rows[2].status, UpdateStatus::Inserted);
    EXPECT_EQ(sent.rows[2].nested[0].size(), 2u);
    // Nothing is left to send.
    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.provider.ApplyCalls, 1);
}

TEST(Nested, DeletingEveryLineThenTheHeadRemovesTheDocument)
{
    Documents docs(2, 3);
    docs.Open();
    int bodyScrolls = 0;
    docs.body->AfterScroll = [&](ClientDataSet&) { ++bodyScrolls; };
    // As the framework's delete-with-children does for a nested dataset.
    docs.body->DisableControls();
    docs.body->Last();
    // Deletes the last line and steps to the new last one until none is left; 3 lines take 3
    // rounds.
    while (!docs.body->IsEmpty()) {
        docs.body->Delete();
        docs.body->Last();
    }
    docs.body->EnableControls();
    EXPECT_TRUE(docs.body->IsEmpty());
    docs.head->Delete();
    // Of the 2 heads, only head 2 remains.
    EXPECT_EQ(docs.head->RecordCount(), 1);
    EXPECT_GT(bodyScrolls, 0);
    const Delta delta = docs.head->DeltaPacket();
    ASSERT_EQ(delta.rows.size(), 1u);
    EXPECT_EQ(delta.rows[0].status, UpdateStatus::Deleted);
    EXPECT_EQ(delta.rows[0].nested[0].size(), 3u) << "the lines go first, under their head";
    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.Stored(), QStringList{QStringLiteral("02:0001=201,0002=202,0003=203")});
}

TEST(Nested, ApplyingFromTheBodyAppliesTheWholeDocument)
{
    Documents docs(1, 1);
    docs.Open();
    // Editing the line put the head into Edit. ApplyUpdates on the body posts that head and sends
    // the whole document.
    docs.body->Edit();
    set(docs.body, "TD007", 5);
    docs.body->Post();
    EXPECT_EQ(docs.body->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.head->State(), DataSetState::Browse) << "the pending head edit was posted first";
    EXPECT_EQ(docs.Stored(), QStringList{QStringLiteral("01:0001=5")});
}

TEST(Nested, AfterANewLineIsCancelledTheLineCounterCountsTheLinesThatStay)
{
    // Each case adds a line at one end of a 2-line body and cancels it. The counter must then give
    // the cursor's position among the 2 lines that remain.
    struct Case {
        const char* what;
        bool append;
        const char* counter; // RecNo/RecordCount as the body's AfterScroll last saw them
    };
    for (const Case& c :
         {Case{"appended after the last", true, "2/2"}, Case{"inserted before the first", false, "1/2"}}) {
        SCOPED_TRACE(c.what);
        Documents docs(1, 2);
        docs.Open();
        docs.head->Edit();
        QString counter;
        // Records RecNo/RecordCount on each scroll, so the last value is the one that follows the
        // Cancel.
        docs.body->AfterScroll = [&](ClientDataSet& b) {
            counter = QStringLiteral("%1/%2").arg(b.RecNo()).arg(b.RecordCount());
        };
        if (c.append) {
            docs.body->Last();
            docs.body->Append();
        } else {
            docs.body->First();
            docs.body->Insert();
        }
        docs.body->Cancel();
        EXPECT_EQ(counter, QString::fromLatin1(c.counter));
    }
}

// As the save of a new document does before sending it: with the body ordered by FLAG (every new
// line holds -1), each line in turn takes the head key in place of its placeholders.
TEST(Nested, TheBodyKeyRefreshWalkReachesEveryLineOfANewDocument)
{
    // Head 1 has no lines, so it is stored as "01:" with nothing after the colon.
    Documents docs(1, 0);
    docs.Open();
    const std::pair<const char*, const char*> keys[] = {
        {"TC001", "TD001"}, {"TC002", "TD002"}, {"TC003", "TD003"}, {"TC004", "TD004"}};
    docs.head->Append();
    for (const auto& [from, value] : {std::pair{"TC001", "2026"}, {"TC002", "09"}, {"TC003", "110009"}, {"TC004", "1"}})
        set(docs.head, from, QString::fromLatin1(value));
    for (int j = 1; j <= 4; ++j) {
        docs.body->Append();
        for (const auto& [from, to] : keys) {
            Field* f = docs.body->FieldByName(QString::fromLatin1(to));
            // Fills each key field with '~' cut to the field's Size, a placeholder that matches no
            // head key.
            f->SetAsString(QString(20, u'~').left(f->Size()));
        }
        set(docs.body, "TD005", QStringLiteral("%1").arg(j, 4, 10, QLatin1Char('0')));
        set(docs.body, "TD007", j);
        set(docs.body, "FLAG", -1);
        docs.body->Post();
    }
    docs.head->Post();

    // Every line has FLAG -1, so ordering by FLAG gives all four the same key. The walk must still
    // reach each line once while its key fields are rewritten.
    docs.body->SetIndexFieldNames(QStringLiteral("FLAG"));
    int visited = 0;
    for (docs.body->First(); !docs.body->Eof(); docs.body->Next()) {
        docs.body->Edit();
        for (const auto& [from, to] : keys)
            set(docs.body, to, docs.head->FieldByName(QString::fromLatin1(from))->AsVariant());
        docs.body->Post();
        ++visited;
    }
    docs.body->SetIndexFieldNames(QString());
    EXPECT_EQ(visited, 4);
    for (docs.body->First(); !docs.body->Eof(); docs.body->Next())
        EXPECT_EQ(value(docs.body, "TD001") + value(docs.body, "TD002") + value(docs.body, "TD003") +
                      value(docs.body, "TD004"),
                  QStringLiteral("2026091100091"))
            << value(docs.body, "TD005").toStdString();
    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.Stored(), (QStringList{QStringLiteral("01:"), QStringLiteral("09:0001=1,0002=2,0003=3,0004=4")}));
}
