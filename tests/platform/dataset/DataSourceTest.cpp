/*
 * Tests how a data source relays a dataset's state and data changes to handlers and links, and how
 * that relay is paused. Heard listens on the source's own handlers, EditControl acts as an edit
 * box through a FieldDataLink, and GridDataLink keeps a window of rows. Disabling nests; the last
 * enable gives one data change, and a state change only if the state differs. DisabledControls
 * does the same for a scope.
 */
#include "platform/dataset/DataSource.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/DisabledControls.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/FieldDataLink.h"
#include "platform/dataset/GridDataLink.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

// Counts what a data source tells its handlers.
struct Heard {
    int stateChanges = 0;
    int dataChanges = 0;
    // Names of the fields passed with data changes; changes of a whole record pass no field and
    // are only counted.
    QStringList fields;
    QList<DataSetState> states;

    void Listen(DataSource& s)
    {
        s.OnStateChange = [this](DataSource& src) {
            ++stateChanges;
            states << src.State();
        };
        s.OnDataChange = [this](DataSource&, Field* f) {
            ++dataChanges;
            if (f)
                fields << f->FieldName();
        };
    }
};

// A control showing one field: it keeps the text it shows and writes what the user typed.
struct EditControl {
    FieldDataLink link;
    QString shown;
    // Text held by the control; it reaches the field only when the link asks for an update, which
    // happens during the post.
    QString typed;
    int refreshes = 0;
    int focused = 0;

    EditControl(DataSource& source, const QString& field)
    {
        // On each refresh the control shows the field's display text, or nothing when the link has
        // no field, as when its source is disabled.
        link.OnDataChange = [this] {
            ++refreshes;
            shown = link.Field() ? link.Field()->DisplayText() : QString();
        };
        // The link calls this to write the pending text, and it runs within Post before the record
        // is stored.
        link.OnUpdateData = [this] { link.Field()->SetText(typed); };
        link.OnFocusControl = [this] { ++focused; };
        link.SetFieldName(field);
        link.SetDataSource(&source);
    }
    void Type(const QString& text)
    {
        // Edit returns false when no edit can start, as with AutoEdit off; the typed text is then
        // dropped.
        if (!link.Edit())
            return;
        typed = text;
        link.Modified();
    }
};

} // namespace

TEST(DataSource, TellsOfStateChangesAndDataChanges)
{
    Documents docs(3, 0);
    DataSource ds;
    Heard heard;
    // Listening before the dataset is attached catches the opening's move to Browse.
    heard.Listen(ds);
    ds.SetDataSet(docs.head);
    docs.head->Open();
    EXPECT_EQ(heard.states, QList<DataSetState>{DataSetState::Browse});
    heard.dataChanges = 0;
    docs.head->Next();
    EXPECT_EQ(heard.dataChanges, 1);
    docs.head->Edit();
    docs.head->FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("x"));
    // Only the field change names a field; the other data changes pass none.
    EXPECT_EQ(heard.fields, QStringList{QStringLiteral("TC008")});
    docs.head->Post();
    docs.head->Close();
    EXPECT_EQ(heard.states, (QList<DataSetState>{DataSetState::Browse, DataSetState::Edit, DataSetState::Browse,
                                                 DataSetState::Inactive}));
}

TEST(DataSource, DisabledControlsHearNothingAndOneRefreshComesWithTheLastEnable)
{
    Documents docs(4, 0);
    DataSource ds;
    ds.SetDataSet(docs.head);
    docs.head->Open();
    Heard heard;
    heard.Listen(ds);
    EditControl edit(ds, QStringLiteral("TC008"));
    const int refreshesBefore = edit.refreshes;
    int scrolls = 0;
    docs.head->AfterScroll = [&](ClientDataSet&) { ++scrolls; };

    // Disabling twice needs two enables, so the first enable below leaves the controls disabled.
    docs.head->DisableControls();
    docs.head->DisableControls();
    EXPECT_TRUE(docs.head->ControlsDisabled());
    docs.head->Next();
    docs.head->Edit();
    docs.head->FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("quiet"));
    docs.head->Post();
    docs.head->Last();
    docs.head->EnableControls();
    EXPECT_EQ(heard.dataChanges, 0);
    EXPECT_EQ(heard.stateChanges, 0);
    EXPECT_EQ(edit.refreshes, refreshesBefore);
    EXPECT_EQ(scrolls, 2) << "the dataset's own events still fire";
    docs.head->EnableControls();
    EXPECT_FALSE(docs.head->ControlsDisabled());
    EXPECT_EQ(heard.dataChanges, 1) << "one refresh on the last enable";
    EXPECT_EQ(heard.stateChanges, 0) << "the state is what it was when the controls were disabled";
    EXPECT_EQ(edit.refreshes, refreshesBefore + 1);
    // The one refresh shows the record the dataset ended on, the fourth, not the rows passed while
    // disabled.
    EXPECT_EQ(edit.shown, QStringLiteral("remark 4"));

    // A state that differs after the enable is told too.
    docs.head->DisableControls();
    docs.head->Edit();
    docs.head->EnableControls();
    // The state was Browse at disabling and is Edit at the last enable, so one state change is
    // told along with the refresh.
    EXPECT_EQ(heard.stateChanges, 1);
    EXPECT_EQ(heard.dataChanges, 2);
    docs.head->EnableControls(); // one too many changes nothing
    EXPECT_FALSE(docs.head->ControlsDisabled());
}

