/*
 * Drives a document window built on the base form through its keys, menus and status bar against a
 * loopback server. It checks the browse, add and modify modes, the confirmation dialogs,
 * per-record rights, required fields, user settings, layout documents, help keys and saved grid
 * layouts. TdmStatements is the data module the form creates through DataModuleClass.
 * TStatementWindow lays a grid and an edit on a placeholder source, which the form rebinds to the
 * module's dsMain once the module opens. OpenWindow builds, opens and shows that window for each
 * test, and each message a step raises has its answer queued on the harness before the key or call
 * that raises it.
 */
#include "controls/FDBGrid.h"
#include "controls/QvcEdit.h"
#include "datamodules/BaseCD.h"
#include "forms/BaseCF.h"
#include "language/CodeConverter.h"
#include "layout/MT_Doc.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "runtime/LibDates.h"
#include "server/Brokers.h"
#include "tests/forms/StatementLabels.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::dataset::ClientDataSet;
using qrv::dataset::DataSetState;
using qrv::test::S;
using qrv::test::WindowHarness;

namespace {

// Short names for the dialog results that queued answers return, so each case reads as the button
// the user would press.
constexpr int kOk = dialogs::mrOk;
constexpr int kCancel = dialogs::mrCancel;
constexpr int kYes = dialogs::mrYes;
constexpr int kNo = dialogs::mrNo;

// The consolidated statements of the demo company, as the document data module reads them.
class TdmStatements : public TdmBase {
public:
    // The provider name is set on the main dataset at construction, before the form ever asks the
    // module to open its data.
    explicit TdmStatements(QObject* owner = nullptr) : TdmBase(owner)
    {
        setObjectName(QStringLiteral("dmStatements"));
        cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    }

    bool OpenData() override
    {
        // The head fields are labelled after the base open has run. The base result is passed back
        // unchanged, and the labelling runs whether or not the open succeeded.
        const bool open = TdmBase::OpenData();
        test::LabelStatementHead(*cdsMain);
        return open;
    }
};

// A document window on the base form: the statements in a head grid, the remark of the current one in an
// edit below it.
class TStatementWindow : public TfrmBase {
public:
    explicit TStatementWindow(QWidget* owner = nullptr) : TfrmBase(owner)
    {
        setObjectName(QStringLiteral("frmStatements"));
        resize(860, 460);
        // Stands for the data module's source until the form connects and binds its controls to it.
        design = new dataset::DataSource(this);
        design->setObjectName(QStringLiteral("dsMain"));
        auto* layout = new QVBoxLayout(ClientArea());
        layout->setContentsMargins(6, 6, 6, 6);
        grid = new TFDBGrid(ClientArea());
        grid->setObjectName(QStringLiteral("gdHead"));
        // Both controls start on the placeholder source; the first test checks that after opening,
        // the grid and the edit both point at the module's dsMain instead.
        grid->SetDataSource(design);
        layout->addWidget(grid, 1);
        remark = new TQvDBEdit(ClientArea());
        remark->setObjectName(QStringLiteral("edTC008"));
        remark->SetDataSource(design);
        // The edit's object name edTC008 is what the harness uses to focus it and type into it,
        // and its field TC008 is the remark the tests compare against.
        remark->SetDataField(QStringLiteral("TC008"));
        layout->addWidget(remark);
    }

    TDataModuleClass DataModuleClass() const override
    {
        // The form calls this factory with the owner it chooses, so each window gets its own
        // TdmStatements.
        return [](QObject* owner) -> TdmRadical* { return new TdmStatements(owner); };
    }

    // Reaches the main dataset through the form's module, so it is only usable after OpenModule
    // has created that module.
    ClientDataSet* Main() const { return BaseModule()->cdsMain; }

