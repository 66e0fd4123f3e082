/*
 * Tests colour management of the statements window, from parsing its configuration up to the
 * painted screen. TColorComponents reads an XML configuration of components and conditions for the
 * chosen parts. It then colours controls or grid cells from a colour row whose style text holds
 * keyed values. The ColoredControl and ColoredGrid fixtures drive it on a bare line edit and on a
 * grid. The ColorWindow fixture opens the full window against a loopback server with management
 * switched on, checks screenshots and cell data, and scripts the message boxes and the condition
 * dialog through the harness.
 */
#include "controls/FDBGrid.h"
#include "datamodules/DoubleCD.h"
#include "module/KTRV31CF.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "query/ColorComponents.h"
#include "query/ColorQBE.h"
#include "query/QvQBE.h"
#include "server/Brokers.h"
#include "tests/support/StatementsWindow.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using qrv::test::S;
using qrv::test::WindowHarness;

namespace {

const QColor kReceived(255, 221, 170); // the demo's statements received from subsidiaries
const QColor kParentText(0, 0, 128);

TEST(ColorStyle, EachKeyReadsUpToTheNextSemicolon)
{
    // A key's value runs from after its equals sign to the next semicolon or to the end. An absent
    // key, an empty value, or a value that is only an apostrophe all give an empty text.
    const struct {
        const char* style;
        const char* key;
        const char* value;
    } cases[] = {
        {"bkcolor=255;colorx=16777215", "bkcolor", "255"},
        {"bkcolor=255;colorx=16777215", "colorx", "16777215"},
        {"bold=Y", "bold", "Y"},
        {"bold=Y", "italic", ""},
        {"bkcolor=';colorx=5", "bkcolor", ""},
        {"colorx=5;bkcolor=", "bkcolor", ""},
        {"", "colorx", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TColorComponents::StyleValue(S(c.style), S(c.key)), S(c.value)) << c.style << " " << c.key;
}

TEST(ColorStyle, ColoursAreDecimalBlueGreenRed)
{
    // The lowest byte is red, so 255 is pure red. 11197951 splits from high byte to low into 170,
    // 221 and 255, giving blue 170, green 221 and red 255. 8388608 is 128 in the top byte, a dark
    // blue.
    EXPECT_EQ(TColorComponents::DecodeColor(S("255")), QColor(255, 0, 0));
    EXPECT_EQ(TColorComponents::DecodeColor(S("11197951")), kReceived);
    EXPECT_EQ(TColorComponents::DecodeColor(S("8388608")), kParentText);
    // Text that is no number, and 16777216, one past the largest three-byte value, both give an
    // empty result.
    EXPECT_FALSE(TColorComponents::DecodeColor(S("red")));
    EXPECT_FALSE(TColorComponents::DecodeColor(S("16777216")));
    // The complement takes each channel from 255, so (255,0,0) becomes (0,255,255).
    EXPECT_EQ(TColorComponents::Complement(QColor(255, 0, 0)), QColor(0, 255, 255));
}

// The head part has two components, one of them disabled, and the body part has one. The body
// condition escapes its less-than sign as XML requires.
const char* kConfiguration =
    "<colormanager><head>"
    "<component name=\"gdHead\" enable=\"Y\"><condition value=\"A = '1'\" colorx=\"0\" bkcolor=\"255\" msg=\"甲\"/>"
    "<condition value=\"B = 2\" colorx=\"255\" bkcolor=\"65280\"/></component>"
    "<component name=\"edTC008\" enable=\"N\"><condition value=\"C = 3\" colorx=\"0\" bkcolor=\"255\"/></component>"
    "</head><body><component name=\"TD007\" enable=\"Y\"><condition value=\"D &lt; 0\" colorx=\"255\" "
    "bkcolor=\"16777215\"/></component></body></colormanager>";

TEST(ColorConfiguration, OnlyEnabledComponentsOfThePartsAreRead)
{
    // Reading only the head part keeps gdHead and drops edTC008, whose enable flag is N.
    TColorComponents head(nullptr, {S("head")}, S(kConfiguration));
    ASSERT_EQ(head.Components().size(), 1u);
    const TColorComponent& grid = *head.Components().front();
    EXPECT_EQ(grid.Name, S("gdHead"));
    EXPECT_TRUE(grid.BodyField.isEmpty());
    ASSERT_EQ(grid.Conditions.size(), 2u);
    EXPECT_EQ(grid.Conditions[0].Value, S("A = '1'"));
    EXPECT_EQ(grid.Conditions[0].BkColor, QColor(255, 0, 0));
    EXPECT_EQ(grid.Conditions[0].Msg, S("甲"));
    // Without a message the condition's box has no caption.
    EXPECT_TRUE(grid.Conditions[1].Msg.isEmpty());

    // With the body part as well, the body component records its name as BodyField, and
    // FindBodyField finds it regardless of case.
    TColorComponents both(nullptr, {S("head"), S("body")}, S(kConfiguration));
    ASSERT_EQ(both.Components().size(), 2u);
    EXPECT_EQ(both.Components().back()->BodyField, S("TD007"));
    EXPECT_EQ(both.FindBodyField(S("td007")), both.Components().back().get());
}

TEST(ColorConfiguration, TextThatIsNoXmlIsRefused)
{
    try {
        // The text ends with open elements, so parsing fails and the constructor throws its
        // message instead of building an empty set.
        TColorComponents colors(nullptr, {S("head")}, S("<colormanager><head>"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), S("颜色管理xml格式错误"));
    }
}

// A single-record control coloured by the colour row of its record.
class ColoredControl : public ::testing::Test {
protected:
    // The line edit is named like the component, which is how the configuration finds it on the
    // form. The single string field of the colour rows has the same name and holds the style text.
    ColoredControl()
    {
        edit = new QLineEdit(&form);
        edit->setObjectName(S("edTC008"));
        auto* field = new dataset::StringField(&rows);
        field->SetFieldName(S("edTC008"));
        field->SetSize(80);
        rows.CreateDataSet();
        colors = std::make_unique<TColorComponents>(
            &form, QStringList{S("head")},
            S("<colormanager><head><component name=\"edTC008\" enable=\"Y\"><condition value=\"1=1\" colorx=\"0\" "
              "bkcolor=\"255\"/></component></head></colormanager>"));
    }
    // Appends the style as a new colour row and moves to it before painting, so the painted
    // control reads the latest row.
    void Paint(const QString& style)
    {
        rows.AppendRecord({style});
        rows.Last();
        colors->PaintControls(rows);
    }
    // Both read the palette role the edit paints with, so they see what PaintControls set.
    QColor Back() const { return edit->palette().color(edit->backgroundRole()); }
    QColor Text() const { return edit->palette().color(edit->foregroundRole()); }

    QWidget form;
    QLineEdit* edit = nullptr;
    dataset::ClientDataSet rows;
    std::unique_ptr<TColorComponents> colors;
};

TEST_F(ColoredControl, BackgroundTextAndStyleFollowTheColourRow)
{
    const QColor grey(200, 200, 200);
    // own is the edit's background before painting. A background other than white is kept, so only
    // the text changes in that case.
    const struct {
        const char* style;
        QColor own; // the control's colour before
        QColor back, text;
        bool bold;
    } cases[] = {
        {"bkcolor=255;colorx=65280", Qt::white, QColor(255, 0, 0), QColor(0, 255, 0), false},
        // Red on red: the text takes the complementary colour.
        {"bkcolor=255;colorx=255", Qt::white, QColor(255, 0, 0), QColor(0, 255, 255), false},
        // A control of its own colour keeps it; its text still changes.
        {"bkcolor=255;colorx=65280", grey, grey, QColor(0, 255, 0), false},
        {"bold=Y", Qt::white, Qt::white, Qt::black, true},
        {"bkcolor=';colorx='", Qt::white, Qt::white, Qt::black, false},
        // A colour that cannot be read leaves the control white and plain.
        {"bkcolor=255;colorx=red;bold=Y", Qt::white, Qt::white, Qt::white, false},
    };
    for (const auto& c : cases) {
        // Each case starts from black text on its own background and a regular font, so no look
        // carries over from the case before.
        QPalette palette = edit->palette();
        palette.setColor(edit->backgroundRole(), c.own);
        palette.setColor(edit->foregroundRole(), Qt::black);
        edit->setPalette(palette);
        QFont font = edit->font();
        font.setBold(false);
        edit->setFont(font);
        Paint(S(c.style));
        EXPECT_EQ(Back(), c.back) << c.style;
        EXPECT_EQ(Text(), c.text) << c.style;
        EXPECT_EQ(edit->font().bold(), c.bold) << c.style;
    }
}

TEST_F(ColoredControl, RestoringPutsBackTheLookSavedAtShow)
{
    // SaveLooks takes the edit's palette and font before any painting, and RestoreLooks later puts
    // exactly those back, italic included.
    colors->SaveLooks();
    const QColor back = Back(), text = Text();
    Paint(S("bkcolor=255;colorx=65280;italic=Y"));
    ASSERT_NE(Back(), back);
    ASSERT_TRUE(edit->font().italic());
    colors->RestoreLooks();
    EXPECT_EQ(Back(), back);
    EXPECT_EQ(Text(), text);
    EXPECT_FALSE(edit->font().italic());
}

// A browse grid of one record and the colour row of that record.
class ColoredGrid : public ::testing::Test {
protected:
    // docs is the grid's data, with fields K and NAME. rows is the colour data, keyed by K, with a
    // column named after the grid that holds the style text.
    ColoredGrid()
    {
        for (const char* name : {"K", "NAME"})
            declare(docs, name);
        docs.CreateDataSet();
        docs.AppendRecord({S("1"), S("a")});
        for (const char* name : {"K", "gdHead"})
            declare(rows, name);
        rows.CreateDataSet();
        source.SetDataSet(&docs);
        grid = new TFDBGrid(&form);
        grid->setObjectName(S("gdHead"));
        grid->SetDataSource(&source);
        colors = std::make_unique<TColorComponents>(
            &form, QStringList{S("head")},
            S("<colormanager><head><component name=\"gdHead\" enable=\"Y\"><condition value=\"1=1\" colorx=\"0\" "
              "bkcolor=\"255\"/></component></head></colormanager>"));
        // The grid is registered with a getter for the colour rows and the key expression T.K. The
        // lambda returns rows each time it is called.
        colors->AttachGrid({grid, [this] { return &rows; }, [] { return S("T.K"); }});
    }
    static void declare(dataset::ClientDataSet& dataSet, const char* name)
    {
        auto* field = new dataset::StringField(&dataSet);
        field->SetFieldName(S(name));
        field->SetSize(40);
    }

    QWidget form;
    dataset::ClientDataSet docs, rows;
    dataset::DataSource source;
    TFDBGrid* grid = nullptr;
    std::unique_ptr<TColorComponents> colors;
};

TEST_F(ColoredGrid, CellsTakeTheColoursOfTheirRowAndReadableText)
{
    const struct {
        const char* style;
        // An empty optional means the cell keeps the colour the grid would give it anyway.
        std::optional<QColor> back, text;
        bool bold;
    } cases[] = {
        {"bkcolor=255;colorx=255", QColor(255, 0, 0), QColor(0, 255, 255), false},
        {"bkcolor=255;colorx=65280;italic=Y", QColor(255, 0, 0), QColor(0, 255, 0), false},
        // Only bold: the colours stay those of the stripes.
        {"bold=Y", std::nullopt, std::nullopt, true},
        // A background in the cell's own text colour turns the text to its complement.
        {"bkcolor=0", QColor(0, 0, 0), QColor(255, 255, 255), false},
        {"", std::nullopt, std::nullopt, false},
    };
    dataset::Field* name = docs.FieldByName(S("NAME"));
    for (const auto& c : cases) {
        // Each case adds one colour row for key 1, paints, and deletes the row again, so the next
        // case sees only its own row.
        rows.AppendRecord({S("1"), S(c.style)});
        // Qt::black is the cell's own text colour, against which the background is compared. With
        // bkcolor=0 both are black, so the text becomes white.
        const TCellLook look = colors->PaintGridCell(*grid, name, &rows, S("T.K"), Qt::black);
        EXPECT_EQ(look.background, c.back) << c.style;
        EXPECT_EQ(look.text, c.text) << c.style;
        EXPECT_EQ(look.bold, c.bold) << c.style;
        // The grid's cells show the same.
        const QModelIndex cell = grid->Model()->index(0, grid->Model()->ColumnOf(name));
        if (c.back) {
            EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), *c.back) << c.style;
        }
        EXPECT_EQ(cell.data(Qt::FontRole).value<QFont>().bold(), c.bold) << c.style;
        rows.Delete();
    }
    // A record without a colour row is painted as always.
    docs.AppendRecord({S("2"), S("b")});
    rows.AppendRecord({S("1"), S("bkcolor=255")});
    EXPECT_FALSE(colors->PaintGridCell(*grid, name, &rows, S("T.K"), Qt::black).background);
}

