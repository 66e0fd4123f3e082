/*
 * Drives a module window through one statement's whole life: it is typed in with its checks,
 * saved, refused a second time under the same key, reopened, changed, exported to an .xls file and
 * deleted. StoredLines reads the saved lines back through the work center's counter object rather
 * than the window, so each save is checked against what was stored. Answers to messages and
 * dialogs are queued on the harness before the key press that raises them. AddStatementFlow builds
 * the window, then rebuilds it and hands it to modifyDeleteAndExport, which expects the saved
 * statement to be current.
 */
#include "tests/module/Ktrv31Flow.h"

#include "platform/automation/AutomationObject.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "tests/export/XlsReadBack.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>

#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

namespace qrv::test {

using dataset::DataSetState;

namespace {

// The command is found by object name on the form; a failed ASSERT here only returns from this
// helper, so the caller goes on.
void trigger(ModuleWindow& window, const char* action)
{
    auto* command = window.Form()->findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(command, nullptr) << action;
    command->trigger();
}

// F5 starts a new head; the year, the period as given and structure 01 are typed, and Tab leaves
// the last edit.
void typeKey(ModuleWindow& window, const QString& period)
{
    window.Press(Qt::Key_F5);
    window.Type(QStringLiteral("edTC001"), QStringLiteral("2026"));
    window.Type(QStringLiteral("edTC002"), period);
    window.Type(QStringLiteral("edTC003"), QStringLiteral("01"));
    window.Press(Qt::Key_Tab);
}

} // namespace

QStringList StoredLines(WindowHarness& harness)
{
    // The query's key is the statement this flow saves, 2026/07/01 with category '2', and ORDER BY
    // TD005 makes index 0 its first line.
    const Variant counter = OleCall(harness.WorkCenter(), QStringLiteral("Com_Counter"));
    const QString sql = QStringLiteral("SELECT TD005,TD006,TD007 FROM $$FCSTD FCSTD WHERE TD001='2026' AND "
                                       "TD002='07' AND TD003='01' AND TD004='2' ORDER BY TD005");
    const Variant rows =
        OleCall(counter, QStringLiteral("GETCOUNTER"),
                {QStringLiteral("SimpleSql"),
                 VarArrayOf({sql, QStringLiteral("TD005,TD006,TD007"), WindowHarness::Company(), QStringLiteral("N")}),
                 VarArrayOf({WindowHarness::Company(), WindowHarness::Company()})});
    QStringList lines;
    for (const QVariant& row : rows.toList()) {
        const QVariantList columns = row.toList();
        // Each line becomes "TD005 TD006 amount", the amount through QString::number, so 1234.5
        // gives "1234.5", -20 gives "-20" and an untouched line gives "0".
        lines << VarToStr(columns.value(0)) + QLatin1Char(' ') + VarToStr(columns.value(1)) + QLatin1Char(' ') +
                     QString::number(columns.value(2).toDouble());
    }
    return lines;
}

// statements is the head's count before the flow added anything, so after the delete the head
// should be back to it.
static void modifyDeleteAndExport(WindowHarness& harness, ModuleWindow& window, int statements)
{
    dataset::ClientDataSet& head = *window.Head();
    dataset::ClientDataSet& body = *window.Body();
    // An amount changed in the saved statement.
    window.Press(Qt::Key_F7);
    // F7 puts the current statement in Edit; Ctrl+Down then enters its body, where the 53 stored
    // lines are expected.
    ASSERT_EQ(head.State(), DataSetState::Edit);
    window.Press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(body.RecordCount(), 53);
    body.First();
    // The first line's amount changes from 1234.5 to 99.25, and F12 saves it back to Browse.
    window.TypeCell(QStringLiteral("TD007"), QStringLiteral("99.25"));
    window.Press(Qt::Key_F12);
    ASSERT_EQ(head.State(), DataSetState::Browse);
    const QStringList lines = StoredLines(harness);
    EXPECT_EQ(lines.value(0), QStringLiteral("0001 1000 99.25"));
    EXPECT_EQ(lines.size(), 53);

    // The statements and their lines into an .xls file, read back by a reader of its own.
    harness.Dialogs().Answer(dialogs::mrNo);
    // The No answer queued above goes to the question after the export; the last request's text
    // carries the file path as its second '\r'-separated section, so without a '\r' the path is
    // empty and the existence check fails, printing the text.
    trigger(window, "miBodyToExcel2");
    ASSERT_FALSE(harness.Dialogs().Requests().isEmpty());
    const QString asked = harness.Dialogs().Requests().last().text;
    const QString path = asked.section(QLatin1Char('\r'), 1, 1);
    ASSERT_TRUE(QFileInfo::exists(path)) << asked.toStdString();
    FreexlBook book(path);
    ASSERT_EQ(book.OpenResult(), FREEXL_OK);
    // Row 0 holds the captions; a column whose caption is missing stays at -1 and the ASSERT_GE
    // stops the test.
    int amountColumn = -1;
    int itemColumn = -1;
    for (unsigned short c = 0; c < book.Columns(); ++c) {
        if (book.Cell(0, c).text == QStringLiteral("金额"))
            amountColumn = c;
        if (book.Cell(0, c).text == QStringLiteral("项目名称"))
            itemColumn = c;
    }
    ASSERT_GE(amountColumn, 0);
    ASSERT_GE(itemColumn, 0);
    bool found = false;
    // Rows from 1 are scanned until one holds the first item's caption with 99.25, which a double
    // holds exactly, so == is enough.
    for (unsigned r = 1; r < book.Rows() && !found; ++r)
        found =
            book.Cell(r, itemColumn).text == QStringLiteral("流动资产：") && book.Cell(r, amountColumn).number == 99.25;
    EXPECT_TRUE(found) << "the changed amount is not in " << path.toStdString();

    // Deleted after the user confirms.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000001"), dialogs::mrOk);
    // F8 deletes, confirmed by the OK queued for message C/000001; all 53 stored lines must be
    // gone.
    window.Press(Qt::Key_F8);
    EXPECT_TRUE(StoredLines(harness).isEmpty());
    EXPECT_EQ(head.RecordCount(), statements);
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
}

void AddStatementFlow(WindowHarness& harness, const QString& screenshots)
{
    // The window lives in a unique_ptr so it can be destroyed and built again later, as reopening
    // the module.
    auto opened = std::make_unique<ModuleWindow>(harness);
    ModuleWindow& window = *opened;
    const int statements = window.Head()->RecordCount();
    dataset::ClientDataSet& head = *window.Head();
    dataset::ClientDataSet& body = *window.Body();

    // The head as the user types it: a period without its zero, a number of the statement structures.
    typeKey(window, QStringLiteral("7"));
    // Typing the key after F5 leaves the head in Insert; the period "7" comes back padded as "07"
    // and TC009 defaults to "1".
    ASSERT_EQ(head.State(), DataSetState::Insert);
    EXPECT_EQ(window.Field(QStringLiteral("TC002")), QStringLiteral("07"));
    EXPECT_EQ(window.Field(QStringLiteral("TC009")), QStringLiteral("1"));
    EXPECT_EQ(window.Shown(QStringLiteral("txtTC003C")), QStringLiteral("合并资产负债表"));
    // The currency from its lookup window.
    // The lookup lists what starts with the edit's text: all of them for an empty one.
    window.Type(QStringLiteral("edTC005"), QString());
    // The row is chosen before F2 opens the lookup, so it is picked as soon as the lookup shows.
    harness.PickLookupRow(QStringLiteral("USD"));
    window.Press(Qt::Key_F2);
    EXPECT_EQ(window.Field(QStringLiteral("TC005")), QStringLiteral("USD"));
    EXPECT_EQ(window.Shown(QStringLiteral("txtTC005C")), QStringLiteral("美元"));
    window.Type(QStringLiteral("edTC008"), QStringLiteral("深圳子公司上报"));

    // Reported data needs its subsidiary.
    ExpectMessage(harness, QStringLiteral("E"), QStringLiteral("000003"), QStringLiteral("子公司编号"));
    window.Press(Qt::Key_F12);
    ASSERT_EQ(harness.Dialogs().Pending(), 0);
    EXPECT_EQ(head.State(), DataSetState::Insert);
    EXPECT_EQ(QApplication::focusWidget(), window.Control(QStringLiteral("edTC006")));
    window.Type(QStringLiteral("edTC006"), QStringLiteral("SZ01"));
    window.Press(Qt::Key_Tab);
    window.Screenshot(screenshots + QStringLiteral("-head"));

    // Entering the body fills it from the structure, and the number is fixed from then on.
    window.Press(Qt::Key_Down, Qt::ControlModifier);
    // Structure 01 yields 53 lines and the structure edit is then disabled.
    ASSERT_EQ(body.RecordCount(), 53);
    EXPECT_FALSE(window.Control(QStringLiteral("edTC003"))->isEnabled());
    body.First();
    EXPECT_EQ(window.Line(QStringLiteral("TD005")), QStringLiteral("0001"));
    EXPECT_EQ(window.Line(QStringLiteral("TD006")), QStringLiteral("1000"));
    EXPECT_EQ(window.Line(QStringLiteral("TD008")), QStringLiteral("流动资产："));
    EXPECT_EQ(window.Line(QStringLiteral("TD009")), QStringLiteral("N"));
    EXPECT_EQ(body.FieldByName(QStringLiteral("TD007"))->AsFloat(), 0.0);
    // The first line gets 1234.5 and the second -20, the values checked after the save below.
    window.TypeCell(QStringLiteral("TD007"), QStringLiteral("1234.5"));
    body.First();
    body.Next();
    window.TypeCell(QStringLiteral("TD007"), QStringLiteral("-20"));
    // The line with TD006 1003 is the fourth, TD005 0004, and carries Y in TD009.
    ASSERT_TRUE(body.Locate(QStringLiteral("TD006"), QStringLiteral("1003")));
    EXPECT_EQ(window.Line(QStringLiteral("TD009")), QStringLiteral("Y"));
    EXPECT_EQ(window.Line(QStringLiteral("TD005")), QStringLiteral("0004"));
    body.First();
    window.Screenshot(screenshots + QStringLiteral("-body"));

    // F12 saves head and body together; section(' ', 2) takes the amount of the last, untouched
    // line.
    window.Press(Qt::Key_F12);
    QStringList lines = StoredLines(harness);
    ASSERT_EQ(lines.size(), 53);
    EXPECT_EQ(lines.value(0), QStringLiteral("0001 1000 1234.5"));
    EXPECT_EQ(lines.value(1), QStringLiteral("0002 1001 -20"));
    EXPECT_EQ(lines.value(52).section(QLatin1Char(' '), 2), QStringLiteral("0"));

    // The window goes on with the next statement; the same key once more is refused before its lines are made.
    ASSERT_EQ(head.State(), DataSetState::Insert);
    // After the save a new head is already in Insert, focus back on the year and the structure
    // edit enabled again.
    EXPECT_EQ(QApplication::focusWidget(), window.Control(QStringLiteral("edTC001")));
    EXPECT_TRUE(window.Control(QStringLiteral("edTC003"))->isEnabled());
    window.Type(QStringLiteral("edTC001"), QStringLiteral("2026"));
    window.Type(QStringLiteral("edTC002"), QStringLiteral("07"));
    window.Type(QStringLiteral("edTC003"), QStringLiteral("01"));
    window.Type(QStringLiteral("edTC006"), QStringLiteral("SZ01"));
    window.Press(Qt::Key_Tab);
    // The same key raises E/000002 when the body is entered, and no lines are made.
    ExpectMessage(harness, QStringLiteral("E"), QStringLiteral("000002"),
                  QStringLiteral("合并报表年度+合并报表期间+报表编号+类别"));
    window.Press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(harness.Dialogs().Pending(), 0);
    EXPECT_EQ(head.State(), DataSetState::Insert);
    EXPECT_EQ(body.RecordCount(), 0);
    // Cancel asks for C/000004; OK drops the unsaved head, so only one statement was added.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000004"), dialogs::mrOk);
    trigger(window, "miCancel");
    ASSERT_EQ(head.State(), DataSetState::Browse);

    // Opened again the next day: the statement is among the others.
    opened.reset();
    opened = std::make_unique<ModuleWindow>(harness);
    ModuleWindow& again = *opened;
    dataset::ClientDataSet& saved = *again.Head();
    EXPECT_EQ(saved.RecordCount(), statements + 1);
    // The four key fields, category "2" matching TD004 in StoredLines, find the saved statement
    // and make it current for modifyDeleteAndExport.
    ASSERT_TRUE(saved.Locate(
        QStringLiteral("TC001;TC002;TC003;TC004"),
        VarArrayOf({QStringLiteral("2026"), QStringLiteral("07"), QStringLiteral("01"), QStringLiteral("2")})));
    EXPECT_EQ(again.Shown(QStringLiteral("edTC006")), QStringLiteral("SZ01"));
    EXPECT_EQ(again.Shown(QStringLiteral("txtTC005C")), QStringLiteral("美元"));
    EXPECT_EQ(again.Body()->RecordCount(), 53);
    modifyDeleteAndExport(harness, again, statements);
}
} // namespace qrv::test
