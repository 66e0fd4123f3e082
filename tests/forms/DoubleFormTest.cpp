/*
 * Exercises the double form, a document head above a grid of lines, through the shared open,
 * typing and stored-lines helpers. The cases cover saving head and lines in one apply, line
 * numbering, the body-required rule, refused applies, page and command states, sorting, requery
 * conditions, user-defined body columns and attachments. The attachment cases either register a
 * fake automation class through ScopedOleClass or let the real attachment window run against a
 * temporary store named by QRV_ATTACHMENTS. Each expected message is answered on the harness
 * before the key that raises it, and Pending confirms every answer was used.
 */
#include "layout/MT_Doc.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/workcenter/AttachmentWindow.h"
#include "tests/support/TempDir.h"

#include "tests/forms/DoubleWindow.h"
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::dataset::ClientDataSet;
using qrv::dataset::DataSetState;
using qrv::test::S;
using qrv::test::WindowHarness;

using namespace qrv::test::doubleform;

TEST(DoubleFormSave, ADocumentWithLinesIsAddedByKeysAndSavedInOneApply)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    // With KeepOnAdd off, a save ends in browse mode, which the later F7 steps start from.
    window->KeepOnAdd = false;
    WindowHarness::Press(window.get(), Qt::Key_F5);
    EXPECT_TRUE(window->pgBody->isVisible());
    typeHead(window.get(), QStringLiteral("41"));
    // Ctrl+Down goes to the lines; the empty body gets its first line at once.
    WindowHarness::Press(window.get(), Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), window->gdBody1);
    ASSERT_EQ(window->Body()->State(), DataSetState::Insert);
    // The first line is numbered 0001 as soon as the body is entered.
    EXPECT_EQ(window->Body()->FieldByName(QStringLiteral("TD005"))->AsString(), QStringLiteral("0001"));
    typeCell(*window, "TD006", QStringLiteral("1001"));
    typeCell(*window, "TD007", QStringLiteral("2500.5"));
    // The appended line gets 0002; storedLines shows each line as its number, TD006 and TD007
    // separated by spaces.
    window->Body()->Append();
    typeCell(*window, "TD006", QStringLiteral("1002"));
    typeCell(*window, "TD007", QStringLiteral("-300"));
    EXPECT_EQ(window->StatusText(2), S("单身笔数"));
    WindowHarness::Screenshot(window.get(), QStringLiteral("double-form-adding"));

    // F12 applies head and both lines together, and the window is back in browse mode afterwards.
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_FALSE(window->LastSaveFailed);
    EXPECT_EQ(window->EditModeValue, 0);
    EXPECT_EQ(storedLines(*window, QStringLiteral("41")),
              (QStringList{QStringLiteral("0001 1001 2500.5"), QStringLiteral("0002 1002 -300")}));

    // Modify a line's amount and save again.
    WindowHarness::Press(window.get(), Qt::Key_F7);
    EXPECT_EQ(window->EditModeValue, 1);
    // Pane 3 counts lines in the body, here the first of two.
    EXPECT_EQ(window->StatusText(3), QStringLiteral("1/2"));
    window->Body()->First();
    typeCell(*window, "TD007", QStringLiteral("2600"));
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(storedLines(*window, QStringLiteral("41")),
              (QStringList{QStringLiteral("0001 1001 2600"), QStringLiteral("0002 1002 -300")}));

    // Delete a line with Ctrl+Delete: asked first.
    WindowHarness::Press(window.get(), Qt::Key_F7);
    window->Body()->Last();
    window->gdBody1->setFocus();
    // Ctrl+Delete on a line raises C/000005; OK removes the current line, the last one after Last.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000005"), kOk);
    QTest::keyClick(window->gdBody1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(window->Body()->RecordCount(), 1);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(storedLines(*window, QStringLiteral("41")), QStringList{QStringLiteral("0001 1001 2600")});

    // A line added after the gap takes the next number, not the free one.
    WindowHarness::Press(window.get(), Qt::Key_F7);
    window->gdBody1->setFocus();
    window->Body()->Append();
    // The remaining line is 0001, so the appended one is numbered 0002.
    EXPECT_EQ(window->Body()->FieldByName(QStringLiteral("TD005"))->AsString(), QStringLiteral("0002"));
    typeCell(*window, "TD006", QStringLiteral("1003"));
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(storedLines(*window, QStringLiteral("41")).size(), 2);

    // Deleting the document asks and removes head and lines.
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000001"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F8);
    EXPECT_TRUE(storedLines(*window, QStringLiteral("41")).isEmpty());
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
}

