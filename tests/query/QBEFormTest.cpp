/*
 * Drives the query-by-example dialog of a statements window through its keys, grids, lists and
 * buttons, and checks what each action does to the head dataset. The fixture opens the window, and
 * Query presses F6 with a handler already queued that runs a test body inside the dialog's modal
 * loop; the body's return value closes the dialog. Message boxes and child dialogs are answered by
 * handlers queued on the harness before the action that raises them, so queuing order must match
 * the order they appear. Free tests check the row-limit combo and the tab-stop delegate on their
 * own.
 */
#include "datamodules/DoubleCD.h"
#include "language/CodeConverter.h"
#include "module/KTRV31CF.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "query/DocuConditionCF.h"
#include "query/QvQBE.h"
#include "query/SchemeDetailModel.h"
#include "query/TabStopDelegate.h"
#include "runtime/LibDates.h"
#include "server/Brokers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StatementsWindow.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using namespace qrv::test;

namespace {

class QBEWindowTest : public testing::Test {
protected:
    // Every test starts from a freshly opened window built from the client configuration with the
    // shipped language packages.
    void SetUp() override
    {
        InstallQueryByExample();
        // With the shipped language packages, which hold the dialog's messages.
        harness_.UseClientConfiguration(QString());
        form_ = test::OpenStatementsWindow(harness_);
        // Assertions inside OpenStatementsWindow only leave that helper, so the fixture checks for
        // a recorded failure here to stop before the test body runs.
        ASSERT_FALSE(HasFailure()) << "the window did not open";
    }

    // Opens the query dialog with F6; drive works it while it is up and answers how it closes.
    void Query(const std::function<int(TQBEForm&)>& drive)
    {
        // The handler is queued before F6 is pressed, so it is waiting when the dialog opens
        // modally inside Press.
        harness_.Dialogs().AnswerWindow([&](dialogs::ModalWindow& modal) {
            auto* dialog = qobject_cast<TQBEForm*>(modal.Widget());
            EXPECT_NE(dialog, nullptr);
            // Deferred with a zero timer so drive runs once Execute has entered the modal loop;
            // using the dialog as context drops the call if the dialog is gone. Capturing drive by
            // reference holds because the whole modal run ends before Press returns.
            QTimer::singleShot(0, dialog, [&, dialog] {
                WindowHarness::Show(dialog);
                // drive's return value becomes the modal result, which ends the loop and is what
                // Execute returns to the harness.
                dialog->SetModalResult(drive(*dialog));
            });
            return modal.Execute();
        });
        // F6 on the window is the query command that opens the dialog.
        WindowHarness::Press(form_.get(), Qt::Key_F6);
    }

    // Types into a cell of the general grid as a user does: the first key opens the editor.
    static void typeCell(TQBEForm& dialog, int row, int column, const QString& text)
    {
        // A dialog it opened may have taken the activation.
        dialog.activateWindow();
        // As an ASSERT in a void helper, a failure here only returns from typeCell, and the
        // caller's body carries on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.sg1->setFocus();
        dialog.sg1->setCurrentCell(row, column);
        // Only the first character goes to the grid; that key press opens the cell editor, which
        // then takes the focus.
        QTest::keyClicks(dialog.sg1, text.left(1));
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        // If focus stayed on the grid, no editor was opened and the rest of the text would have
        // nowhere to go.
        ASSERT_NE(editor, dialog.sg1) << "no editor opened";
        // The rest of the text is typed only into a line editor; any other editor gets just the
        // first key.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            QTest::keyClicks(line, text.mid(1));
        // Return commits the editor, which is when the cell's value is checked, as the date test
        // relies on.
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Reads one column of the general grid from top to bottom.
    static QStringList column(TQBEForm& dialog, int column)
    {
        QStringList cells;
        // A row with no item yields an empty string, so the list always has exactly rowCount
        // entries and row indexes line up.
        for (int row = 0; row < dialog.sg1->rowCount(); ++row)
            cells << (dialog.sg1->item(row, column) ? dialog.sg1->item(row, column)->text() : QString());
        return cells;
    }

    // The head dataset of the window's data module, which the query filters.
    dataset::ClientDataSet* head() const { return form_->DoubleModule()->cdsMain; }

    // Queues the answer to the error box for a bad date; it must be queued before the action that
    // raises it.
    void expectDateRefused()
    {
        harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text.trimmed(), S("日期不正确，请按公司的日期格式输入！"));
            EXPECT_EQ(request.kind, dialogs::MessageKind::Error);
        });
    }

    // Walks the head and leaves its cursor at Eof, so a caller reading fields afterwards must call
    // First again.
    QStringList years() const
    {
        QStringList values;
        for (head()->First(); !head()->Eof(); head()->Next())
            values << head()->FieldByName(QStringLiteral("TC001"))->AsString();
        // Removing duplicates keeps the first occurrence of each value, so a fully filtered head
        // gives a one-element list.
        values.removeDuplicates();
        return values;
    }

    // Holds the client configuration and answers dialogs and message boxes for the whole test.
    WindowHarness harness_;
    std::unique_ptr<TfrmKtrv31> form_;
};