// The consolidated statements window of the demo company, with colour management switched on for all programs.
class ColorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Colour conditions must be installed before the window opens. The setting is written on
        // the server so that the window reads management as on.
        InstallColorConditions();
        harness.UseLoopbackServer();
        SetSetting("InputSettings003/IsColorManage", "True");
    }

    // Writes a user setting through a fresh broker attached to the harness's server.
    void SetSetting(const char* path, const char* value)
    {
        TBrokers brokers;
        harness.Attach(brokers);
        brokers.CallCounter(S("SetUserDefine"), VarArrayOf({WindowHarness::Company(), WindowHarness::User(),
                                                            S("********************"), S(path), S(value)}));
    }

    // Reads back, as text, the setting that SetSetting writes, for this company, user and program
    // KTRV31.
    QString Setting()
    {
        TBrokers brokers;
        harness.Attach(brokers);
        return VarToStr(
            brokers.CallCounter(S("GetUserDefine"), VarArrayOf({WindowHarness::Company(), WindowHarness::User(),
                                                                S("KTRV31"), S("InputSettings003/IsColorManage")})));
    }

    std::unique_ptr<TfrmKtrv31> Open()
    {
        // A fixed size keeps the screenshots and cell positions the same on each run.
        std::unique_ptr<TfrmKtrv31> window = test::OpenStatementsWindow(harness, false);
        window->resize(1000, 640);
        WindowHarness::Show(window.get());
        return window;
    }

    // The row of the head grid showing the statement (year, period, number, category).
    static int RowOf(TfrmKtrv31& window, const QStringList& key)
    {
        // Locate moves the current record of cdsMain, so the grid's current row is the row found;
        // callers also use this to move the current row elsewhere. The helper returns -1 when no
        // record matches.
        dataset::ClientDataSet* main = window.BaseModule()->cdsMain;
        const QStringList fields{S("TC001"), S("TC002"), S("TC003"), S("TC004")};
        const QVariantList values(key.begin(), key.end());
        if (!main->Locate(fields.join(QLatin1Char(';')), values))
            return -1;
        return window.gdHead->Model()->CurrentRow();
    }

    // Samples the grabbed viewport two pixels inside the cell's top-left corner, so it reads what
    // is really painted inside the cell rather than on its border.
    static QColor CellColour(TfrmKtrv31& window, int row, const char* field)
    {
        TFDBGrid* grid = window.gdHead;
        const int column = grid->Model()->ColumnOf(window.BaseModule()->cdsMain->FieldByName(S(field)));
        const QRect cell = grid->visualRect(grid->Model()->index(row, column));
        const QImage shot = grid->viewport()->grab().toImage();
        return shot.pixelColor(cell.topLeft() + QPoint(2, 2));
    }

    static void ShowBrowse(TfrmKtrv31& window)
    {
        // processEvents lets the page switch lay out and paint the browse grid before the tests
        // read it.
        window.pgHead->setCurrentWidget(window.tbsBrowse);
        QApplication::processEvents();
    }

    WindowHarness harness;
};

