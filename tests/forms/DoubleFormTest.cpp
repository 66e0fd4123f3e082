#include "controls/FDBGrid.h"
#include "controls/QvcEdit.h"
#include "datamodules/DoubleCD.h"
#include "forms/DoubleCF.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "server/Brokers.h"
#include "tests/support/ProviderFields.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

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

namespace {

constexpr int kOk = dialogs::mrOk;
constexpr int kYes = dialogs::mrYes;
constexpr int kNo = dialogs::mrNo;

// The consolidated statements with their lines, as the program's data module declares them.
class TdmDoubleStatements : public TdmDouble {
public:
    explicit TdmDoubleStatements(QObject* owner = nullptr) : TdmDouble(owner)
    {
        setObjectName(QStringLiteral("dmDoubleStatements"));
        cdsMain->SetProviderName(QStringLiteral("pvdMain"));
        cdsBody1->SetIndexFieldNames(QStringLiteral("TD005"));
    }

    bool OpenData() override
    {
        if (cdsMain->Fields().isEmpty()) {
            test::DeclareFieldsOf(*this, *cdsMain, QStringLiteral("pvdMain"));
            cdsBody1->SetDataSetField(dynamic_cast<dataset::DataSetField*>(cdsMain->FindField(QStringLiteral("qryBody"))));
        }
        const bool open = TdmDouble::OpenData();
        if (cdsBody1->Active() && !persistent_) {
            persistent_ = true;
            test::MakeFieldsPersistent(*cdsBody1);
        }
        const struct {
            const char* field;
            const char* label;
            int width;
        } head[] = {{"TC001", "年度", 6}, {"TC002", "期别", 4}, {"TC003", "报表编号", 8}, {"TC004", "类别", 4},
                    {"TC005", "币种", 6}, {"TC008", "备注", 40}},
          lines[] = {{"TD005", "序号", 5}, {"TD006", "项目编号", 10}, {"TD008", "项目名称", 30},
                     {"TD007", "金额", 16}, {"TD009", "参与抵销", 8}};
        for (const auto& c : head)
            if (dataset::Field* field = cdsMain->FindField(QString::fromLatin1(c.field))) {
                field->SetDisplayLabel(QString::fromUtf8(c.label));
                field->SetDisplayWidth(c.width);
            }
        // The lines show their own columns; the head key they repeat is not shown again.
        for (dataset::Field* field : cdsBody1->Fields())
            field->SetVisible(false);
        int index = 0;
        for (const auto& c : lines)
            if (dataset::Field* field = cdsBody1->FindField(QString::fromLatin1(c.field))) {
                field->SetDisplayLabel(QString::fromUtf8(c.label));
                field->SetDisplayWidth(c.width);
                field->SetVisible(true);
                field->SetIndex(index++);
            }
        return open;
    }

private:
    bool persistent_ = false;
};

class TDoubleWindow : public TfrmDouble {
public:
    explicit TDoubleWindow(QWidget* owner = nullptr) : TfrmDouble(owner)
    {
        setObjectName(QStringLiteral("frmDoubleStatements"));
        resize(860, 560);
        auto* source = findChild<dataset::DataSource*>(QStringLiteral("dsMain"));
        auto* layout = new QGridLayout(tbsHead1);
        layout->setContentsMargins(90, 12, 16, 12);
        layout->setHorizontalSpacing(110);
        const struct {
            const char* field;
            const char* caption;
        } edits[] = {{"TC001", "年度"}, {"TC002", "期别"}, {"TC003", "报表编号"},
                     {"TC004", "类别"}, {"TC005", "币种"}, {"TC008", "备注"}};
        int row = 0;
        for (const auto& e : edits) {
            auto* edit = new TQvDBEdit(tbsHead1);
            edit->setObjectName(QStringLiteral("ed") + QString::fromLatin1(e.field));
            edit->BoundLabel().SetCaption(S(e.caption));
            edit->SetDataSource(source);
            edit->SetDataField(QString::fromLatin1(e.field));
            layout->addWidget(edit, row % 3, row / 3);
            ++row;
        }
        layout->setRowStretch(3, 1);
        HeadPageHeight = 140;
        FirstAddControl = QStringLiteral("edTC001");
    }

