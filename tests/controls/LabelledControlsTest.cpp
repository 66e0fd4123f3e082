/*
 * Tests the data-bound labelled controls, the lookup buttons that ask their window for a lookup,
 * and the glyph-numbered speed button. Each test builds controls on a page or a LookupWindow and
 * sets properties through the named-property helpers (SetPropValue, SetOrdProp, SetStrProp). It
 * then checks the geometry, the state or the lookup events the controls produce. The glyph tests
 * swap in a TwoGlyphs library with TGlyphLibrary::Install and put the previous one back before
 * checking. ScopedScript supplies the answers to any message dialog a control raises and records
 * what was shown.
 */
#include "controls/F2Button.h"
#include "controls/F2LookupEvent.h"
#include "controls/GSpdBtn.h"
#include "controls/GlyphLibrary.h"
#include "controls/QvcEdit.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/NamedProperty.h"
#include "tests/platform/dataset/DocumentFixture.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/WindowHarness.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qrv;
using qrv::test::ScopedScript;

namespace {

// Converts UTF-8 literals so the Chinese captions and messages compare equal to the controls'
// QString values.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// A window that records the lookup messages its controls send it; its edits are bound to the
// first document's number.
struct LookupWindow : QWidget {
    // The fixture documents are opened before the source is bound to their head, so the edits made
    // by Edit() find field TC003 on a live dataset.
    LookupWindow()
    {
        resize(420, 220);
        docs.Open();
        source.SetDataSet(docs.head);
    }
    // Every edit is placed at x 80, 100 wide and 22 high; only y varies, so several edits stack
    // without overlapping. The window owns each edit as its parent.
    TQvBtnDBEdit* Edit(int y)
    {
        auto* edit = new TQvBtnDBEdit(this);
        edit->SetDataSource(&source);
        edit->SetDataField(QStringLiteral("TC003"));
        edit->setGeometry(80, y, 100, 22);
        return edit;
    }
    dataset::test::Documents docs{1, 1};
    dataset::DataSource source;
    // Records the control carried by each lookup event in arrival order and still passes every
    // event on to QWidget, so normal handling is kept.
    bool event(QEvent* e) override
    {
        if (e->type() == TF2LookupEvent::EventType())
            asked << static_cast<TF2LookupEvent*>(e)->Control();
        return QWidget::event(e);
    }
    QList<QWidget*> asked;
};

// One row of the placement table: a LabelPosition name, a LabelSpacing value and the label's
// expected top-left corner.
struct PlacementCase {
    const char* position;
    int spacing;
    QPoint label; // control at (100, 50), 120 x 21; label 40 x 13
};

class LabelPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(LabelPlacement, TheLabelStandsBesideTheControlAsItsPositionSays)
{
    const PlacementCase c = GetParam();
    QWidget page;
    auto* edit = new TQvDBEdit(&page);
    // The label is sized before the control's geometry is set, so the placement worked out from
    // that geometry uses 40 x 13.
    edit->BoundLabel().Label()->resize(40, 13);
    ASSERT_TRUE(SetPropValue(edit, S("LabelPosition"), S(c.position)));
    SetOrdProp(edit, S("LabelSpacing"), c.spacing);
    edit->setGeometry(100, 50, 120, 21);
    page.show();
    EXPECT_EQ(edit->BoundLabel().Label()->geometry(), QRect(c.label, QSize(40, 13)));
    // It follows the control when it moves.
    edit->move(110, 60);
    // Moving by (10, 10) must shift the label by the same amount, so the label tracks the
    // control's moves and not just its first placement.
    EXPECT_EQ(edit->BoundLabel().Label()->geometry(), QRect(c.label + QPoint(10, 10), QSize(40, 13)));
}

// Left: 100 - 40 - 4 = 56, and y = 50 + (21 - 13) / 2 = 54. Right: 100 + 120 + 4 = 224. Above: 50
// - 13 - 4 = 33. Below: 50 + 21 + 4 = 75. A spacing of 0 above gives 50 - 13 = 37.
INSTANTIATE_TEST_SUITE_P(Controls, LabelPlacement,
                         ::testing::Values(PlacementCase{"lpLeft", 4, {56, 54}}, PlacementCase{"lpRight", 4, {224, 54}},
                                           PlacementCase{"lpAbove", 4, {100, 33}},
                                           PlacementCase{"lpBelow", 4, {100, 75}},
                                           // A negative spacing is ignored: the default 4 stays.
                                           PlacementCase{"lpLeft", -3, {56, 54}},
                                           PlacementCase{"lpAbove", 0, {100, 37}}));

TEST(LabelledControls, EachOwnsOneEmptyLabelNamedEditLabelThatFocusesIt)
{
    QWidget page;
    TQvDBEdit edit(&page);
    TQvBtnDBEdit btnEdit(&page);
    TQvDBComboBox dbCombo(&page);
    TQvComboBox combo(&page);
    // All four control kinds are reached through the shared TLabelledControl interface. A failed
    // cast or a missing label stops the test at the ASSERT.
    for (QWidget* control : std::initializer_list<QWidget*>{&edit, &btnEdit, &dbCombo, &combo}) {
        auto* label = dynamic_cast<TLabelledControl*>(control)->BoundLabel().Label();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->objectName(), S("EditLabel"));
        EXPECT_EQ(label->text(), QString());
        // The buddy is the control itself, so the label's mnemonic moves focus to that control.
        EXPECT_EQ(label->buddy(), control);
        EXPECT_EQ(GetPropValue(control, S("Caption")), QString());
        EXPECT_EQ(GetPropValue(control, S("LabelPosition")), S("lpLeft"));
        EXPECT_EQ(GetOrdProp(control, S("LabelSpacing")), 4);
    }
    // A freed label is forgotten.
    delete edit.BoundLabel().Label();
    // After its label is deleted, the control holds no dangling pointer. Setting Caption then does
    // nothing, and Caption reads back empty.
    EXPECT_EQ(edit.BoundLabel().Label(), nullptr);
    SetStrProp(&edit, S("Caption"), S("年度"));
    EXPECT_EQ(GetPropValue(&edit, S("Caption")), QString());
}

