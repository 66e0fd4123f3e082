/*
 * Checks how a ClientDataSet moves over its records: RecNo, Bof and Eof as the cursor steps, how
 * an empty dataset behaves, bookmarks that survive reordering but not deletion, Locate and Lookup
 * over several fields with options, and finding fields by name regardless of case. Most tests use
 * the Documents fixture, whose head dataset is named cdsMain and whose records read "01", "02" and
 * so on in TC002, in record order. The Locate test builds its own dataset in memory instead.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/IntegerField.h"
#include "platform/dataset/StringField.h"
#include "tests/platform/dataset/DocumentFixture.h"
#include "tests/platform/dataset/LocalDataSet.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

// Reads TC002 of the current record as text; since the fixture's records hold "01", "02", ...
// there, it tells which record the cursor is on.
QString period(ClientDataSet* ds)
{
    return ds->FieldByName(QStringLiteral("TC002"))->AsString();
}

// One scripted move, with the RecNo, Bof and Eof the dataset must report right after it.
struct Step {
    const char* action;
    int recNo;
    bool bof;
    bool eof;
};

} // namespace

TEST(Navigation, StepsThroughTheRecordsWithBeginningAndEndOfData)
{
    Documents docs(3, 0);
    docs.head->Open();
    // Trace: Next at record 3 cannot move, so RecNo stays 3 and Eof turns on. Prior at record 1
    // likewise leaves Bof on. Last sets Eof and First sets Bof, but MoveBy(-2) from 3 lands on 1
    // with Bof off.
    const std::vector<Step> steps{
        {"open", 1, true, false},  {"next", 2, false, false},  {"next", 3, false, false},
        {"next", 3, false, true},  {"prior", 2, false, false}, {"first", 1, true, false},
        {"prior", 1, true, false}, {"last", 3, false, true},   {"moveby-2", 1, false, false},
    };
    for (const Step& s : steps) {
        // The "open" step matches no branch, so it only checks the state that Open left.
        const QString a = QString::fromLatin1(s.action);
        if (a == QLatin1String("next"))
            docs.head->Next();
        else if (a == QLatin1String("prior"))
            docs.head->Prior();
        else if (a == QLatin1String("first"))
            docs.head->First();
        else if (a == QLatin1String("last"))
            docs.head->Last();
        else if (a == QLatin1String("moveby-2")) {
            EXPECT_EQ(docs.head->MoveBy(-2), -2);
        }
        EXPECT_EQ(docs.head->RecNo(), s.recNo) << s.action;
        EXPECT_EQ(docs.head->Bof(), s.bof) << s.action;
        EXPECT_EQ(docs.head->Eof(), s.eof) << s.action;
    }
    // From record 1 only two records lie ahead, so MoveBy(10) reports 2, the distance actually
    // moved.
    EXPECT_EQ(docs.head->MoveBy(10), 2) << "moves as far as there are records";
    EXPECT_TRUE(docs.head->Eof());
    docs.head->SetRecNo(2);
    EXPECT_EQ(period(docs.head), QStringLiteral("02"));
}

TEST(Navigation, AnEmptyDataSetIsAtBothEnds)
{
    Documents docs(0, 0);
    docs.head->Open();
    EXPECT_TRUE(docs.head->IsEmpty());
    EXPECT_TRUE(docs.head->Bof());
    EXPECT_TRUE(docs.head->Eof());
    EXPECT_EQ(docs.head->RecNo(), -1);
    EXPECT_EQ(docs.head->RecordCount(), 0);
    // An empty dataset has no current record, so after Next its fields read as Null and Delete
    // raises DatabaseError.
    docs.head->Next();
    EXPECT_TRUE(docs.head->FieldByName(QStringLiteral("TC002"))->IsNull());
    EXPECT_THROW(docs.head->Delete(), DatabaseError);
    // The appended record is not yet posted, so RecNo stays -1 even though IsEmpty now reports
    // false.
    docs.head->Append();
    EXPECT_FALSE(docs.head->IsEmpty()) << "a record being inserted makes it non-empty";
    EXPECT_EQ(docs.head->RecNo(), -1);
}

TEST(Navigation, BookmarksReturnToTheirRecordUntilItIsDeleted)
{
    Documents docs(4, 0);
    docs.head->Open();
    docs.head->Next();
    const Bookmark second = docs.head->GetBookmark();
    docs.head->Last();
    const Bookmark last = docs.head->GetBookmark();
    EXPECT_TRUE(docs.head->BookmarkValid(second));
    // CompareBookmarks orders by record position: negative when the first lies earlier, positive
    // when later, zero for the same record.
    EXPECT_LT(docs.head->CompareBookmarks(second, last), 0);
    EXPECT_GT(docs.head->CompareBookmarks(last, second), 0);
    EXPECT_EQ(docs.head->CompareBookmarks(second, second), 0);
    docs.head->GotoBookmark(second);
    EXPECT_EQ(period(docs.head), QStringLiteral("02"));
    // Ordering differently keeps bookmarks valid.
    docs.head->SetIndexFieldNames(QStringLiteral("TC008"));
    docs.head->Last();
    docs.head->GotoBookmark(second);
    EXPECT_EQ(period(docs.head), QStringLiteral("02"));
    docs.head->Delete();
    EXPECT_FALSE(docs.head->BookmarkValid(second));
    try {
        docs.head->GotoBookmark(second);
        FAIL() << "a deleted record's bookmark leads nowhere";
    } catch (const DatabaseError& e) {
        // Error messages are prefixed with the dataset's object name.
        EXPECT_EQ(e.Message(), QStringLiteral("cdsMain: Record not found"));
    }
    // After Delete the cursor sits on another record, so its bookmark differs from the stale one.
    EXPECT_TRUE(docs.head->GetBookmark() != second);
}

TEST(Navigation, LocateOnSeveralFieldsWithOptions)
{
    ClientDataSet ds;
    ds.setObjectName(QStringLiteral("cdsItems"));
    Declare<StringField>(ds, QStringLiteral("KIND"), 4);
    Declare<StringField>(ds, QStringLiteral("NAME"), 20);
    Declare<IntegerField>(ds, QStringLiteral("QTY"));
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("A"), QStringLiteral("Apple"), 3});
    ds.AppendRecord({QStringLiteral("A"), QStringLiteral("Apricot"), 5});
    ds.AppendRecord({QStringLiteral("B"), QStringLiteral("Banana"), 5});
    ds.AppendRecord({QStringLiteral("B"), QStringLiteral("香蕉"), VarNull()});
    ds.First();
    int scrolls = 0;
    // Counts AfterScroll calls, so each Locate can be checked for whether it moved the cursor.
    ds.AfterScroll = [&](ClientDataSet&) { ++scrolls; };

    // Several fields are given as a semicolon list, with one value each in a variant array; only
    // "Banana" has KIND B and QTY 5.
    EXPECT_TRUE(ds.Locate(QStringLiteral("KIND;QTY"), VarArrayOf({QStringLiteral("B"), 5})));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Banana"));
    EXPECT_EQ(scrolls, 1);
    // Matching is case-sensitive by default, so "apple" misses "Apple", and neither the cursor nor
    // AfterScroll moves.
    EXPECT_FALSE(ds.Locate(QStringLiteral("KIND;NAME"), VarArrayOf({QStringLiteral("A"), QStringLiteral("apple")})));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Banana")) << "no match, no move";
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(ds.Locate(QStringLiteral("KIND;NAME"), VarArrayOf({QStringLiteral("A"), QStringLiteral("apple")}),
                          LocateOption::CaseInsensitive));
    EXPECT_EQ(ds.RecNo(), 1);
    // PartialKey matches a prefix: "Apr" fits "Apricot" but not "Apple", giving record 2.
    EXPECT_TRUE(ds.Locate(QStringLiteral("NAME"), QStringLiteral("Apr"), LocateOption::PartialKey));
    EXPECT_EQ(ds.RecNo(), 2);
    // A Null key finds the record whose QTY is Null.
    EXPECT_TRUE(ds.Locate(QStringLiteral("QTY"), VarNull()));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("香蕉"));
    EXPECT_TRUE(ds.Locate(QStringLiteral("QTY"), QStringLiteral("3"))) << "the value is taken as the field takes it";
    EXPECT_EQ(ds.RecNo(), 1);
    // A single value for two fields, or an unknown field name, raises DatabaseError rather than
    // returning false.
    EXPECT_THROW(ds.Locate(QStringLiteral("KIND;QTY"), QStringLiteral("A")), DatabaseError);
    EXPECT_THROW(ds.Locate(QStringLiteral("NOPE"), QStringLiteral("A")), DatabaseError);

    const int before = ds.RecNo();
    EXPECT_EQ(ds.Lookup(QStringLiteral("NAME"), QStringLiteral("Banana"), QStringLiteral("QTY")).toInt(), 5);
    EXPECT_EQ(ds.Lookup(QStringLiteral("KIND;QTY"), VarArrayOf({QStringLiteral("A"), 5}), QStringLiteral("NAME;QTY")),
              QVariant(QVariantList{QStringLiteral("Apricot"), qlonglong(5)}));
    EXPECT_TRUE(VarIsNull(ds.Lookup(QStringLiteral("NAME"), QStringLiteral("Cherry"), QStringLiteral("QTY"))));
    EXPECT_EQ(ds.RecNo(), before) << "a lookup does not move";
}

TEST(Navigation, FieldsAreFoundByNameWithoutRegardToCase)
{
    Documents docs;
    docs.head->Open();
    // FindField returns the same Field object as FieldByName, matching names without regard to
    // case, and nullptr where FieldByName throws.
    EXPECT_EQ(docs.head->FindField(QStringLiteral("tc002")), docs.head->FieldByName(QStringLiteral("TC002")));
    EXPECT_EQ(docs.head->FindField(QStringLiteral("none")), nullptr);
    try {
        docs.head->FieldByName(QStringLiteral("none"));
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("cdsMain: Field 'none' not found"));
    }
    // FindFieldComponent searches the owning module for a field whose component name is the
    // dataset's name followed by the field's name.
    EXPECT_EQ(ClientDataSet::FindFieldComponent(&docs.module, QStringLiteral("cdsMainTC008")),
              docs.head->FieldByName(QStringLiteral("TC008")));
    EXPECT_EQ(ClientDataSet::FindFieldComponent(&docs.module, QStringLiteral("cdsBody1TD005")),
              docs.body->FieldByName(QStringLiteral("TD005")));
}