// Typing a year into the value column of the first key row and pressing OK filters the head to
// that year; the year 2023 gives 7 rows.
TEST_F(QBEWindowTest, TheQueryCommandFiltersTheBrowseByTheGeneralGrid)
{
    QStringList keyRows;
    Query([&](TQBEForm& dialog) {
        EXPECT_EQ(dialog.windowTitle(), S("设置查询条件"));
        // Captured inside the dialog, because the grid is gone once the dialog closes.
        keyRows = column(dialog, 0);
        typeCell(dialog, 0, 2, QStringLiteral("2023"));
        WindowHarness::Screenshot(&dialog, QStringLiteral("qbe-general"));
        return int(dialogs::mrOk);
    });
    // One row per visible key field, captioned as the window labels them.
    ASSERT_GE(keyRows.size(), 2);
    // The first key row shows the display label of TC001, the field whose year is typed into
    // column 2.
    EXPECT_EQ(keyRows.first(), head()->FieldByName(QStringLiteral("TC001"))->DisplayLabel());
    EXPECT_EQ(years(), QStringList{QStringLiteral("2023")});
    EXPECT_EQ(head()->RecordCount(), 7);
    // Cancelled, the query stays as it was.
    Query([&](TQBEForm& dialog) {
        // The cell does take the new year; the cancel is what keeps the earlier filter.
        typeCell(dialog, 0, 2, QStringLiteral("2024"));
        EXPECT_EQ(column(dialog, 2).value(0), QStringLiteral("2024"));
        return int(dialogs::mrCancel);
    });
    EXPECT_EQ(head()->RecordCount(), 7);
}

// Key handling of the general grid: columns are field, operator, value and logic word.
TEST_F(QBEWindowTest, TheGridsKeysAddInsertAndDeleteRows)
{
    Query([&](TQBEForm& dialog) {
        // Rows start as one per key field, so keys is both the row count and the index of the
        // first added row.
        const int keys = dialog.sg1->rowCount();
        QTableWidget* grid = dialog.sg1;
        grid->setFocus();
        grid->setCurrentCell(keys - 1, 0);
        // Down on the last row appends a row with the first operator and logic word.
        QTest::keyClick(grid, Qt::Key_Down);
        EXPECT_EQ(grid->rowCount(), keys + 1);
        EXPECT_EQ(column(dialog, 1).last(), S("等于"));
        EXPECT_EQ(column(dialog, 3).last(), QStringLiteral("AND"));
        // While a row has no field no other is added, and Up first removes the empty one.
        QTest::keyClick(grid, Qt::Key_Down);
        // Neither a second Down nor Insert adds a row while the current row has no field, so the
        // count stays keys + 1.
        QTest::keyClick(grid, Qt::Key_Insert);
        EXPECT_EQ(grid->rowCount(), keys + 1);
        QTest::keyClick(grid, Qt::Key_Up);
        EXPECT_EQ(grid->rowCount(), keys);
        // Insert puts a row before the current one; Ctrl+Delete takes it away again.
        grid->setCurrentCell(1, 0);
        // On row 1 Insert pushes the existing key row down to row 2 and leaves row 1 with an empty
        // field.
        QTest::keyClick(grid, Qt::Key_Insert);
        EXPECT_EQ(grid->rowCount(), keys + 1);
        EXPECT_EQ(column(dialog, 0).value(1), QString());
        // Ctrl+Delete removes the inserted row, so row 1 is again a key row with its field filled
        // in.
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(grid->rowCount(), keys);
        EXPECT_NE(column(dialog, 0).value(1), QString());
        // Enter after the last column of the last row appends a row.
        grid->setCurrentCell(keys - 1, 3);
        // Column 3 is the last column, so Return there moves to column 0 of a new last row.
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(grid->rowCount(), keys + 1);
        EXPECT_EQ(grid->currentRow(), keys);
        EXPECT_EQ(grid->currentColumn(), 0);
        return int(dialogs::mrCancel);
    });
}

