/*
 * Drives the options dialog of the consolidated statements window from end to end. The fixture
 * installs the dialog, opens the window and wraps the window's counter in RecordingCounter, so
 * every setting the dialog reads or writes passes through it. Options queues the test's own clicks
 * to run once the modal loop is up, then presses OK or Cancel, so each call is one full open, edit
 * and close. The tests check which settings reach the server and in what form, what the window and
 * its body grid do after OK, how stored values are parsed, and what happens when reads or writes
 * fail.
 */
#include "dialogs/OptionsCF.h"

#include "controls/FDBGrid.h"
#include "datamodules/DoubleCD.h"
#include "module/KTRV31CF.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "server/Brokers.h"
#include "tests/support/StatementsWindow.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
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

// Program key for the settings written as shared, as against the window's own ProgramID, which the
// colour and fast-input settings are written under; see the expected writes in the first test.
const QString kAll = QString(20, QLatin1Char('*'));

// The work centre's counter, passing every call on and noting the settings written; reads may be made to fail.
class RecordingCounter : public AutomationObject {
public:
    explicit RecordingCounter(Variant counter) : counter_(std::move(counter)) {}

    // Only GETCOUNTER calls are inspected: args[0] names the server function and args[1] holds its
    // arguments. For SetUserDefine called with {company, user, program, path, value}, mid(2) drops
    // the first two and records "program|path|value". The write is recorded before FailWrites can
    // throw, so a refused write still shows in Writes.
    Variant invoke(const QString& name, QVariantList& args) override
    {
        if (name.compare(QStringLiteral("GETCOUNTER"), Qt::CaseInsensitive) == 0) {
            const QString function = VarToStr(args.value(0));
            if (function == QStringLiteral("SetUserDefine")) {
                QStringList parts;
                for (const QVariant& v : args.value(1).toList())
                    parts << VarToStr(v);
                Writes << parts.mid(2).join(QLatin1Char('|'));
            }
            // A failing read makes the dialog fall back to its defaults, as the stored-settings
            // test checks at its end.
            if (function == QStringLiteral("GetUserDefine") && FailReads)
                throw Exception(QStringLiteral("the server is gone"));
            if (function == QStringLiteral("SetUserDefine") && FailWrites)
                throw Exception(QStringLiteral("the setting cannot be kept"));
        }
        // Calls that did not throw above go on unchanged to the wrapped counter, so the server's
        // stored settings really change from one dialog to the next.
        return OleCall(counter_, name, args);
    }
    Variant property(const QString& name) override { return OleGet(counter_, name); }
    void setProperty(const QString& name, const Variant& value) override { OleSet(counter_, name, value); }

    // Each entry is one write as "program|path|value"; tests clear it before the dialog whose
    // writes they check.
    QStringList Writes;
    bool FailReads = false;
    bool FailWrites = false;

private:
    Variant counter_;
};

// Builds the number-settings document the dialog writes as one value, with the flags in this
// argument order, each as "True" or "False". For example (true, true, true, false) is what
// unticking only the money thousands box gives from the all-True defaults.
QString numberDocument(bool quantityZero, bool quantityThousand, bool moneyZero, bool moneyThousand)
{
    const auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    return QStringLiteral(
               "<NumberFieldsSetting Enabled=\"True\">  <QuantityFieldAutoZero>%1</QuantityFieldAutoZero>  "
               "<QuantityFieldThousand>%2</QuantityFieldThousand>  <MoneyFieldAutoZero>%3</MoneyFieldAutoZero>"
               "  <MoneyFieldThousand>%4</MoneyFieldThousand></NumberFieldsSetting>")
        .arg(b(quantityZero), b(quantityThousand), b(moneyZero), b(moneyThousand));
}

// The consolidated statements window of the demo company with the options installed as the library does, and
// its counter recorded.
class OptionsDialogTest : public ::testing::Test {
protected:
    // Order matters: the dialog is installed before the window opens, and the window's Counter is
    // replaced by the recording wrapper only afterwards, with the original kept inside it to pass
    // calls on to.
    OptionsDialogTest()
    {
        InstallOptionsDialog();
        window_ = test::OpenStatementsWindow(harness_);
        counter_ = std::make_shared<RecordingCounter>(window_->Brokers()->Counter);
        window_->Brokers()->Counter = VarFromDispatch(counter_);
    }
    // Sets TfrmSingle::OptionsDialog back to null after each test.
    ~OptionsDialogTest() override { TfrmSingle::OptionsDialog = nullptr; }

