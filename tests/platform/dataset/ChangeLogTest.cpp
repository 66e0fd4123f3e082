/*
 * Tests the client dataset's change log: how edits count as steps, what update status each row
 * shows, and what the delta packet holds. It also covers how the log can be thrown away, folded
 * into the data, undone one step at a time or reverted for one row. Small helpers edit and read
 * the TC008 remark, append a document with fixed key values, and list every remark while putting
 * the cursor back. The two table-driven tests at the end show that rows added and removed before
 * an apply leave no step, and that a new document's step comes before its lines' steps.
 */
#include "platform/automation/Variant.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

QString remark(ClientDataSet* ds)
{
    return ds->FieldByName(QStringLiteral("TC008"))->AsString();
}

void setRemark(ClientDataSet* ds, const QString& text)
{
    ds->Edit();
    ds->FieldByName(QStringLiteral("TC008"))->SetAsString(text);
    ds->Post();
}

QStringList remarks(ClientDataSet* ds)
{
    QStringList out;
    // The bookmark lets the cursor return after the scan. BookmarkValid skips the jump when the
    // marked row no longer exists.
    const Bookmark here = ds->GetBookmark();
    for (ds->First(); !ds->Eof(); ds->Next())
        out << remark(ds);
    if (ds->BookmarkValid(here))
        ds->GotoBookmark(here);
    return out;
}

// Fills the key fields TC001 to TC004 and the remark "new <period>", then posts, which logs one
// Inserted step.
void appendDocument(ClientDataSet* ds, const QString& period)
{
    ds->Append();
    ds->FieldByName(QStringLiteral("TC001"))->SetAsString(QStringLiteral("2026"));
    ds->FieldByName(QStringLiteral("TC002"))->SetAsString(period);
    ds->FieldByName(QStringLiteral("TC003"))->SetAsString(QStringLiteral("1"));
    ds->FieldByName(QStringLiteral("TC004"))->SetAsString(QStringLiteral("1"));
    ds->FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("new ") + period);
    ds->Post();
}

} // namespace

TEST(ChangeLog, CountsStepsAndKnowsEachRowsStatus)
{
    Documents docs(3, 0);
    docs.head->Open();
    EXPECT_EQ(docs.head->ChangeCount(), 0);
    setRemark(docs.head, QStringLiteral("one"));
    EXPECT_EQ(docs.head->ChangeCount(), 1);
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Modified);
    // OldValue gives the value as read from the provider, not the value from the previous edit.
    EXPECT_EQ(docs.head->FieldByName(QStringLiteral("TC008"))->OldValue(), QVariant(QStringLiteral("remark 1")));
    setRemark(docs.head, QStringLiteral("two"));
    EXPECT_EQ(docs.head->ChangeCount(), 2);
    // Posting the same value again adds no step.
    setRemark(docs.head, QStringLiteral("two"));
    EXPECT_EQ(docs.head->ChangeCount(), 2) << "posting unchanged values changes nothing";
    appendDocument(docs.head, QStringLiteral("09"));
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Inserted);
    docs.head->First();
    docs.head->Next();
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Unmodified);
    docs.head->Delete();
    // Four steps: the two remark edits, the append and the delete of 02. RecordCount stays 3, that
    // is 3 minus 1 plus 1.
    EXPECT_EQ(docs.head->ChangeCount(), 4);
    EXPECT_EQ(docs.head->RecordCount(), 3);
    // The delta has one row per changed record, not one per step. Four steps give three rows here,
    // and the two edits fold into one Modified row whose original still holds "remark 1".
    const Delta delta = docs.head->DeltaPacket();
    ASSERT_EQ(delta.rows.size(), 3u);
    EXPECT_EQ(delta.rows[0].status, UpdateStatus::Deleted);
    EXPECT_EQ(VarToStr(delta.rows[0].original[1]), QStringLiteral("02"));
    EXPECT_EQ(delta.rows[1].status, UpdateStatus::Modified);
    EXPECT_EQ(VarToStr(delta.rows[1].original[4]), QStringLiteral("remark 1"));
    EXPECT_EQ(VarToStr(delta.rows[1].values[4]), QStringLiteral("two"));
    EXPECT_EQ(delta.rows[2].status, UpdateStatus::Inserted);
    // An inserted row has no original values.
    EXPECT_TRUE(delta.rows[2].original.isEmpty());
}