// The advanced page composes conditions into Memo1 line by line and builds the sort order from two
// lists.
TEST_F(QBEWindowTest, TheAdvancedPageBuildsLinesAndTheSortOrder)
{
    Query([&](TQBEForm& dialog) {
        // Page index 1 is the advanced page; index 0 holds the general grid.
        dialog.PageControl1->setCurrentIndex(1);
        // An empty value is refused with the dialog's first message.
        harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text.trimmed(), S("请先输入条件值！"));
            EXPECT_EQ(request.kind, dialogs::MessageKind::Error);
        });
        // With no value entered, the assign button raises only the error box queued just above.
        QTest::mouseClick(dialog.BbAssign, Qt::LeftButton);
        // Fields are picked by display label, so the test finds them through the head's labels.
        dialog.cboField->setCurrentIndex(
            dialog.cboField->findText(head()->FieldByName(QStringLiteral("TC002"))->DisplayLabel()));
        // As the memo text below shows, operator index 3 writes > and index 0 writes =.
        dialog.CbOperator->setCurrentIndex(3);
        dialog.cboValue->setEditText(QStringLiteral("06"));
        QTest::mouseClick(dialog.BbAssign, Qt::LeftButton);
        dialog.rbAnd->setChecked(true);
        dialog.cboField->setCurrentIndex(
            dialog.cboField->findText(head()->FieldByName(QStringLiteral("TC001"))->DisplayLabel()));
        dialog.CbOperator->setCurrentIndex(0);
        dialog.cboValue->setEditText(QStringLiteral("2024"));
        QTest::mouseClick(dialog.BbAssign, Qt::LeftButton);
        // The first line stands alone; each later one starts on a new line indented by two spaces,
        // with the logic word chosen by the radio buttons.
        EXPECT_EQ(dialog.Memo1->toPlainText(), QStringLiteral("(FCSTC.TC002 > '06')\n  AND (FCSTC.TC001 = '2024')"));
        dialog.ListBox1->setCurrentRow(
            dialog.cboField->findText(head()->FieldByName(QStringLiteral("TC003"))->DisplayLabel()));
        // SpeedButton1 moves the chosen field into the sort list ListBox2, and checking its item 0
        // changes how that field sorts.
        QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        dialog.ListBox2->item(0)->setCheckState(Qt::Checked);
        WindowHarness::Screenshot(&dialog, QStringLiteral("qbe-advanced"));
        return int(dialogs::mrOk);
    });
    // The TC001 condition leaves only 2024, and the TC002 condition with it leaves 11 rows.
    EXPECT_EQ(years(), QStringList{QStringLiteral("2024")});
    EXPECT_EQ(head()->RecordCount(), 11);
    // years left the cursor at Eof; the first row in the new sort order has TC003 equal to 21.
    head()->First();
    EXPECT_EQ(head()->FieldByName(QStringLiteral("TC003"))->AsString(), QStringLiteral("21"));
}

// A date-masked field shows its mask in both the grid editor and the advanced value editor, while
// conditions carry the bare digits.
TEST_F(QBEWindowTest, DatesAreTypedThroughTheCompanysDateMask)
{
    // A window whose remark is a date, as the data module makes it before the window shows.
    form_ = test::OpenStatementsWindow(harness_, false);
    // The window is reopened unshown so the date mask can be put on TC008 before the window is
    // shown.
    dataset::Field* remark = head()->FieldByName(QStringLiteral("TC008"));
    form_->DoubleModule()->DateFieldEditMask(*remark);
    WindowHarness::Show(form_.get());
    // InputMask turns the field's edit mask into the form a Qt input mask takes.
    const QString mask = qbe::InputMask(remark->EditMask());
    // The editor keeps its blank character to itself.
    ASSERT_EQ(mask, QStringLiteral("0000/00/00; "));
    // A line edit with the mask applied gives the form Qt reports back from inputMask, so the
    // advanced editor is compared against it and not against the literal string.
    QLineEdit probe;
    probe.setInputMask(mask);
    Query([&](TQBEForm& dialog) {
        // The first row's field is changed to the remark by its caption, which is how the grid
        // names fields.
        dialog.sg1->item(0, 0)->setText(remark->DisplayLabel());
        // The mask puts the separators in: eight digits are a date.
        typeCell(dialog, 0, 2, QStringLiteral("20240501"));
        // The cell shows the separators, and no message box has been raised.
        EXPECT_EQ(column(dialog, 2).value(0), QStringLiteral("2024/05/01"));
        EXPECT_EQ(harness_.Dialogs().Requests().size(), 0);
        QString condition, order;
        dialog.GetCondition(condition, order);
        // The condition holds only the eight digits, without the mask's separators.
        EXPECT_TRUE(condition.contains(QStringLiteral("FCSTC.TC008 = '20240501'"))) << condition.toStdString();
        // A date that is not one is refused and cleared as the cell is left.
        expectDateRefused();
        // Seven digits do not make a valid date, so leaving the cell raises the queued error and
        // empties it.
        typeCell(dialog, 0, 2, QStringLiteral("2024139"));
        EXPECT_EQ(column(dialog, 2).value(0), QString());

        // The advanced page's value editor takes the same mask; left holding only separators it is empty.
        dialog.PageControl1->setCurrentIndex(1);
        dialog.cboField->setCurrentIndex(dialog.cboField->findText(remark->DisplayLabel()));
        // Selecting the date field gives the advanced value editor the same mask.
        EXPECT_EQ(dialog.cboValue->lineEdit()->inputMask(), probe.inputMask());
        harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text.trimmed(), S("请先输入条件值！"));
        });
        // An editor holding only the mask's separators counts as empty, so the empty-value message
        // appears and nothing is added to the memo.
        QTest::mouseClick(dialog.BbAssign, Qt::LeftButton);
        EXPECT_TRUE(dialog.Memo1->toPlainText().isEmpty());
        // As in the grid, the memo condition is written with the bare digits.
        dialog.cboValue->setEditText(QStringLiteral("20240501"));
        QTest::mouseClick(dialog.BbAssign, Qt::LeftButton);
        EXPECT_EQ(dialog.Memo1->toPlainText(), QStringLiteral("(FCSTC.TC008 = '20240501')"));
        // Another field loses the mask.
        dialog.cboField->setCurrentIndex(
            dialog.cboField->findText(head()->FieldByName(QStringLiteral("TC003"))->DisplayLabel()));
        // Choosing a field without a date mask clears the mask from the value editor.
        EXPECT_TRUE(dialog.cboValue->lineEdit()->inputMask().isEmpty());
        return int(dialogs::mrCancel);
    });
    // No answer queued in this test is left unused.
    EXPECT_EQ(harness_.Dialogs().Pending(), 0);
}