TEST_F(ColorWindow, ReceivedStatementsArePaintedInTheBrowseGrid)
{
    auto window = Open();
    // Management is on because of the setting written in SetUp, so the window builds its colour
    // components and shows the colour query button.
    ASSERT_TRUE(window->ColorManaged);
    ASSERT_NE(window->Colors(), nullptr);
    EXPECT_TRUE(window->btnColorQuery->isVisible());
    EXPECT_TRUE(window->btnColorQuery->isEnabled());
    ShowBrowse(*window);
    // The key values are year, period, number and category. The first statement was received from
    // a subsidiary and gets the received colour. The second stays white with dark-blue text.
    const int received = RowOf(*window, {S("2023"), S("12"), S("01"), S("2")});
    const int parent = RowOf(*window, {S("2023"), S("12"), S("02"), S("1")});
    ASSERT_GE(received, 0);
    ASSERT_GE(parent, 0);
    // Away from both rows, so that the current row's colour does not cover them.
    RowOf(*window, {S("2023"), S("12"), S("03"), S("1")});
    WindowHarness::Screenshot(window.get(), S("colour-conditions-browse"));
    // The background is read from the screen, and the text colour from the model's ForegroundRole.
    EXPECT_EQ(CellColour(*window, received, "TC008"), kReceived);
    EXPECT_EQ(CellColour(*window, parent, "TC008"), QColor(Qt::white));
    const QModelIndex parentCell = window->gdHead->Model()->index(
        parent, window->gdHead->Model()->ColumnOf(window->BaseModule()->cdsMain->FieldByName(S("TC008"))));
    EXPECT_EQ(parentCell.data(Qt::ForegroundRole).value<QColor>(), kParentText);
    // No message box was requested while opening and painting.
    EXPECT_EQ(harness.Dialogs().Requests().size(), 0);
}