TEST(LabelledControls, TheLabelAndTheButtonFollowParentEnabledAndVisible)
{
    QWidget first;
    QWidget second;
    auto* edit = new TQvBtnDBEdit(&first);
    SetStrProp(edit, S("Caption"), S("币别"));
    edit->setGeometry(80, 20, 100, 22);
    first.show();
    QLabel* label = edit->BoundLabel().Label();
    TGSpeedButton* button = edit->Button();
    EXPECT_EQ(button->objectName(), S("F2Button"));
    EXPECT_EQ(button->GlyphIndex(), 8);
    EXPECT_TRUE(button->autoRaise());
    // The edit's right edge is 80 + 100 = 180, and the default spacing of 2 puts the button at
    // 182. The button is square at the edit's height of 22. With ButtonSpacing 5 it moves to 185.
    EXPECT_EQ(button->geometry(), QRect(182, 20, 22, 22));
    SetOrdProp(edit, S("ButtonSpacing"), 5);
    EXPECT_EQ(button->geometry(), QRect(185, 20, 22, 22));

    edit->setEnabled(false);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    edit->setEnabled(true);
    EXPECT_TRUE(label->isEnabled());
    EXPECT_TRUE(button->isEnabled());

    edit->hide();
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(button->isHidden());
    edit->show();
    EXPECT_FALSE(label->isHidden());
    EXPECT_FALSE(button->isHidden());

    // Reparenting the edit takes the label and the button along to the new parent.
    edit->setParent(&second);
    EXPECT_EQ(label->parentWidget(), &second);
    EXPECT_EQ(button->parentWidget(), &second);
    // Qt hides a widget when its parent changes, so both the new parent and the edit must be shown
    // again before visibility is checked.
    second.show();
    edit->show();
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(button->isVisible());
}

TEST(LookupButtons, TheButtonAsksTheWindowForTheLookupOfItsEdit)
{
    LookupWindow window;
    auto* edit = window.Edit(20);
    auto* other = new QLineEdit(&window);
    other->setGeometry(80, 60, 100, 22);
    window.show();
    // Clicks and focus changes only take effect once the window is exposed and active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    other->setFocus();

    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    ASSERT_EQ(window.asked.size(), 1);
    EXPECT_EQ(window.asked.first(), edit);
    EXPECT_EQ(window.focusWidget(), edit);

    // OnDialog takes the click instead.
    QList<TQvBtnDBEdit*> dialogs;
    // With OnDialog set, the click calls it with the edit as sender, and no lookup event reaches
    // the window. The count of lookup requests stays at 1.
    edit->OnDialog = [&](TQvBtnDBEdit* sender) { dialogs << sender; };
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    EXPECT_EQ(dialogs, QList<TQvBtnDBEdit*>{edit});
    EXPECT_EQ(window.asked.size(), 1);
}

