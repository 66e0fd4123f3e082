/*
 * Table-driven tests that an Abort raised from a dataset event handler reaches the caller as
 * SilentAbort and leaves the head dataset and its body in a consistent state. Each AbortCase
 * prepares a Documents fixture, arms one handler, runs the operation and then checks the cursor,
 * the state, the record counts and the change log. The parameterized test always runs these four
 * steps in that order. A last test shows that a failed required-field check throws a plain
 * Exception and keeps the pending insert.
 */
#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

// An event that aborts, the operation it aborts, and what the dataset must look like afterwards.
struct AbortCase {
    const char* name;
    // prepare may be null and is then skipped; arm, act and check are called for every case.
    std::function<void(Documents&)> prepare;
    std::function<void(Documents&)> arm; // installs the aborting handler
    std::function<void(Documents&)> act;
    std::function<void(Documents&)> check;
};

// gtest uses this overload to print the parameter by its name in failure output instead of dumping
// its bytes.
void PrintTo(const AbortCase& c, std::ostream* os)
{
    *os << c.name;
}

class AbortLeavesTheDataSetConsistent : public ::testing::TestWithParam<AbortCase> {};

// Reads a field as text, looking it up by its Latin-1 name.
QString text(ClientDataSet* ds, const char* name)
{
    return ds->FieldByName(QString::fromLatin1(name))->AsString();
}

void set(ClientDataSet* ds, const char* name, const QString& value)
{
    ds->FieldByName(QString::fromLatin1(name))->SetAsString(value);
}

// Has the event handler signature, so it can be assigned to any Before event directly. It ignores
// the dataset and only calls Abort.
void abortNow(ClientDataSet&)
{
    Abort();
}

// Opens the fixture and moves the head to its second record, so a check can tell a cursor that
// stayed put (RecNo 2) from one that was reset to the first record.
void openOnSecond(Documents& d)
{
    d.Open();
    d.head->Next();
}

} // namespace

