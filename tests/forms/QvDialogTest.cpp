/*
 * Tests the dialog form: its link to the window that owns it, and its keyboard handling.
 * DialogTest opens a root window against the loopback server as the shell does, and each test
 * creates a TTestDialog owned by that window. RunModal tells the harness's dialog presenter to
 * answer the modal window by scheduling the test's drive callback on the event loop, then closes
 * the dialog with OK. Checks inside drive therefore run while the dialog is really modal. Values
 * read there are copied into locals and compared after ShowModal returns.
 */
#include "forms/QvDialog.h"
#include "controls/FDBGrid.h"
#include "controls/QvcEdit.h"
#include "datamodules/RadicalCD.h"
#include "forms/RadicalCF.h"
#include "language/CodeConverter.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "server/Brokers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using qrv::test::S;
using qrv::test::WindowHarness;

namespace {

// A root window on the plain data module, used as the owner from which a dialog takes its broker,
// date settings and title.
class TOwnerWindow : public TfrmRadical {
public:
    explicit TOwnerWindow(QWidget* owner = nullptr) : TfrmRadical(owner) { setObjectName(QStringLiteral("frmOwner")); }
    TDataModuleClass DataModuleClass() const override
    {
        return [](QObject* owner) -> TdmRadical* { return new TdmRadical(owner); };
    }
};

// A dialog of two edits with a memo between them, a switched-off edit, a mapped combo box and a grid on a record of
// its own, and the function keys recorded before they take their default course.
class TTestDialog : public TfrmQvDialog {
public:
    // Controls are created top to bottom (code, memo, last, off, combo, grid), and this creation
    // order is the focus order the Enter test checks.
    explicit TTestDialog(QWidget* owner) : TfrmQvDialog(owner)
    {
        setObjectName(QStringLiteral("dlgTest"));
        SetCaption(S("输入选项"));
        resize(320, 220);
        code = edit("edCode", 10);
        memo = new QPlainTextEdit(this);
        memo->setObjectName(QStringLiteral("mmRemark"));
        memo->setGeometry(10, 40, 200, 60);
        last = edit("edLast", 110);
        off = edit("edOff", 140);
        // Disabled, so moving focus on and the default F2 handler both have to pass it by.
        off->setEnabled(false);

        // A one-field record holding KIND "2", which the combo shows through its mapping and the
        // grid lists.
        records = new dataset::ClientDataSet(this);
        auto* kind = new dataset::StringField(records);
        kind->SetFieldName(QStringLiteral("KIND"));
        kind->SetSize(1);
        records->CreateDataSet();
        records->Append();
        kind->SetAsString(QStringLiteral("2"));
        auto* source = new dataset::DataSource(this);
        source->SetDataSet(records);
        combo = new TQvDBComboBox(this);
        combo->setObjectName(QStringLiteral("cboKind"));
        combo->setGeometry(10, 170, 120, 22);
        combo->setEditable(true);
        combo->SetDataSource(source);
        combo->SetDataField(QStringLiteral("KIND"));
        // Each item is display text and stored value separated by a tab. The stored "2" matches
        // the second item.
        combo->SetMappedItems({S("合并\t1"), S("单体\t2")});
        grid = new TFDBGrid(this);
        grid->setObjectName(QStringLiteral("gdKinds"));
        grid->setGeometry(140, 110, 170, 100);
        grid->SetDataSource(source);
    }

    void KeyF2(int& key, QWidget* control) override { record("F2", key, control); }
    void KeyF3(int& key, QWidget* control) override { record("F3", key, control); }
    void KeyF4(int& key, QWidget* control) override { record("F4", key, control); }
    // Exposes the base F2 handler so a test can call it on any control.
    void DefaultF2(int& key, QWidget* control) { TfrmQvDialog::KeyF2(key, control); }

    QLineEdit* code;
    QPlainTextEdit* memo;
    QLineEdit* last;
    QLineEdit* off;
    dataset::ClientDataSet* records;
    TQvDBComboBox* combo;
    TFDBGrid* grid;
    // Entries look like "F2:edCode"; a null control is recorded as "-".
    QStringList keys;

private:
    QLineEdit* edit(const char* name, int top)
    {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(10, top, 120, 22);
        return e;
    }
    void record(const char* name, int& key, QWidget* control)
    {
        keys << QStringLiteral("%1:%2").arg(QString::fromLatin1(name), control ? control->objectName() : S("-"));
        // The base F2 runs on last, not on control, so after any recorded key the focus is on
        // edLast. That is why F3 and F4, pressed after F2, record edLast.
        TfrmQvDialog::KeyF2(key, last);
    }
};

// The demo company's document window, opened as the shell opens it, with a dialog of its own.
class DialogTest : public ::testing::Test {
protected:
    // DateKind 3 and "-" are set after the open, so the tests see the dialog take these values
    // rather than defaults.
    DialogTest()
    {
        harness_.UseLoopbackServer();
        window_.reset(static_cast<TOwnerWindow*>(CreateForm<TOwnerWindow>()));
        window_->ModuleFileName = QStringLiteral("/opt/qrv/modules/libKTRV31C.so");
        window_->Brokers()->WorkCenter = harness_.WorkCenter();
        EXPECT_TRUE(window_->OpenModule(VarArrayOf(
            {WindowHarness::User(), WindowHarness::Company(), WindowHarness::Company(), 0, VarArrayOf({S("x")})})));
        window_->DateKind = 3;
        window_->DateSeparator = QStringLiteral("-");
        WindowHarness::Show(window_.get());
    }

