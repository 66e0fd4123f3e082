/*
 * Drives the consolidated statements module through ModuleWindow as a user would. Each test builds
 * a fresh WindowHarness, opens the window on the demo company and works it with keys, typed text
 * and lookup picks. It then checks dataset fields, control states and shown texts. Messages the
 * module must raise are queued beforehand with ExpectMessage or AnswerMessage, and
 * Dialogs().Pending() is checked afterwards so that a queued answer left unused fails. The helpers
 * in the anonymous namespace read palette colours and enabled states, and write a company
 * parameter straight into the server's SQLite file between two windows.
 */
#include "tests/module/Ktrv31Flow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::dataset::DataSetState;
using qrv::test::ExpectMessage;
using qrv::test::ModuleWindow;
using qrv::test::WindowHarness;

namespace {

// Base colour of an edit that must be filled, such as the subsidiary edit when it is open; kFace
// is the colour it has when closed. Both are written lowercase as #rrggbb, the form that
// QColor::name() returns.
const QString kYellow = QStringLiteral("#ffffaf");
const QString kFace = QStringLiteral("#f0f0f0");

// Returns the palette's Base colour through QColor::name(), so it compares directly with kYellow
// and kFace.
QString colorOf(QWidget* control)
{
    return control->palette().color(QPalette::Base).name();
}

// The control's own state; in browse mode the whole page is disabled around it.
bool enabled(QWidget* control)
{
    // isEnabledTo(parent) answers as if the parent were enabled, so a control whose whole page is
    // disabled still reports its own flag.
    return control->isEnabledTo(control->parentWidget());
}

// Sets a company parameter in the database of this process's server, as the administrator's program does.
void setSysValue(WindowHarness& harness, const QString& name, const QString& value)
{
    {
        // A named connection keeps this update apart from the default connection. The inner scope
        // destroys db and query before removeDatabase, which Qt otherwise reports as a connection
        // still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("admsy"));
        db.setDatabaseName(QDir(harness.ServerFolder()).filePath(QStringLiteral("DEMO.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // Only an existing parameter row is changed, because UPDATE inserts nothing; exactly one
        // affected row is therefore required.
        query.prepare(QStringLiteral("UPDATE ADMSY SET SY002 = ? WHERE SY001 = ?"));
        query.addBindValue(value);
        query.addBindValue(name);
        ASSERT_TRUE(query.exec());
        ASSERT_EQ(query.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admsy"));
}

} // namespace

TEST(Ktrv31, TheWindowOpensThroughTheControllerOnTheDemoStatements)
{
    WindowHarness harness;
    ModuleWindow window(harness);
    ASSERT_NE(window.Form(), nullptr);
    // Notifications are kept in the order the controller sends them: 256 must be the first one and
    // 272 must arrive at some point.
    EXPECT_EQ(window.Notifications().value(0), 256);
    EXPECT_TRUE(window.Notifications().contains(272));
    Variant info;
    // GetLoginInfo fills an array whose third element must be the module's name.
    ASSERT_EQ(window.Controller().GetLoginInfo(info), 0);
    EXPECT_EQ(VarToStr(VarArrayGet(info, 2)), QStringLiteral("KTRV31"));
    // The first statement of the demo company, with its lines.
    EXPECT_EQ(window.Head()->RecordCount(), 22);
    EXPECT_EQ(window.Shown(QStringLiteral("txtTC003C")), QStringLiteral("合并资产负债表"));
    EXPECT_EQ(window.Shown(QStringLiteral("txtTC005C")), QStringLiteral("人民币"));
    EXPECT_EQ(window.Body()->RecordCount(), 53);
    window.Screenshot(QStringLiteral("ktrv31-document"));

    // The browse page lists every statement, category and source by their texts.
    auto* tabs = window.Form()->findChild<QTabWidget*>(QStringLiteral("pgHead"));
    ASSERT_NE(tabs, nullptr);
    // The browse tab is made current before its grid is read; gdHead holds one row per statement
    // of the head dataset, 22 as counted above.
    tabs->setCurrentWidget(window.Control(QStringLiteral("tbsBrowse")));
    QTableView* grid = window.Grid(QStringLiteral("gdHead"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 22);
    // The short wait lets the switched tab paint before the screenshot is taken.
    QTest::qWait(50);
    window.Screenshot(QStringLiteral("ktrv31-browse"));
}

TEST(Ktrv31, AStatementIsAddedTypedAndSavedAsAUserDoesIt)
{
    WindowHarness harness;
    // The whole flow lives in AddStatementFlow, and its screenshots are named after the prefix
    // ktrv31.
    test::AddStatementFlow(harness, QStringLiteral("ktrv31"));
}

TEST(Ktrv31, TheStatementNumberComesFromTheStructuresOrTheCashFlowCategories)
{
    WindowHarness harness;
    ModuleWindow window(harness);
    // F5 starts one new statement, and every case is typed into it in turn.
    window.Press(Qt::Key_F5);
    // Each case gives the number typed, the nature TC009 it sets, the name shown, and whether the
    // cash-flow combo replaces the name label. An empty number leaves nature 1 and shows no name.
    const struct {
        const char* number;
        const char* nature;
        const char* name;
        bool cashFlow;
    } cases[] = {
        {"02", "2", "合并损益表", false},     {"21", "3", "附表一", true}, {"12", "3", "主表二", true},
        {"01", "1", "合并资产负债表", false}, {"", "1", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Tab leaves the edit, so its exit check runs and fills the nature and name.
        window.Type(QStringLiteral("edTC003"), QString::fromUtf8(c.number));
        window.Press(Qt::Key_Tab);
        EXPECT_EQ(window.Field(QStringLiteral("TC003")), QString::fromUtf8(c.number));
        EXPECT_EQ(window.Field(QStringLiteral("TC009")), QString::fromUtf8(c.nature));
        EXPECT_EQ(window.Control(QStringLiteral("cboTC003"))->isVisible(), c.cashFlow);
        EXPECT_EQ(window.Control(QStringLiteral("txtTC003C"))->isVisible(), !c.cashFlow);
        EXPECT_EQ(window.Shown(c.cashFlow ? QStringLiteral("cboTC003") : QStringLiteral("txtTC003C")),
                  QString::fromUtf8(c.name));
    }
    // A number in neither table is refused.
    ExpectMessage(harness, QStringLiteral("E"), QStringLiteral("000001"), QStringLiteral("报表编号"));
    window.Type(QStringLiteral("edTC003"), QStringLiteral("99"));
    window.Press(Qt::Key_Tab);
    // The refusal was raised and answered, and the refused number is cleared rather than kept.
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
    EXPECT_EQ(window.Field(QStringLiteral("TC003")), QString());

    // F2 offers the statement structures.
    window.Type(QStringLiteral("edTC003"), QString());
    // The lookup answer is queued before F2 opens the lookup: the harness picks the row whose key
    // is 03, and the edit takes it together with its nature and name.
    harness.PickLookupRow(QStringLiteral("03"));
    window.Press(Qt::Key_F2);
    EXPECT_EQ(window.Field(QStringLiteral("TC003")), QStringLiteral("03"));
    EXPECT_EQ(window.Field(QStringLiteral("TC009")), QStringLiteral("9"));
    EXPECT_EQ(window.Shown(QStringLiteral("txtTC003C")), QStringLiteral("合并所有者权益变动表"));

    // F3 offers the cash-flow categories.
    window.Type(QStringLiteral("edTC003"), QString());
    harness.PickLookupRow(QStringLiteral("13"));
    window.Press(Qt::Key_F3);
    EXPECT_EQ(window.Field(QStringLiteral("TC003")), QStringLiteral("13"));
    EXPECT_EQ(window.Field(QStringLiteral("TC009")), QStringLiteral("3"));
    EXPECT_EQ(window.Shown(QStringLiteral("cboTC003")), QStringLiteral("主表三"));

    // A cash-flow statement takes its lines from the category's items, none of them eliminated.
    window.Type(QStringLiteral("edTC001"), QStringLiteral("2026"));
    window.Type(QStringLiteral("edTC002"), QStringLiteral("1"));
    window.Type(QStringLiteral("edTC006"), QStringLiteral("SH01"));
    window.Press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_GT(window.Body()->RecordCount(), 0);
    for (window.Body()->First(); !window.Body()->Eof(); window.Body()->Next())
        EXPECT_EQ(window.Line(QStringLiteral("TD009")), QStringLiteral("N"));
    window.Body()->First();
    // The first generated line carries item 1301, which belongs to category 13.
    EXPECT_EQ(window.Line(QStringLiteral("TD006")), QStringLiteral("1301"));
}

TEST(Ktrv31, ThePeriodTakesDigitsAndTheCompanysNumberOfPeriods)
{
    WindowHarness harness;
    ModuleWindow window(harness);
    // F5 opens a new statement in Insert state.
    window.Press(Qt::Key_F5);
    // Letters never reach the period.
    window.Type(QStringLiteral("edTC002"), QStringLiteral("a1x"));
    window.Press(Qt::Key_Tab);
    // Only the 1 of a1x is kept, and it is shown padded to two digits.
    EXPECT_EQ(window.Field(QStringLiteral("TC002")), QStringLiteral("01"));
    // Both values outside 1..12 are refused with the range in the message, and the period keeps
    // its earlier 01.
    for (const char* refused : {"00", "13"}) {
        SCOPED_TRACE(refused);
        ExpectMessage(harness, QStringLiteral("E"), QStringLiteral("100080"), QStringLiteral("1~12"));
        window.Type(QStringLiteral("edTC002"), QString::fromLatin1(refused));
        window.Press(Qt::Key_Tab);
        EXPECT_EQ(harness.Dialogs().Pending(), 0);
        EXPECT_EQ(window.Field(QStringLiteral("TC002")), QStringLiteral("01"));
    }
    window.Type(QStringLiteral("edTC002"), QStringLiteral("12"));
    window.Press(Qt::Key_Tab);
    EXPECT_EQ(window.Field(QStringLiteral("TC002")), QStringLiteral("12"));

    // The currency is required: without one the save is refused, before anything else is checked.
    window.Type(QStringLiteral("edTC005"), QString());
    window.Press(Qt::Key_Tab);
    EXPECT_EQ(window.Shown(QStringLiteral("txtTC005C")), QString());
    ExpectMessage(harness, QStringLiteral("E"), QStringLiteral("000003"), QStringLiteral("币种"));
    // F12 saves; the missing currency stops the save.
    window.Press(Qt::Key_F12);
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
    EXPECT_EQ(window.Head()->State(), DataSetState::Insert);
    // After the refusal, focus goes back to the edit that was left empty.
    EXPECT_EQ(QApplication::focusWidget(), window.Control(QStringLiteral("edTC005")));
}

TEST(Ktrv31, AThirteenthPeriodIsTakenWhenTheCompanyKeepsOne)
{
    WindowHarness harness;
    // The company's database is there once a window has connected to it.
    std::make_unique<ModuleWindow>(harness).reset();
    // The second window is opened only after this write, so it reads the changed parameter.
    setSysValue(harness, QStringLiteral("SYS016"), QStringLiteral("2"));
    ModuleWindow window(harness);
    window.Press(Qt::Key_F5);
    window.Type(QStringLiteral("edTC002"), QStringLiteral("13"));
    window.Press(Qt::Key_Tab);
    EXPECT_EQ(window.Field(QStringLiteral("TC002")), QStringLiteral("13"));
    // With a thirteenth period allowed, the message names 1~13, and 14 is refused while 13 stays.
    ExpectMessage(harness, QStringLiteral("E"), QStringLiteral("100080"), QStringLiteral("1~13"));
    window.Type(QStringLiteral("edTC002"), QStringLiteral("14"));
    window.Press(Qt::Key_Tab);
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
    EXPECT_EQ(window.Field(QStringLiteral("TC002")), QStringLiteral("13"));
}

TEST(Ktrv31, CategoryAndSourceDecideTheSubsidiaryAndCurrencyEdits)
{
    WindowHarness harness;
    ModuleWindow window(harness);
    QWidget* subsidiary = window.Control(QStringLiteral("edTC006"));
    QWidget* currency = window.Control(QStringLiteral("edTC005"));
    // Every combination, as a statement of the company shows it while browsing.
    const struct {
        const char* category;
        const char* source;
        bool subsidiaryOpen;
        bool currencyOpen;
    } cases[] = {{"1", "2", false, true}, {"2", "2", true, true}, {"1", "1", false, false}, {"2", "1", false, false}};
    dataset::ClientDataSet& head = *window.Head();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + "/" + c.source);
        head.First();
        head.Edit();
        // The source is set before the category, and both change in one Edit/Post of the first
        // statement.
        head.FieldByName(QStringLiteral("TC007"))->SetAsString(QString::fromLatin1(c.source));
        head.FieldByName(QStringLiteral("TC004"))->SetAsString(QString::fromLatin1(c.category));
        head.Post();
        // Next and then First move off the record and back, so the window sets its controls for
        // the changed values as it does while browsing.
        head.Next();
        head.First();
        EXPECT_EQ(enabled(subsidiary), c.subsidiaryOpen);
        EXPECT_EQ(colorOf(subsidiary), c.subsidiaryOpen ? kYellow : kFace);
        EXPECT_EQ(enabled(currency), c.currencyOpen);
    }
    // CancelUpdates drops every change posted in the loop, so the demo statement is left as it was
    // loaded.
    head.CancelUpdates();

    // A new statement is reported data typed by hand, in the company's currency, and wants a subsidiary.
    window.Press(Qt::Key_F5);
    EXPECT_EQ(window.Field(QStringLiteral("TC005")), QStringLiteral("RMB"));
    EXPECT_EQ(window.Shown(QStringLiteral("txtTC005C")), QStringLiteral("人民币"));
    EXPECT_EQ(window.Field(QStringLiteral("TC009")), QStringLiteral("1"));
    EXPECT_EQ(window.Field(QStringLiteral("TC004")), QStringLiteral("2"));
    EXPECT_EQ(window.Field(QStringLiteral("TC007")), QStringLiteral("2"));
    EXPECT_EQ(window.Shown(QStringLiteral("cboTC004")), QStringLiteral("2:上报数据"));
    EXPECT_TRUE(subsidiary->isEnabled());
    EXPECT_TRUE(currency->isEnabled());
    EXPECT_EQ(colorOf(subsidiary), kYellow);
    // The company's own statement has no subsidiary: choosing it clears one typed before.
    window.Type(QStringLiteral("edTC006"), QStringLiteral("SH01"));
    window.Press(Qt::Key_Tab);
    EXPECT_EQ(window.Field(QStringLiteral("TC006")), QStringLiteral("SH01"));
    // The category is set on the dataset field, not through the combo, so clearing the subsidiary
    // follows the field's change.
    head.FieldByName(QStringLiteral("TC004"))->SetAsString(QStringLiteral("1"));
    EXPECT_EQ(window.Field(QStringLiteral("TC006")), QString());
    EXPECT_FALSE(subsidiary->isEnabled());
    EXPECT_EQ(colorOf(subsidiary), kFace);
}

TEST(Ktrv31, LinesComeOnlyFromTheStructureAndStayWhileTheDocumentIsEdited)
{
    WindowHarness harness;
    ModuleWindow window(harness);
    // In a statement with lines the user adds none and deletes none by key.
    window.Press(Qt::Key_F7);
    ASSERT_EQ(window.Head()->State(), DataSetState::Edit);
    EXPECT_EQ(QApplication::focusWidget(), window.Control(QStringLiteral("edTC005")));
    // Ctrl+Down moves into the lines grid; with lines already present, the count stays 53.
    window.Press(Qt::Key_Down, Qt::ControlModifier);
    const int lines = window.Body()->RecordCount();
    ASSERT_EQ(lines, 53);
    QWidget* grid = window.Control(QStringLiteral("gdBody1"));
    ASSERT_EQ(QApplication::focusWidget(), grid);
    window.Body()->Last();
    // Down past the last line and Ctrl+Delete on it neither append nor delete a line.
    window.Press(Qt::Key_Down);
    window.Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(window.Body()->RecordCount(), lines);
    // A line appended by anyone but the generation is given up at once.
    EXPECT_THROW(window.Body()->Append(), std::exception);
    EXPECT_EQ(window.Body()->RecordCount(), lines);
    EXPECT_EQ(window.Body()->State(), DataSetState::Browse);
    // While the statement has lines, its number cannot be changed.
    EXPECT_FALSE(window.Control(QStringLiteral("edTC003"))->isEnabled());
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
    // Escape asks to confirm giving up the edit with message C 000002; the mrOk answer is queued
    // before the key is pressed.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000002"), dialogs::mrOk);
    window.Press(Qt::Key_Escape);
    ASSERT_EQ(window.Head()->State(), DataSetState::Browse);

    // A structure without items gives no lines, and its number may still be changed.
    window.Press(Qt::Key_F5);
    window.Type(QStringLiteral("edTC001"), QStringLiteral("2026"));
    window.Type(QStringLiteral("edTC002"), QStringLiteral("3"));
    // Structure 04 has no items, so generation gives no lines.
    window.Type(QStringLiteral("edTC003"), QStringLiteral("04"));
    window.Type(QStringLiteral("edTC006"), QStringLiteral("SH01"));
    window.Press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(window.Body()->RecordCount(), 0);
    EXPECT_TRUE(window.Control(QStringLiteral("edTC003"))->isEnabled());
    // Given up, it leaves no statement on the window and no subsidiary asked for.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000004"), dialogs::mrOk);
    window.Press(Qt::Key_Escape);
    ASSERT_EQ(window.Head()->RecordCount(), 0);
    EXPECT_EQ(colorOf(window.Control(QStringLiteral("edTC006"))), kFace);
}

TEST(Ktrv31, ABig5ClientShowsTheWindowInTraditionalChinese)
{
    WindowHarness harness;
    // UI code page 950 with LangType CHT, while the database code page stays 936; captions, the
    // looked-up name and the grid titles must all come out in traditional characters.
    harness.UseClientConfiguration(
        QStringLiteral("[CodePage]\nUICodePage=950\nDBCodePage=936\n[Client Components]\nLangType=CHT\n"));
    ModuleWindow window(harness);
    ASSERT_NE(window.Form(), nullptr);
    QStringList captions;
    for (const QLabel* label : window.Form()->findChildren<QLabel*>())
        captions << label->text();
    // All captions are joined into the failure message, so a missed translation shows what was
    // found instead.
    EXPECT_TRUE(captions.contains(QStringLiteral("報表編號"))) << captions.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("子公司編號")));
    EXPECT_EQ(window.Shown(QStringLiteral("txtTC003C")), QStringLiteral("合併資產負債表"));
    QStringList titles;
    const QAbstractItemModel* lines = window.Grid(QStringLiteral("gdBody1"))->model();
    // Header titles are collected in column order, and the expected list fixes that order.
    for (int column = 0; column < lines->columnCount(); ++column)
        titles << lines->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("序號"), QStringLiteral("項目編號"), QStringLiteral("項目名稱"),
                                   QStringLiteral("金額")}));
    window.Press(Qt::Key_F5);
    window.Type(QStringLiteral("edTC003"), QStringLiteral("21"));
    window.Press(Qt::Key_Tab);
    EXPECT_EQ(window.Shown(QStringLiteral("cboTC003")), QStringLiteral("附表一"));
    // The nature combo shows its code and text in traditional characters too.
    EXPECT_EQ(window.Shown(QStringLiteral("cboTC009")), QStringLiteral("3:現金流量表"));
    window.Screenshot(QStringLiteral("ktrv31-big5"));
}

