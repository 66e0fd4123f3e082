/*
 * Drives a statement head window end to end against a loopback server and checks its pages,
 * saving, deletion, start-up actions, the query command, user-defined fields, link cells and
 * calculator keys. Each test builds a WindowHarness, and openWindow creates a TSingleWindow,
 * points its brokers at the harness's work center and opens the module. The window gets its data
 * from TdmSingleStatements, which declares the head fields from the provider, lets the base class
 * open the data and then titles the columns. Record counts are read back from the connected server
 * through serverCount. Any answer a dialog or message needs is queued on the harness before the
 * key that raises it is pressed.
 */
#include "controls/BoundLabel.h"
#include "controls/FDBGrid.h"
#include "controls/QvcEdit.h"
#include "datamodules/SingleCD.h"
#include "forms/SingleCF.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "platform/workcenter/CalculatorWindow.h"
#include "platform/workcenter/WorkCenter.h"
#include "server/Brokers.h"
#include "tests/forms/StatementLabels.h"
#include "tests/support/ProviderFields.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::dataset::ClientDataSet;
using qrv::dataset::DataSetState;
using qrv::test::S;
using qrv::test::WindowHarness;

namespace {

// The result that queued message and dialog answers return, standing for the user pressing OK.
constexpr int kOk = dialogs::mrOk;

// The data module behind the test window: a TdmSingle whose main dataset uses the pvdMain provider
// and gets its head fields declared before it opens.
class TdmSingleStatements : public TdmSingle {
public:
    explicit TdmSingleStatements(QObject* owner = nullptr) : TdmSingle(owner)
    {
        setObjectName(QStringLiteral("dmSingleStatements"));
        // This is the same provider name that OpenData declares the fields from.
        cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    }

    // Fields are declared only while the dataset has none, so opening again keeps the fields it
    // already has.
    bool OpenData() override
    {
        // The head's fields as the program's data module declares them.
        if (cdsMain->Fields().isEmpty())
            test::DeclareFieldsOf(*this, *cdsMain, QStringLiteral("pvdMain"));
        // The labels are applied after the base open, whatever it returned, and the base result is
        // passed through unchanged.
        const bool open = TdmSingle::OpenData();
        test::LabelStatementHead(*cdsMain);
        return open;
    }
};

// A statement head window: the head fields on the first page, the statements on the browse page.
class TSingleWindow : public TfrmSingle {
public:
    // Builds the first head page: eight head edits laid out four rows to a column, then the amount
    // edit beneath them.
    explicit TSingleWindow(QWidget* owner = nullptr) : TfrmSingle(owner)
    {
        setObjectName(QStringLiteral("frmSingleStatements"));
        resize(820, 420);
        // Every edit binds to the form's child named dsMain; findChild gives null if there is no
        // such child.
        auto* source = findChild<dataset::DataSource*>(QStringLiteral("dsMain"));
        auto* layout = new QGridLayout(tbsHead1);
        layout->setContentsMargins(90, 16, 16, 16);
        layout->setHorizontalSpacing(110);
        // Each entry gives a field and the caption of its edit. Each edit is named ed plus its
        // field, and typeHead and the tests find the edits by that name.
        const struct {
            const char* field;
            const char* caption;
        } edits[] = {{"TC001", "年度"}, {"TC002", "期别"},   {"TC003", "报表编号"}, {"TC004", "类别"},
                     {"TC005", "币种"}, {"TC006", "子公司"}, {"TC007", "来源"},     {"TC008", "备注"}};
        int row = 0;
        for (const auto& e : edits) {
            auto* edit = new TQvDBEdit(tbsHead1);
            edit->setObjectName(QStringLiteral("ed") + QString::fromLatin1(e.field));
            edit->BoundLabel().SetCaption(S(e.caption));
            edit->SetDataSource(source);
            edit->SetDataField(QString::fromLatin1(e.field));
            // row % 4 and row / 4 fill a column before moving right: TC001 to TC004 go in column
            // 0, rows 0 to 3, and TC005 to TC008 go in column 1.
            layout->addWidget(edit, row % 4, row / 4);
            ++row;
        }
        // An amount of the statement, kept in a user-defined number column.
        amount = new TQvDBEdit(tbsHead1);
        amount->setObjectName(QStringLiteral("edAmount"));
        amount->BoundLabel().SetCaption(S("金额"));
        amount->SetDataSource(source);
        amount->SetDataField(QStringLiteral("UDF51"));
        // The amount edit takes row 4 of column 0, under TC004, and the stretch on row 5 keeps the
        // grid packed at the top.
        layout->addWidget(amount, 4, 0);
        layout->setRowStretch(5, 1);
        // This edit gets the focus when a record is added; the F5 tests check that the focus lands
        // on edTC001.
        FirstAddControl = QStringLiteral("edTC001");
    }