TEST_P(AbortLeavesTheDataSetConsistent, AndTheAbortReachesTheCaller)
{
    const AbortCase& c = GetParam();
    Documents docs;
    if (c.prepare)
        c.prepare(docs);
    // Arming after prepare matters: openOnSecond calls Next, which would run an aborting
    // BeforeScroll handler if that handler were already installed.
    c.arm(docs);
    // The abort must leave act as SilentAbort, so the operation that raised it must not swallow
    // it.
    EXPECT_THROW(c.act(docs), SilentAbort);
    c.check(docs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AbortLeavesTheDataSetConsistent,
    ::testing::Values(
        AbortCase{"BeforeOpenKeepsItClosed", nullptr, [](Documents& d) { d.head->BeforeOpen = abortNow; },
                  [](Documents& d) { d.head->Open(); },
                  [](Documents& d) {
                      EXPECT_FALSE(d.head->Active());
                      // GetRecordsCalls of 0 shows that the abort came before any data was fetched
                      // from the provider.
                      EXPECT_EQ(d.provider.GetRecordsCalls, 0);
                  }},
        AbortCase{"BeforeCloseKeepsItOpen", openOnSecond, [](Documents& d) { d.head->BeforeClose = abortNow; },
                  [](Documents& d) { d.head->Close(); },
                  [](Documents& d) {
                      EXPECT_TRUE(d.head->Active());
                      // The body stays open along with its head, so the abort also stopped the
                      // close from reaching the body.
                      EXPECT_TRUE(d.body->Active());
                      EXPECT_EQ(d.head->RecNo(), 2);
                  }},
        AbortCase{"BeforeScrollLeavesTheCursorWhereItWas", openOnSecond,
                  [](Documents& d) { d.head->BeforeScroll = abortNow; }, [](Documents& d) { d.head->Next(); },
                  [](Documents& d) {
                      EXPECT_EQ(d.head->RecNo(), 2);
                      // The body still holds the lines of head record 02, so the detail moved no
                      // more than the master did.
                      EXPECT_EQ(text(d.body, "TD002"), QStringLiteral("02")) << "the body did not move either";
                  }},
        AbortCase{"BeforeInsertChangesNothing", openOnSecond, [](Documents& d) { d.head->BeforeInsert = abortNow; },
                  [](Documents& d) { d.head->Append(); },
                  [](Documents& d) {
                      EXPECT_EQ(d.head->State(), DataSetState::Browse);
                      // Still three records, on record two and in Browse, so no blank row was
                      // added.
                      EXPECT_EQ(d.head->RecordCount(), 3);
                      EXPECT_EQ(d.head->RecNo(), 2);
                  }},
        AbortCase{"OnNewRecordCancelsTheInsert", openOnSecond,
                  [](Documents& d) {
                      // The handler writes a value before it aborts. The check below then shows
                      // that the write is dropped together with the new record.
                      d.head->OnNewRecord = [](ClientDataSet& ds) {
                          ds.FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("default"));
                          Abort();
                      };
                  },
                  [](Documents& d) { d.head->Insert(); },
                  [](Documents& d) {
                      EXPECT_EQ(d.head->State(), DataSetState::Browse);
                      EXPECT_EQ(d.head->RecordCount(), 3);
                      EXPECT_EQ(d.head->RecNo(), 2);
                      // The cursor is back on record 2 with its own remark, not the default that
                      // was written into the dropped row.
                      EXPECT_EQ(text(d.head, "TC008"), QStringLiteral("remark 2"));
                      // While the inserted row was current the body showed no lines; after the
                      // cancel it shows record 2's two lines again.
                      EXPECT_EQ(d.body->RecordCount(), 2) << "the body shows the record's lines again";
                      EXPECT_EQ(d.head->ChangeCount(), 0);
                  }},
        AbortCase{"BeforeEditStaysBrowsing", openOnSecond, [](Documents& d) { d.head->BeforeEdit = abortNow; },
                  [](Documents& d) { d.head->Edit(); },
                  [](Documents& d) { EXPECT_EQ(d.head->State(), DataSetState::Browse); }},
        AbortCase{"BeforePostKeepsTheRecordInEditWithItsValues", openOnSecond,
                  [](Documents& d) {
                      d.head->Edit();
                      set(d.head, "TC008", QStringLiteral("typed"));
                      d.head->BeforePost = abortNow;
                  },
                  [](Documents& d) { d.head->Post(); },
                  [](Documents& d) {
                      // The post stopped in BeforePost, so the record stays in Edit with the typed
                      // value and still Modified, and no step is logged. Clearing the handler and
                      // posting again logs exactly one step.
                      EXPECT_EQ(d.head->State(), DataSetState::Edit);
                      EXPECT_EQ(text(d.head, "TC008"), QStringLiteral("typed"));
                      EXPECT_TRUE(d.head->Modified());
                      EXPECT_EQ(d.head->ChangeCount(), 0);
                      d.head->BeforePost = nullptr;
                      d.head->Post();
                      EXPECT_EQ(d.head->ChangeCount(), 1);
                  }},
        AbortCase{"BeforeCancelKeepsTheEdit", openOnSecond,
                  [](Documents& d) {
                      d.head->Edit();
                      set(d.head, "TC008", QStringLiteral("typed"));
                      d.head->BeforeCancel = abortNow;
                  },
                  [](Documents& d) { d.head->Cancel(); },
                  [](Documents& d) {
                      // An abort in BeforeCancel keeps both the Edit state and the typed value.
                      EXPECT_EQ(d.head->State(), DataSetState::Edit);
                      EXPECT_EQ(text(d.head, "TC008"), QStringLiteral("typed"));
                  }},
        AbortCase{"BeforeDeleteKeepsTheRecord", openOnSecond, [](Documents& d) { d.head->BeforeDelete = abortNow; },
                  [](Documents& d) { d.head->Delete(); },
                  [](Documents& d) {
                      EXPECT_EQ(d.head->RecordCount(), 3);
                      EXPECT_EQ(text(d.head, "TC002"), QStringLiteral("02"));
                      // No step was logged, and record 02 is still current.
                      EXPECT_EQ(d.head->ChangeCount(), 0);
                  }},
        AbortCase{"BeforeScrollAbortsADelete", openOnSecond, [](Documents& d) { d.head->BeforeScroll = abortNow; },
                  [](Documents& d) { d.head->Delete(); },
                  [](Documents& d) {
                      // Delete also fires BeforeScroll, and an abort there stops the deletion as
                      // well: three records and an empty log remain.
                      EXPECT_EQ(d.head->RecordCount(), 3);
                      EXPECT_EQ(d.head->ChangeCount(), 0);
                  }},
        AbortCase{"OnValidateRefusesTheValue", openOnSecond,
                  [](Documents& d) {
                      d.head->Edit();
                      // The record is put in Edit first, so the validation runs on an assignment
                      // and not on the implicit edit that an assignment may start.
                      d.head->FieldByName(QStringLiteral("TC008"))->OnValidate = [](Field&) { Abort(); };
                  },
                  [](Documents& d) { set(d.head, "TC008", QStringLiteral("refused")); },
                  [](Documents& d) {
                      // An aborting OnValidate refuses the assignment: the field keeps "remark 2"
                      // and the record is not marked Modified.
                      EXPECT_EQ(text(d.head, "TC008"), QStringLiteral("remark 2"));
                      EXPECT_FALSE(d.head->Modified());
                  }},
        AbortCase{"AHeadThatWillNotEditKeepsItsBodyBrowsing", [](Documents& d) { d.Open(); },
                  [](Documents& d) { d.head->BeforeEdit = abortNow; }, [](Documents& d) { d.body->Edit(); },
                  [](Documents& d) {
                      // Editing a body line needs the head to edit as well. When the head's
                      // BeforeEdit aborts, neither dataset leaves Browse.
                      EXPECT_EQ(d.body->State(), DataSetState::Browse);
                      EXPECT_EQ(d.head->State(), DataSetState::Browse);
                  }},
        AbortCase{"AfterPostComesWhenThePostIsDone", openOnSecond,
                  [](Documents& d) {
                      d.head->Edit();
                      set(d.head, "TC008", QStringLiteral("kept"));
                      d.head->AfterPost = abortNow;
                  },
                  [](Documents& d) { d.head->Post(); },
                  [](Documents& d) {
                      // AfterPost only runs once the post is complete. Its abort still reaches the
                      // caller, but the row is posted, logged as one step and keeps its new value.
                      EXPECT_EQ(d.head->State(), DataSetState::Browse);
                      EXPECT_EQ(d.head->ChangeCount(), 1);
                      EXPECT_EQ(text(d.head, "TC008"), QStringLiteral("kept"));
                  }}),
    [](const ::testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

// Unlike Abort, a failed required check throws a plain Exception. The appended row stays in Insert
// and is not counted, so RecordCount stays at the fixture's 3.
TEST(Abort, AFailedRequiredCheckKeepsTheNewRecord)
{
    Documents docs;
    // Set before Open, so the constraint is already in force when Post checks the blank appended
    // row.
    docs.head->FieldByName(QStringLiteral("TC001"))->SetRequired(true);
    docs.Open();
    docs.head->Append();
    EXPECT_THROW(docs.head->Post(), Exception);
    EXPECT_EQ(docs.head->State(), DataSetState::Insert);
    EXPECT_EQ(docs.head->RecordCount(), 3);
}