// Sort candidates too wide for ListBox1 show their full text in a hint label while the mouse is
// over them.
TEST_F(QBEWindowTest, WideSortLinesShowAsAHintWithTabsAsBlanks)
{
    Query([&](TQBEForm& dialog) {
        dialog.PageControl1->setCurrentIndex(1);
        QListWidget* list = dialog.ListBox1;
        // With no items there is nothing to hover, and the dialog must still be closed with a
        // result.
        if (list->count() == 0) {
            ADD_FAILURE() << "no sort candidates";
            return int(dialogs::mrCancel);
        }
        // Sets the list width, then hovers the middle of the first item.
        auto hover = [list](int width) {
            list->setFixedWidth(width);
            // Processing events lets the new width take effect before the item's rectangle is
            // read.
            QApplication::processEvents();
            const QPoint at = list->visualItemRect(list->item(0)).center();
            // The move event goes to the viewport, where the list receives mouse input, with both
            // local and global positions filled in.
            QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
        };
        // At 600 pixels the first line fits, so no hint is made.
        hover(600);
        EXPECT_EQ(dialog.SortHint(), nullptr) << "the line fits";
        hover(40);
        QLabel* hint = dialog.SortHint();
        // Run in a lambda so that a failed ASSERT leaves only the lambda and the outer body still
        // returns a modal result.
        [&] {
            ASSERT_NE(hint, nullptr);
            EXPECT_TRUE(hint->isVisible());
            EXPECT_EQ(hint->text(), QString(list->item(0)->text()).replace(QLatin1Char('\t'), QLatin1Char(' ')));
            const QImage shot = hint->grab().toImage();
            // A pixel near the hint's left edge at half its height shows the hint's background
            // colour.
            EXPECT_EQ(shot.pixelColor(2, shot.height() / 2), QColor(0xFF, 0xFF, 0xDD));
        }();
        // Leaving the viewport removes the hint, and hovering the narrow list again brings it
        // back.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(list->viewport(), &leave);
        EXPECT_EQ(dialog.SortHint(), nullptr);
        hover(40);
        EXPECT_NE(dialog.SortHint(), nullptr);
        return int(dialogs::mrCancel);
    });
}

} // namespace

// After converter settings for either listed code page, the row-limit combo stays editable and its
// typed text is read as a number.
TEST(QBERowLimit, ABig5InterfaceStillTypesTheLimit)
{
    // Translating turns typed combo boxes into lists for Chinese interfaces; the row limit stays typed in Big5.
    const struct {
        // Passed three times to Configure as the code page settings.
        const char* codePage;
        // Passed to Configure as the display kind.
        quint8 displayKind;
    } cases[] = {{"936", 0}, {"950", 2}};
    for (const auto& c : cases) {
        // The dialog is built with no parent and owned here.
        std::unique_ptr<TQBEForm> dialog(CreateForm<TQBEForm>(nullptr));
        const QString page = QString::fromLatin1(c.codePage);
        dialog->QvConverter->Configure(page, page, page, c.displayKind, 0);
        // The head source is set with a null dataset, table FCSTC and key TC001.
        dialog->SetHeadSource(nullptr, QStringLiteral("FCSTC"), false, QString(), QStringLiteral("TC001"));
        EXPECT_TRUE(dialog->cbTopRow->isEditable()) << c.codePage;
        dialog->cbTopRow->setEditText(QStringLiteral("750"));
        // GetRowLimit reads the typed text, so 750 comes back whatever the code page.
        EXPECT_EQ(dialog->GetRowLimit(), 750) << c.codePage;
    }
}