    // Gives the base form a factory, so the window creates TdmSingleStatements instead of the
    // plain TdmSingle.
    TDataModuleClass DataModuleClass() const override
    {
        return [](QObject* owner) -> TdmRadical* { return new TdmSingleStatements(owner); };
    }

    ClientDataSet* Main() const { return BaseModule()->cdsMain; }
    // The current record's value as text. The name must be a field of the main dataset, because
    // the FieldByName result is used without a check.
    QString Field(const char* name) const { return Main()->FieldByName(QString::fromLatin1(name))->AsString(); }

    // Kept so that tests can send keys straight to the amount edit.
    TQvDBEdit* amount = nullptr;
};

// The module file name each window is given before it opens.
const QString kModulePath = QStringLiteral("/opt/qrv/modules/libKTRV31C.so");

// Creates, opens and shows a window that uses the harness's loopback server. The start action,
// parameter and key are set before OpenModule is called.
TSingleWindow* openWindow(WindowHarness& harness, quint8 startAction = 0, const Variant& startParam = Variant(),
                          const QString& startKey = QString())
{
    harness.UseLoopbackServer();
    auto* window = static_cast<TSingleWindow*>(CreateForm<TSingleWindow>());
    window->ModuleFileName = kModulePath;
    window->Brokers()->WorkCenter = harness.WorkCenter();
    window->StartAction = startAction;
    window->StartParam = startParam;
    window->StartKey = startKey;
    // Opens with the harness's user, the company given twice, a zero and an empty array. A failed
    // open is only reported, and the window is still shown and returned.
    EXPECT_TRUE(window->OpenModule(
        VarArrayOf({WindowHarness::User(), WindowHarness::Company(), WindowHarness::Company(), 0, VarArrayOf({})})));
    WindowHarness::Show(window);
    return window;
}

// Asks the connected server for its record count under a condition. The default empty condition
// gives the overall count that the tests compare before and after a save.
int serverCount(WindowHarness& harness, const QString& condition = QString())
{
    const Variant server = harness.ConnectedServer();
    return VarToInt(OleCall(server, QStringLiteral("GetRecCount"), {condition}));
}

// values holds at most five entries, one for each of TC001 to TC005 in order.
void typeHead(QWidget* window, const QStringList& values)
{
    const char* names[] = {"edTC001", "edTC002", "edTC003", "edTC004", "edTC005"};
    for (int i = 0; i < values.size(); ++i)
        WindowHarness::Type(window, QString::fromLatin1(names[i]), values.at(i));
}

} // namespace

// Checks the state after opening. The head page is current, the UDF page is hidden, the browse
// page is visible, the grid uses dsMain, and OK is disabled while browsing.
TEST(SingleFormPages, TheWindowOpensOnTheHeadPageAndBrowsesOnTheLast)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    EXPECT_EQ(window->pgHead->currentWidget(), window->tbsHead1);
    EXPECT_FALSE(window->pgHead->isTabVisible(window->pgHead->indexOf(window->tbsUDF)));
    EXPECT_TRUE(window->pgHead->isTabVisible(window->pgHead->indexOf(window->tbsBrowse)));
    EXPECT_EQ(window->gdHead->DataSource(), window->BaseModule()->dsMain);
    // The TC008 edit already shows the current record's value, so the data is loaded and bound
    // once the window opens.
    EXPECT_EQ(window->findChild<TQvDBEdit*>(QStringLiteral("edTC008"))->text(), window->Field("TC008"));
    EXPECT_FALSE(window->btnOK->isEnabled());
    EXPECT_FALSE(window->miOK->isEnabled());
    // The head page takes edits only while a record is edited.
    EXPECT_FALSE(window->tbsHead1->isEnabled());
    WindowHarness::Screenshot(window.get(), QStringLiteral("single-form-head"));
    // A second screenshot is taken with the browse page current.
    window->pgHead->setCurrentWidget(window->tbsBrowse);
    WindowHarness::Screenshot(window.get(), QStringLiteral("single-form-browse"));
}

// F5 starts an add and F12 saves it. The overall count and a query on TC003 = 31 both confirm that
// one row was written.
TEST(SingleFormSave, F12SavesANewStatementAndStartsTheNextOne)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    const int before = serverCount(harness);
    WindowHarness::Press(window.get(), Qt::Key_F5);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("edTC001"));
    EXPECT_TRUE(window->tbsHead1->isEnabled());
    // While a record is added the browse tab is hidden, so Ctrl+Tab cannot leave the head page.
    EXPECT_FALSE(window->pgHead->isTabVisible(window->pgHead->indexOf(window->tbsBrowse)));
    // The browse page cannot be reached while the record is edited.
    WindowHarness::Press(window.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->pgHead->currentWidget(), window->tbsHead1);

    typeHead(window.get(), {QStringLiteral("2026"), QStringLiteral("06"), QStringLiteral("31"), QStringLiteral("1"),
                            QStringLiteral("RMB")});
    WindowHarness::Type(window.get(), QStringLiteral("edTC008"), S("2026年半年度合并报表"));
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(serverCount(harness), before + 1);
    // Exactly one record has TC003 = 31, so the save wrote the key that was typed.
    EXPECT_EQ(serverCount(harness, QStringLiteral("FCSTC.TC003='31'")), 1);
    // Keep-on-add: the next statement is being added.
    EXPECT_EQ(window->EditModeValue, 2);
    EXPECT_EQ(window->Main()->State(), DataSetState::Insert);
    EXPECT_TRUE(window->Field("TC003").trimmed().isEmpty());

    // Without keep-on-add the window goes back to browsing.
    window->KeepOnAdd = false;
    typeHead(window.get(), {QStringLiteral("2026"), QStringLiteral("06"), QStringLiteral("32"), QStringLiteral("1"),
                            QStringLiteral("RMB")});
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(serverCount(harness), before + 2);
    EXPECT_EQ(window->EditModeValue, 0);
    EXPECT_EQ(window->Field("TC003"), QStringLiteral("32"));
}

TEST(SingleFormSave, EnterOnTheLastInputControlSaves)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    window->KeepOnAdd = false;
    // The last input control is edAmount, the edit added last. Return on it saves, and Return on
    // an earlier edit moves the focus on.
    EXPECT_EQ(window->LastInputControl, QStringLiteral("edAmount"));
    const int before = serverCount(harness);
    WindowHarness::Press(window.get(), Qt::Key_F5);
    typeHead(window.get(), {QStringLiteral("2026"), QStringLiteral("06"), QStringLiteral("33"), QStringLiteral("1"),
                            QStringLiteral("RMB")});
    // Enter elsewhere moves on.
    WindowHarness::Press(window.get(), Qt::Key_Return);
    // The focus was in edTC005 after typing, so Return moves it to edTC006.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("edTC006"));
    WindowHarness::Type(window.get(), QStringLiteral("edTC008"), S("回车保存"));
    WindowHarness::Type(window.get(), QStringLiteral("edAmount"), QStringLiteral("100"));
    // Return in edAmount saves, and because KeepOnAdd is off the window leaves edit mode.
    WindowHarness::Press(window.get(), Qt::Key_Return);
    EXPECT_EQ(serverCount(harness), before + 1);
    EXPECT_EQ(window->EditModeValue, 0);
}

// A save the server refuses leaves the record in edit with the typed text and sets NoSave.
TEST(SingleFormSave, ARefusedSaveTellsTheUserAndKeepsWhatWasTyped)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    const int before = serverCount(harness);
    WindowHarness::Press(window.get(), Qt::Key_F5);
    // The key of a statement the company already has.
    typeHead(window.get(), {QStringLiteral("2023"), QStringLiteral("12"), QStringLiteral("01"), QStringLiteral("1"),
                            QStringLiteral("RMB")});
    WindowHarness::Type(window.get(), QStringLiteral("edTC008"), S("重复的报表"));
    // The dialog answer and the E 000008 message answer are both queued before F12. Pending 0 at
    // the end shows that the dialog answer was used.
    harness.Dialogs().Answer(kOk);
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000008"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    // The count has not changed, so nothing was written.
    EXPECT_EQ(serverCount(harness), before);
    EXPECT_EQ(window->EditModeValue, 2);
    EXPECT_NE(window->Main()->State(), DataSetState::Browse);
    EXPECT_EQ(window->Field("TC008"), S("重复的报表"));
    EXPECT_TRUE(window->NoSave);
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
}

TEST(SingleFormDelete, DeletingAStatementRemovesItsAttachments)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    // Narrows the main dataset to one known statement, which the test expects to have attachments.
    window->QueryWith(*window->Main(),
                      QStringLiteral("FCSTC.TC001='2024' and FCSTC.TC002='12' and FCSTC.TC003='01' "
                                     "and FCSTC.TC004='1'"),
                      QString());
    ASSERT_EQ(window->Main()->RecordCount(), 1);
    window->LoadAttachedKeys();
    EXPECT_TRUE(window->HasAttachments());
    const QString key = window->DocumentKeyText();
    // The document key joins TC001 to TC004 with ||, which here gives 2024, 12, 01 and 1.
    EXPECT_EQ(key, QStringLiteral("2024||12||01||1"));

    // F8 deletes the record once the C 000001 confirmation is answered with OK.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000001"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F8);
    EXPECT_FALSE(window->AttachedKeys.contains(key));
    // Reloading the keys shows that the attachment is gone from the server as well as from the set
    // held in memory.
    window->LoadAttachedKeys();
    EXPECT_FALSE(window->AttachedKeys.contains(key));
}

// Start action 7 with a parameter array opens an add with preset values. Start action 11 with an
// XML start key imports documents while the window opens.
TEST(SingleFormStart, StartUpActionsAddWithPresetsAndImport)
{
    WindowHarness harness;
    {
        // Add with values the calling program hands over; a successful save closes the window.
        Variant presets = VarArrayCreate(1, 1);
        VarArrayPut(presets, QStringLiteral("TC001"), 0, 0);
        VarArrayPut(presets, QStringLiteral("2027"), 1, 0);
        VarArrayPut(presets, QStringLiteral("TC008"), 0, 1);
        VarArrayPut(presets, S("预置的备注"), 1, 1);
        // A QPointer is used because a successful save closes the window.
        QPointer<TSingleWindow> window(openWindow(harness, 7, presets));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->EditModeValue, 2);
        EXPECT_TRUE(window->CloseDataOnCancel);
        EXPECT_EQ(window->Field("TC001"), QStringLiteral("2027"));
        EXPECT_EQ(window->Field("TC008"), S("预置的备注"));
        delete window.data();
    }
    {
        const int before = serverCount(harness);
        // Two documents, each with one head row; only the first sets TC008. bodyfields is empty,
        // so only heads are given.
        const QString xml =
            QStringLiteral(
                "<import><dataimport headfields=\"TC001|TC002|TC003|TC004|TC005|TC008\" bodyfields=\"\">"
                "<doc><head><row TC001=\"2028\" TC002=\"01\" TC003=\"71\" TC004=\"1\" TC005=\"RMB\" "
                "TC008=\"%1\"/></head></doc>"
                "<doc><head><row TC001=\"2028\" TC002=\"01\" TC003=\"72\" TC004=\"1\" TC005=\"RMB\"/></head></doc>"
                "</dataimport></import>")
                .arg(S("导入一"));
        QPointer<TSingleWindow> window(openWindow(harness, 11, Variant(), xml));
        // Both documents were saved by the time openWindow returned.
        EXPECT_EQ(serverCount(harness), before + 2);
        EXPECT_EQ(serverCount(harness, QStringLiteral("FCSTC.TC001='2028'")), 2);
        // Its one job done, the window closed itself when shown and is freed.
        QTest::qWait(20);
        EXPECT_TRUE(window.isNull());
        delete window.data();
    }
}

