/*
 * Checks WindowHarness itself on a small currency window. The harness is attached to the window's
 * brokers and then drives an F2 lookup, Enter validation and Chinese input. TCurrencyWindow
 * filters key presses on its code edit and runs F2 and Enter through RunCommand, which calls
 * lookup or check. Both of those go through the window's TBrokers, whose Owner is the window. The
 * test queues the lookup row and the message answers before pressing the keys that need them.
 */
#include "forms/CommandRunner.h"
#include "forms/Form.h"
#include "runtime/OwnerForm.h"
#include "server/Brokers.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::S;
using qrv::test::WindowHarness;

namespace {

// A small window of the kind the document forms are: a currency code with F2 for its lookup, checked
// against the company's currencies on Enter, its name shown beside it, and a remark.
class TCurrencyWindow : public TForm, public TOwnerForm {
public:
    // The brokers are parented to the window, and Owner is set once the child widgets exist.
    explicit TCurrencyWindow(QWidget* owner = nullptr) : TForm(owner), brokers(new TBrokers(this))
    {
        setObjectName(QStringLiteral("frmCurrency"));
        SetCaption(S("币种测试"));
        resize(360, 110);
        auto* caption = new QLabel(S("币种"), this);
        caption->setGeometry(12, 14, 40, 22);
        code = new QLineEdit(this);
        code->setObjectName(QStringLiteral("edTC005"));
        code->setGeometry(56, 14, 80, 22);
        name = new QLabel(this);
        name->setObjectName(QStringLiteral("lblTC005Name"));
        name->setGeometry(144, 14, 200, 22);
        auto* remarkCaption = new QLabel(S("备注"), this);
        remarkCaption->setGeometry(12, 50, 40, 22);
        remark = new QLineEdit(this);
        remark->setObjectName(QStringLiteral("edTC010"));
        remark->setGeometry(56, 50, 288, 22);
        code->installEventFilter(this);
        brokers->Owner = this;
    }

    // Through the owner interface the window reports its native handle and caption and grants
    // every power.
    qlonglong WindowHandle() const override { return qlonglong(winId()); }
    QString FormCaption() const override { return Caption(); }
    bool HasPower(int) const override { return true; }

    TBrokers* brokers;
    QLineEdit* code;
    QLabel* name;
    QLineEdit* remark;

protected:
    // F2, Return and Enter on the code edit are consumed, so the line edit never receives them;
    // other keys and widgets go to TForm.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == code && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_F2) {
                RunCommand(objectName(), [this] { lookup(); });
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The focus moves to the remark only when the code checks out; otherwise it stays
                // on the code edit.
                RunCommand(objectName(), [this] {
                    if (check())
                        remark->setFocus();
                });
                return true;
            }
        }
        return TForm::eventFilter(watched, event);
    }

private:
    // Opens the CMSMF lookup seeded with the typed code. If the result is not an array nothing
    // changes; otherwise columns 0 and 1 of row 0 become the code and the name.
    void lookup()
    {
        const Variant rows = brokers->OpenLookup(QStringLiteral("CMSMF"), QStringLiteral("01"), Variant(), false,
                                                 code->text(), WindowHandle(), false, {}, {}, {});
        if (!VarIsArray(rows))
            return;
        code->setText(VarToStr(VarArrayGet(VarArrayGet(rows, 0), 0)));
        name->setText(VarToStr(VarArrayGet(VarArrayGet(rows, 0), 1)));
    }
    // On failure the name is cleared and E 000001 is shown with the currency caption as its
    // argument. On success the name is column 0 of the found value.
    bool check()
    {
        Variant found;
        if (!brokers->CheckValue(QStringLiteral("CMSMF"), QStringLiteral("01"), found, VarArrayOf({code->text()}))) {
            name->clear();
            brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("000001"), {S("币种")});
            return false;
        }
        name->setText(VarToStr(VarArrayGet(found, 0)));
        return true;
    }
};

} // namespace

TEST(WindowHarness, DrivesAWindowAgainstTheDemoCompany)
{
    WindowHarness harness;
    std::unique_ptr<TCurrencyWindow> window(CreateForm<TCurrencyWindow>());
    harness.Attach(*window->brokers);
    WindowHarness::Show(window.get());

    // F2 opens the company's currencies; the user picks Hong Kong dollars.
    WindowHarness::Focus(window.get(), QStringLiteral("edTC005"));
    harness.PickLookupRow(QStringLiteral("HKD"));
    WindowHarness::Press(window.get(), Qt::Key_F2);
    EXPECT_EQ(window->code->text(), QStringLiteral("HKD"));
    EXPECT_EQ(window->name->text(), S("港币"));
    // The F2 lookup is the only window raised so far.
    EXPECT_EQ(harness.Dialogs().WindowNames(), QStringList{QStringLiteral("F2GetData")});

    // A code the company does not have is refused with the catalogue's message, and the focus stays.
    WindowHarness::Type(window.get(), QStringLiteral("edTC005"), QStringLiteral("XYZ"));
    harness.AnswerMessage(QStringLiteral("E"), QStringLiteral("000001"), dialogs::mrOk);
    WindowHarness::Press(window.get(), Qt::Key_Return);
    // Exactly one message box was raised, and it carries the window's caption.
    ASSERT_EQ(harness.Dialogs().Requests().size(), 1);
    EXPECT_EQ(harness.Dialogs().Requests()[0].caption, S("币种测试"));
    EXPECT_TRUE(window->code->hasFocus());
    EXPECT_TRUE(window->name->text().isEmpty());

    // A known code moves on to the remark, where Chinese text arrives through the input method.
    WindowHarness::Type(window.get(), QStringLiteral("edTC005"), QStringLiteral("USD"));
    WindowHarness::Press(window.get(), Qt::Key_Return);
    EXPECT_TRUE(window->remark->hasFocus());
    WindowHarness::Type(window.get(), QStringLiteral("edTC010"), S("年度合并"));
    EXPECT_EQ(window->remark->text(), S("年度合并"));

    const QImage picture = WindowHarness::Screenshot(window.get(), QStringLiteral("window-harness"));
    // The screenshot is in device pixels, so its size is the window size times the pixel ratio.
    EXPECT_EQ(picture.size(), window->size() * window->devicePixelRatio());
}