TEST(Ktrv31, TheLoadedModuleSearchesItsGridAndOpensItsOptions)
{
    WindowHarness harness;
    ModuleWindow window(harness);
    // The search dialog lists fields by their display labels, so the label of TD008 is the entry
    // to choose.
    const QString names = window.Body()->FieldByName(QStringLiteral("TD008"))->DisplayLabel();
    QString found;
    // AnswerWindow takes the next modal window. The zero-delay singleShot runs only once Execute
    // has entered the dialog's event loop, so the controls are used on a shown dialog.
    harness.Dialogs().AnswerWindow([&](dialogs::ModalWindow& modal) {
        QWidget* dialog = modal.Widget();
        QTimer::singleShot(0, dialog, [&, dialog] {
            auto* fields = dialog->findChild<QComboBox*>(QStringLiteral("cbbFields"));
            fields->setCurrentIndex(fields->findText(names));
            dialog->findChild<QComboBox*>(QStringLiteral("cbbText"))->setEditText(QStringLiteral("货币资金"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnNext"))->click();
            // After Next, the body's current line is the match; it is read before Close ends the
            // dialog.
            found = window.Line(QStringLiteral("TD008"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        });
        return modal.Execute();
    });
    // The grid takes the focus before Ctrl+F opens the search on it.
    window.Grid(QStringLiteral("gdBody1"))->setFocus();
    window.Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(found, QStringLiteral("货币资金"));

    // The options dialog is answered the same way, by clicking Cancel.
    harness.Dialogs().AnswerWindow([](dialogs::ModalWindow& modal) {
        QWidget* dialog = modal.Widget();
        QTimer::singleShot(0, dialog,
                           [dialog] { dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); });
        return modal.Execute();
    });
    auto* options = window.Form()->findChild<QAction*>(QStringLiteral("miOptions"));
    ASSERT_NE(options, nullptr);
    options->trigger();
    // Both modal windows must appear, named by class and in this order, and no message box may
    // come.
    EXPECT_EQ(harness.Dialogs().WindowNames(),
              QStringList({QStringLiteral("TfrmSearchDlg"), QStringLiteral("TfrmOptions")}));
    EXPECT_TRUE(harness.Dialogs().Requests().isEmpty());
}