TEST_F(ColorWindow, NegativeAmountsOfTheLinesAreRed)
{
    auto window = Open();
    // Selecting this statement loads its lines into gdBody1 on the first page.
    ASSERT_GE(RowOf(*window, {S("2023"), S("12"), S("02"), S("1")}), 0);
    window->pgHead->setCurrentIndex(0);
    QApplication::processEvents();
    TFDBGrid* grid = window->gdBody1;
    dataset::ClientDataSet* body = dynamic_cast<TdmDouble*>(window->BaseModule())->cdsBody1;
    const int amount = grid->Model()->ColumnOf(body->FieldByName(S("TD007")));
    const int item = grid->Model()->ColumnOf(body->FieldByName(S("TD006")));
    ASSERT_GE(amount, 0);
    int negative = 0, positive = 0;
    for (int row = 0; row < grid->Model()->rowCount(); ++row) {
        const QModelIndex cell = grid->Model()->index(row, amount);
        // A line counts as negative when its shown amount begins with a minus sign. Only the TD007
        // amount takes the red text, and the item column TD006 never does.
        const bool below = cell.data(Qt::DisplayRole).toString().trimmed().startsWith(QLatin1Char('-'));
        const QColor text = cell.data(Qt::ForegroundRole).value<QColor>();
        EXPECT_EQ(text == QColor(255, 0, 0), below) << row;
        EXPECT_NE(grid->Model()->index(row, item).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0)) << row;
        ++(below ? negative : positive);
    }
    // Both counts above zero prove that the data has lines on each side of the condition.
    EXPECT_GT(negative, 0);
    EXPECT_GT(positive, 0);
    WindowHarness::Screenshot(window.get(), S("colour-conditions-lines"));
}