    dataset::DataSource* design;
    TFDBGrid* grid;
    TQvDBEdit* remark;
};

const QString kModulePath = QStringLiteral("/opt/qrv/modules/libKTRV31C.so");

// The window as the controller opens it for the demo company's user, shown.
struct OpenWindow {
    explicit OpenWindow(WindowHarness& harness)
    {
        harness.UseLoopbackServer();
        // CreateForm hands back the base type, hence the cast; the unique_ptr owns the window and
        // deletes it when the test's OpenWindow goes out of scope.
        window.reset(static_cast<TStatementWindow*>(CreateForm<TStatementWindow>()));
        // The module path and the work center have to be in place before OpenModule, which reads
        // them while it connects.
        window->ModuleFileName = kModulePath;
        window->Brokers()->WorkCenter = harness.WorkCenter();
        // An EXPECT rather than an ASSERT so that a failed open is reported and the window is
        // still shown for the checks that follow.
        EXPECT_TRUE(window->OpenModule(VarArrayOf(
            {WindowHarness::User(), WindowHarness::Company(), WindowHarness::Company(), 0, VarArrayOf({})})));
        WindowHarness::Show(window.get());
        // Focus starts on the grid so that function keys pressed at the window reach the form with
        // the head grid active.
        window->grid->setFocus();
    }
    TStatementWindow* operator->() const { return window.get(); }
    std::unique_ptr<TStatementWindow> window;
};

// Counts the records on the connected server through its GetRecCount call with an empty string
// argument. Tests compare the count before and after a command to see what reached the server.
int serverCount(WindowHarness& harness)
{
    const Variant server = harness.ConnectedServer();
    return VarToInt(OleCall(server, QStringLiteral("GetRecCount"), {QString()}));
}

} // namespace

TEST(BaseFormOpen, TheWindowShowsTheStatementsWithItsCommandsInBrowseMode)
{
    WindowHarness harness;
    OpenWindow window(harness);
    ASSERT_TRUE(window->Main()->Active());
    // The form has swapped the design-time source for the module's dsMain on both bound controls.
    EXPECT_EQ(window->grid->DataSource(), window->BaseModule()->dsMain);
    EXPECT_EQ(window->remark->DataSource(), window->BaseModule()->dsMain);
    // Pane 0 holds the mode text, pane 2 the caption of the count, pane 3 the current position
    // over the module's total, and pane 4 the server address and port.
    EXPECT_EQ(window->StatusText(0), S("浏览"));
    EXPECT_EQ(window->StatusText(2), S("单据笔数"));
    EXPECT_EQ(window->StatusText(3), QStringLiteral("1/%1").arg(window->BaseModule()->TotalRecordCount));
    EXPECT_GT(window->BaseModule()->TotalRecordCount, 0);
    EXPECT_EQ(window->StatusText(4), QStringLiteral("127.0.0.1 - 211"));
    // The demo user may do everything in this program.
    for (QToolButton* button : {window->btnAdd, window->btnQuery, window->btnEdit, window->btnDelete, window->btnFirst,
                                window->btnNext, window->btnLast})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    // The item-view menu entry stays hidden on this single-grid window.
    EXPECT_FALSE(window->miViewItem->isVisible());
    // The edit shows the current record's TC008 as the dataset holds it.
    EXPECT_EQ(window->remark->text(), window->Main()->FieldByName(QStringLiteral("TC008"))->AsString());
    WindowHarness::Screenshot(window.window.get(), QStringLiteral("base-form-statements"));

    // Moving on shows the record number.
    window->miNext->trigger();
    // With 5 records the pane reads 1/5 at open and 2/5 after one step forward; only the position
    // moves, the total stays the module's TotalRecordCount.
    EXPECT_EQ(window->StatusText(3), QStringLiteral("2/%1").arg(window->BaseModule()->TotalRecordCount));
}