TEST(DataSource, ControlsDisabledForAScopeWakeOnEveryWayOut)
{
    Documents docs(4, 0);
    DataSource ds;
    ds.SetDataSet(docs.head);
    docs.head->Open();
    Heard heard;
    heard.Listen(ds);
    {
        // Each DisabledControls disables on construction and enables on destruction, so leaving
        // the nested scope leaves the outer disable in force.
        DisabledControls quiet(*docs.head);
        {
            DisabledControls nested(*docs.head);
            docs.head->Next();
        }
        EXPECT_TRUE(docs.head->ControlsDisabled());
    }
    EXPECT_FALSE(docs.head->ControlsDisabled());
    EXPECT_EQ(heard.dataChanges, 1);

    const auto failingWalk = [&] {
        DisabledControls quiet(*docs.head);
        docs.head->Next();
        throw Exception(QStringLiteral("walk failed"));
    };
    // The throw unwinds past the guard, whose destructor enables the controls and gives one more
    // refresh.
    EXPECT_THROW(failingWalk(), Exception);
    EXPECT_FALSE(docs.head->ControlsDisabled()) << "an exception must not leave the grid frozen";
    EXPECT_EQ(heard.dataChanges, 2);
    EXPECT_THROW(
        [&] {
            DisabledControls quiet(*docs.head);
            Abort();
        }(),
        SilentAbort);
    EXPECT_FALSE(docs.head->ControlsDisabled());
}

TEST(DataSource, ADisabledDataSourceShowsAnInactiveDataSet)
{
    Documents docs(2, 0);
    DataSource ds;
    ds.SetDataSet(docs.head);
    docs.head->Open();
    EditControl edit(ds, QStringLiteral("TC008"));
    EXPECT_TRUE(edit.link.Active());
    EXPECT_EQ(edit.shown, QStringLiteral("remark 1"));
    Heard heard;
    heard.Listen(ds);
    // Disabling the source detaches its links and reports the source as inactive, though the
    // dataset itself stays open.
    ds.SetEnabled(false);
    EXPECT_FALSE(edit.link.Active());
    EXPECT_EQ(edit.link.Field(), nullptr);
    EXPECT_EQ(ds.State(), DataSetState::Inactive);
    const int stateChanges = heard.stateChanges;
    docs.head->Next();
    EXPECT_EQ(heard.dataChanges, 0);
    // Enabling brings the link back on the row the dataset moved to while the source was off,
    // period 2.
    ds.SetEnabled(true);
    EXPECT_TRUE(edit.link.Active());
    EXPECT_EQ(edit.shown, QStringLiteral("remark 2"));
    EXPECT_EQ(heard.stateChanges, stateChanges + 1);
}

