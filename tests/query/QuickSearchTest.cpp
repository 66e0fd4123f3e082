/*
 * Drives the quick search dialog from the consolidated statements window as a user would: pressing
 * Ctrl+F on the head or body grid and working the dialog while it is modal. The fixture installs
 * the quick search and opens the window. Its Search helper registers a scripted answer for the
 * next modal window before the key press, then queues the test's drive function to run inside that
 * modal loop and closes the dialog with Escape. Statement reads the head's current key so each
 * step of a search can be recorded, and the harness's message box requests show what the dialog
 * reported.
 */
#include "query/QuickSearch.h"
#include "controls/FDBGrid.h"
#include "datamodules/DoubleCD.h"
#include "forms/BaseCF.h"
#include "module/KTRV31CF.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "query/QvSearch.h"
#include "server/Brokers.h"
#include "tests/support/StatementsWindow.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using qrv::test::S;
using qrv::test::WindowHarness;

namespace {

// The consolidated statements window of the demo company, with the quick search installed as the library does.
class QuickSearchTest : public ::testing::Test {
protected:
    QuickSearchTest()
    {
        InstallQuickSearch();
        window_ = test::OpenStatementsWindow(harness_);
    }
    // Clears the static search dialog hook so the next test does not start with the one installed
    // here.
    ~QuickSearchTest() override { TfrmBase::SearchDialog = nullptr; }

    dataset::ClientDataSet* Head() const { return window_->BaseModule()->cdsMain; }
    // The body dataset is reached through a static cast, so the window's base module must be a
    // TdmDouble.
    dataset::ClientDataSet* Body() const { return static_cast<TdmDouble*>(window_->BaseModule())->cdsBody1; }
    // The statement the window stands on: year/period/number/category.
    QString Statement() const
    {
        QStringList key;
        for (const char* name : {"TC001", "TC002", "TC003", "TC004"})
            key << Head()->FieldByName(QString::fromLatin1(name))->AsString();
        return key.join(QLatin1Char('/'));
    }

    // Ctrl+F on the grid, standing in the column of that field; drive works the dialog, which is closed after.
    void Search(TFDBGrid* grid, const char* column, const std::function<void(TfrmSearchDlg&)>& drive)
    {
        // The answer is registered before Ctrl+F because the dialog runs modally inside the key
        // press. Returning mrCancel ends the modal when the window is not the search dialog.
        harness_.Dialogs().AnswerWindow([&](dialogs::ModalWindow& modal) {
            auto* dialog = qobject_cast<TfrmSearchDlg*>(modal.Widget());
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(dialogs::mrCancel);
            // A zero-delay timer runs drive once the modal loop is processing events, and Escape
            // then closes the dialog so Execute returns. drive is captured by reference, which
            // holds because the modal loop ends before Search returns.
            QTimer::singleShot(0, dialog, [&drive, dialog] {
                drive(*dialog);
                QTest::keyClick(dialog->cbbText, Qt::Key_Escape);
            });
            return modal.Execute();
        });
        // The column of the field in the grid's model; a negative value means the grid does not
        // show the field.
        const int at = grid->Model()->ColumnOf(grid->DataSet()->FieldByName(QString::fromLatin1(column)));
        ASSERT_GE(at, 0) << column;
        // The user comes back to the window and stands in the grid.
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        grid->setFocus();
        // Standing on the current row in that column makes it the column the dialog preselects, as
        // the first test checks.
        grid->setCurrentIndex(grid->model()->index(grid->Model()->CurrentRow(), at));
        WindowHarness::Press(window_.get(), Qt::Key_F, Qt::ControlModifier);
        // windows_ counts the dialogs this fixture has opened, so the entry at that index belongs
        // to this press; value gives an empty name if no window opened.
        EXPECT_EQ(harness_.Dialogs().WindowNames().value(windows_), S("TfrmSearchDlg"));
        ++windows_;
    }

    // Types the text and presses Enter, as a user does.
    static void Find(TfrmSearchDlg& dialog, const QString& text)
    {
        // Emptying the edit first makes the typed text the whole search text, even after an
        // earlier Find in the same dialog.
        dialog.cbbText->setEditText(QString());
        WindowHarness::Type(&dialog, QStringLiteral("cbbText"), text);
        QTest::keyClick(dialog.cbbText, Qt::Key_Return);
    }

    void ShowBrowse() const
    {
        window_->pgHead->setCurrentWidget(window_->tbsBrowse);
        // The short wait lets the page switch take effect before the grid is used.
        QTest::qWait(20);
    }