TEST(ChangeLog, CancelUpdatesBringsBackWhatWasRead)
{
    Documents docs(3, 1);
    docs.Open();
    setRemark(docs.head, QStringLiteral("changed"));
    docs.head->Next();
    docs.head->Delete();
    appendDocument(docs.head, QStringLiteral("09"));
    docs.head->Edit();
    docs.head->FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("pending"));
    // CancelUpdates also drops the pending Edit and the appended row, and brings back the deleted
    // record.
    docs.head->CancelUpdates();
    EXPECT_EQ(docs.head->State(), DataSetState::Browse);
    EXPECT_EQ(docs.head->ChangeCount(), 0);
    EXPECT_EQ(remarks(docs.head),
              (QStringList{QStringLiteral("remark 1"), QStringLiteral("remark 2"), QStringLiteral("remark 3")}));
    docs.head->First();
    docs.head->Next();
    // Documents(3, 1) gives each head one line, and the restored head shows it again.
    EXPECT_EQ(docs.body->RecordCount(), 1) << "a restored head has its lines";
}

TEST(ChangeLog, MergeChangeLogKeepsTheValuesAsRead)
{
    Documents docs(2, 0);
    docs.head->Open();
    setRemark(docs.head, QStringLiteral("kept"));
    appendDocument(docs.head, QStringLiteral("09"));
    // The values now in the rows become the new originals, and the log is emptied.
    docs.head->MergeChangeLog();
    EXPECT_EQ(docs.head->ChangeCount(), 0);
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Unmodified);
    EXPECT_EQ(remarks(docs.head),
              (QStringList{QStringLiteral("kept"), QStringLiteral("remark 2"), QStringLiteral("new 09")}));
    // With nothing to send, the apply returns 0 without calling the provider.
    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.provider.ApplyCalls, 0) << "nothing is left to send";
    docs.head->First();
    EXPECT_EQ(docs.head->FieldByName(QStringLiteral("TC008"))->OldValue(), QVariant(QStringLiteral("kept")));
}

TEST(ChangeLog, UndoLastChangeTakesBackOneStepAtATime)
{
    Documents docs(3, 0);
    docs.head->Open();
    setRemark(docs.head, QStringLiteral("a"));
    setRemark(docs.head, QStringLiteral("b"));
    docs.head->Last();
    docs.head->Delete();
    appendDocument(docs.head, QStringLiteral("09"));
    docs.head->First();

    // Four steps: the remarks "a" and "b", the delete of record 3 and the append. They are undone
    // newest first.
    EXPECT_TRUE(docs.head->UndoLastChange(true)); // the append
    EXPECT_EQ(docs.head->RecordCount(), 2);
    EXPECT_TRUE(docs.head->UndoLastChange(true)); // the delete, and the cursor goes to the row
    EXPECT_EQ(remark(docs.head), QStringLiteral("remark 3"));
    EXPECT_EQ(docs.head->RecNo(), 3);
    // Undoing "b" leaves "a", so the row is still Modified.
    EXPECT_TRUE(docs.head->UndoLastChange(true));
    EXPECT_EQ(remark(docs.head), QStringLiteral("a"));
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Modified);
    // The fourth undo brings back the value as read, and a fifth finds nothing and returns false.
    EXPECT_TRUE(docs.head->UndoLastChange(false));
    EXPECT_EQ(remark(docs.head), QStringLiteral("remark 1"));
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Unmodified);
    EXPECT_FALSE(docs.head->UndoLastChange(true));
    EXPECT_EQ(docs.head->ChangeCount(), 0);
}

TEST(ChangeLog, RevertRecordTakesBackOneRowsChangesOnly)
{
    Documents docs(2, 0);
    docs.head->Open();
    setRemark(docs.head, QStringLiteral("a"));
    docs.head->Next();
    setRemark(docs.head, QStringLiteral("b"));
    docs.head->First();
    setRemark(docs.head, QStringLiteral("c"));
    // Both of record 1's edits, "a" and "c", are reverted together. Record 2's step for "b" is the
    // only one left.
    docs.head->RevertRecord();
    EXPECT_EQ(remark(docs.head), QStringLiteral("remark 1"));
    EXPECT_EQ(docs.head->ChangeCount(), 1);
    docs.head->Next();
    EXPECT_EQ(remark(docs.head), QStringLiteral("b"));
}

