/*
 * Checks, case by case, the order in which a document's head dataset, its nested body dataset and
 * a data source bound to the head report one operation. Each case builds a fresh Documents fixture
 * and runs its prepare step without recording anything. It then starts the EventLog and the data
 * source's handlers and records everything the act step triggers. The log must equal the case's
 * expected list entry for entry, so an added, dropped or reordered event fails the case. The
 * failure message shows the whole recorded sequence.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/DataSource.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

// The order in which a dataset, its nested dataset and a data source on the head hear of an
// operation. Entries are "component:Event"; the data source adds "dsMain:StateChange(<state>)"
// and "dsMain:DataChange" or "dsMain:DataChange(<field>)".
struct OrderCase {
    // Also the test name's suffix through the generator at the end, so it must be unique and made
    // only of letters, digits and underscores.
    const char* name;
    // Runs before the log watches anything, so its events never show; may be left empty.
    std::function<void(Documents&)> prepare;
    std::function<void(Documents&)> act;
    // The exact log the act step must produce, in order.
    QStringList expected;
    // Head rows the fixture creates; a case passes 0 to start from an empty table.
    int heads = 3;
};

// Lets the test framework print a failing parameter by its name instead of its raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gives the text inside the data source's StateChange entries; a state the switch does not list
// yields an empty string, logged as StateChange().
QString stateName(DataSetState s)
{
    switch (s) {
    case DataSetState::Inactive: return QStringLiteral("Inactive");
    case DataSetState::Browse: return QStringLiteral("Browse");
    case DataSetState::Edit: return QStringLiteral("Edit");
    case DataSetState::Insert: return QStringLiteral("Insert");
    case DataSetState::CalcFields: return QStringLiteral("CalcFields");
    }
    return QString();
}

class EventOrder : public ::testing::TestWithParam<OrderCase> {};

// Turns a Latin-1 field name into the QString that FieldByName takes.
QString field(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

TEST_P(EventOrder, FollowsTheDocumentedOrder)
{
    const OrderCase& c = GetParam();
    EventLog log;
    // Only the head count varies per case; the body keeps the fixture's default of two lines per
    // head.
    Documents docs(c.heads);
    // Bound to the head before prepare runs, so by the act step it already tracks the head's
    // state; its handlers are attached only after prepare.
    DataSource dsMain;
    dsMain.SetDataSet(docs.head);
    if (c.prepare)
        c.prepare(docs);
    // Watching starts after prepare, so opening, positioning and edits done there stay out of the
    // log.
    log.Watch(*docs.head);
    log.Watch(*docs.body);
    // Each entry carries the data source's state at the moment of the change, e.g.
    // StateChange(Insert) once Append starts.
    dsMain.OnStateChange = [&](DataSource& s) {
        log.Add(QStringLiteral("dsMain:StateChange(%1)").arg(stateName(s.State())));
    };
    dsMain.OnDataChange = [&](DataSource&, Field* f) {
        // A null field means the whole record changed (open, scroll, post, cancel); a named field
        // means one value changed, as after each SetAsString in AppendAndPost.
        log.Add(f ? QStringLiteral("dsMain:DataChange(%1)").arg(f->FieldName()) : QStringLiteral("dsMain:DataChange"));
    };
    c.act(docs);
    // Comparing the whole list catches missing, extra and reordered events alike; the joined log
    // is printed on failure.
    EXPECT_EQ(log.Entries(), c.expected) << log.Joined().toStdString();
}

// Cases that need the body use Documents::Open; cases that call head->Open alone never log body
// events. Close shows the body closing between the head's BeforeClose and the data source turning
// Inactive. Delete logs no StateChange because the head stays in Browse, but the body's
// AfterScroll comes before the data source's DataChange.
INSTANTIATE_TEST_SUITE_P(
    Table, EventOrder,
    ::testing::Values(
        OrderCase{"Open",
                  nullptr,
                  [](Documents& d) { d.head->Open(); },
                  {"cdsMain:BeforeOpen", "dsMain:StateChange(Browse)", "dsMain:DataChange", "cdsMain:AfterOpen",
                   "cdsMain:AfterScroll"}},
        OrderCase{"Close",
                  [](Documents& d) { d.Open(); },
                  [](Documents& d) { d.head->Close(); },
                  {"cdsMain:BeforeClose", "cdsBody1:BeforeClose", "cdsBody1:AfterClose", "dsMain:StateChange(Inactive)",
                   "cdsMain:AfterClose"}},
        OrderCase{"Scroll",
                  [](Documents& d) { d.head->Open(); },
                  [](Documents& d) { d.head->Next(); },
                  {"cdsMain:BeforeScroll", "dsMain:DataChange", "cdsMain:AfterScroll"}},
        OrderCase{"ScrollAtTheEndStillFiresTheScrollEvents",
                  [](Documents& d) {
                      // Standing on the last head, so the Next in the act step cannot move, yet it
                      // still logs both scroll events and a DataChange.
                      d.head->Open();
                      d.head->Last();
                  },
                  [](Documents& d) { d.head->Next(); },
                  {"cdsMain:BeforeScroll", "dsMain:DataChange", "cdsMain:AfterScroll"}},
        OrderCase{"AppendAndPost",
                  [](Documents& d) { d.head->Open(); },
                  [](Documents& d) {
                      // Append brackets the insert with BeforeScroll and AfterScroll: the Insert
                      // state change falls after BeforeScroll and before OnNewRecord, and
                      // AfterInsert precedes AfterScroll.
                      d.head->Append();
                      // Each assignment logs the field's OnValidate, then its OnChange, then a
                      // DataChange naming the field.
                      d.head->FieldByName(field("TC008"))->SetAsString(QStringLiteral("x"));
                      for (const char* k : {"TC001", "TC002", "TC003", "TC004"})
                          d.head->FieldByName(field(k))->SetAsString(QStringLiteral("9"));
                      // The state returns to Browse between BeforePost and AfterPost, with a
                      // whole-record DataChange right after the state change.
                      d.head->Post();
                  },
                  {"cdsMain:BeforeInsert",     "cdsMain:BeforeScroll",     "dsMain:StateChange(Insert)",
                   "cdsMain:OnNewRecord",      "dsMain:DataChange",        "cdsMain:AfterInsert",
                   "cdsMain:AfterScroll",      "cdsMain.TC008:OnValidate", "cdsMain.TC008:OnChange",
                   "dsMain:DataChange(TC008)", "cdsMain.TC001:OnValidate", "cdsMain.TC001:OnChange",
                   "dsMain:DataChange(TC001)", "cdsMain.TC002:OnValidate", "cdsMain.TC002:OnChange",
                   "dsMain:DataChange(TC002)", "cdsMain.TC003:OnValidate", "cdsMain.TC003:OnChange",
                   "dsMain:DataChange(TC003)", "cdsMain.TC004:OnValidate", "cdsMain.TC004:OnChange",
                   "dsMain:DataChange(TC004)", "cdsMain:BeforePost",       "dsMain:StateChange(Browse)",
                   "dsMain:DataChange",        "cdsMain:AfterPost"}},
        OrderCase{"EditAndCancel",
                  [](Documents& d) { d.head->Open(); },
                  [](Documents& d) {
                      // Edit and Cancel each bring one state change and one whole-record
                      // DataChange between their Before and After events.
                      d.head->Edit();
                      d.head->Cancel();
                  },
                  {"cdsMain:BeforeEdit", "dsMain:StateChange(Edit)", "dsMain:DataChange", "cdsMain:AfterEdit",
                   "cdsMain:BeforeCancel", "dsMain:StateChange(Browse)", "dsMain:DataChange", "cdsMain:AfterCancel"}},
        // Leaving a record being inserted moves back to a stored one, so the scroll events fire;
        // leaving an edit stays on the record and does not.
        OrderCase{"InsertAndCancelScrollsBack",
                  [](Documents& d) {
                      d.head->Open();
                      // Moves off the first head so Insert opens a new record in the middle of the
                      // table.
                      d.head->Next();
                  },
                  [](Documents& d) {
                      d.head->Insert();
                      // The cancel repeats the insert's bracketing: BeforeScroll follows
                      // BeforeCancel, and AfterScroll comes last, after AfterCancel.
                      d.head->Cancel();
                  },
                  {"cdsMain:BeforeInsert", "cdsMain:BeforeScroll", "dsMain:StateChange(Insert)", "cdsMain:OnNewRecord",
                   "dsMain:DataChange", "cdsMain:AfterInsert", "cdsMain:AfterScroll", "cdsMain:BeforeCancel",
                   "cdsMain:BeforeScroll", "dsMain:StateChange(Browse)", "dsMain:DataChange", "cdsMain:AfterCancel",
                   "cdsMain:AfterScroll"}},
        OrderCase{"AppendAndCancelScrollsBack",
                  [](Documents& d) { d.head->Open(); },
                  [](Documents& d) {
                      // Append at the end logs the same sequence as Insert in the middle.
                      d.head->Append();
                      d.head->Cancel();
                  },
                  {"cdsMain:BeforeInsert", "cdsMain:BeforeScroll", "dsMain:StateChange(Insert)", "cdsMain:OnNewRecord",
                   "dsMain:DataChange", "cdsMain:AfterInsert", "cdsMain:AfterScroll", "cdsMain:BeforeCancel",
                   "cdsMain:BeforeScroll", "dsMain:StateChange(Browse)", "dsMain:DataChange", "cdsMain:AfterCancel",
                   "cdsMain:AfterScroll"}},
        OrderCase{"AppendAndCancelOnAnEmptyTableScrollsBack",
                  [](Documents& d) { d.head->Open(); },
                  [](Documents& d) {
                      // With heads set to 0 the table has no stored record, yet the expected log
                      // matches the one with three heads.
                      d.head->Append();
                      d.head->Cancel();
                  },
                  {"cdsMain:BeforeInsert", "cdsMain:BeforeScroll", "dsMain:StateChange(Insert)", "cdsMain:OnNewRecord",
                   "dsMain:DataChange", "cdsMain:AfterInsert", "cdsMain:AfterScroll", "cdsMain:BeforeCancel",
                   "cdsMain:BeforeScroll", "dsMain:StateChange(Browse)", "dsMain:DataChange", "cdsMain:AfterCancel",
                   "cdsMain:AfterScroll"},
                  0},
        OrderCase{"ABodyLineAppendedAndCancelledScrollsBack",
                  [](Documents& d) {
                      d.Open();
                      // The head is already in Edit, so the body's append triggers no head events.
                      d.head->Edit();
                  },
                  [](Documents& d) {
                      // The data source watches only the head, so this case has no dsMain entries
                      // at all.
                      d.body->Append();
                      d.body->Cancel();
                  },
                  {"cdsBody1:BeforeInsert", "cdsBody1:BeforeScroll", "cdsBody1:OnNewRecord", "cdsBody1:AfterInsert",
                   "cdsBody1:AfterScroll", "cdsBody1:BeforeCancel", "cdsBody1:BeforeScroll", "cdsBody1:AfterCancel",
                   "cdsBody1:AfterScroll"}},
        OrderCase{"Delete",
                  [](Documents& d) { d.Open(); },
                  [](Documents& d) { d.head->Delete(); },
                  {"cdsMain:BeforeDelete", "cdsMain:BeforeScroll", "cdsBody1:AfterScroll", "dsMain:DataChange",
                   "cdsMain:AfterDelete", "cdsMain:AfterScroll"}},
        OrderCase{"ScrollingAwayFromAModifiedRecordPostsIt",
                  [](Documents& d) {
                      d.head->Open();
                      d.head->Edit();
                      d.head->FieldByName(field("TC008"))->OnValidate = nullptr;
                      // This value makes the record modified, so the act step's Next logs a
                      // complete post before its BeforeScroll.
                      d.head->FieldByName(field("TC008"))->SetAsString(QStringLiteral("x"));
                  },
                  [](Documents& d) { d.head->Next(); },
                  {"cdsMain:BeforePost", "dsMain:StateChange(Browse)", "dsMain:DataChange", "cdsMain:AfterPost",
                   "cdsMain:BeforeScroll", "dsMain:DataChange", "cdsMain:AfterScroll"}},
        OrderCase{"ScrollingAwayFromAnUnmodifiedRecordCancelsIt",
                  [](Documents& d) {
                      d.head->Open();
                      // Edit with no change: the act step's Next logs a cancel instead of a post,
                      // again ahead of BeforeScroll.
                      d.head->Edit();
                  },
                  [](Documents& d) { d.head->Next(); },
                  {"cdsMain:BeforeCancel", "dsMain:StateChange(Browse)", "dsMain:DataChange", "cdsMain:AfterCancel",
                   "cdsMain:BeforeScroll", "dsMain:DataChange", "cdsMain:AfterScroll"}},
        OrderCase{"TheBodyFollowsTheHeadBeforeTheHeadsAfterScroll",
                  [](Documents& d) { d.Open(); },
                  [](Documents& d) { d.head->Next(); },
                  {"cdsMain:BeforeScroll", "cdsBody1:AfterScroll", "dsMain:DataChange", "cdsMain:AfterScroll"}},
        OrderCase{"EditingTheBodyOfABrowsingHeadEditsTheHead",
                  [](Documents& d) { d.Open(); },
                  [](Documents& d) {
                      // Editing a line while the head is in Browse first puts the head in Edit,
                      // nested between the body's BeforeEdit and AfterEdit.
                      d.body->Edit();
                      // Clearing both handlers after the log started keeps TD007's own events out
                      // of the expected list.
                      d.body->FieldByName(field("TD007"))->OnValidate = nullptr;
                      d.body->FieldByName(field("TD007"))->OnChange = nullptr;
                      d.body->FieldByName(field("TD007"))->SetAsFloat(5);
                      // Posting the line logs only the body's post, and the data source sees no
                      // state change, so the head stays in Edit.
                      d.body->Post();
                  },
                  {"cdsBody1:BeforeEdit", "cdsMain:BeforeEdit", "dsMain:StateChange(Edit)", "dsMain:DataChange",
                   "cdsMain:AfterEdit", "cdsBody1:AfterEdit", "cdsBody1:BeforePost", "cdsBody1:AfterPost"}},
        OrderCase{"PostingTheHeadPostsItsBodyFirst",
                  [](Documents& d) {
                      d.Open();
                      d.body->Edit();
                      // Done before the log starts, so the edited line is pending when head->Post
                      // runs. The line is posted first, so both body post events precede the
                      // head's BeforePost.
                      d.body->FieldByName(field("TD007"))->SetAsFloat(5);
                  },
                  [](Documents& d) { d.head->Post(); },
                  {"cdsBody1:BeforePost", "cdsBody1:AfterPost", "cdsMain:BeforePost", "dsMain:StateChange(Browse)",
                   "dsMain:DataChange", "cdsMain:AfterPost"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });
