/*
 * Checks TCodeConverter, which turns Chinese text between its GB form (code page 936) and its Big5
 * form (code page 950). Each test builds a converter, either from a client configuration file in a
 * temporary folder or through Configure, and then checks one of its uses: Variant conversion,
 * rewriting a form's component texts and fonts in place, exclusions, message dialogs, and the
 * error raised when the conversion data cannot be loaded. SmallForm gives the widget tree, and kGb
 * and kBig5 are the same term in the two scripts, so each conversion is expected to yield the
 * other constant.
 */
#include "language/CodeConverter.h"
#include "platform/automation/Exceptions.h"
#include "platform/widgets/NamedProperty.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

// The same four-character term in Simplified characters (kGb) and Traditional characters (kBig5).
// The tests expect each one to convert into the other.
const QString kGb = QStringLiteral("合并报表");
const QString kBig5 = QStringLiteral("合併報表");

// A form with one component of each kind a translation rewrites.
struct SmallForm {
    // Every widget has form as its parent, directly or through the status bar. The QWidget member
    // therefore deletes them all, and the pointer fields only observe.
    SmallForm()
    {
        form.setWindowTitle(QStringLiteral("合并报表资料建立"));
        button = named(new QPushButton(QStringLiteral("确定"), &form), "BBOK");
        button->setToolTip(QStringLiteral("保存单据"));
        combo = named(new QComboBox(&form), "cboTC004");
        combo->addItems({QStringLiteral("母公司资料"), QStringLiteral("子公司报送")});
        // Index 1 is selected so that the translation test can check that rewriting the items
        // keeps the selection.
        combo->setCurrentIndex(1);
        memo = named(new QPlainTextEdit(QStringLiteral("备注说明"), &form), "mmRemark");
        label = named(new QLabel(QStringLiteral("报表类别"), &form), "lblTC004");
        view = named(new QTreeWidget(&form), "lvItems");
        view->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("金额")});
        new QTreeWidgetItem(view, {QStringLiteral("资产总计"), QStringLiteral("100")});
        bar = named(new QStatusBar(&form), "sbMain");
        // The panel is a child of the status bar, not of the form. A translation has to go one
        // level below the form's direct children to reach it.
        panel = new QLabel(QStringLiteral("记录数"), bar);
        bar->addWidget(panel);
    }
    // Sets the object name that exclusion lists refer to, such as "BBOK" and "lblTC004", and
    // returns the widget, so a widget can be created and named in one expression.
    template <class T> T* named(T* w, const char* name)
    {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    QWidget form;
    QPushButton* button;
    QComboBox* combo;
    QPlainTextEdit* memo;
    QLabel* label;
    QTreeWidget* view;
    QStatusBar* bar;
    QLabel* panel;
};

// The converter's Qt parent is owner, which deletes it. With these arguments and both kinds at 2,
// the tests expect GB text to come out as Big5 for the UI and to go back to GB for text and data.
TCodeConverter* big5Converter(QObject* owner)
{
    auto* c = new TCodeConverter(owner);
    c->Configure(QStringLiteral("936"), QStringLiteral("950"), QStringLiteral("936"), 2, 2);
    return c;
}

} // namespace

// No Configure call is made, so the code pages and kinds below are expected to come from
// CadrelleC.ini, which is found through the scoped registry's installation key. UICodePage=950
// with DBCodePage=936 should give kind 2 for both display and data, a translator, and the object
// name QvConverter.
TEST(CodeConverter, KindsComeFromTheClientConfiguration)
{
    test::TempDir dir;
    dir.Write(QStringLiteral("client/CadrelleC.ini"), "[CodePage]\nUICodePage=950\nDBCodePage=936\n");
    test::ScopedRegistry registry(dir, test::InstallationKey(dir.FilePath(QStringLiteral("client"))));
    TCodeConverter converter;
    EXPECT_EQ(converter.UICodePage(), QStringLiteral("950"));
    EXPECT_EQ(converter.DisplayKind(), 2);
    EXPECT_EQ(converter.DataKind(), 2);
    EXPECT_NE(converter.Translator(), nullptr);
    EXPECT_EQ(converter.objectName(), QStringLiteral("QvConverter"));
}

TEST(CodeConverter, VariantConversionsReachEveryText)
{
    QObject owner;
    TCodeConverter* c = big5Converter(&owner);
    EXPECT_EQ(c->ConvertTextToUi(kGb), Variant(kBig5));
    EXPECT_EQ(c->ConvertUiToText(kBig5), Variant(kGb));
    EXPECT_EQ(c->ConvertDataToUi(kGb), Variant(kBig5));
    EXPECT_EQ(c->ConvertUiToData(kBig5), Variant(kGb));
    // Non-texts come back unchanged.
    EXPECT_EQ(c->ConvertUiToText(42), Variant(42));
    // Null and empty Variants keep their kind; they are not turned into empty strings.
    EXPECT_TRUE(VarIsNull(c->ConvertTextToUi(VarNull())));
    EXPECT_TRUE(VarIsEmpty(c->ConvertTextToUi(VarEmpty())));
    // Nested one-dimensional arrays and every cell of a two-dimensional one.
    const Variant nested = c->ConvertTextToUi(VarArrayOf({kGb, 7, VarArrayOf({kGb})}));
    EXPECT_EQ(nested, VarArrayOf({kBig5, 7, VarArrayOf({kBig5})}));
    // A two-dimensional array in which only cells (0,0), (0,1) and (1,1) are written. Cell (1,0)
    // stays unset, and the last check expects it to come back empty.
    Variant grid = VarArrayCreate(1, 1);
    VarArrayPut(grid, kBig5, 0, 0);
    VarArrayPut(grid, 3.5, 0, 1);
    VarArrayPut(grid, kBig5, 1, 1);
    const Variant back = c->ConvertUiToText(grid);
    EXPECT_EQ(VarArrayGet(back, 0, 0), Variant(kGb));
    EXPECT_EQ(VarArrayGet(back, 0, 1), Variant(3.5));
    EXPECT_EQ(VarArrayGet(back, 1, 1), Variant(kGb));
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(back, 1, 0)));
}

// With both kinds at 0 no translator is made and Variant conversions return their input unchanged.
// ToBig5 and ToGB still convert, and a null string stays null.
TEST(CodeConverter, KindZeroConvertsNothing)
{
    QObject owner;
    auto* c = new TCodeConverter(&owner);
    c->Configure(QStringLiteral("936"), QStringLiteral("936"), QStringLiteral("936"), 0, 0);
    EXPECT_EQ(c->Translator(), nullptr);
    EXPECT_EQ(c->ConvertTextToUi(kGb), Variant(kGb));
    // Direct conversions do not depend on the kinds.
    EXPECT_EQ(c->ToBig5(kGb), kBig5);
    EXPECT_EQ(c->ToGB(kBig5), kGb);
    EXPECT_EQ(c->ToBig5(QString()), QString());

    SmallForm f;
    c->TranslateComponents(&f.form);
    EXPECT_EQ(f.button->text(), QStringLiteral("确定"));
    // Style stays at 2 because nothing was translated; after a real translation the tests expect
    // 3.
    EXPECT_EQ(GetOrdProp(f.combo, QStringLiteral("Style")), 2);
}

// Display kind 0 with data kind 1 and 950 as the third code page. Data going to the UI is
// converted from Big5 to GB, while text going to the UI is not, so the data kind acts
// independently of the display kind.
TEST(CodeConverter, DataKindAloneStillConverts)
{
    QObject owner;
    auto* c = new TCodeConverter(&owner);
    c->Configure(QStringLiteral("936"), QStringLiteral("936"), QStringLiteral("950"), 0, 1);
    EXPECT_EQ(c->ConvertDataToUi(kBig5), Variant(kGb));
    EXPECT_EQ(c->ConvertTextToUi(kGb), Variant(kGb));
}