TEST(BaseFormEditing, AddingAndCancellingByKeys)
{
    WindowHarness harness;
    OpenWindow window(harness);
    WindowHarness::Press(window.window.get(), Qt::Key_F5);
    // F5 starts adding: mode 2, the main dataset in Insert.
    EXPECT_EQ(window->EditModeValue, 2);
    EXPECT_EQ(window->StatusText(0), S("新增"));
    EXPECT_EQ(window->Main()->State(), DataSetState::Insert);
    // Adding sets the query condition to 1=2, which no row satisfies, so once the new record is
    // cancelled the main dataset is left empty.
    EXPECT_EQ(window->LastCondition, QStringLiteral("1=2"));
    EXPECT_FALSE(window->btnAdd->isEnabled());
    // Exit is disabled while a record is being added, so the window cannot be left through that
    // menu item mid-insert.
    EXPECT_FALSE(window->miExit->isEnabled());

    // Something typed: Escape asks first; declining keeps the new record.
    WindowHarness::Type(window.window.get(), QStringLiteral("edTC008"), S("新的报表"));
    // Escape after typing raises message C/000004; Cancel keeps both the mode and the inserted
    // record.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000004"), kCancel);
    WindowHarness::Press(window.window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->EditModeValue, 2);
    EXPECT_EQ(window->Main()->State(), DataSetState::Insert);

    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000004"), kOk);
    WindowHarness::Press(window.window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->EditModeValue, 0);
    EXPECT_EQ(window->StatusText(0), S("浏览"));
    EXPECT_EQ(window->Main()->State(), DataSetState::Browse);
    // After the confirmed cancel nothing remains, because the add emptied the query before
    // inserting.
    EXPECT_TRUE(window->Main()->IsEmpty());
    EXPECT_TRUE(window->btnAdd->isEnabled());
    // Every queued answer has been used, so each expected message was raised exactly when the test
    // pressed its key.
    EXPECT_TRUE(harness.Dialogs().Pending() == 0);
}

TEST(BaseFormEditing, ModifyingAskedOnEscapeAndOnClose)
{
    WindowHarness harness;
    OpenWindow window(harness);
    // The field pointer is kept so that, once the window closes without saving, the value can be
    // compared with the one read before editing.
    dataset::Field* remark = window->Main()->FieldByName(QStringLiteral("TC008"));
    const QString before = remark->AsString();
    // F7 starts modifying: mode 1, the main dataset in Edit.
    WindowHarness::Press(window.window.get(), Qt::Key_F7);
    EXPECT_EQ(window->EditModeValue, 1);
    EXPECT_EQ(window->StatusText(0), S("更改"));
    EXPECT_EQ(window->Main()->State(), DataSetState::Edit);
    WindowHarness::Type(window.window.get(), QStringLiteral("edTC008"), S("改过的备注"));

    // In modify mode Escape raises C/000002 instead of the add mode's message; Cancel leaves the
    // edit in place.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000002"), kCancel);
    WindowHarness::Press(window.window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->EditModeValue, 1);

    // Closing asks whether to save: Cancel keeps the window, No closes without the change.
    bool closed = false;
    // The OnClose handler only records that the form went on to close, which lets the test tell a
    // refused close from an accepted one.
    window->OnClose = [&closed](QObject*, TCloseAction&) { closed = true; };
    // Closing with changes raises D/000002. Cancel stops the close with the edit intact, while No
    // closes, returns to mode 0 and drops the change.
    harness.AnswerMessage(QStringLiteral("D"), QStringLiteral("000002"), kCancel);
    window->Close();
    EXPECT_FALSE(closed);
    EXPECT_EQ(window->EditModeValue, 1);
    harness.AnswerMessage(QStringLiteral("D"), QStringLiteral("000002"), kNo);
    window->Close();
    EXPECT_TRUE(closed);
    EXPECT_EQ(window->EditModeValue, 0);
    EXPECT_EQ(remark->AsString(), before);
}

TEST(BaseFormEditing, SavingOnCloseIsLeftToTheSavingLevel)
{
    WindowHarness harness;
    OpenWindow window(harness);
    WindowHarness::Press(window.window.get(), Qt::Key_F5);
    bool closed = false;
    window->OnClose = [&closed](QObject*, TCloseAction&) { closed = true; };
    // This level has no save: answering Yes keeps the new record and the window.
    harness.AnswerMessage(QStringLiteral("D"), QStringLiteral("000001"), kYes);
    window->Close();
    EXPECT_FALSE(closed);
    EXPECT_EQ(window->EditModeValue, 2);
}