TEST_F(ColorWindow, TheMenuFiltersByOneConditionAndABrokenConditionIsReported)
{
    auto window = Open();
    ASSERT_NE(window->pmColorCondition, nullptr);
    const QList<QAction*> items = window->pmColorCondition->actions();
    // The menu holds one entry per grid condition, two here, each captioned by its condition's
    // message.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->text(), S("接收的子公司数据"));
    // Triggering an entry filters cdsMain to the rows that meet that condition, here TC007 equal
    // to 1, and switches to the browse page.
    items.at(0)->trigger();
    dataset::ClientDataSet* main = window->BaseModule()->cdsMain;
    ASSERT_TRUE(main->Active());
    ASSERT_GT(main->RecordCount(), 0);
    for (main->First(); !main->Eof(); main->Next())
        EXPECT_EQ(main->FieldByName(S("TC007"))->AsString(), S("1"));
    EXPECT_EQ(window->pgHead->currentWidget(), window->tbsBrowse);

    // A condition the server cannot run: the user is told and sees the rows as before.
    window->Colors()->SetGridConditionEnabled(0, false);
    auto* colors = static_cast<TColorComponents*>(window->Colors());
    colors->Components().front()->Conditions[1].Value = S("FCSTC.NOSUCH = 1");
    colors->Components().front()->Conditions[1].Enabled = true;
    // The server's own reports of the colour rows and of the rows come first.
    for (int i = 0; i < 3; ++i)
        harness.Dialogs().Answer(dialogs::mrOk);
    // When the server refuses the filter, ApplyColorFilter must leave LastCondition and the loaded
    // rows as they were, and the last message shown is the colour filter error.
    const QString before = window->LastCondition;
    window->ApplyColorFilter();
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
    ASSERT_FALSE(harness.Dialogs().Texts().isEmpty());
    EXPECT_TRUE(harness.Dialogs().Texts().last().contains(S("颜色筛选出错！！")))
        << harness.Dialogs().Texts().join(S(" | ")).toStdString();
    EXPECT_TRUE(main->Active());
    EXPECT_GT(main->RecordCount(), 0);
    EXPECT_EQ(window->LastCondition, before);
}