    TDataModuleClass DataModuleClass() const override
    {
        return [](QObject* owner) -> TdmRadical* { return new TdmDoubleStatements(owner); };
    }

    TdmDouble* Dm() const { return DoubleModule(); }
    ClientDataSet* Main() const { return Dm()->cdsMain; }
    ClientDataSet* Body() const { return Dm()->cdsBody1; }
};

const QString kModulePath = QStringLiteral("/opt/qrv/modules/libKTRV31C.so");

std::unique_ptr<TDoubleWindow> openWindow(WindowHarness& harness)
{
    harness.UseLoopbackServer();
    std::unique_ptr<TDoubleWindow> window(static_cast<TDoubleWindow*>(CreateForm<TDoubleWindow>()));
    window->ModuleFileName = kModulePath;
    window->Brokers()->WorkCenter = harness.WorkCenter();
    EXPECT_TRUE(window->OpenModule(VarArrayOf({WindowHarness::User(), WindowHarness::Company(),
                                              WindowHarness::Company(), 0, VarArrayOf({})})));
    WindowHarness::Show(window.get());
    return window;
}

// The lines the server holds for a statement number: "sequence item amount".
QStringList storedLines(TDoubleWindow& window, const QString& number)
{
    const Variant rows = window.Brokers()->CallCounter(
        QStringLiteral("SimpleSql"),
        VarArrayOf({QStringLiteral("SELECT TD005,TD006,TD007 FROM $$FCSTD FCSTD WHERE TD001='2026' AND TD003='%1' "
                                   "ORDER BY TD005")
                        .arg(number),
                    QStringLiteral("TD005,TD006,TD007"), window.Brokers()->Database, QStringLiteral("N")}));
    QStringList lines;
    for (const QVariant& row : rows.toList()) {
        const QVariantList columns = row.toList();
        lines << VarToStr(columns.value(0)) + QLatin1Char(' ') + VarToStr(columns.value(1)) + QLatin1Char(' ') +
                     QString::number(columns.value(2).toDouble());
    }
    return lines;
}

void typeHead(QWidget* window, const QString& number)
{
    const QStringList values{QStringLiteral("2026"), QStringLiteral("06"), number, QStringLiteral("1"),
                             QStringLiteral("RMB")};
    const char* names[] = {"edTC001", "edTC002", "edTC003", "edTC004", "edTC005"};
    for (int i = 0; i < values.size(); ++i)
        WindowHarness::Type(window, QString::fromLatin1(names[i]), values.at(i));
}

// Types a value into a cell of the current line of the body grid, as a user does.
void typeCell(TDoubleWindow& window, const char* field, const QString& value)
{
    TFDBGrid* grid = window.gdBody1;
    const int column = grid->Model()->ColumnOf(window.Body()->FieldByName(QString::fromLatin1(field)));
    ASSERT_GE(column, 0) << field;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(grid->Model()->CurrentRow(), column));
    // The first key opens the cell's editor, which takes the rest.
    QTest::keyClicks(grid, value.left(1));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, grid) << "no editor opened on " << field;
    QTest::keyClicks(editor, value.mid(1));
    QTest::keyClick(editor, Qt::Key_Tab);
}

} // namespace