TEST(DoubleFormSave, KeepOnAddStartsTheNextDocumentWithAnEmptyBody)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    // KeepOnAdd is on by default: after the save the window starts the next document in Insert
    // with an empty body.
    WindowHarness::Press(window.get(), Qt::Key_F5);
    typeHead(window.get(), QStringLiteral("42"));
    WindowHarness::Press(window.get(), Qt::Key_Down, Qt::ControlModifier);
    typeCell(*window, "TD006", QStringLiteral("1001"));
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(storedLines(*window, QStringLiteral("42")).size(), 1);
    EXPECT_EQ(window->EditModeValue, 2);
    EXPECT_EQ(window->Main()->State(), DataSetState::Insert);
    EXPECT_TRUE(window->Body()->IsEmpty());
}

TEST(DoubleFormSave, ADocumentWithoutLinesFollowsTheBodyRule)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    window->KeepOnAdd = false;
    WindowHarness::Press(window.get(), Qt::Key_F5);
    typeHead(window.get(), QStringLiteral("43"));
    // The server's count before saving lets stored() report only what this document's saves added.
    const int heads = VarToInt(OleCall(harness.ConnectedServer(), QStringLiteral("GetRecCount"), {QString()}));
    const auto stored = [&] {
        return VarToInt(OleCall(harness.ConnectedServer(), QStringLiteral("GetRecCount"), {QString()})) - heads;
    };

    // In mode 2 a document without lines is refused with E/000032; nothing is stored, and the add
    // goes on with OK still enabled.
    window->BodyRequiredMode = 2;
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000032"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(window->EditModeValue, 2);
    EXPECT_TRUE(window->btnOK->isEnabled());

    // In mode 1 a document without lines gets warning W/100079: Cancel refuses the save and OK
    // lets it through, leaving one record and browse mode.
    window->BodyRequiredMode = 1;
    harness.AnswerMessage(QStringLiteral("W"), QStringLiteral("100079"), dialogs::mrCancel);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(stored(), 0);
    harness.AnswerMessage(QStringLiteral("W"), QStringLiteral("100079"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(window->EditModeValue, 0);
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
}

TEST(DoubleFormSave, ARefusedApplyKeepsTheDocumentAndItsLinesInEdit)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    WindowHarness::Press(window.get(), Qt::Key_F5);
    // 2023/12/01/1 exists already.
    const QStringList values{QStringLiteral("2023"), QStringLiteral("12"), QStringLiteral("01"), QStringLiteral("1"),
                             QStringLiteral("RMB")};
    const char* names[] = {"edTC001", "edTC002", "edTC003", "edTC004", "edTC005"};
    for (int i = 0; i < values.size(); ++i)
        WindowHarness::Type(window.get(), QString::fromLatin1(names[i]), values.at(i));
    WindowHarness::Press(window.get(), Qt::Key_Down, Qt::ControlModifier);
    typeCell(*window, "TD006", QStringLiteral("1001"));
    typeCell(*window, "TD007", QStringLiteral("99"));
    // An answer not tied to a message code is queued for the first dialog the save raises,
    // followed by E/000008 for the refused apply; Pending at the end shows both were used.
    harness.Dialogs().Answer(kOk);
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000008"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_TRUE(window->LastSaveFailed);
    EXPECT_EQ(window->EditModeValue, 2);
    // After the refusal the head stays in add mode and out of Browse, and the typed line is still
    // there.
    EXPECT_NE(window->Main()->State(), DataSetState::Browse);
    ASSERT_EQ(window->Body()->RecordCount(), 1);
    EXPECT_EQ(window->Body()->FieldByName(QStringLiteral("TD006"))->AsString(), QStringLiteral("1001"));
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
}

TEST(DoubleFormPages, TheBodyShowsWithTheHeadPageAndTheCommandsFollow)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    EXPECT_TRUE(window->pgBody->isVisible());
    EXPECT_GT(window->Body()->RecordCount(), 0);
    EXPECT_EQ(window->StatusText(2), S("单身笔数"));
    // Switching to the browse tab hides the body and turns the count pane to the head, at position
    // 1 of the module's total.
    window->pgHead->setCurrentWidget(window->tbsBrowse);
    EXPECT_FALSE(window->pgBody->isVisible());
    EXPECT_EQ(window->StatusText(2), S("单头笔数"));
    EXPECT_EQ(window->StatusText(3), QStringLiteral("1/%1").arg(window->Dm()->TotalRecordCount));
    window->pgHead->setCurrentWidget(window->tbsHead1);
    EXPECT_TRUE(window->pgBody->isVisible());
    // No status field: the confirm commands never apply.
    for (QToolButton* b : {window->btnConfirm, window->btnUnConfirm, window->btnInvalid})
        EXPECT_FALSE(b->isEnabled());
    WindowHarness::Press(window.get(), Qt::Key_F7);
    for (QAction* a : {window->miConfirm, window->miUnConfirm, window->miInvalid, window->miBBConfirm})
        EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(window->gdBody1->ReadOnly());
    // Cancelling the modify makes the body grid read-only again.
    window->DoCancel(false);
    EXPECT_TRUE(window->gdBody1->ReadOnly());
    // In browse mode Ctrl+Delete does nothing.
    const int lines = window->Body()->RecordCount();
    window->gdBody1->setFocus();
    // In browse mode Ctrl+Delete removes no line and raises no message.
    QTest::keyClick(window->gdBody1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(window->Body()->RecordCount(), lines);
}