TEST_F(ColorWindow, WhereTheServerTakesARowLimitTheFilterKeepsToTheQueryDialogsLimit)
{
    // Query by example gives the window a query dialog. SqlType 0 is the case where the server
    // takes a row limit, so the colour filter uses the dialog's default limit, and setting that
    // limit to 1 leaves one record.
    InstallQueryByExample();
    std::unique_ptr<TfrmKtrv31> window = test::OpenStatementsWindow(harness, false);
    window->SqlType = 0;
    WindowHarness::Show(window.get());
    ASSERT_NE(window->pmColorCondition, nullptr);
    QAction* received = window->pmColorCondition->actions().value(0);
    ASSERT_NE(received, nullptr);
    dataset::ClientDataSet* main = window->BaseModule()->cdsMain;
    received->trigger();
    ASSERT_GT(main->RecordCount(), 1);
    ASSERT_NE(window->QueryDialog(), nullptr);
    window->QueryDialog()->SetDefaultRowLimit(1);
    received->trigger();
    EXPECT_EQ(main->RecordCount(), 1);
    EXPECT_EQ(main->FieldByName(S("TC007"))->AsString(), S("1"));
}

TEST_F(ColorWindow, TheDialogSwitchesManagementOffOnTheServerAndRestoresTheLooks)
{
    auto window = Open();
    EXPECT_TRUE(window->btnColorQuery->isVisible());
    // AnswerWindow runs this callback in place of the colour query dialog's modal run, and the
    // callback itself runs the dialog with modal.Execute.
    harness.Dialogs().AnswerWindow([](dialogs::ModalWindow& modal) {
        auto* dialog = qobject_cast<TColorQBEForm*>(modal.Widget());
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(dialogs::mrCancel);
        // A zero timer runs the checks after Execute has entered the dialog's event loop, so the
        // dialog is shown and can be clicked and grabbed.
        QTimer::singleShot(0, dialog, [dialog] {
            auto* first = dialog->findChild<QCheckBox*>(S("chkColor0"));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->text(), S("接收的子公司数据"));
            EXPECT_EQ(first->palette().color(QPalette::Window), kReceived);
            EXPECT_TRUE(dialog->chkColorManage->isChecked());
            // The click lands six pixels in, on the check box's indicator, to tick it as a user
            // would.
            QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(6, first->height() / 2));
            EXPECT_TRUE(first->isChecked());
            const QImage shot = WindowHarness::Screenshot(dialog, S("colour-condition-dialog"));
            // Near its right edge the check box paints in its condition's background colour.
            EXPECT_EQ(shot.pixelColor(first->mapTo(dialog, QPoint(first->width() - 4, first->height() / 2))),
                      kReceived);
            // Switching management off clears every condition.
            dialog->chkColorManage->setChecked(false);
            EXPECT_FALSE(first->isChecked());
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        return modal.Execute();
    });
    // The click opens the dialog, which the callback above answers with OK after switching
    // management off.
    window->btnColorQueryClick();
    EXPECT_EQ(harness.Dialogs().WindowNames().size(), 1);
    // After OK, management off is stored on the server as False, the rows lose their colour, and
    // the toolbar action holding the colour query button is hidden.
    EXPECT_FALSE(window->ColorManaged);
    EXPECT_EQ(Setting(), S("False"));
    // The rows are no longer coloured.
    const int received = RowOf(*window, {S("2023"), S("12"), S("01"), S("2")});
    ASSERT_GE(received, 0);
    const QModelIndex cell = window->gdHead->Model()->index(
        received, window->gdHead->Model()->ColumnOf(window->BaseModule()->cdsMain->FieldByName(S("TC008"))));
    EXPECT_NE(cell.data(Qt::BackgroundRole).value<QColor>(), kReceived);
    for (QAction* action : window->ToolBar1->actions()) {
        if (window->ToolBar1->widgetForAction(action) == window->btnColorQuery) {
            EXPECT_FALSE(action->isVisible());
        }
    }
}

TEST_F(ColorWindow, AnUnreadableConfigurationIsReportedWhenTheWindowShows)
{
    // The administrator's program stored a broken configuration in the company's database.
    {
        // A named SQLite connection opens the server's company database directly, to store a
        // broken configuration for KTRV31.
        QSqlDatabase db = QSqlDatabase::addDatabase(S("QSQLITE"), S("admnh"));
        db.setDatabaseName(QDir(harness.ServerFolder()).filePath(S("DEMO.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(S("UPDATE ADMNH SET NH003 = '<colormanager><head>' WHERE NH001 = 'KTRV31'")));
        ASSERT_EQ(query.numRowsAffected(), 1);
    }
    // The inner block has released the QSqlDatabase and QSqlQuery before the connection is
    // removed, as Qt requires for removeDatabase.
    QSqlDatabase::removeDatabase(S("admnh"));
    // The one expected message box is the configuration error. Answering OK lets the window finish
    // opening without colour components.
    harness.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
        EXPECT_EQ(request.text, S("颜色管理xml格式错误"));
    });
    auto window = Open();
    EXPECT_EQ(harness.Dialogs().Pending(), 0);
    EXPECT_EQ(window->Colors(), nullptr);
}

} // namespace