TEST(CodeConverter, TranslatingAFormRewritesItsTextsAndFonts)
{
    SmallForm f;
    // The converter's parent is the form, so it is deleted with the form. The checks cover each
    // kind of component in turn: button text and tooltip, combo items with the selection kept,
    // memo, label, tree header and items, and the panel nested in the status bar.
    TCodeConverter* c = big5Converter(&f.form);
    c->TranslateComponents(&f.form);
    EXPECT_EQ(f.button->text(), QStringLiteral("確定"));
    EXPECT_EQ(f.button->toolTip(), QStringLiteral("保存單據"));
    EXPECT_EQ(f.combo->itemText(0), QStringLiteral("母公司資料"));
    EXPECT_EQ(f.combo->currentIndex(), 1);
    EXPECT_EQ(GetOrdProp(f.combo, QStringLiteral("Style")), 3); // owner-drawn list
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("備註說明"));
    EXPECT_EQ(f.label->text(), QStringLiteral("報表類別"));
    EXPECT_EQ(f.view->headerItem()->text(0), QStringLiteral("項目"));
    EXPECT_EQ(f.view->topLevelItem(0)->text(0), QStringLiteral("資產總計"));
    EXPECT_EQ(f.panel->text(), QStringLiteral("記錄數"));
    EXPECT_EQ(f.label->font().families().value(0), QStringLiteral("SimSun"));
    // 136 is the Windows Big5 charset value. The label also takes the SimSun family.
    EXPECT_EQ(GetOrdProp(f.label, QStringLiteral("Font.Charset")), 136);
    // The caption is converted only on a Big5 system.
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("合并报表资料建立"));
    // Only after reconfiguring with 950 as the first code page does ConvertCaption change the
    // window title.
    c->Configure(QStringLiteral("950"), QStringLiteral("950"), QStringLiteral("936"), 2, 2);
    c->ConvertCaption(&f.form);
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("合併報表資料建立"));
}

// A GB interface on a Big5 system: the caption is converted for the system, the texts stay GB
// and every component takes the GB font.
TEST(CodeConverter, KindFourKeepsTheTextsButSetsCaptionAndFonts)
{
    SmallForm f;
    auto* c = new TCodeConverter(&f.form);
    // Kind 4 still creates a translator, even though it leaves the component texts in GB.
    c->Configure(QStringLiteral("950"), QStringLiteral("936"), QStringLiteral("936"), 4, 0);
    EXPECT_NE(c->Translator(), nullptr);
    c->TranslateComponents(&f.form);
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("合併報表資料建立"));
    EXPECT_EQ(f.button->text(), QStringLiteral("确定"));
    EXPECT_EQ(f.combo->itemText(0), QStringLiteral("母公司资料"));
    EXPECT_EQ(f.label->text(), QStringLiteral("报表类别"));
    EXPECT_EQ(f.view->headerItem()->text(0), QStringLiteral("项目"));
    EXPECT_EQ(f.view->topLevelItem(0)->text(0), QStringLiteral("资产总计"));
    EXPECT_EQ(f.label->font().families().value(0), QStringLiteral("SimSun"));
    // 134 is the Windows GB2312 charset value, against 136 in the Big5 translation.
    EXPECT_EQ(GetOrdProp(f.label, QStringLiteral("Font.Charset")), 134);
    EXPECT_EQ(GetOrdProp(f.combo, QStringLiteral("Style")), 3);

    // The title is reset to GB to show that ConvertCaption alone converts it again.
    f.form.setWindowTitle(QStringLiteral("合并报表资料建立"));
    c->ConvertCaption(&f.form);
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("合併報表資料建立"));
}