TEST(DoubleFormSave, ADocumentWithLinesIsAddedByKeysAndSavedInOneApply)
{
    WindowHarness harness;
    auto window = openWindow(harness);
    window->KeepOnAdd = false;
    WindowHarness::Press(window.get(), Qt::Key_F5);
    EXPECT_TRUE(window->pgBody->isVisible());
    typeHead(window.get(), QStringLiteral("41"));
    // Ctrl+Down goes to the lines; the empty body gets its first line at once.
    WindowHarness::Press(window.get(), Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), window->gdBody1);
    ASSERT_EQ(window->Body()->State(), DataSetState::Insert);
    EXPECT_EQ(window->Body()->FieldByName(QStringLiteral("TD005"))->AsString(), QStringLiteral("0001"));
    typeCell(*window, "TD006", QStringLiteral("1001"));
    typeCell(*window, "TD007", QStringLiteral("2500.5"));
    window->Body()->Append();
    typeCell(*window, "TD006", QStringLiteral("1002"));
    typeCell(*window, "TD007", QStringLiteral("-300"));
    EXPECT_EQ(window->StatusText(2), S("单身笔数"));
    WindowHarness::Screenshot(window.get(), QStringLiteral("double-form-adding"));

    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_FALSE(window->LastSaveFailed);
    EXPECT_EQ(window->EditModeValue, 0);
    EXPECT_EQ(storedLines(*window, QStringLiteral("41")),
              (QStringList{QStringLiteral("0001 1001 2500.5"), QStringLiteral("0002 1002 -300")}));

    // Modify a line's amount and save again.
    WindowHarness::Press(window.get(), Qt::Key_F7);
    EXPECT_EQ(window->EditModeValue, 1);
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
    harness.AnswerMessage(QStringLiteral("C"), QStringLiteral("000005"), kOk);
    QTest::keyClick(window->gdBody1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(window->Body()->RecordCount(), 1);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(storedLines(*window, QStringLiteral("41")), QStringList{QStringLiteral("0001 1001 2600")});

    // A line added after the gap takes the next number, not the free one.
    WindowHarness::Press(window.get(), Qt::Key_F7);
    window->gdBody1->setFocus();
    window->Body()->Append();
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
    const int heads = VarToInt(OleCall(harness.ConnectedServer(), QStringLiteral("GetRecCount"), {QString()}));
    const auto stored = [&] {
        return VarToInt(OleCall(harness.ConnectedServer(), QStringLiteral("GetRecCount"), {QString()})) - heads;
    };

    window->BodyRequiredMode = 2;
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000032"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(window->EditModeValue, 2);
    EXPECT_TRUE(window->btnOK->isEnabled());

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
    harness.Dialogs().Answer(kOk);
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000008"), kOk);
    WindowHarness::Press(window.get(), Qt::Key_F12);
    EXPECT_TRUE(window->LastSaveFailed);
    EXPECT_EQ(window->EditModeValue, 2);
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
    window->DoCancel(false);
    EXPECT_TRUE(window->gdBody1->ReadOnly());
    // In browse mode Ctrl+Delete does nothing.
    const int lines = window->Body()->RecordCount();
    window->gdBody1->setFocus();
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
    window->gdBody1->horizontalHeader()->sectionClicked(column);
    QList<double> ascending = amounts();
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    EXPECT_TRUE(model->headerData(column, Qt::Horizontal, Qt::DecorationRole).isValid());
    // The line's key titles stand out.
    const int sequence = window->gdBody1->Model()->ColumnOf(window->Body()->FieldByName(QStringLiteral("TD005")));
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
    window->SqlType = 0;
    EXPECT_EQ(window->RequeryCondition(true),
              QStringLiteral("FCSTC.TC001='2023' and FCSTC.TC002='12' and FCSTC.TC003='01' and FCSTC.TC004='1'"));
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
    window->RequeryCurrent();
    ASSERT_TRUE(window->Main()->Active());
    EXPECT_EQ(window->Main()->FieldByName(QStringLiteral("TC004"))->AsString(), second);
    EXPECT_LT(window->Main()->RecordCount(), window->Dm()->TotalRecordCount + 1);

    const QString expected =
        S("Pelio:合并报表资料建立$$<font size=\"2\"><p>&nbsp</p> <A href=\"pelio://Vorel/DEMO/KTRV31/query/"
          "FCSTC.TC001 = '2023' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01' and FCSTC.TC004 = '") +
        second + S("'\"><p>年度 : 2023</p><p>期别 : 12</p><p>报表编号 : 01</p><p>类别 : ") + second +
        S("</p></font></A>");
    EXPECT_EQ(window->MessageCentreText().toStdString(), expected.toStdString());
}
