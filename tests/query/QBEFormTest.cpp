#include "datamodules/DoubleCD.h"
#include "module/KTRV31CF.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "query/DocuConditionCF.h"
#include "query/QvQBE.h"
#include "server/Brokers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StatementsWindow.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using namespace qrv::test;

namespace {

class QBEWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallQueryByExample();
        // With the shipped language packages, which hold the dialog's messages.
        harness_.UseClientConfiguration(QString());
        form_ = test::OpenStatementsWindow(harness_);
        ASSERT_FALSE(HasFailure()) << "the window did not open";
    }

    // Opens the query dialog with F6; drive works it while it is up and answers how it closes.
    void Query(const std::function<int(TQBEForm&)>& drive)
    {
        harness_.Dialogs().AnswerWindow([&](dialogs::ModalWindow& modal) {
            auto* dialog = qobject_cast<TQBEForm*>(modal.Widget());
            EXPECT_NE(dialog, nullptr);
            QTimer::singleShot(0, dialog, [&, dialog] {
                WindowHarness::Show(dialog);
                dialog->SetModalResult(drive(*dialog));
            });
            return modal.Execute();
        });
        WindowHarness::Press(form_.get(), Qt::Key_F6);
    }

    // Types into a cell of the general grid as a user does: the first key opens the editor.
    static void typeCell(TQBEForm& dialog, int row, int column, const QString& text)
    {
        // A dialog it opened may have taken the activation.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.sg1->setFocus();
        dialog.sg1->setCurrentCell(row, column);
        QTest::keyClicks(dialog.sg1, text.left(1));
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor, dialog.sg1) << "no editor opened";
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            QTest::keyClicks(line, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }

    static QStringList column(TQBEForm& dialog, int column)
    {
        QStringList cells;
        for (int row = 0; row < dialog.sg1->rowCount(); ++row)
            cells << (dialog.sg1->item(row, column) ? dialog.sg1->item(row, column)->text() : QString());
        return cells;
    }

    dataset::ClientDataSet* head() const { return form_->DoubleModule()->cdsMain; }

    QStringList years() const
    {
        QStringList values;
        for (head()->First(); !head()->Eof(); head()->Next())
            values << head()->FieldByName(QStringLiteral("TC001"))->AsString();
        values.removeDuplicates();
        return values;
    }

    WindowHarness harness_;
    std::unique_ptr<TfrmKtrv31> form_;
};

TEST_F(QBEWindowTest, TheQueryCommandFiltersTheBrowseByTheGeneralGrid)
{
    QStringList keyRows;
    Query([&](TQBEForm& dialog) {
        EXPECT_EQ(dialog.windowTitle(), S("设置查询条件"));
        keyRows = column(dialog, 0);
        typeCell(dialog, 0, 2, QStringLiteral("2023"));
        WindowHarness::Screenshot(&dialog, QStringLiteral("qbe-general"));
        return int(dialogs::mrOk);
    });
    // One row per visible key field, captioned as the window labels them.
    ASSERT_GE(keyRows.size(), 2);
    EXPECT_EQ(keyRows.first(), head()->FieldByName(QStringLiteral("TC001"))->DisplayLabel());
    EXPECT_EQ(years(), QStringList{QStringLiteral("2023")});
    EXPECT_EQ(head()->RecordCount(), 7);
    // Cancelled, the query stays as it was.
    Query([&](TQBEForm& dialog) {
        typeCell(dialog, 0, 2, QStringLiteral("2024"));
        EXPECT_EQ(column(dialog, 2).value(0), QStringLiteral("2024"));
        return int(dialogs::mrCancel);
    });
    EXPECT_EQ(head()->RecordCount(), 7);
}

TEST_F(QBEWindowTest, TheGridsKeysAddInsertAndDeleteRows)
{
    Query([&](TQBEForm& dialog) {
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
        QTest::keyClick(grid, Qt::Key_Insert);
        EXPECT_EQ(grid->rowCount(), keys + 1);
        QTest::keyClick(grid, Qt::Key_Up);
        EXPECT_EQ(grid->rowCount(), keys);
        // Insert puts a row before the current one; Ctrl+Delete takes it away again.
        grid->setCurrentCell(1, 0);
        QTest::keyClick(grid, Qt::Key_Insert);
        EXPECT_EQ(grid->rowCount(), keys + 1);
        EXPECT_EQ(column(dialog, 0).value(1), QString());
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(grid->rowCount(), keys);
        EXPECT_NE(column(dialog, 0).value(1), QString());
        // Enter after the last column of the last row appends a row.
        grid->setCurrentCell(keys - 1, 3);
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(grid->rowCount(), keys + 1);
        EXPECT_EQ(grid->currentRow(), keys);
        EXPECT_EQ(grid->currentColumn(), 0);
        return int(dialogs::mrCancel);
    });
}