TEST(DataSource, AFieldLinkFollowsItsFieldAndWritesWhatWasTypedBeforeThePost)
{
    Documents docs(2, 0);
    DataSource ds;
    ds.SetDataSet(docs.head);
    docs.head->Open();
    EditControl remark(ds, QStringLiteral("TC008"));
    EditControl period(ds, QStringLiteral("TC002"));
    EXPECT_EQ(remark.shown, QStringLiteral("remark 1"));
    const int periodRefreshes = period.refreshes;
    remark.Type(QStringLiteral("typed"));
    EXPECT_EQ(docs.head->State(), DataSetState::Edit) << "typing puts the dataset into edit";
    EXPECT_TRUE(remark.link.Editing());
    EXPECT_EQ(docs.head->FieldByName(QStringLiteral("TC008"))->AsString(), QStringLiteral("remark 1"))
        << "the text stays in the control until the record is posted";
    // Post asks each modified link for its text before storing. That is how the typed text reaches
    // TC008 and the link's modified flag clears.
    docs.head->Post();
    EXPECT_EQ(docs.head->FieldByName(QStringLiteral("TC008"))->AsString(), QStringLiteral("typed"));
    EXPECT_EQ(remark.shown, QStringLiteral("typed"));
    EXPECT_FALSE(remark.link.IsModified());
    // Another field's change does not refresh this control beyond the record refreshes.
    docs.head->Edit();
    const int before = period.refreshes;
    docs.head->FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("again"));
    // A field change refreshes only the links on that field; the Cancel below refreshes the whole
    // record, period included.
    EXPECT_EQ(period.refreshes, before);
    docs.head->Cancel();
    EXPECT_GT(period.refreshes, periodRefreshes);
    // A read-only field cannot be changed through its link; a required-field check focuses it.
    docs.head->FieldByName(QStringLiteral("TC008"))->SetReadOnly(true);
    EXPECT_FALSE(remark.link.CanModify());
    docs.head->FieldByName(QStringLiteral("TC008"))->SetReadOnly(false);
    docs.head->FieldByName(QStringLiteral("TC002"))->SetRequired(true);
    docs.head->Edit();
    docs.head->FieldByName(QStringLiteral("TC002"))->Clear();
    // The required TC002 is empty, so Post fails, and only the link on that field is asked to take
    // focus.
    EXPECT_ANY_THROW(docs.head->Post());
    EXPECT_EQ(period.focused, 1);
    EXPECT_EQ(remark.focused, 0);
    // Without AutoEdit typing does not start an edit.
    docs.head->Cancel();
    ds.SetAutoEdit(false);
    EXPECT_FALSE(remark.link.Edit());
    EXPECT_EQ(docs.head->State(), DataSetState::Browse);
}

TEST(DataSource, AGridLinkShowsAWindowOfRecordsAroundTheCurrentOne)
{
    Documents docs(5, 0);
    DataSource ds;
    ds.SetDataSet(docs.head);
    docs.head->Open();
    GridDataLink grid;
    int repaints = 0;
    grid.OnDataSetChanged = [&] { ++repaints; };
    grid.OnScrolled = [&](int) { ++repaints; };
    grid.SetDataSource(&ds);
    // Two buffered rows, which the grid reads around the current record.
    grid.SetBufferCount(2);
    Field* period = docs.head->FieldByName(QStringLiteral("TC002"));
    const auto rows = [&] {
        QStringList out;
        for (int i = 0; i < grid.RecordCount(); ++i)
            out << grid.DisplayText(i, period);
        return out.join(u' ');
    };
    EXPECT_EQ(rows(), QStringLiteral("01 02"));
    EXPECT_EQ(grid.ActiveRecord(), 0);
    int scrolls = 0;
    docs.head->AfterScroll = [&](ClientDataSet&) { ++scrolls; };
    // MoveBy(3) from the first record reaches period 04. The two-row window ends there, so it
    // holds 03 and 04. The active row is its second (index 1), and its first is the third record
    // (index 2).
    docs.head->MoveBy(3);
    EXPECT_EQ(rows(), QStringLiteral("03 04"));
    EXPECT_EQ(grid.ActiveRecord(), 1);
    EXPECT_EQ(grid.FirstRecord(), 2);
    EXPECT_EQ(scrolls, 1) << "reading the window's rows does not move the cursor";
    EXPECT_EQ(period->AsString(), QStringLiteral("04"));
    docs.head->First();
    EXPECT_EQ(rows(), QStringLiteral("01 02"));
    // Inserting at the first record puts the new row at the window's top and pushes 01 to the
    // second slot.
    docs.head->Insert();
    period->SetAsString(QStringLiteral("00"));
    EXPECT_EQ(rows(), QStringLiteral("00 01")) << "the new record shows where it is inserted";
    EXPECT_EQ(grid.ActiveRecord(), 0);
    docs.head->Cancel();
    docs.head->Last();
    EXPECT_EQ(rows(), QStringLiteral("04 05"));
    EXPECT_GT(repaints, 0);
    docs.head->Close();
    EXPECT_FALSE(grid.Active());
    EXPECT_EQ(grid.RecordCount(), 0);
}