    WindowHarness harness_;
    std::unique_ptr<TfrmKtrv31> window_;
    int windows_ = 0;
};

TEST_F(QuickSearchTest, TheBrowseGridIsSearchedForwardsBackwardsAndFromTheBeginning)
{
    ShowBrowse();
    // The window opens on the first statement, which every search in this test starts from.
    ASSERT_EQ(Statement(), S("2023/12/01/1"));
    QStringList steps;
    QString chosen;
    // Forward twice from 2023/12/01/1 finds 2023/12/02/1, then 2023/12/02/2. Backward returns to
    // 2023/12/02/1, and a search from the beginning with the other text finds the first statement,
    // 2023/12/01/1.
    Search(window_->gdHead, "TC008", [&](TfrmSearchDlg& dialog) {
        chosen = dialog.FieldNames.value(dialog.cbbFields->currentIndex());
        Find(dialog, S("损益表"));
        steps << Statement();
        Find(dialog, S("损益表"));
        steps << Statement();
        QTest::mouseClick(dialog.rbBackward, Qt::LeftButton);
        Find(dialog, S("损益表"));
        steps << Statement();
        // Forward is chosen again before the origin, so the last search runs forward from the
        // first record.
        QTest::mouseClick(dialog.rbForward, Qt::LeftButton);
        QTest::mouseClick(dialog.rbBeginning, Qt::LeftButton);
        Find(dialog, S("资产负债表"));
        steps << Statement();
    });
    // The column the user stood in is the one searched.
    EXPECT_EQ(chosen, S("TC008"));
    EXPECT_EQ(steps, QStringList({S("2023/12/02/1"), S("2023/12/02/2"), S("2023/12/02/1"), S("2023/12/01/1")}));
    // The grid shows the record found.
    EXPECT_EQ(window_->gdHead->Model()->CurrentRow(), Head()->RecNo() - 1);
    // No message box was raised, since every search found something.
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
}

TEST_F(QuickSearchTest, NothingFoundKeepsTheStatementAndSaysSoInChinese)
{
    ShowBrowse();
    const struct {
        int recNo;
        const char* text;
        bool backward;
    } cases[] = {{3, "没有这张报表", false}, {0, "资产负债表", false}, {1, "损益表", true}};
    for (const auto& c : cases) {
        // A recNo of 0 stands for the last record, where a forward search has nothing after it.
        // The third case searches backward from the first record.
        Head()->SetRecNo(c.recNo ? c.recNo : Head()->RecordCount());
        const QString before = Statement();
        const QString text = S(c.text);
        harness_.Dialogs().Answer(dialogs::mrOk, [&](const dialogs::MessageBoxRequest& request) {
            // The message is the text in double quotes followed by the not-found wording, compared
            // after trimming.
            EXPECT_EQ(request.text.trimmed(), QStringLiteral("\"%1\"").arg(text) + S("没有找到"));
        });
        Search(window_->gdHead, "TC008", [&](TfrmSearchDlg& dialog) {
            if (c.backward)
                QTest::mouseClick(dialog.rbBackward, Qt::LeftButton);
            Find(dialog, text);
        });
        EXPECT_EQ(Statement(), before) << c.text;
        // A pending count of zero shows the queued answer was used, so the message box did appear.
        EXPECT_EQ(harness_.Dialogs().Pending(), 0) << c.text;
    }
}

TEST_F(QuickSearchTest, ABlankTextIsRefusedWithTheCodedMessage)
{
    ShowBrowse();
    harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
        EXPECT_EQ(request.text.trimmed(), S("查找的值不可为空。"));
    });
    // An empty text is refused before any search, so the statement stays on the first one.
    Search(window_->gdHead, "TC008", [&](TfrmSearchDlg& dialog) { Find(dialog, QString()); });
    EXPECT_EQ(Statement(), S("2023/12/01/1"));
    EXPECT_EQ(harness_.Dialogs().Pending(), 0);
}

TEST_F(QuickSearchTest, TheBodyGridIsSearchedInTheChosenColumnWithTheDialogInChinese)
{
    // More than ten body lines leave room for the cursor to move when the search finds a later
    // line.
    ASSERT_GT(Body()->RecordCount(), 10);
    const QString start = Body()->FieldByName(QStringLiteral("TD005"))->AsString();
    QString preselected, caption, next, whole;
    QString line, item;
    int selectedColumn = -1;
    Search(window_->gdBody1, "TD006", [&](TfrmSearchDlg& dialog) {
        preselected = dialog.cbbFields->currentText();
        caption = dialog.windowTitle();
        next = dialog.btnNext->text();
        whole = dialog.chkWholeWords->text();
        // Picking the name column moves the grid's cursor to it.
        const int names = int(dialog.FieldNames.indexOf(QStringLiteral("TD008")));
        dialog.cbbFields->setCurrentIndex(names);
        // setCurrentIndex alone does not emit activated, so the signal is sent as a user's pick
        // would send it.
        emit dialog.cbbFields->activated(names);
        selectedColumn = window_->gdBody1->currentIndex().column();
        dialog.chkWholeWords->click();
        Find(dialog, S("货币资金"));
        WindowHarness::Screenshot(&dialog, QStringLiteral("search-dialog"));
        line = Body()->FieldByName(QStringLiteral("TD005"))->AsString();
        item = Body()->FieldByName(QStringLiteral("TD008"))->AsString();
    });
    // The dialog preselects the column the grid stood in, shown by its display label.
    EXPECT_EQ(preselected, Body()->FieldByName(QStringLiteral("TD006"))->DisplayLabel());
    EXPECT_EQ(caption, S("快速定位"));
    EXPECT_EQ(next, S("下一个(&N)"));
    EXPECT_EQ(whole, S("全字匹配(&W)"));
    EXPECT_EQ(selectedColumn, window_->gdBody1->Model()->ColumnOf(Body()->FieldByName(QStringLiteral("TD008"))));
    // The found line differs from the starting one, so the cursor did move.
    EXPECT_NE(line, start);
    EXPECT_EQ(item, S("货币资金"));
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
}

} // namespace