TEST(BaseFormEditing, EscapeInBrowseModeClosesTheWindow)
{
    WindowHarness harness;
    OpenWindow window(harness);
    bool closed = false;
    window->OnClose = [&closed](QObject*, TCloseAction&) { closed = true; };
    // In browse mode Escape closes straight away; the empty request list shows no message was
    // raised.
    WindowHarness::Press(window.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(harness.Dialogs().Requests().isEmpty());
}

TEST(BaseFormEditing, DeletingAsksAndRemovesTheStatementOnTheServer)
{
    WindowHarness harness;
    OpenWindow window(harness);
    const int before = serverCount(harness);
    // Builds the record's identity from TC001 to TC004, each followed by a bar, e.g. 2023, 12, 01
    // and 1 give "2023|12|01|1|".
    const auto key = [&window] {
        QString text;
        for (const char* name : {"TC001", "TC002", "TC003", "TC004"})
            text += window->Main()->FieldByName(QString::fromLatin1(name))->AsString() + QLatin1Char('|');
        return text;
    };
    const QString deleted = key();

    // F8 raises C/000001; Cancel leaves the server's count untouched.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000001"), kCancel);
    WindowHarness::Press(window.window.get(), Qt::Key_F8);
    EXPECT_EQ(serverCount(harness), before);

    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000001"), kOk);
    WindowHarness::Press(window.window.get(), Qt::Key_F8);
    // OK removes exactly one record on the server and leaves the window in browse mode.
    EXPECT_EQ(serverCount(harness), before - 1);
    EXPECT_EQ(window->EditModeValue, 0);
    // The cursor has moved off the deleted statement, and the loop below walks the whole reopened
    // dataset to check that its key appears nowhere.
    EXPECT_NE(key(), deleted);
    ASSERT_TRUE(window->Main()->Active());
    window->Main()->First();
    while (!window->Main()->Eof()) {
        EXPECT_NE(key(), deleted);
        window->Main()->Next();
    }
}

TEST(BaseFormRequired, AnEmptyRequiredFieldRefusesThePostAndTakesTheFocus)
{
    WindowHarness harness;
    OpenWindow window(harness);
    // The list uses the section:field form that MergeFieldLists reads, here the main dataset's
    // TC008.
    window->SetRequiredFields(QStringLiteral("cdsMain:TC008"));
    WindowHarness::Press(window.window.get(), Qt::Key_F5);
    // Focus is put on the grid first so that the move to the remark edit can only come from the
    // refused post.
    window->grid->setFocus();
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000003"), kOk);
    // Posting with TC008 empty raises E/000003 and then throws, and the dataset stays in Insert.
    EXPECT_THROW(window->Main()->Post(), std::exception);
    EXPECT_EQ(window->Main()->State(), DataSetState::Insert);
    EXPECT_EQ(QApplication::focusWidget(), window->remark);
    ASSERT_FALSE(harness.Dialogs().Requests().isEmpty());
    // The message names the empty field by its display label, not by its field name.
    EXPECT_TRUE(harness.Dialogs().Requests().last().text.contains(
        window->Main()->FieldByName(QStringLiteral("TC008"))->DisplayLabel()));
}

TEST(BaseFormRequired, RequiredFieldListsMergeBySectionAndName)
{
    // Lists are sections split by semicolons, each a dataset name, a colon and comma-separated
    // field names. Section names match without regard to case (CDSMAIN joins cdsMain), names are
    // trimmed, and fields already held are not repeated. Sections without a name, without fields
    // or without a colon are dropped, while a field in another case (tc005) counts as a new one.
    const struct {
        const char* held;
        const char* added;
        const char* merged;
    } cases[] = {
        {"", "cdsMain:TC005;CDSMAIN: TC006 ,TC005", "cdsMain:TC005,TC006"},
        {"cdsMain:TC005", "cdsBody1:TD003,TD004;cdsMain:TC006", "cdsMain:TC005,TC006;cdsBody1:TD003,TD004"},
        {"cdsMain:TC005", ":TC009;cdsBody1:;cdsBody1: , ;junk", "cdsMain:TC005"},
        {"cdsMain:TC005", "cdsMain:tc005", "cdsMain:TC005,tc005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmBase::MergeFieldLists(QString::fromUtf8(c.held), QString::fromUtf8(c.added)),
                  QString::fromUtf8(c.merged))
            << c.held << " + " << c.added;
}

TEST(BaseFormRights, RightsPerRecordFollowTheCreatorAndItsGroup)
{
    WindowHarness harness;
    OpenWindow window(harness);
    // Group names may be quoted with single or double quotes; both FIN and AUD are then members.
    window->GroupList = QStringLiteral("'FIN',\"AUD\"");
    ClientDataSet records;
    for (const char* name : {"CREATOR", "USR_GROUP"}) {
        // The records only need the two columns the rights check reads, each a ten-character
        // string.
        auto* field = new dataset::StringField(&records);
        field->SetFieldName(QString::fromLatin1(name));
        field->SetSize(10);
    }
    records.CreateDataSet();
    // Own records may be changed; the finance group's may be deleted; others' only printed.
    window->Powers = TPowers{31, 38, 48, 58};
    const struct {
        const char* creator;
        const char* group;
        bool modify, erase, print;
    } cases[] = {
        {"DS", "FIN", true, false, false},   {"", "", true, false, false},        {"CW01", "FIN", false, true, false},
        {"CW01", "AUD", false, true, false}, {"CW01", "SAL", false, false, true}, {"CW01", "FI", false, false, true},
    };
    for (const auto& c : cases) {
        // Each case appends one record, so it becomes current, and RecordScrolled recomputes the
        // three flags from its CREATOR and USR_GROUP.
        records.AppendRecord({QString::fromLatin1(c.creator), QString::fromLatin1(c.group)});
        // A creator of DS or an empty one is treated as the user's own record and may be modified.
        // CW01 in FIN or AUD may be deleted. SAL, and FI, which is only a prefix of FIN, leave
        // printing alone, so group names must match whole.
        window->RecordScrolled(records);
        EXPECT_EQ(window->ModifyFlag, c.modify) << c.creator << "/" << c.group;
        EXPECT_EQ(window->DeleteFlag, c.erase) << c.creator << "/" << c.group;
        EXPECT_EQ(window->PrintFlag, c.print) << c.creator << "/" << c.group;
    }
    // The commands follow the main dataset's record and the shell's rights.
    window->Powers = TPowers{36, 37, 38, 39};
    // ApplyRights applies the new powers to the commands, which then enable edit for the current
    // record.
    window->ApplyRights();
    EXPECT_TRUE(window->btnEdit->isEnabled());
    // Removing right 1 from the shell's set turns off both the edit button and its menu item on
    // the next state update, while delete keeps its state.
    window->Rights.Exclude(1);
    window->UpdateCommandStates();
    EXPECT_FALSE(window->btnEdit->isEnabled());
    EXPECT_FALSE(window->miEdit->isEnabled());
    EXPECT_TRUE(window->btnDelete->isEnabled());
    // The shell may switch named controls.
    window->ControlSwitches = QStringLiteral("btnDelete=N;miQuery=N;nothing=Y");
    window->UpdateCommandStates();
    EXPECT_FALSE(window->btnDelete->isEnabled());
    EXPECT_FALSE(window->miQuery->isEnabled());
    EXPECT_TRUE(window->btnQuery->isEnabled());
}

TEST(BaseFormSettings, InputSettingsAreTrueOnlyForTheExactText)
{
    WindowHarness harness;
    OpenWindow window(harness);
    // Both settings start true when the user has stored nothing for this program.
    EXPECT_TRUE(window->FocusFirstPage);
    EXPECT_TRUE(window->KeepOnAdd);
    const auto store = [&](const char* section, const char* xml) {
        // Stores one XML setting per section for the window's company, user and program, the key
        // the form reads its settings back with.
        window->Brokers()->CallCounter(
            QStringLiteral("SetUserDefine"),
            VarArrayOf({window->Brokers()->CompanyID, window->Brokers()->UserID, window->Brokers()->ProgramID,
                        QString::fromLatin1(section), QString::fromLatin1(xml)}));
    };
    store("InputSettings001", "<InputSettings001><IsFocusPageOne>true</IsFocusPageOne></InputSettings001>");
    store("InputSettings002",
          "<InputSettings002><IsKeepOnAdd>True</IsKeepOnAdd><Other>False</Other></InputSettings002>");
    // Only the text True counts as true; lowercase true and False both give false even when the
    // default passed is true.
    EXPECT_FALSE(window->ReadInputSetting(QStringLiteral("InputSettings001"), QStringLiteral("IsFocusPageOne"), true));
    EXPECT_TRUE(window->ReadInputSetting(QStringLiteral("InputSettings002"), QStringLiteral("IsKeepOnAdd"), false));
    EXPECT_FALSE(window->ReadInputSetting(QStringLiteral("InputSettings002"), QStringLiteral("Other"), true));
    // Missing elements and settings keep the default.
    EXPECT_TRUE(window->ReadInputSetting(QStringLiteral("InputSettings002"), QStringLiteral("Missing"), true));
    EXPECT_FALSE(window->ReadInputSetting(QStringLiteral("InputSettings009"), QStringLiteral("IsKeepOnAdd"), false));
}

TEST(BaseFormKeys, LookupKeysOnAReadOnlyControlAreRefusedSilently)
{
    WindowHarness harness;
    OpenWindow window(harness);
    // With the edit read-only, F2 and F3 must neither raise a message nor close the window.
    window->remark->SetReadOnly(true);
    WindowHarness::Focus(window.window.get(), QStringLiteral("edTC008"));
    WindowHarness::Press(window.window.get(), Qt::Key_F2);
    WindowHarness::Press(window.window.get(), Qt::Key_F3);
    EXPECT_TRUE(harness.Dialogs().Requests().isEmpty());
    EXPECT_TRUE(window->isVisible());
}

TEST(BaseFormLayout, TheLayoutDocumentSetsCaptionsVisibilityAndRequiredFields)
{
    WindowHarness harness;
    OpenWindow window(harness);
    // The demo company has no layout of its own for this program: nothing is required.
    EXPECT_TRUE(window->RequiredFields.isEmpty());
    window->MT_Doc().LoadXml(
        QStringLiteral("<?xml version=\"1.0\"?><MT_User CompanyID=\"DEMO\" ProgID=\"KTRV31\"><Components>"
                       "<Component ID=\"edTC008\"><Required>-1</Required><Hint>%1</Hint></Component>"
                       "<Component ID=\"edTC005\"><Required>-1</Required></Component>"
                       "<Component ID=\"btnPrint\"><DCVisible>N</DCVisible></Component>"
                       "<Component ID=\"noSuchControl\"><DCVisible>N</DCVisible></Component>"
                       "</Components></MT_User>")
            .arg(S("报表说明")));
    // SetRequiredFields runs before the document is read, so the merge appends to TC005.
    window->SetRequiredFields(QStringLiteral("cdsMain:TC005"));
    // Each Required -1 entry adds the bound field of the named control to its dataset's section.
    // edTC008 contributes TC008 after TC005, while edTC005 names no control in this window and
    // adds nothing. Hint becomes the tooltip, DCVisible N hides btnPrint, and noSuchControl is
    // ignored.
    window->ReadDocumentDescription();
    EXPECT_EQ(window->RequiredFields, QStringLiteral("cdsMain:TC005,TC008"));
    EXPECT_EQ(window->remark->toolTip(), S("报表说明"));
    EXPECT_FALSE(window->btnPrint->isVisible());
}

TEST(BaseFormKeys, HelpKeysFollowTheFocusedFieldOfTheMainDataset)
{
    WindowHarness harness;
    OpenWindow window(harness);
    const QString base = QStringLiteral("8112");
    window->grid->setFocus();
    // The cell is placed in the TC005 column so that the grid's focused field is TC005.
    const int column = window->grid->Model()->ColumnOf(window->Main()->FieldByName(QStringLiteral("TC005")));
    window->grid->setCurrentIndex(window->grid->model()->index(0, column));
    // With base 8112, the grid cell on TC005 gives 81122005 and the edit on TC008 gives 81121008.
    // The key is the base followed by four digits ending in the field's number, with the first of
    // those digits differing between grid and edit.
    EXPECT_EQ(window->GetHelpKey(base), QStringLiteral("81122005"));
    WindowHarness::Focus(window.window.get(), QStringLiteral("edTC008"));
    EXPECT_EQ(window->GetHelpKey(base), QStringLiteral("81121008"));
    // A HelpContext property on the focused control replaces the derived key completely.
    window->remark->setProperty("HelpContext", QStringLiteral("4711"));
    EXPECT_EQ(window->GetHelpKey(base), QStringLiteral("4711"));
}

TEST(BaseFormLayouts, SavedGridLayoutsComeBackInTheNextWindow)
{
    WindowHarness harness;
    {
        // The first window lives only inside this block, so it is destroyed before the second one
        // opens.
        OpenWindow window(harness);
        window->Main()->FieldByName(QStringLiteral("TC008"))->SetDisplayWidth(30);
        // NG saves the grid layout with TC008 widened to 30, which the next window reads when it
        // opens.
        window->NG->trigger();
    }
    OpenWindow again(harness);
    EXPECT_EQ(again->Main()->FieldByName(QStringLiteral("TC008"))->DisplayWidth(), 30);
    // TC005 comes back at width 6, unaffected by the change to TC008.
    EXPECT_EQ(again->Main()->FieldByName(QStringLiteral("TC005"))->DisplayWidth(), 6);
}

TEST(BaseFormKeys, QuickSearchIsOfferedOnlyInAGrid)
{
    WindowHarness harness;
    OpenWindow window(harness);
    window->grid->setFocus();
    // Opening the menu decides mnSearch from the focused control: available on a grid, not on an
    // edit.
    window->MenuItem11Click();
    EXPECT_TRUE(window->mnSearch->isEnabled());
    WindowHarness::Focus(window.window.get(), QStringLiteral("edTC008"));
    window->MenuItem11Click();
    EXPECT_FALSE(window->mnSearch->isEnabled());
}

TEST(BaseFormDates, LeavingAnEmptiedDateClearsItsField)
{
    WindowHarness harness;
    OpenWindow window(harness);
    // Form and module both use / so that the mask built for each case fits the texts typed below.
    window->DateSeparator = QStringLiteral("/");
    window->BaseModule()->DateSeparator = QStringLiteral("/");
    ClientDataSet dates;
    auto* field = new dataset::StringField(&dates);
    field->SetFieldName(QStringLiteral("TC010"));
    field->SetSize(8);
    dates.CreateDataSet();
    dates.AppendRecord({QStringLiteral("20261213")});
    dataset::DataSource source;
    source.SetDataSet(&dates);
    TQvDBEdit edit(window->ClientArea());
    edit.SetDataSource(&source);
    edit.SetDataField(QStringLiteral("TC010"));
    // The dataset is put in Edit so that the exit handler may write the field.
    dates.Edit();

    const struct {
        const char* text;
        bool dateMask;
        const char* stays;
    } cases[] = {{"  /  /  ", true, ""}, {"2026/12/14", true, "20261213"}, {"    /  /  ", false, "20261213"}};
    for (const auto& c : cases) {
        // Each case starts from the same stored value and mask so that cases do not depend on one
        // another.
        field->SetAsString(QStringLiteral("20261213"));
        field->SetEditMask(c.dateMask ? DateEditMask(window->BaseModule()->DateKind, QStringLiteral("/")) : QString());
        edit.setText(QString::fromLatin1(c.text));
        window->DateFieldDBComboDlgExit(&edit);
        EXPECT_EQ(field->AsString(), QString::fromLatin1(c.stays)) << c.text;
    }
}

TEST(BaseFormModes, TheModeTextFollowsTheClientsLanguage)
{
    WindowHarness harness;
    OpenWindow window(harness);
    const struct {
        const char* codePage;
        quint8 displayKind;
        const char* browse;
        const char* modify;
        const char* add;
    } cases[] = {
        {"936", 0, "浏览", "更改", "新增"}, {"950", 2, "瀏覽", "更改", "新增"}, {"437", 0, "Browse", "Edit", "Insert"}};
    for (const auto& c : cases) {
        const QString page = QString::fromLatin1(c.codePage);
        // All three code pages are set to the case's page, with its display kind; the mode texts
        // are then read back for browse, modify and add.
        window->QvConverter->Configure(page, page, page, c.displayKind, 0);
        window->SetEditMode(0);
        EXPECT_EQ(window->StatusText(0), S(c.browse)) << c.codePage;
        window->SetEditMode(1);
        EXPECT_EQ(window->StatusText(0), S(c.modify)) << c.codePage;
        window->SetEditMode(2);
        EXPECT_EQ(window->StatusText(0), S(c.add)) << c.codePage;
    }
    // Restores the first case's settings, 936 with display kind 0.
    window->QvConverter->Configure(QStringLiteral("936"), QStringLiteral("936"), QStringLiteral("936"), 0, 0);
}
