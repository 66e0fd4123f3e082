/*
 * Tests cursor cloning on the head-and-lines fixture. A clone shares its source's rows and change
 * log but keeps its own position. CloneCursor's second and third arguments decide which index
 * settings the clone ends with, and a clone of the nested body follows the head's current record.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

// Reads the named field of the given cursor's current record as text, so each check sees where
// that one cursor stands.
QString text(ClientDataSet* ds, const char* name)
{
    return ds->FieldByName(QString::fromLatin1(name))->AsString();
}

} // namespace

TEST(Clone, ACloneSharesTheRowsAndTheChangeLogButNotTheCursor)
{
    // Three heads with one line each; after Next the head stands on its second row, period 02.
    Documents docs(3, 1);
    docs.head->Open();
    docs.head->Next();
    ClientDataSet clone;
    clone.setObjectName(QStringLiteral("cdsClone"));
    int opened = 0;
    clone.AfterOpen = [&](ClientDataSet&) { ++opened; };
    // Cloning opens the clone, so AfterOpen fires once without any call to Open.
    clone.CloneCursor(docs.head, false);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(clone.RecordCount(), 3);
    EXPECT_EQ(text(&clone, "TC002"), QStringLiteral("02")) << "it starts where its source stands";
    clone.First();
    EXPECT_EQ(docs.head->RecNo(), 2) << "each cursor moves on its own";
    // A change made through the clone is a change of the source's rows.
    clone.Edit();
    clone.FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("via clone"));
    clone.Post();
    docs.head->First();
    EXPECT_EQ(text(docs.head, "TC008"), QStringLiteral("via clone"));
    EXPECT_EQ(docs.head->ChangeCount(), 1);
    EXPECT_EQ(clone.ChangeCount(), 1);
    // Rows added or deleted through one cursor appear in or leave the other.
    docs.head->AppendRecord({QStringLiteral("2026"), QStringLiteral("09"), QStringLiteral("1"), QStringLiteral("1")});
    EXPECT_EQ(clone.RecordCount(), 4);
    clone.Last();
    EXPECT_EQ(text(&clone, "TC002"), QStringLiteral("09"));
    docs.head->First();
    clone.First();
    // Both cursors stand on period 01, so deleting it through the clone leaves three rows for the
    // source too.
    clone.Delete();
    EXPECT_EQ(docs.head->RecordCount(), 3);
    EXPECT_EQ(text(docs.head, "TC002"), QStringLiteral("02")) << "the source moves off the row the clone deleted";
    // Applying from the source sends what both cursors did.
    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(clone.ChangeCount(), 0);
    EXPECT_EQ(docs.Stored(),
              (QStringList{QStringLiteral("02:0001=201"), QStringLiteral("03:0001=301"), QStringLiteral("09:")}));
    // The clone outlives its source's closing.
    docs.head->Close();
    EXPECT_TRUE(clone.Active());
    EXPECT_EQ(clone.RecordCount(), 3);
}

TEST(Clone, ResetChoosesWhetherTheSourcesOrderComesAlong)
{
    Documents docs(3, 0);
    docs.head->Open();
    // The index is descending on TC002, so the first row under this order is period 03.
    docs.head->AddIndex(QStringLiteral("back"), QStringLiteral("TC002"), IndexOption::Descending);
    docs.head->SetIndexName(QStringLiteral("back"));
    ClientDataSet same;
    same.CloneCursor(docs.head, false);
    same.First();
    EXPECT_EQ(same.IndexName(), QStringLiteral("back"));
    EXPECT_EQ(text(&same, "TC002"), QStringLiteral("03"));
    ClientDataSet plain;
    plain.SetIndexFieldNames(QStringLiteral("TC008"));
    // With the second argument true, the clone drops both the source's index and the TC008 order
    // it had set itself, and reads in stored order.
    plain.CloneCursor(docs.head, true);
    plain.First();
    EXPECT_EQ(plain.IndexName(), QString());
    EXPECT_EQ(plain.IndexFieldNames(), QString());
    EXPECT_EQ(text(&plain, "TC002"), QStringLiteral("01"));
    ClientDataSet own;
    own.SetIndexFieldNames(QStringLiteral("TC008"));
    // A true third argument keeps the clone's own index field names.
    own.CloneCursor(docs.head, false, true);
    EXPECT_EQ(own.IndexFieldNames(), QStringLiteral("TC008"));
    EXPECT_THROW(own.CloneCursor(nullptr, false), DatabaseError);
}

TEST(Clone, ACloneOfTheBodyFollowsTheHead)
{
    Documents docs(2, 3);
    docs.Open();
    ClientDataSet bodyClone;
    bodyClone.CloneCursor(docs.body, true);
    EXPECT_TRUE(bodyClone.IsClone());
    EXPECT_EQ(docs.qryBody->NestedDataSet(), docs.body);
    EXPECT_EQ(bodyClone.RecordCount(), 3);
    // The largest sequence number, found without moving the body.
    docs.body->First();
    QString highest;
    // Plain string comparison is enough because TD005 is zero-padded to four digits. The walk
    // moves only the clone, so the body stays on its first line.
    for (bodyClone.First(); !bodyClone.Eof(); bodyClone.Next())
        highest = qMax(highest, text(&bodyClone, "TD005"));
    EXPECT_EQ(highest, QStringLiteral("0003"));
    EXPECT_EQ(docs.body->RecNo(), 1);
    docs.head->Next();
    EXPECT_EQ(text(&bodyClone, "TD002"), QStringLiteral("02"));
    docs.head->Append();
    EXPECT_EQ(bodyClone.RecordCount(), 0) << "the new head's lines, none yet";
    docs.head->Cancel();
    docs.head->Close();
    EXPECT_FALSE(bodyClone.Active()) << "it closes with the head, as the body does";
}