// Rows added and removed again before an apply were never sent: a successful apply leaves no step
// of them in the log, so that nothing counts them and no undo brings them back.
TEST(ChangeLog, AnApplyDropsTheStepsOfRowsAddedAndRemovedBeforeIt)
{
    // Appends a line whose key fields copy the current head's TC001 to TC004, with line number
    // 0009.
    const auto addLine = [](Documents& d) {
        d.body->Append();
        for (const auto& [from, to] :
             {std::pair{"TC001", "TD001"}, {"TC002", "TD002"}, {"TC003", "TD003"}, {"TC004", "TD004"}})
            d.body->FieldByName(QString::fromLatin1(to))
                ->SetAsVariant(d.head->FieldByName(QString::fromLatin1(from))->AsVariant());
        d.body->FieldByName(QStringLiteral("TD005"))->SetAsString(QStringLiteral("0009"));
        d.body->Post();
    };
    struct Case {
        const char* what;
        std::function<void(Documents&)> act;
        int steps;
        QStringList remarks;
    };
    // Steps before the apply: two for a line inserted and deleted; three for a document inserted,
    // its line inserted and the document deleted; three for the remark edit plus the line's insert
    // and delete.
    const Case cases[] = {
        {"a line added and deleted",
         [&](Documents& d) {
             d.head->Edit();
             addLine(d);
             d.body->Delete();
         },
         2,
         {QStringLiteral("remark 1")}},
        {"a document added and deleted",
         [&](Documents& d) {
             appendDocument(d.head, QStringLiteral("09"));
             addLine(d);
             d.head->Post();
             d.head->Delete();
         },
         3,
         {QStringLiteral("remark 1")}},
        {"a line added and deleted beside a change that is sent",
         [&](Documents& d) {
             d.head->Edit();
             d.head->FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("sent"));
             addLine(d);
             d.body->Delete();
             d.head->Post();
         },
         3,
         {QStringLiteral("sent")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Documents docs(1, 1);
        docs.Open();
        c.act(docs);
        EXPECT_EQ(docs.head->ChangeCount(), c.steps);
        // Nothing is refused, and afterwards no step remains and no undo is possible.
        EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
        EXPECT_EQ(docs.head->ChangeCount(), 0);
        EXPECT_FALSE(docs.head->UndoLastChange(true));
        EXPECT_EQ(remarks(docs.head), c.remarks);
        docs.head->First();
        EXPECT_EQ(docs.body->RecordCount(), 1) << "the removed line stays removed";
        // The stored table still holds only 01's original line, amount 101.
        EXPECT_EQ(docs.Stored(), QStringList{QStringLiteral("01:0001=101")});
    }
}

// A document posted with new lines takes its step before theirs, so that undoing runs through the
// lines first, whatever steps the log held before it.
TEST(ChangeLog, ANewDocumentTakesItsStepBeforeItsLinesWhereverTheLogStands)
{
    // Appends a head and its lines with keys copied as text. Line numbers are padded to four
    // digits, so 1 becomes "0001", and the head is posted last, after its lines.
    const auto newDocument = [](Documents& d, const QString& period, int lines) {
        d.head->Append();
        for (const auto& [name, value] : {std::pair{"TC001", QStringLiteral("2026")},
                                          {"TC002", period},
                                          {"TC003", QStringLiteral("9")},
                                          {"TC004", QStringLiteral("1")}})
            d.head->FieldByName(QString::fromLatin1(name))->SetAsString(value);
        for (int j = 1; j <= lines; ++j) {
            d.body->Append();
            for (const auto& [name, value] : {std::pair{"TD001", QStringLiteral("2026")},
                                              {"TD002", period},
                                              {"TD003", QStringLiteral("9")},
                                              {"TD004", QStringLiteral("1")},
                                              {"TD005", QStringLiteral("%1").arg(j, 4, 10, QLatin1Char('0'))}})
                d.body->FieldByName(QString::fromLatin1(name))->SetAsString(value);
            d.body->Post();
        }
        d.head->Post();
    };
    struct Case {
        const char* what;
        std::function<void(Documents&)> act;
        QStringList undoOrder;
    };
    // Each expected list is newest first: lines in reverse, then their document, then earlier
    // steps. In the last case the empty entry is what UndoAll reports for the remark edit of 09.
    const Case cases[] = {
        {"into an empty log",
         [&](Documents& d) { newDocument(d, QStringLiteral("09"), 2); },
         {"09/0002I", "09/0001I", "09I"}},
        {"after an edit",
         [&](Documents& d) {
             setRemark(d.head, QStringLiteral("edit 01"));
             newDocument(d, QStringLiteral("09"), 2);
         },
         {"09/0002I", "09/0001I", "09I", "01M"}},
        {"without lines, at the end",
         [&](Documents& d) {
             setRemark(d.head, QStringLiteral("edit 01"));
             newDocument(d, QStringLiteral("09"), 0);
         },
         {"09I", "01M"}},
        {"two documents after each other",
         [&](Documents& d) {
             newDocument(d, QStringLiteral("09"), 1);
             setRemark(d.head, QStringLiteral("edit 09"));
             newDocument(d, QStringLiteral("10"), 2);
         },
         {"10/0002I", "10/0001I", "10I", "", "09/0001I", "09I"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Documents docs(1, 0);
        docs.Open();
        c.act(docs);
        // Undoing everything must leave only the original document with its remark as read.
        EXPECT_EQ(UndoAll(*docs.head), c.undoOrder);
        EXPECT_EQ(remarks(docs.head), QStringList{QStringLiteral("remark 1")});
    }
}