TEST(CodeConverter, ExclusionsLeaveComponentsOrPropertiesAlone)
{
    SmallForm f;
    TCodeConverter* c = big5Converter(&f.form);
    f.label->setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
    // Exclusions are given as a Variant array. A plain name excludes the whole component. A nested
    // array holding a name and property names excludes only those properties of that component.
    c->TranslateForm(
        &f.form,
        VarArrayOf({QStringLiteral("lblTC004"), VarArrayOf({QStringLiteral("BBOK"), QStringLiteral("Caption")})}),
        false);
    ASSERT_EQ(c->Exclusions().size(), 2);
    // Each exclusion is kept as one string: a component name alone, or a name and a property
    // joined by the \x03 character.
    EXPECT_EQ(c->Exclusions().at(1), QStringLiteral("BBOK\x03") + QStringLiteral("Caption"));
    // Named without properties: untouched, but its font no longer follows the form.
    EXPECT_EQ(f.label->text(), QStringLiteral("报表类别"));
    EXPECT_EQ(GetOrdProp(f.label, QStringLiteral("ParentFont")), 0);
    // Named with "Caption": everything but the caption.
    EXPECT_EQ(f.button->text(), QStringLiteral("确定"));
    EXPECT_EQ(f.button->toolTip(), QStringLiteral("保存單據"));
    // Others as usual.
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("備註說明"));
}

TEST(CodeConverter, MessageDialogsTakeTheOwnersCaptionAndFont)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("合并报表资料建立"));
    auto* c = new TCodeConverter(&form);
    c->Configure(QStringLiteral("936"), QStringLiteral("936"), QStringLiteral("936"), 0, 0);
    // The scripted presenter answers each dialog with the queued result and records every request,
    // so the caption, text, font and buttons that were shown can be checked.
    test::ScopedScript dialogs;
    dialogs.Answer(dialogs::mrNo);
    EXPECT_EQ(c->ShowMessageDialog(QStringLiteral("是否删除?"), dialogs::MessageKind::Confirmation,
                                   {dialogs::mrYes, dialogs::mrNo}),
              dialogs::mrNo);
    const dialogs::MessageBoxRequest& r = dialogs.Requests().at(0);
    EXPECT_EQ(r.caption, QStringLiteral("合并报表资料建立"));
    // In the GB configuration the text is expected with six trailing spaces. The Big5 request
    // below expects "x" with nothing added.
    EXPECT_EQ(r.text, QStringLiteral("是否删除?      "));
    EXPECT_EQ(r.fontName, QStringLiteral("SimSun"));
    EXPECT_EQ(r.charset, 134);
    ASSERT_EQ(r.buttons.size(), 2);
    // The first button given, Yes, is the one marked as default.
    EXPECT_TRUE(r.buttons[0].isDefault);

    c->Configure(QStringLiteral("950"), QStringLiteral("950"), QStringLiteral("936"), 2, 2);
    dialogs.Answer(dialogs::mrOk);
    c->ShowMessageDialog(QStringLiteral("x"), dialogs::MessageKind::Error, {dialogs::mrOk});
    EXPECT_EQ(dialogs.Requests().at(1).text, QStringLiteral("x"));
    EXPECT_EQ(dialogs.Requests().at(1).charset, 136);
}

TEST(CodeConverter, MissingConversionDataFailsTheFormThatNeedsIt)
{
    test::TempDir dir;
    // QRV_OPENCC_DIR points at a folder that does not exist, so a configuration that converts
    // cannot load its data.
    const test::ScopedEnv opencc("QRV_OPENCC_DIR", dir.FilePath(QStringLiteral("none")).toLocal8Bit());
    QObject owner;
    auto* c = new TCodeConverter(&owner);
    try {
        c->Configure(QStringLiteral("936"), QStringLiteral("950"), QStringLiteral("936"), 2, 2);
        // The test passes only if Configure itself throws; a converter that is created without its
        // data is a failure.
        ADD_FAILURE() << "a converter without its data must not be created";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Load Library "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" Error!")));
    }
    // Without conversions the same folder is never needed.
    EXPECT_NO_THROW(c->Configure(QStringLiteral("936"), QStringLiteral("936"), QStringLiteral("936"), 0, 0));
}