TEST(SingleFormQuery, TheQueryCommandChecksTheRowLimitAndSaysTheDialogIsNotThere)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    // The first F6 gets the E 000032 message. With SYS151 then set to "many", the second F6 must
    // raise a message box whose text names SYS151.
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000032"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F6);
    window->Brokers()->SetSysValue(QStringLiteral("SYS151"), QStringLiteral("many"));
    harness.Dialogs().Answer(kOk, [](const dialogs::MessageBoxRequest& request) {
        EXPECT_TRUE(request.text.contains(QStringLiteral("SYS151"))) << request.text.toStdString();
    });
    WindowHarness::Press(window.get(), Qt::Key_F6);
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
}

// F7 enters modify mode (1), in which edTC001 is disabled; in add mode it is enabled.
TEST(SingleFormPages, PagesFollowTheModeAndTheRights)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    WindowHarness::Press(window.get(), Qt::Key_F7);
    EXPECT_EQ(window->EditModeValue, 1);
    EXPECT_TRUE(window->tbsHead1->isEnabled());
    // Key fields cannot be changed in modify mode.
    EXPECT_FALSE(window->findChild<TQvDBEdit*>(QStringLiteral("edTC001"))->isEnabled());
    EXPECT_TRUE(window->findChild<TQvDBEdit*>(QStringLiteral("edTC008"))->isEnabled());
    window->DoCancel(false);
    EXPECT_EQ(window->EditModeValue, 0);
    // A new record takes its key.
    WindowHarness::Press(window.get(), Qt::Key_F5);
    EXPECT_TRUE(window->findChild<TQvDBEdit*>(QStringLiteral("edTC001"))->isEnabled());
    window->DoCancel(false);
    // Without element 0 the head page stays closed even while editing.
    window->QueryWith(*window->Main(), QStringLiteral("All"), QString());
    window->Powers.Exclude(0);
    WindowHarness::Press(window.get(), Qt::Key_F7);
    // Without that element F7 still reaches mode 1, but the head page stays disabled.
    EXPECT_EQ(window->EditModeValue, 1);
    EXPECT_FALSE(window->tbsHead1->isEnabled());
    window->DoCancel(false);
    // Enter on the browse grid opens the head page.
    window->pgHead->setCurrentWidget(window->tbsBrowse);
    window->gdHead->setFocus();
    WindowHarness::Press(window.get(), Qt::Key_Return);
    EXPECT_EQ(window->pgHead->currentWidget(), window->tbsHead1);
}

// Adding fills UDF03 from a definition that follows no field. Tabbing out of the head edits
// computes UDF01 and UDF02, and changing TC003 from 01 to 02 changes UDF01.
TEST(SingleFormUdf, UserDefinedFieldsFollowTheFieldsTheyAreComputedFrom)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    WindowHarness::Press(window.get(), Qt::Key_F5);
    // A new record takes the values of the definitions that follow no field.
    EXPECT_EQ(window->Field("UDF03"), S("手工录入"));
    typeHead(window.get(), {QStringLiteral("2026"), QStringLiteral("06"), QStringLiteral("01")});
    WindowHarness::Press(window.get(), Qt::Key_Tab);
    EXPECT_EQ(window->Field("UDF01"), S("合并资产负债表"));
    EXPECT_EQ(window->Field("UDF02"), S("资产负债表，按企业会计准则合并报表格式"));
    WindowHarness::Type(window.get(), QStringLiteral("edTC003"), QStringLiteral("02"));
    WindowHarness::Press(window.get(), Qt::Key_Tab);
    EXPECT_EQ(window->Field("UDF01"), S("合并损益表"));
}