TEST(DoubleFormPages, SortingTheBodyByItsTitles)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    ASSERT_GT(window->Body()->RecordCount(), 1);
    const int column = window->gdBody1->Model()->ColumnOf(window->Body()->FieldByName(QStringLiteral("TD007")));
    const auto amounts = [&] {
        QList<double> values;
        for (window->Body()->First(); !window->Body()->Eof(); window->Body()->Next())
            values << window->Body()->FieldByName(QStringLiteral("TD007"))->AsFloat();
        return values;
    };
    QAbstractItemModel* model = window->gdBody1->model();
    EXPECT_FALSE(model->headerData(column, Qt::Horizontal, Qt::DecorationRole).isValid());
    // The first click sorts the body ascending by TD007 and sets a sort mark on that header; the
    // second click reverses the order.
    window->gdBody1->horizontalHeader()->sectionClicked(column);
    QList<double> ascending = amounts();
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    EXPECT_TRUE(model->headerData(column, Qt::Horizontal, Qt::DecorationRole).isValid());
    // The line's key titles stand out.
    const int sequence = window->gdBody1->Model()->ColumnOf(window->Body()->FieldByName(QStringLiteral("TD005")));
    // Key columns such as TD005 get their own header colour, while the amount column keeps the
    // default.
    EXPECT_EQ(model->headerData(sequence, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(0, 200, 200));
    EXPECT_FALSE(model->headerData(column, Qt::Horizontal, Qt::ForegroundRole).isValid());
    window->gdBody1->horizontalHeader()->sectionClicked(column);
    QList<double> descending = amounts();
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
}

TEST(DoubleFormQuery, TheCurrentDocumentIsReopenedFromItsKey)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    const int sqlType = window->SqlType;
    // SqlType 0 is forced for the exact texts below and restored afterwards.
    window->SqlType = 0;
    EXPECT_EQ(window->RequeryCondition(true),
              QStringLiteral("FCSTC.TC001='2023' and FCSTC.TC002='12' and FCSTC.TC003='01' and FCSTC.TC004='1'"));
    // The exact form compares each key field. The from form also compares the concatenated keys,
    // padded to widths 4, 2, 6 and 1: 2023, 12, 01 and 1 give '20231201    1'. SqlType 1 builds
    // the same concatenation with RPAD and ||.
    EXPECT_EQ(window->RequeryCondition(false),
              QStringLiteral("FCSTC.TC001='2023' and FCSTC.TC002='12' and FCSTC.TC003='01' and FCSTC.TC004>='1' and "
                             "FCSTC.TC001+FCSTC.TC002+FCSTC.TC003+FCSTC.TC004>='20231201    1'"));
    window->SqlType = 1;
    EXPECT_TRUE(window->RequeryCondition(false).endsWith(
        QStringLiteral("RPAD(FCSTC.TC001,4,' ')||RPAD(FCSTC.TC002,2,' ')||RPAD(FCSTC.TC003,6,' ')||"
                       "RPAD(FCSTC.TC004,1,' ')>='20231201    1'")));
    window->SqlType = sqlType;
    window->Main()->Next();
    const QString second = window->Main()->FieldByName(QStringLiteral("TC004"))->AsString();
    // After moving to the second document, requerying keeps it current and loads no more rows than
    // the module's total.
    window->RequeryCurrent();
    ASSERT_TRUE(window->Main()->Active());
    EXPECT_EQ(window->Main()->FieldByName(QStringLiteral("TC004"))->AsString(), second);
    EXPECT_LT(window->Main()->RecordCount(), window->Dm()->TotalRecordCount + 1);

    // The message-centre text holds the program title and a link carrying the current document's
    // query, followed by the four key captions with their values.
    const QString expected =
        S("Pelio:合并报表资料建立$$<font size=\"2\"><p>&nbsp</p> <A href=\"pelio://Vorel/DEMO/KTRV31/query/"
          "FCSTC.TC001 = '2023' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01' and FCSTC.TC004 = '") +
        second + S("'\"><p>年度 : 2023</p><p>期别 : 12</p><p>报表编号 : 01</p><p>类别 : ") + second +
        S("</p></font></A>");
    EXPECT_EQ(window->MessageCentreText().toStdString(), expected.toStdString());
}