    // Runs the dialog modally; `drive` works it while it is up, then it is closed with OK.
    int RunModal(TTestDialog* dialog, const std::function<void()>& drive)
    {
        // The answer is installed before ShowModal so the presenter runs the dialog's modal loop
        // through this callback. The zero-delay timer fires drive only once that loop spins. The
        // reference captures hold because the loop ends before RunModal returns.
        harness_.Dialogs().AnswerWindow([&](dialogs::ModalWindow& modal) {
            EXPECT_EQ(modal.Widget(), dialog);
            QTimer::singleShot(0, dialog, [&] {
                drive();
                dialog->SetModalResult(dialogs::mrOk);
            });
            // Execute returns after drive has set mrOk.
            return modal.Execute();
        });
        return dialog->ShowModal();
    }

    WindowHarness harness_;
    std::unique_ptr<TOwnerWindow> window_;
};

// The dialog shares the window's broker object and date settings but gets its own converter. Its
// title while shown is the window's caption, and exactly one modal window is reported to the
// presenter.
TEST_F(DialogTest, TheDialogWorksWithItsWindowsBrokerDatesAndTitle)
{
    std::unique_ptr<TTestDialog> dialog(static_cast<TTestDialog*>(CreateForm<TTestDialog>(window_.get())));
    EXPECT_EQ(dialog->Brokers, window_->Brokers());
    EXPECT_EQ(dialog->DateKind, 3);
    EXPECT_EQ(dialog->DateSeparator, QStringLiteral("-"));
    EXPECT_NE(dialog->QvConverter, window_->QvConverter);
    QString shownTitle;
    EXPECT_EQ(RunModal(dialog.get(), [&] { shownTitle = dialog->windowTitle(); }), dialogs::mrOk);
    EXPECT_EQ(shownTitle, S("合并报表资料建立[演示集团股份有限公司]"));
    EXPECT_EQ(harness_.Dialogs().WindowNames().size(), 1);
}

// Return in an edit moves on. In the memo, both Return and Enter break the line and keep focus,
// leaving two breaks after the typed text. From edLast, focus passes the disabled edOff and
// reaches cboKind.
TEST_F(DialogTest, EnterMovesOnFromAnEditAndBreaksTheLineInAMemo)
{
    std::unique_ptr<TTestDialog> dialog(static_cast<TTestDialog*>(CreateForm<TTestDialog>(window_.get())));
    QStringList focused;
    QString memoText;
    RunModal(dialog.get(), [&] {
        WindowHarness::Focus(dialog.get(), QStringLiteral("edCode"));
        WindowHarness::Press(dialog.get(), Qt::Key_Return);
        focused << QApplication::focusWidget()->objectName();
        WindowHarness::Type(dialog.get(), QStringLiteral("mmRemark"), S("第一行"));
        WindowHarness::Press(dialog.get(), Qt::Key_Return);
        WindowHarness::Press(dialog.get(), Qt::Key_Enter);
        focused << QApplication::focusWidget()->objectName();
        memoText = dialog->memo->toPlainText();
        WindowHarness::Focus(dialog.get(), QStringLiteral("edLast"));
        WindowHarness::Press(dialog.get(), Qt::Key_Enter);
        focused << QApplication::focusWidget()->objectName();
        // In a grid Enter is the grid's own key.
        WindowHarness::Focus(dialog.get(), QStringLiteral("gdKinds"));
        WindowHarness::Press(dialog.get(), Qt::Key_Return);
        focused << QApplication::focusWidget()->objectName();
    });
    EXPECT_EQ(focused, QStringList({S("mmRemark"), S("mmRemark"), S("cboKind"), S("gdKinds")}));
    EXPECT_EQ(memoText, S("第一行\n\n"));
}

// Each recorded key sees the control focused at that moment. Given edOff, the base handler leaves
// focus on edLast because edOff cannot take it; given edCode, it moves focus there.
TEST_F(DialogTest, FunctionKeysGoToTheirHandlersWithTheActiveControl)
{
    std::unique_ptr<TTestDialog> dialog(static_cast<TTestDialog*>(CreateForm<TTestDialog>(window_.get())));
    QStringList focused;
    RunModal(dialog.get(), [&] {
        WindowHarness::Focus(dialog.get(), QStringLiteral("edCode"));
        for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4})
            WindowHarness::Press(dialog.get(), key);
        focused << QApplication::focusWidget()->objectName();
        // The default handler gives the focus to the control when the control can take it.
        int key = Qt::Key_F2;
        dialog->DefaultF2(key, dialog->off);
        focused << QApplication::focusWidget()->objectName();
        dialog->DefaultF2(key, dialog->code);
        focused << QApplication::focusWidget()->objectName();
    });
    EXPECT_EQ(dialog->keys, QStringList({S("F2:edCode"), S("F3:edLast"), S("F4:edLast")}));
    EXPECT_EQ(focused, QStringList({S("edLast"), S("edLast"), S("edCode")}));
    // The window's own function keys were not run.
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
}

TEST_F(DialogTest, AConvertingDialogShowsTheDisplayTextOfTheChosenMappedItem)
{
    // A fresh dialog for each kind, so one converter setting does not carry into the next. With
    // kind 2 the combo shows the mapped text for "2"; with 0 it shows the raw value.
    for (const quint8 kind : {quint8(0), quint8(2)}) {
        std::unique_ptr<TTestDialog> dialog(static_cast<TTestDialog*>(CreateForm<TTestDialog>(window_.get())));
        dialog->QvConverter->Configure(S("936"), S("936"), S("936"), 0, kind);
        dialog->combo->setEditText(QStringLiteral("2"));
        QString shown;
        RunModal(dialog.get(), [&] { shown = dialog->combo->currentText(); });
        EXPECT_EQ(shown, kind ? S("单体") : S("2")) << int(kind);
    }
}

} // namespace