TEST(SingleFormUdf, UserDefinedEditsAreBoundAndLabelledFromTheCompanysNames)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    // edUDF01 is a button edit that the window builds itself.
    auto* audited = window->findChild<TQvBtnDBEdit*>(QStringLiteral("edUDF01"));
    ASSERT_NE(audited, nullptr);
    EXPECT_EQ(audited->DataField(), QStringLiteral("UDF01"));
    // The company names its columns; a column it does not name is counted.
    EXPECT_EQ(audited->BoundLabel().Caption(), S("审核人"));
    EXPECT_EQ(window->Main()->FieldByName(QStringLiteral("UDF01"))->DisplayLabel(), S("审核人"));
    // The company gives UDF03 no name, so it gets the numbered default label.
    EXPECT_EQ(window->Main()->FieldByName(QStringLiteral("UDF03"))->DisplayLabel(), S("自定义项3"));
    // Shown on their page, not among the grid's columns.
    EXPECT_FALSE(window->Main()->FieldByName(QStringLiteral("UDF01"))->Visible());
}

TEST(SingleFormLinks, CtrlClickOnALinkCellStartsTheLinkedProgramOnTheRecordsValues)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    QString started;
    Variant parameter;
    // Replaces the launcher so it records the program and parameter and returns 0. It is set back
    // to empty right after the click.
    workcenter::SetProgramLauncher([&](const QString& program, const Variant& value) {
        started = program;
        parameter = value;
        return 0;
    });
    EXPECT_TRUE(window->IsLinkField(QStringLiteral("TC003")));
    EXPECT_FALSE(window->IsLinkField(QStringLiteral("TC008")));
    window->pgHead->setCurrentWidget(window->tbsBrowse);
    // Finds TC003's column through the grid model, then takes the cell in row 1 of it.
    const int column = window->gdHead->Model()->ColumnOf(window->Main()->FieldByName(QStringLiteral("TC003")));
    const QRect cell = window->gdHead->visualRect(window->gdHead->model()->index(1, column));
    // A plain click only selects.
    QTest::mouseClick(window->gdHead->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_TRUE(started.isEmpty());
    QTest::mouseClick(window->gdHead->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    workcenter::SetProgramLauncher({});
    EXPECT_EQ(started, QStringLiteral("KTRV31"));
    // The parameter is a condition on FCSTC.TC003 equal to the current record's value, which
    // matches the clicked row only if the click made that row current.
    EXPECT_EQ(VarToStr(parameter), QStringLiteral("FCSTC.TC003 = '%1'").arg(window->Field("TC003")));
}

TEST(SingleFormKeys, AnOperatorTypedInANumberOpensTheCalculatorAndItsResultIsTaken)
{
    WindowHarness harness;
    std::unique_ptr<TSingleWindow> window(openWindow(harness));
    window->KeepOnAdd = false;
    WindowHarness::Press(window.get(), Qt::Key_F5);
    QString shown;
    // Any modal window other than the calculator fails the test and is answered with Cancel.
    harness.Dialogs().AnswerWindow([&shown](dialogs::ModalWindow& modal) {
        auto* calculator = dynamic_cast<workcenter::CalculatorWindow*>(&modal);
        if (!calculator) {
            ADD_FAILURE() << "expected the calculator, got " << modal.WindowName().toStdString();
            return int(dialogs::mrCancel);
        }
        calculator->show();
        shown = calculator->ExpressionEdit()->text();
        calculator->ExpressionEdit()->setText(QStringLiteral("12*3.5"));
        QTest::keyClick(calculator->ExpressionEdit(), Qt::Key_Return);
        calculator->hide();
        return int(dialogs::mrOk);
    });
    WindowHarness::Type(window.get(), QStringLiteral("edAmount"), QStringLiteral("12"));
    QTest::keyClick(window->amount, Qt::Key_Asterisk, Qt::NoModifier);
    EXPECT_EQ(shown, QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(window->Main()->FieldByName(QStringLiteral("UDF51"))->AsFloat(), 42.0);
    // In a text field the operator is typed as it is.
    WindowHarness::Type(window.get(), QStringLiteral("edTC008"), QStringLiteral("A"));
    QTest::keyClicks(window->findChild<TQvDBEdit*>(QStringLiteral("edTC008")), QStringLiteral("*B"));
    EXPECT_EQ(window->findChild<TQvDBEdit*>(QStringLiteral("edTC008"))->text(), QStringLiteral("A*B"));
}