TEST(DoubleFormPages, UserDefinedBodyColumnsGetTheEditorsTheLayoutDocumentNames)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    // Clearing the control types and showing UDF01 to UDF03 lets the preparation below decide each
    // column's editor from the layout document alone.
    window->Body()->SetControlType({});
    for (const char* name : {"UDF01", "UDF02", "UDF03"})
        window->Body()->FieldByName(QString::fromLatin1(name))->SetVisible(true);
    window->Body()->FieldByName(QStringLiteral("UDF02"))->SetDisplayLabel(S("项目"));
    window->MT_Doc().LoadXml(S("<?xml version=\"1.0\"?><MT_User CompanyID=\"DEMO\" ProgID=\"KTRV31\"><Components/>"
                               "<gdBody1><Field ID=\"UDF01\"><ControlType>Combo</ControlType>"
                               "<Items>Y\t是\r\nN\t否</Items></Field>"
                               "<Field ID=\"UDF02\"><DataSource>INVMB</DataSource></Field></gdBody1></MT_User>"));
    // UDF01 is declared a combo with tab-separated code and text items, so it gets a hidden combo
    // editor. UDF02 names a data source and gets a lookup whose hint uses its display label. UDF03
    // has no entry and gets the phrase lookup.
    window->PrepareBodyUdfColumns();

    const QStringList types = window->Body()->ControlType();
    // Each prepared column is recorded as field;CustomEdit;editor name, the editor's name being
    // the grid's name followed by the field.
    EXPECT_TRUE(types.contains(QStringLiteral("UDF01;CustomEdit;gdBody1UDF01")))
        << types.join(QLatin1Char('|')).toStdString();
    auto* combo = window->findChild<TQvDBComboBox*>(QStringLiteral("gdBody1UDF01"));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(combo->MappedItems(), (QStringList{S("Y\t是"), S("N\t否")}));
    auto* lookup = window->findChild<TQvBtnDBEdit*>(QStringLiteral("gdBody1UDF02"));
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->ButtonHint(), S("[F2]项目查询"));
    auto* phrase = window->findChild<TQvBtnDBEdit*>(QStringLiteral("gdBody1UDF03"));
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->ButtonHint(), S("[F2]常用语查询"));
    // A second preparation finds the editors there and adds none.
    window->PrepareBodyUdfColumns();
    EXPECT_EQ(window->Body()->ControlType(), types);
}

namespace {

// The suite's attachment component as the window drives it: what it was given and whether it was shown.
class TAttachments : public DispatchObject {
public:
    // Records what the window hands the component: the Init argument, the parent handle set
    // through the property, and how many times ShowModal was called. ShowModal always returns 1.
    TAttachments()
    {
        DefineMethod(QStringLiteral("Init"), [this](QVariantList& a) {
            init = a.value(0);
            return Variant();
        });
        DefineProperty(
            QStringLiteral("ParentHandle"), [this] { return Variant(parent); },
            [this](const Variant& v) { parent = v.toLongLong(); });
        DefineMethod(QStringLiteral("ShowModal"), [this](QVariantList&) {
            ++shown;
            return Variant(1);
        });
    }
    Variant init;
    qlonglong parent = 0;
    int shown = 0;
};

// The demo document that has an attachment, alone in the window.
void showAttachedDocument(TDoubleWindow& window)
{
    // Restricts the main dataset to document 2024/12/01/1. The attached keys are loaded and the
    // command states updated, so btnAttach reflects that document.
    window.QueryWith(*window.Main(),
                     QStringLiteral("FCSTC.TC001='2024' and FCSTC.TC002='12' and FCSTC.TC003='01' and FCSTC.TC004='1'"),
                     QString());
    window.LoadAttachedKeys();
    window.UpdateCommandStates();
}

} // namespace