// The tab-stop delegate draws the text after a tab at a fixed stop, so the field name lines up
// whatever the caption's width.
TEST(QBETabStops, TheFieldNameStartsAtTheTabStopWhateverTheCaption)
{
    QListWidget list;
    list.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    // Qt::UserRole names the role that may hold the whole line.
    TTabStopDelegate delegate(&list, Qt::UserRole, true);
    const QFontMetrics metrics(list.font());
    const int stop = int(TTabStopDelegate::TabStopDistance(metrics, true));
    // The stop must lie past both test captions, i and WW, plus a margin, or the right parts could
    // not match.
    ASSERT_GT(stop, metrics.horizontalAdvance(QStringLiteral("WW")) + 4);
    // The whole line may be kept apart from what the item shows.
    auto* narrow = new QListWidgetItem(QStringLiteral("i"), &list);
    narrow->setData(Qt::UserRole, QStringLiteral("i\tTC001"));
    // This item holds its whole line, with a wider caption, in its own text.
    new QListWidgetItem(QStringLiteral("WW\tTC001"), &list);
    auto paint = [&](int row) {
        // Each row is painted alone into a white image 200 pixels wide and one row high.
        QImage image(200, TTabStopDelegate::RowHeight(metrics, true), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = image.rect();
        option.font = list.font();
        option.fontMetrics = metrics;
        option.widget = &list;
        delegate.paint(&painter, option, list.model()->index(row, 0));
        return image;
    };
    // Row 0 draws from its user-role line and row 1 from its text.
    const QImage first = paint(0), second = paint(1);
    // Looks for any pixel darker than mid-grey in the column range [from, to).
    auto inked = [](const QImage& image, int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    // Ink right of the stop shows that the field name after the tab is drawn.
    EXPECT_TRUE(inked(first, stop, first.width())) << "the field name is drawn";
    // Equal images right of the stop mean the field name starts at the same x for both captions.
    EXPECT_EQ(first.copy(stop, 0, first.width() - stop, first.height()),
              second.copy(stop, 0, second.width() - stop, second.height()));
    QStyleOptionViewItem sized;
    sized.fontMetrics = metrics;
    // The height hint is the bounding height of a two-character Chinese sample plus two pixels.
    EXPECT_EQ(delegate.sizeHint(sized, list.model()->index(0, 0)).height(),
              metrics.boundingRect(QStringLiteral("测试")).height() + 2);
}

namespace {

// Names a scheme in the name dialog that the save button opens.
void nameScheme(WindowHarness& harness, const QString& name)
{
    // The name dialog opens modally from the save button, so this handler must be queued before
    // the button is clicked.
    harness.Dialogs().AnswerWindow([name](dialogs::ModalWindow& modal) {
        auto* dialog = qobject_cast<TfrmDocuCondition*>(modal.Widget());
        EXPECT_NE(dialog, nullptr);
        // Deferred so it runs inside the name dialog's modal loop; OK closes it, and Execute
        // returns that result.
        QTimer::singleShot(0, dialog, [dialog, name] {
            // The name field takes at most 20 characters.
            EXPECT_EQ(dialog->edConName->maxLength(), 20);
            dialog->edConName->setText(name);
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
        return modal.Execute();
    });
}

// Only the start of the text is compared, and the full message is printed if it does not match.
void expectError(WindowHarness& harness, const QString& text)
{
    harness.Dialogs().Answer(dialogs::mrOk, [text](const dialogs::MessageBoxRequest& request) {
        EXPECT_TRUE(request.text.trimmed().startsWith(text)) << request.text.toStdString();
    });
}

// Scheme names in lstCondition order, which is also how rows are found for renaming and deleting.
QStringList schemeNames(const TQBEForm& dialog)
{
    QStringList names;
    for (int i = 0; i < dialog.lstCondition->count(); ++i)
        names << dialog.lstCondition->item(i)->text();
    return names;
}

} // namespace

// Scheme names are checked on the client for blank, length and duplicates, and by the server for
// byte length.
TEST_F(QBEWindowTest, SchemesAreSavedReplacedOpenedRenamedAndDeletedOnTheServer)
{
    // Counts OnSchemesChanged calls, once for each save that succeeds.
    int menuChanges = 0;
    Query([&](TQBEForm& dialog) {
        dialog.OnSchemesChanged = [&] { ++menuChanges; };
        // The value is set on the item directly, without opening an editor.
        dialog.sg1->item(0, 2)->setText(QStringLiteral("2023"));
        nameScheme(harness_, S("二三年报"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        EXPECT_EQ(schemeNames(dialog), QStringList{S("二三年报")});
        // The same name again asks before it replaces.
        dialog.sg1->item(0, 2)->setText(QStringLiteral("2024"));
        // Saving under a name already in use asks first; answering OK replaces the scheme, so the
        // list keeps one name.
        nameScheme(harness_, S("二三年报"));
        harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text.trimmed(), S("此方案名已存在！是否将原来的方案替换为此方案?"));
        });
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        // A blank name is refused, and that save does not count as a change.
        nameScheme(harness_, QStringLiteral("  "));
        expectError(harness_, S("方案名不可空白!"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        dialog.sg1->item(0, 2)->setText(QStringLiteral("2023"));
        nameScheme(harness_, QStringLiteral("other"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        EXPECT_EQ(schemeNames(dialog).size(), 2);
        // Three saves succeeded: the first, the replacement and other.
        EXPECT_EQ(menuChanges, 3);

        // Opening the first puts its rows back.
        dialog.sg1->item(0, 2)->setText(QStringLiteral("1999"));
        dialog.lstCondition->setCurrentRow(int(schemeNames(dialog).indexOf(S("二三年报"))));
        QTest::mouseClick(dialog.btnOpen, Qt::LeftButton);
        // Opening the scheme brings back the replaced value 2024, not 1999 and not the first
        // save's 2023.
        EXPECT_EQ(column(dialog, 2).value(0), QStringLiteral("2024"));

        // Renaming: every rejection keeps the old name.
        const int row = int(schemeNames(dialog).indexOf(S("二三年报")));
        // Each rename the client refuses: blank, 21 characters, and a name another scheme has.
        const struct {
            QString name;
            const char* message;
        } rejected[] = {{QStringLiteral(" "), "方案名不可空白！"},
                        {QStringLiteral("abcdefghijklmnopqrstu"), "方案名最多20个字！"},
                        {QStringLiteral("other"), "已有同名的查询方案！"}};
        for (const auto& r : rejected) {
            expectError(harness_, S(r.message));
            // Renaming is done by editing the item's text, and each refused name is put back at
            // once.
            dialog.lstCondition->item(row)->setText(r.name);
            EXPECT_EQ(dialog.lstCondition->item(row)->text(), S("二三年报")) << r.message;
        }
        // The server counts the bytes of a name: twenty Chinese characters are too many for it.
        expectError(harness_, S("查询方案更名失败：方案名不可超过20个字节!"));
        // Twenty Chinese characters pass the client's limit of 20 characters, but the server
        // counts bytes and refuses the rename.
        dialog.lstCondition->item(row)->setText(S("一二三四五六七八九十一二三四五六七八九十"));
        EXPECT_EQ(dialog.lstCondition->item(row)->text(), S("二三年报"));
        // A save with eleven Chinese characters is refused by the server in the same way, and the
        // list keeps two names.
        nameScheme(harness_, S("一二三四五六七八九十一"));
        expectError(harness_, S("查询方案没有保存成功：方案名不可超过20个字节!"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        EXPECT_EQ(schemeNames(dialog).size(), 2);
        QString renamedFrom, renamedTo;
        // The comma joins the two assignments, so both are made on each rename.
        dialog.OnSchemeRenamed = [&](const QString& from, const QString& to) { renamedFrom = from, renamedTo = to; };
        // Twenty ASCII characters are twenty bytes, so the server takes this rename and reports
        // the old and new names.
        dialog.lstCondition->item(row)->setText(QStringLiteral("abcdefghijklmnopqrst"));
        EXPECT_TRUE(schemeNames(dialog).contains(QStringLiteral("abcdefghijklmnopqrst")));
        EXPECT_EQ(renamedFrom, S("二三年报"));
        EXPECT_EQ(renamedTo, QStringLiteral("abcdefghijklmnopqrst"));

        // Deleting asks with the scheme's name.
        dialog.lstCondition->setCurrentRow(int(schemeNames(dialog).indexOf(QStringLiteral("other"))));
        // The confirmation names the scheme, and answering Yes deletes it.
        harness_.Dialogs().Answer(dialogs::mrYes, [](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text.trimmed(), S("确定要删除查询方案 other"));
            EXPECT_EQ(request.kind, dialogs::MessageKind::Confirmation);
        });
        QTest::mouseClick(dialog.btnDelete, Qt::LeftButton);
        EXPECT_EQ(schemeNames(dialog), QStringList{QStringLiteral("abcdefghijklmnopqrst")});
        return int(dialogs::mrCancel);
    });
    // Every queued answer was used, so each message came where it was expected.
    EXPECT_EQ(harness_.Dialogs().Pending(), 0);
}

// Saving a scheme gives the window's query button a menu with one item per scheme, and each item
// runs its scheme.
TEST_F(QBEWindowTest, ASavedSchemeRunsFromTheQueryButtonsMenu)
{
    // Before any scheme is saved the button has no menu.
    EXPECT_EQ(form_->btnQuery->menu(), nullptr);
    Query([&](TQBEForm& dialog) {
        dialog.PageControl1->setCurrentIndex(1);
        dialog.Memo1->setPlainText(QStringLiteral("(FCSTC.TC006 = 'HK01')"));
        nameScheme(harness_, S("香港上报"));
        // The dialog is then cancelled; the scheme was stored by the save itself, not by closing
        // the dialog.
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        return int(dialogs::mrCancel);
    });
    ASSERT_NE(form_->btnQuery->menu(), nullptr);
    const QList<QAction*> items = form_->btnQuery->menu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), S("香港上报"));
    // The menu action is named mnu0.
    EXPECT_EQ(items.first()->objectName(), QStringLiteral("mnu0"));
    // Triggering the item runs the memo condition with no dialog, leaving 3 rows, all with TC006
    // equal to HK01.
    items.first()->trigger();
    EXPECT_EQ(head()->RecordCount(), 3);
    for (head()->First(); !head()->Eof(); head()->Next())
        EXPECT_EQ(head()->FieldByName(QStringLiteral("TC006"))->AsString(), QStringLiteral("HK01"));
}

// The scheme list has four view styles; the details view is a model with an editable name column
// and a read-only date column.
TEST_F(QBEWindowTest, TheSchemeListShowsNamesAndSavingDatesInFourStyles)
{
    Query([&](TQBEForm& dialog) {
        dialog.sg1->item(0, 2)->setText(QStringLiteral("2023"));
        nameScheme(harness_, S("二三年报"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        // Details first: name and the day it was saved, in the company's date form, under the dialog's captions.
        EXPECT_EQ(dialog.ViewStyle(), TQBEForm::vsReport);
        EXPECT_TRUE(dialog.lstDetail->isVisible());
        QAbstractItemModel* details = dialog.lstDetail->model();
        EXPECT_EQ(details->rowCount(), 1);
        EXPECT_EQ(details->headerData(0, Qt::Horizontal).toString(), S("方案名称"));
        EXPECT_EQ(details->headerData(1, Qt::Horizontal).toString(), S("建立日期"));
        EXPECT_EQ(details->index(0, 0).data().toString(), S("二三年报"));
        // The date column uses the dialog's date kind and its separator, or / when the separator
        // is empty.
        EXPECT_EQ(details->index(0, 1).data().toString(),
                  FormatDateByKind(QDate::currentDate(), dialog.DateKind,
                                   dialog.DateSeparator.isEmpty() ? S("/") : dialog.DateSeparator));
        WindowHarness::Screenshot(&dialog, QStringLiteral("qbe-schemes"));
        // Choosing in the details is choosing the scheme; renaming there is renaming it.
        dialog.lstDetail->setCurrentIndex(details->index(0, 0));
        EXPECT_EQ(dialog.lstCondition->currentRow(), 0);
        // Queued for the rename below, which reuses another scheme's name; the save of other in
        // between raises no message.
        expectError(harness_, S("已有同名的查询方案！"));
        nameScheme(harness_, QStringLiteral("other"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        EXPECT_EQ(details->rowCount(), 2);
        const int row = int(schemeNames(dialog).indexOf(S("二三年报")));
        // Setting data through the model is the same as renaming in the list, so the refused name
        // reverts.
        details->setData(details->index(row, 0), QStringLiteral("other"), Qt::EditRole);
        EXPECT_EQ(details->index(row, 0).data().toString(), S("二三年报"));
        // The saving date cannot be edited.
        EXPECT_EQ(details->index(row, 1).flags() & Qt::ItemIsEditable, Qt::NoItemFlags);

        // The tool button goes round the styles; the menu picks one.
        const int expected[] = {TQBEForm::vsIcon, TQBEForm::vsSmallIcon, TQBEForm::vsList, TQBEForm::vsReport};
        // Each click on the tool button moves to the next style, starting from details, and a full
        // round of four clicks ends back at details.
        for (int style : expected) {
            // The click is at a point near the button's top-left corner.
            QTest::mouseClick(dialog.ToolButton1, Qt::LeftButton, {}, QPoint(4, 4));
            EXPECT_EQ(dialog.ViewStyle(), style);
            EXPECT_EQ(dialog.lstCondition->isVisible(), style != TQBEForm::vsReport);
        }
        // The menu's actions are taken by the style's value, so action order matches the style
        // numbers.
        dialog.ToolButton1->menu()->actions().at(TQBEForm::vsIcon)->trigger();
        EXPECT_EQ(dialog.ViewStyle(), TQBEForm::vsIcon);
        EXPECT_EQ(dialog.lstCondition->viewMode(), QListView::IconMode);
        // The icon view uses icons larger than 16 pixels.
        EXPECT_GT(dialog.lstCondition->iconSize().width(), 16);
        dialog.ToolButton1->menu()->actions().at(TQBEForm::vsList)->trigger();
        EXPECT_EQ(dialog.lstCondition->viewMode(), QListView::ListMode);
        EXPECT_EQ(dialog.lstCondition->flow(), QListView::TopToBottom);
        return int(dialogs::mrCancel);
    });
    EXPECT_EQ(harness_.Dialogs().Pending(), 0);
}

// When the server takes a row limit, the dialog shows the limit controls and the query passes the
// typed limit on.
TEST_F(QBEWindowTest, WhereTheServerTakesARowLimitTheQuerySendsIt)
{
    // A server of SQL type 0 limits the rows it sends; the dialog offers the limit and the query passes it on.
    form_ = test::OpenStatementsWindow(harness_, false);
    // SqlType is set before the window is shown, which the unshown reopen allows.
    form_->SqlType = 0;
    WindowHarness::Show(form_.get());
    Query([&](TQBEForm& dialog) {
        // Panel2 holds the row-limit combo, and both are shown only on this path.
        EXPECT_TRUE(dialog.Panel2->isVisible());
        EXPECT_TRUE(dialog.cbTopRow->isVisible());
        dialog.cbTopRow->setEditText(QStringLiteral("2"));
        return int(dialogs::mrOk);
    });
    // A limit of 2 leaves 2 rows in the head.
    EXPECT_EQ(head()->RecordCount(), 2);
}

namespace {

// The application server as a client sees it when the connection breaks as a query starts.
class BrokenServer : public AutomationObject {
public:
    // Wraps the real server dispatch and forwards everything except the one call it breaks.
    explicit BrokenServer(Dispatch server) : server_(std::move(server)) {}
    Variant invoke(const QString& name, QVariantList& args) override
    {
        // Method names are matched without regard to case.
        if (name.compare(QStringLiteral("SetTopRow"), Qt::CaseInsensitive) == 0)
            throw Exception(S("与应用服务器的连接已中断"));
        // All other calls, and all property reads and writes, go to the wrapped server.
        return server_->invoke(name, args);
    }
    Variant property(const QString& name) override { return server_->property(name); }
    void setProperty(const QString& name, const Variant& value) override { server_->setProperty(name, value); }

private:
    Dispatch server_;
};

} // namespace

// A server call that throws as the query starts shows the error, then the query's own failure
// message, and the head keeps its earlier rows.
TEST_F(QBEWindowTest, AQueryThatCannotReachTheServerSaysWhyAndKeepsTheRows)
{
    form_ = test::OpenStatementsWindow(harness_, false);
    form_->SqlType = 0;
    WindowHarness::Show(form_.get());
    // Taken before the server is swapped, so the rows after the failed query can be compared with
    // it.
    const int before = head()->RecordCount();
    Variant& server = form_->DoubleModule()->AppServer;
    // The module's server variant is replaced in place, so later calls go through the wrapper.
    server = VarFromDispatch(std::make_shared<BrokenServer>(VarToDispatch(server)));
    // Both answers are queued before the query, in the order the boxes appear: the exception's
    // text, then the failure message.
    harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
        EXPECT_EQ(request.text.trimmed(), S("与应用服务器的连接已中断"));
        EXPECT_EQ(request.kind, dialogs::MessageKind::Error);
    });
    harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
        EXPECT_EQ(request.text.trimmed(), S("资料查询失败，请检查查询条件后再试！"));
    });
    Query([&](TQBEForm& dialog) {
        dialog.sg1->item(0, 2)->setText(QStringLiteral("2023"));
        return int(dialogs::mrOk);
    });
    EXPECT_EQ(harness_.Dialogs().Pending(), 0);
    // The head stays open with the same row count as before.
    EXPECT_TRUE(head()->Active());
    EXPECT_EQ(head()->RecordCount(), before);
}

// An unknown column is sent to the server as written, and the server's own message reaches each
// report.
TEST_F(QBEWindowTest, AConditionTheServerRefusesIsReportedWithTheServersReason)
{
    // The head and its colour rows are both asked; each refusal is reported where the dataset reopens.
    for (int i = 0; i < 2; ++i)
        harness_.Dialogs().Answer(dialogs::mrOk);
    // The memo text is used as the condition without checking the column name.
    Query([&](TQBEForm& dialog) {
        dialog.PageControl1->setCurrentIndex(1);
        dialog.Memo1->setPlainText(QStringLiteral("(FCSTC.NOSUCH = 1)"));
        return int(dialogs::mrOk);
    });
    // At least one box was raised, and every one of them carries the server's text.
    ASSERT_FALSE(harness_.Dialogs().Requests().isEmpty());
    for (const dialogs::MessageBoxRequest& request : harness_.Dialogs().Requests())
        EXPECT_TRUE(request.text.contains(QStringLiteral("no such column: FCSTC.NOSUCH")))
            << request.text.toStdString();
    // After the refused query the head has no rows.
    EXPECT_EQ(head()->RecordCount(), 0);
}