    // Opens the options from the menu; drive works the dialog, then it is closed with the button named.
    void Options(const std::function<void(TfrmOptions&)>& drive, bool ok = true)
    {
        // The answer is registered before the menu item fires. If the modal window is not a
        // TfrmOptions the test fails, and the window is answered with mrCancel so the menu call
        // still returns.
        harness_.Dialogs().AnswerWindow([&](dialogs::ModalWindow& modal) {
            auto* dialog = qobject_cast<TfrmOptions*>(modal.Widget());
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(dialogs::mrCancel);
            // Queued with zero delay, so drive runs inside the loop that modal.Execute starts,
            // while the dialog is showing. Capturing drive by reference holds because Options
            // returns only after the modal window has closed.
            QTimer::singleShot(0, dialog, [&drive, dialog, ok] {
                drive(*dialog);
                QTest::mouseClick(ok ? dialog->btnOK : dialog->btnCancel, Qt::LeftButton);
            });
            return modal.Execute();
        });
        window_->miOptions->trigger();
        // windows_ counts the dialogs this fixture has opened, so each call checks that its own
        // window, not an earlier one, was the options dialog.
        EXPECT_EQ(harness_.Dialogs().WindowNames().value(windows_++), S("TfrmOptions"));
    }

    // What the body grid shows for the amount of a line; the first line is a heading of zero, the second
    // 61904215.88.
    QString ShownAmount(int line = 1) const
    {
        // Finds the column by the TD007 field rather than by position and returns the displayed
        // text, so the comparison sees the formatting the dialog chose.
        TFDBGrid* grid = window_->gdBody1;
        auto* body = static_cast<TdmDouble*>(window_->BaseModule())->cdsBody1;
        const int column = grid->Model()->ColumnOf(body->FieldByName(QStringLiteral("TD007")));
        return grid->model()->index(line, column).data().toString();
    }

    WindowHarness harness_;
    std::unique_ptr<TfrmKtrv31> window_;
    std::shared_ptr<RecordingCounter> counter_;
    int windows_ = 0;
};

TEST_F(OptionsDialogTest, OnlyChangedSettingsAreWrittenAndTheNumberDocumentOnce)
{
    const QString program = window_->Brokers()->ProgramID;
    ASSERT_EQ(program, S("KTRV31"));
    // Each click toggles a box, so "changed and changed back" ends where it began and must write
    // nothing. The four number boxes go out together as one document, so three clicked boxes still
    // make exactly one write. The expected writes show the defaults: colours unticked, every other
    // box ticked.
    const struct {
        const char* name;
        QStringList boxes; // clicked in this order
        QStringList writes;
    } cases[] = {
        {"nothing changed", {}, {}},
        {"changed and changed back", {S("chkKeepOnAdd"), S("chkKeepOnAdd")}, {}},
        {"colours", {S("chkColorManage")}, {program + S("|InputSettings003/IsColorManage|True")}},
        {"fast input", {S("chkFastInput")}, {program + S("|InputSettings004/FastInputEnabled|False")}},
        {"keep on add", {S("chkKeepOnAdd")}, {kAll + S("|InputSettings002/IsKeepOnAdd|False")}},
        {"first page", {S("chkFocusPageOne")}, {kAll + S("|InputSettings001/IsFocusPageOne|False")}},
        {"money thousands", {S("chkMoneyThousand")}, {kAll + S("|.|") + numberDocument(true, true, true, false)}},
        {"three number boxes",
         {S("chkMoneyAutoZero"), S("chkNumberThousand"), S("chkNumberAutoZero")},
         {kAll + S("|.|") + numberDocument(false, false, false, true)}},
    };
    for (const auto& c : cases) {
        // Every case starts from the defaults the server holds for a new user.
        counter_->Writes.clear();
        Options([&](TfrmOptions& dialog) {
            for (const QString& name : c.boxes)
                dialog.findChild<QCheckBox*>(name)->click();
        });
        EXPECT_EQ(counter_->Writes, c.writes) << c.name;
        // Clicking the same boxes again restores the defaults. A single write is expected even for
        // three number boxes, since the number document is written whole.
        if (!c.writes.isEmpty()) {
            // Put back what was written, so the next case starts from the defaults again.
            counter_->Writes.clear();
            Options([&](TfrmOptions& dialog) {
                for (const QString& name : c.boxes)
                    dialog.findChild<QCheckBox*>(name)->click();
            });
            EXPECT_EQ(counter_->Writes.size(), 1) << c.name;
        }
    }
}

TEST_F(OptionsDialogTest, CancelWritesNothingAndChangesNothing)
{
    // Three boxes are changed and the dialog is cancelled: no write reaches the server and the
    // window keeps its defaults, all true.
    Options(
        [](TfrmOptions& dialog) {
            for (QCheckBox* box : {dialog.chkKeepOnAdd, dialog.chkFocusPageOne, dialog.chkMoneyThousand})
                box->click();
        },
        false);
    EXPECT_TRUE(counter_->Writes.isEmpty());
    EXPECT_TRUE(window_->KeepOnAdd);
    EXPECT_TRUE(window_->FocusFirstPage);
    EXPECT_TRUE(window_->BaseModule()->MoneyFieldThousand);
}