TEST(DoubleFormAttachments, TheAttachmentCommandOpensTheComponentForTheDocumentOnlyWhenItIsInstalled)
{
    WindowHarness harness;
    {
        // Registering the class with no factory makes it unavailable, and the window then turns
        // attachments off.
        ScopedOleClass notInstalled(QStringLiteral("RezezeD.Class1"), nullptr);
        auto window = openWindow(harness);
        EXPECT_FALSE(window->AttachmentsEnabled);
        EXPECT_FALSE(window->btnAttach->isEnabled());
    }
    auto attachments = std::make_shared<TAttachments>();
    // The factory returns the shared fake, so the test can still read what the window gave it
    // after the click.
    ScopedOleClass installed(QStringLiteral("RezezeD.Class1"), [attachments]() -> Dispatch { return attachments; });
    auto window = openWindow(harness);
    showAttachedDocument(*window);
    ASSERT_TRUE(window->btnAttach->isEnabled());
    EXPECT_EQ(window->AttachmentImage(), 17);
    window->btnAttach->click();
    EXPECT_EQ(attachments->shown, 1);
    EXPECT_EQ(attachments->parent, window->WindowHandle());
    // Init gets company, user and program, then the key values and the key field names each joined
    // by ||, then 1.
    EXPECT_EQ(attachments->init.toList(),
              (QVariantList{QStringLiteral("DEMO"), QStringLiteral("DS"), QStringLiteral("KTRV31"),
                            QStringLiteral("2024||12||01||1"), QStringLiteral("TC001||TC002||TC003||TC004"),
                            QStringLiteral("1")}));
}

TEST(DoubleFormAttachments, FilesAreAttachedToADocumentAndRemovedAgain)
{
    test::TempDir store;
    // The store folder is named through the environment before the window opens.
    qputenv("QRV_ATTACHMENTS", store.Path().toUtf8());
    const QString file = store.Write(QStringLiteral("incoming/审计调整.txt"), "adjustments");
    WindowHarness harness;
    auto window = openWindow(harness);
    showAttachedDocument(*window);
    ASSERT_TRUE(window->btnAttach->isEnabled());
    // Reads the stored attachment rows of document 2024/12/01/1 as sequence and file name, in
    // sequence order.
    const auto stored = [&] {
        const Variant rows = window->Brokers()->CallCounter(
            QStringLiteral("SimpleSql"),
            VarArrayOf({QStringLiteral("SELECT SeqNo, FileName FROM ATTACH WHERE Parent = 'KTRV31' AND "
                                       "KeyValues = '2024||12||01||1' ORDER BY SeqNo"),
                        QStringLiteral("SeqNo,FileName"), window->Brokers()->Database, QStringLiteral("N")}));
        QStringList names;
        for (const QVariant& row : rows.toList())
            names << VarToStr(row.toList().value(0)) + QLatin1Char(' ') + VarToStr(row.toList().value(1));
        return names;
    };
    const QStringList before = stored();
    ASSERT_EQ(before.size(), 1);
    QString copied;
    // The callback runs in place of the modal attachment window. It adds the file, which is copied
    // into the document's folder under its sequence and original name, then closes the window.
    harness.Dialogs().AnswerWindow([&](dialogs::ModalWindow& modal) {
        auto* attachments = dynamic_cast<workcenter::AttachmentWindow*>(&modal);
        if (!attachments) {
            ADD_FAILURE() << "expected the attachments, got " << modal.WindowName().toStdString();
            return int(dialogs::mrCancel);
        }
        attachments->show();
        EXPECT_EQ(attachments->Table()->rowCount(), 1);
        attachments->PathEdit()->setText(file);
        attachments->findChild<QPushButton*>(QStringLiteral("btnAdd"))->click();
        EXPECT_EQ(attachments->Table()->rowCount(), 2);
        copied = attachments->DocumentFolder() + QStringLiteral("/0002-审计调整.txt");
        EXPECT_TRUE(QFileInfo::exists(copied)) << copied.toStdString();
        WindowHarness::Screenshot(attachments, QStringLiteral("attachments"));
        attachments->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        return int(dialogs::mrOk);
    });
    window->btnAttach->click();
    EXPECT_EQ(stored(), before + QStringList{S("0002 审计调整.txt")});

    // Removed again: the row and the kept copy.
    harness.Dialogs().AnswerWindow([&](dialogs::ModalWindow& modal) {
        // A reference dynamic_cast throws std::bad_cast if some other window is opened.
        auto& attachments = dynamic_cast<workcenter::AttachmentWindow&>(modal);
        attachments.Table()->selectRow(1);
        // Removing the selected second row deletes both its stored row and the copied file.
        EXPECT_TRUE(attachments.RemoveCurrent());
        return int(dialogs::mrOk);
    });
    window->btnAttach->click();
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(QFileInfo::exists(copied));
    qunsetenv("QRV_ATTACHMENTS");
}