TEST(LookupButtons, AReadOnlyOrUnfocusableEditAsksForNothing)
{
    LookupWindow window;
    auto* readOnly = window.Edit(20);
    readOnly->SetReadOnly(true);
    auto* unfocusable = window.Edit(60);
    unfocusable->setFocusPolicy(Qt::NoFocus);
    auto* plain = new QLineEdit(&window);
    plain->setGeometry(80, 100, 100, 22);
    auto* f2 = new TF2Button(&window);
    f2->SetF2Control(plain);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();

    // A read-only edit and an edit with no focus policy both ignore their button, and so does a
    // free button whose control is disabled. The free button only asks once its control is enabled
    // again.
    QTest::mouseClick(readOnly->Button(), Qt::LeftButton);
    QTest::mouseClick(unfocusable->Button(), Qt::LeftButton);
    EXPECT_TRUE(window.asked.isEmpty());
    plain->setEnabled(false);
    QTest::mouseClick(f2, Qt::LeftButton);
    EXPECT_TRUE(window.asked.isEmpty());
    plain->setEnabled(true);
    QTest::mouseClick(f2, Qt::LeftButton);
    EXPECT_EQ(window.asked, QList<QWidget*>{plain});
}

TEST(LookupButtons, TheFreeButtonStandsSquareBesideItsEditAndServesItAlone)
{
    ScopedScript script;
    QWidget page;
    auto* edit = new QLineEdit(&page);
    edit->setGeometry(50, 30, 120, 24);
    TF2Button first(&page);
    page.show();
    EXPECT_EQ(first.GlyphIndex(), 8);
    EXPECT_TRUE(first.autoRaise());
    ASSERT_TRUE(first.SetF2Control(edit));
    // The edit ends at 50 + 120 = 170, so a default gap of 2 gives x 172. The button is square at
    // the edit's height of 24. With Gap 6 it sits at 176, and it follows the edit down to y 70.
    EXPECT_EQ(first.geometry(), QRect(172, 30, 24, 24));
    SetOrdProp(&first, S("Gap"), 6);
    EXPECT_EQ(first.geometry(), QRect(176, 30, 24, 24));
    edit->move(50, 70);
    EXPECT_EQ(first.geometry(), QRect(176, 70, 24, 24));

    TF2Button second(&page);
    // The dialog answer is queued before the call that raises the error, because the refusal shows
    // its message while SetF2Control runs.
    script.Answer(dialogs::mrOk);
    EXPECT_FALSE(second.SetF2Control(edit));
    EXPECT_EQ(second.F2Control(), nullptr);
    EXPECT_EQ(script.Texts(), QStringList{S("不能同时有两个 F2Button 指到同一个 Edit.")});
    EXPECT_EQ(script.Requests().first().kind, dialogs::MessageKind::Error);
}

// A glyph library with two glyphs of two images each, or one that fails.
struct TwoGlyphs : TGlyphLibrary {
    bool fail = false;
    int MaxBmpId() const override { return 2; }
    QPixmap LoadBmp(int) const override
    {
        if (fail)
            throw std::runtime_error("no bitmap file");
        QPixmap bmp(32, 16);
        bmp.fill(Qt::red);
        return bmp;
    }
};

struct GlyphCase {
    int index;
    bool glyph;
    const char* caption;
};

class Glyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Glyphs, ANumberOutsideTheLibraryLeavesTheNumberAsCaption)
{
    const GlyphCase c = GetParam();
    const auto library = std::make_shared<TwoGlyphs>();
    const auto previous = TGlyphLibrary::Install(library);
    TGSpeedButton button;
    // A valid glyph is set first, so each case also shows whether an out-of-range number clears
    // the glyph already there.
    button.SetGlyphIndex(1);
    SetOrdProp(&button, S("GlyphIndex"), c.index);
    TGlyphLibrary::Install(previous);
    EXPECT_EQ(button.HasGlyph(), c.glyph);
    EXPECT_EQ(button.icon().isNull(), !c.glyph);
    EXPECT_EQ(button.text(), S(c.caption));
    EXPECT_EQ(button.NumGlyphs(), c.glyph ? 2 : 0);
}

// Index 2 is within the library, so the button gets an icon and no text. Index 3 is above MaxBmpId
// and index 0 is below 1, so both leave no icon and show the number itself as the caption.
INSTANTIATE_TEST_SUITE_P(Controls, Glyphs,
                         ::testing::Values(GlyphCase{2, true, ""}, GlyphCase{3, false, "3"}, GlyphCase{0, false, "0"}));

TEST(Glyphs, AFailingLibraryIsReportedAndLeavesNoGlyph)
{
    ScopedScript script;
    const auto library = std::make_shared<TwoGlyphs>();
    library->fail = true;
    const auto previous = TGlyphLibrary::Install(library);
    TGSpeedButton button;
    script.Answer(dialogs::mrOk);
    // LoadBmp throws here. The button reports the failure through an error dialog, answered with
    // mrOk, and then falls back to the number caption "2".
    button.SetGlyphIndex(2);
    TGlyphLibrary::Install(previous);
    EXPECT_EQ(script.Texts(), QStringList{S("读取 BMP 发生错误")});
    EXPECT_FALSE(button.HasGlyph());
    EXPECT_EQ(button.text(), S("2"));
}

} // namespace