TEST_F(OptionsDialogTest, OkHandsTheChoicesToTheWindowAndTheGridShowsAmountsAnew)
{
    const QString before = ShownAmount();
    EXPECT_EQ(before, S("61,904,215.88"));
    Options([](TfrmOptions& dialog) {
        dialog.chkKeepOnAdd->click();
        dialog.chkFocusPageOne->click();
        // Row 1 switches the display page to the money panel, as the last test checks.
        dialog.lstType->setCurrentRow(1);
        dialog.chkMoneyThousand->click();
    });
    EXPECT_FALSE(window_->KeepOnAdd);
    EXPECT_FALSE(window_->FocusFirstPage);
    EXPECT_FALSE(window_->BaseModule()->MoneyFieldThousand);
    // Money auto-zero was not touched, so it stays on.
    EXPECT_TRUE(window_->BaseModule()->MoneyFieldAutoZero);
    // The statement's amounts have decimals of their own: they are shown by the number settings.
    EXPECT_EQ(ShownAmount(), S("61,904,215.88"));
    // The dialog shows what the server now holds.
    bool keepOnAdd = true, focusPageOne = true, moneyThousand = true;
    // The second dialog reads back what the first one wrote, then turns off the quantity thousands
    // separators.
    Options([&](TfrmOptions& dialog) {
        keepOnAdd = dialog.chkKeepOnAdd->isChecked();
        focusPageOne = dialog.chkFocusPageOne->isChecked();
        moneyThousand = dialog.chkMoneyThousand->isChecked();
        dialog.chkNumberThousand->click();
    });
    EXPECT_FALSE(keepOnAdd);
    EXPECT_FALSE(focusPageOne);
    EXPECT_FALSE(moneyThousand);
    EXPECT_FALSE(window_->BaseModule()->QuantityFieldThousand);
    // Without separators the amount loses its commas, and the heading line still shows 0.00
    // because auto-zero is on.
    EXPECT_EQ(ShownAmount(), S("61904215.88"));
    EXPECT_EQ(ShownAmount(0), S("0.00"));
    // With auto-zero off the padding goes: the zero heading becomes "0", while 61904215.88 keeps
    // the two decimals it has of its own.
    Options([&](TfrmOptions& dialog) { dialog.chkNumberAutoZero->click(); });
    EXPECT_EQ(ShownAmount(), S("61904215.88"));
    EXPECT_EQ(ShownAmount(0), S("0"));
}

TEST_F(OptionsDialogTest, AWriteTheServerRefusesIsNotShownAndTheChoiceStillApplies)
{
    // Both clicks lead to a write and each is refused. The dialog gathers two error messages,
    // shows no message box (Requests stays empty) and still applies the choices to the window and
    // the grid.
    counter_->FailWrites = true;
    QStringList errors;
    Options([&](TfrmOptions& dialog) {
        dialog.chkKeepOnAdd->click();
        dialog.chkNumberThousand->click();
        // Qt calls the slots of one signal in the order they were connected, so this runs after
        // any handler the dialog connected earlier to btnOK and copies WriteErrors while the
        // dialog still exists.
        QObject::connect(dialog.btnOK, &QPushButton::clicked, &dialog, [&] { errors = dialog.WriteErrors; });
    });
    EXPECT_EQ(errors, QStringList({S("the setting cannot be kept"), S("the setting cannot be kept")}));
    EXPECT_EQ(counter_->Writes.size(), 2);
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
    EXPECT_FALSE(window_->KeepOnAdd);
    EXPECT_EQ(ShownAmount(), S("61904215.88"));
}

TEST_F(OptionsDialogTest, TheExamplesFollowTheBoxes)
{
    // Auto-zero picks the decimals "0.00" or "0.##" and thousands picks "#,##0" or "###0". For
    // example (false, true) gives "#,##0.##", and 9999999.9 then shows as "9,999,999.9". When
    // padded, the quantity example shows three decimals ("9,999,999.900") against MoneyDigits of 2
    // for money. The dialog is cancelled, so nothing is written.
    const struct {
        bool autoZero, thousand;
        const char* moneyFormat;
        const char* money;
        const char* quantity;
    } cases[] = {
        {true, true, "#,##0.00", "9,999,999.90", "9,999,999.900"},
        {false, true, "#,##0.##", "9,999,999.9", "9,999,999.9"},
        {true, false, "###0.00", "9999999.90", "9999999.900"},
        {false, false, "###0.##", "9999999.9", "9999999.9"},
    };
    Options(
        [&](TfrmOptions& dialog) {
            EXPECT_EQ(dialog.MoneyDigits, 2);
            for (const auto& c : cases) {
                // Only boxes not already in the wanted state are clicked, so each case sets the
                // money and quantity boxes alike from whatever the previous case left.
                for (QCheckBox* box : {dialog.chkMoneyAutoZero, dialog.chkNumberAutoZero})
                    if (box->isChecked() != c.autoZero)
                        box->click();
                for (QCheckBox* box : {dialog.chkMoneyThousand, dialog.chkNumberThousand})
                    if (box->isChecked() != c.thousand)
                        box->click();
                EXPECT_EQ(dialog.MoneyFormat(), QString::fromLatin1(c.moneyFormat));
                EXPECT_EQ(dialog.lblMoneyExample->text(), QString::fromLatin1(c.money));
                EXPECT_EQ(dialog.lblNumberExample->text(), QString::fromLatin1(c.quantity));
            }
        },
        false);
}