TEST_F(QBEWindowTest, TheAdvancedPageBuildsLinesAndTheSortOrder)
{
    Query([&](TQBEForm& dialog) {
        dialog.PageControl1->setCurrentIndex(1);
        // An empty value is refused with the dialog's first message.
        harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text.trimmed(), S("请先输入条件值！"));
            EXPECT_EQ(request.kind, dialogs::MessageKind::Error);
        });
        QTest::mouseClick(dialog.BbAssign, Qt::LeftButton);
        dialog.cboField->setCurrentIndex(
            dialog.cboField->findText(head()->FieldByName(QStringLiteral("TC002"))->DisplayLabel()));
        dialog.CbOperator->setCurrentIndex(3);
        dialog.cboValue->setEditText(QStringLiteral("06"));
        QTest::mouseClick(dialog.BbAssign, Qt::LeftButton);
        dialog.rbAnd->setChecked(true);
        dialog.cboField->setCurrentIndex(
            dialog.cboField->findText(head()->FieldByName(QStringLiteral("TC001"))->DisplayLabel()));
        dialog.CbOperator->setCurrentIndex(0);
        dialog.cboValue->setEditText(QStringLiteral("2024"));
        QTest::mouseClick(dialog.BbAssign, Qt::LeftButton);
        EXPECT_EQ(dialog.Memo1->toPlainText(), QStringLiteral("(FCSTC.TC002 > '06')\n  AND (FCSTC.TC001 = '2024')"));
        dialog.ListBox1->setCurrentRow(
            dialog.cboField->findText(head()->FieldByName(QStringLiteral("TC003"))->DisplayLabel()));
        QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        dialog.ListBox2->item(0)->setCheckState(Qt::Checked);
        WindowHarness::Screenshot(&dialog, QStringLiteral("qbe-advanced"));
        return int(dialogs::mrOk);
    });
    EXPECT_EQ(years(), QStringList{QStringLiteral("2024")});
    EXPECT_EQ(head()->RecordCount(), 11);
    head()->First();
    EXPECT_EQ(head()->FieldByName(QStringLiteral("TC003"))->AsString(), QStringLiteral("21"));
}

} // namespace