TEST_F(OptionsDialogTest, StoredSettingsAreReadByTheirRulesAndUnreadableOnesGiveTheDefaults)
{
    TBrokers& brokers = *window_->Brokers();
    // Writes through the broker's counter call before any dialog opens, so the dialog meets these
    // values as stored settings.
    const auto store = [&](const QString& program, const QString& path, const QString& value) {
        brokers.CallCounter(QStringLiteral("SetUserDefine"),
                            VarArrayOf({brokers.CompanyID, brokers.UserID, program, path, value}));
    };
    // A lower-case "true" counts for the number settings, not for the input settings.
    store(kAll, S("InputSettings002/IsKeepOnAdd"), S("true"));
    store(S("KTRV31"), S("InputSettings003/IsColorManage"), S("True"));
    store(kAll, S("."),
          S("<NumberFieldsSetting Enabled=\"True\"><QuantityFieldAutoZero>false</QuantityFieldAutoZero>"
            "<QuantityFieldThousand>true</QuantityFieldThousand><MoneyFieldAutoZero>TRUE</MoneyFieldAutoZero>"
            "<MoneyFieldThousand>no</MoneyFieldThousand></NumberFieldsSetting>"));
    QList<bool> shown;
    const auto read = [&](TfrmOptions& dialog) {
        shown.clear();
        for (QCheckBox* box :
             {dialog.chkKeepOnAdd, dialog.chkFocusPageOne, dialog.chkColorManage, dialog.chkFastInput,
              dialog.chkNumberAutoZero, dialog.chkNumberThousand, dialog.chkMoneyAutoZero, dialog.chkMoneyThousand})
            shown << box->isChecked();
    };
    Options(read, false);
    // In box order: keep-on-add's "true" is not "True" and reads as false rather than as the
    // default. First page and fast input have nothing stored and keep their default true, and
    // colours was stored "True". In the number document "true" and "TRUE" count as true, while
    // "false" and "no" give false.
    EXPECT_EQ(shown, QList<bool>({false, true, true, true, false, true, true, false}));
    counter_->FailReads = true;
    Options(read, false);
    // With reads failing, every box shows its default: all ticked except colours.
    EXPECT_EQ(shown, QList<bool>({true, true, false, true, true, true, true, true}));
}

TEST_F(OptionsDialogTest, TheDialogHasTwoPagesInChinese)
{
    QString caption;
    QStringList tabs;
    // Each flag starts at the opposite of what is expected, so the assertions fail if drive never
    // ran.
    bool moneyShown = true, numberShown = false, moneyAfter = false, numberAfter = true;
    Options(
        [&](TfrmOptions& dialog) {
            caption = dialog.windowTitle();
            for (int i = 0; i < dialog.pgMain->count(); ++i)
                tabs << dialog.pgMain->tabText(i);
            // The dialog opens on the general page. On the display page, row 0 of lstType shows
            // the number panel and row 1 the money panel, one at a time.
            EXPECT_EQ(dialog.pgMain->currentWidget(), dialog.tsGeneral);
            WindowHarness::Screenshot(&dialog, QStringLiteral("options-general"));
            dialog.pgMain->setCurrentWidget(dialog.tsDisplay);
            numberShown = dialog.pnlNumber->isVisible();
            moneyShown = dialog.pnlMoney->isVisible();
            dialog.lstType->setCurrentRow(1);
            numberAfter = dialog.pnlNumber->isVisible();
            moneyAfter = dialog.pnlMoney->isVisible();
            WindowHarness::Screenshot(&dialog, QStringLiteral("options-display"));
        },
        false);
    EXPECT_EQ(caption, S("选项"));
    EXPECT_EQ(tabs, QStringList({S("常规"), S("显示")}));
    EXPECT_TRUE(numberShown);
    EXPECT_FALSE(moneyShown);
    EXPECT_FALSE(numberAfter);
    EXPECT_TRUE(moneyAfter);
}

} // namespace