namespace {

// Names a scheme in the name dialog that the save button opens.
void nameScheme(WindowHarness& harness, const QString& name)
{
    harness.Dialogs().AnswerWindow([name](dialogs::ModalWindow& modal) {
        auto* dialog = qobject_cast<TfrmDocuCondition*>(modal.Widget());
        EXPECT_NE(dialog, nullptr);
        QTimer::singleShot(0, dialog, [dialog, name] {
            EXPECT_EQ(dialog->edConName->maxLength(), 20);
            dialog->edConName->setText(name);
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
        return modal.Execute();
    });
}

void expectError(WindowHarness& harness, const QString& text)
{
    harness.Dialogs().Answer(dialogs::mrOk, [text](const dialogs::MessageBoxRequest& request) {
        EXPECT_TRUE(request.text.trimmed().startsWith(text)) << request.text.toStdString();
    });
}

QStringList schemeNames(const TQBEForm& dialog)
{
    QStringList names;
    for (int i = 0; i < dialog.lstCondition->count(); ++i)
        names << dialog.lstCondition->item(i)->text();
    return names;
}

} // namespace

TEST_F(QBEWindowTest, SchemesAreSavedReplacedOpenedRenamedAndDeletedOnTheServer)
{
    int menuChanges = 0;
    Query([&](TQBEForm& dialog) {
        dialog.OnSchemesChanged = [&] { ++menuChanges; };
        dialog.sg1->item(0, 2)->setText(QStringLiteral("2023"));
        nameScheme(harness_, S("二三年报"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        EXPECT_EQ(schemeNames(dialog), QStringList{S("二三年报")});
        // The same name again asks before it replaces.
        dialog.sg1->item(0, 2)->setText(QStringLiteral("2024"));
        nameScheme(harness_, S("二三年报"));
        harness_.Dialogs().Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text.trimmed(), S("此方案名已存在！是否将原来的方案替换为此方案?"));
        });
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        nameScheme(harness_, QStringLiteral("  "));
        expectError(harness_, S("方案名不可空白!"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        dialog.sg1->item(0, 2)->setText(QStringLiteral("2023"));
        nameScheme(harness_, QStringLiteral("other"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        EXPECT_EQ(schemeNames(dialog).size(), 2);
        EXPECT_EQ(menuChanges, 3);

        // Opening the first puts its rows back.
        dialog.sg1->item(0, 2)->setText(QStringLiteral("1999"));
        dialog.lstCondition->setCurrentRow(int(schemeNames(dialog).indexOf(S("二三年报"))));
        QTest::mouseClick(dialog.btnOpen, Qt::LeftButton);
        EXPECT_EQ(column(dialog, 2).value(0), QStringLiteral("2024"));

        // Renaming: every rejection keeps the old name.
        const int row = int(schemeNames(dialog).indexOf(S("二三年报")));
        const struct {
            QString name;
            const char* message;
        } rejected[] = {{QStringLiteral(" "), "方案名不可空白！"},
                        {QStringLiteral("abcdefghijklmnopqrstu"), "方案名最多20个字！"},
                        {QStringLiteral("other"), "已有同名的查询方案！"}};
        for (const auto& r : rejected) {
            expectError(harness_, S(r.message));
            dialog.lstCondition->item(row)->setText(r.name);
            EXPECT_EQ(dialog.lstCondition->item(row)->text(), S("二三年报")) << r.message;
        }
        // The server counts the bytes of a name: twenty Chinese characters are too many for it.
        expectError(harness_, S("查询方案更名失败：方案名不可超过20个字节!"));
        dialog.lstCondition->item(row)->setText(S("一二三四五六七八九十一二三四五六七八九十"));
        EXPECT_EQ(dialog.lstCondition->item(row)->text(), S("二三年报"));
        nameScheme(harness_, S("一二三四五六七八九十一"));
        expectError(harness_, S("查询方案没有保存成功：方案名不可超过20个字节!"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        EXPECT_EQ(schemeNames(dialog).size(), 2);
        QString renamedFrom, renamedTo;
        dialog.OnSchemeRenamed = [&](const QString& from, const QString& to) { renamedFrom = from, renamedTo = to; };
        dialog.lstCondition->item(row)->setText(QStringLiteral("abcdefghijklmnopqrst"));
        EXPECT_TRUE(schemeNames(dialog).contains(QStringLiteral("abcdefghijklmnopqrst")));
        EXPECT_EQ(renamedFrom, S("二三年报"));
        EXPECT_EQ(renamedTo, QStringLiteral("abcdefghijklmnopqrst"));

        // Deleting asks with the scheme's name.
        dialog.lstCondition->setCurrentRow(int(schemeNames(dialog).indexOf(QStringLiteral("other"))));
        harness_.Dialogs().Answer(dialogs::mrYes, [](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text.trimmed(), S("确定要删除查询方案 other"));
            EXPECT_EQ(request.kind, dialogs::MessageKind::Confirmation);
        });
        QTest::mouseClick(dialog.btnDelete, Qt::LeftButton);
        EXPECT_EQ(schemeNames(dialog), QStringList{QStringLiteral("abcdefghijklmnopqrst")});
        return int(dialogs::mrCancel);
    });
    EXPECT_EQ(harness_.Dialogs().Pending(), 0);
}

TEST_F(QBEWindowTest, ASavedSchemeRunsFromTheQueryButtonsMenu)
{
    EXPECT_EQ(form_->btnQuery->menu(), nullptr);
    Query([&](TQBEForm& dialog) {
        dialog.PageControl1->setCurrentIndex(1);
        dialog.Memo1->setPlainText(QStringLiteral("(FCSTC.TC006 = 'HK01')"));
        nameScheme(harness_, S("香港上报"));
        QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
        return int(dialogs::mrCancel);
    });
    ASSERT_NE(form_->btnQuery->menu(), nullptr);
    const QList<QAction*> items = form_->btnQuery->menu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), S("香港上报"));
    EXPECT_EQ(items.first()->objectName(), QStringLiteral("mnu0"));
    items.first()->trigger();
    EXPECT_EQ(head()->RecordCount(), 3);
    for (head()->First(); !head()->Eof(); head()->Next())
        EXPECT_EQ(head()->FieldByName(QStringLiteral("TC006"))->AsString(), QStringLiteral("HK01"));
}

TEST_F(QBEWindowTest, AConditionTheServerRefusesIsReportedWithTheServersReason)
{
    // The head and its colour rows are both asked; each refusal is reported where the dataset reopens.
    for (int i = 0; i < 2; ++i)
        harness_.Dialogs().Answer(dialogs::mrOk);
    Query([&](TQBEForm& dialog) {
        dialog.PageControl1->setCurrentIndex(1);
        dialog.Memo1->setPlainText(QStringLiteral("(FCSTC.NOSUCH = 1)"));
        return int(dialogs::mrOk);
    });
    ASSERT_FALSE(harness_.Dialogs().Requests().isEmpty());
    for (const dialogs::MessageBoxRequest& request : harness_.Dialogs().Requests())
        EXPECT_TRUE(request.text.contains(QStringLiteral("no such column: FCSTC.NOSUCH")))
            << request.text.toStdString();
    EXPECT_EQ(head()->RecordCount(), 0);
}
