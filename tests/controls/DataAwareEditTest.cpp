/*
 * Tests the data-aware edits and the combo box on a head page bound through a DataSource to the
 * head data set of the fixture documents. HeadPage builds the page, names each control after its
 * field so that layout documents can find it, and shows it. Each test then types, clicks or moves
 * the record, and checks both the widget and the field value. Typed text stays in the edit, with
 * the data set in Edit state, until Return or leaving the edit posts it to the field, where
 * OnValidate can refuse it.
 */
#include "controls/GSpdBtn.h"
#include "controls/QvcEdit.h"
#include "layout/MT_Doc.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/NamedProperty.h"
#include "tests/platform/dataset/DocumentFixture.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TypeText.h"
#include "tests/support/WindowHarness.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qrv;
using qrv::dataset::ClientDataSet;
using qrv::dataset::DataSetState;
using qrv::test::ScopedScript;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// A head page over the first document: year and remark edits, a category combo, a lookup edit.
struct HeadPage {
    // The page is shown and activated before any test types, because key clicks and focus changes
    // need an exposed, active window.
    HeadPage()
    {
        docs.Open();
        source.SetDataSet(docs.head);
        page.resize(460, 200);
        year = place(new TQvDBEdit(&page), "TC001", "合并报表年度", 110, 20);
        number = place(new TQvBtnDBEdit(&page), "TC003", "报表编号", 110, 55);
        remark = place(new TQvDBEdit(&page), "TC008", "备注", 110, 90);
        category = new TQvDBComboBox(&page);
        category->setObjectName(S("cboTC004"));
        // Each item is the shown text and the stored value joined by a tab, so "母公司" stands for
        // "1".
        category->SetMappedItems({S("母公司\t1"), S("子公司上报\t2")});
        category->SetDataSource(&source);
        category->SetDataField(S("TC004"));
        SetStrProp(category, S("Caption"), S("类别"));
        category->setGeometry(110, 125, 140, 24);
        other = new QLineEdit(&page);
        other->setGeometry(110, 160, 140, 24);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
    }
    // Names the edit "ed" plus the field, for example edTC008, which is the ID that layout
    // documents use for it.
    template <class Edit> Edit* place(Edit* edit, const char* field, const char* caption, int x, int y)
    {
        edit->setObjectName(S("ed") + S(field));
        edit->SetDataSource(&source);
        edit->SetDataField(S(field));
        SetStrProp(edit, S("Caption"), S(caption));
        edit->setGeometry(x, y, 140, 24);
        return edit;
    }
    ClientDataSet* Head() const { return docs.head; }
    // Reads the field of the current head record as a string.
    QString Value(const char* field) const { return docs.head->FieldByName(S(field))->AsString(); }

    dataset::test::Documents docs{3, 1};
    dataset::DataSource source;
    QWidget page;
    TQvDBEdit* year = nullptr;
    TQvBtnDBEdit* number = nullptr;
    TQvDBEdit* remark = nullptr;
    TQvDBComboBox* category = nullptr;
    QLineEdit* other = nullptr;
};

TEST(DataAwareEdits, ShowTheirFieldAndFollowTheCurrentRecord)
{
    HeadPage p;
    EXPECT_EQ(p.year->text(), S("2026"));
    EXPECT_EQ(p.number->text(), S("11001"));
    EXPECT_EQ(p.category->currentText(), S("母公司"));
    // Moving to record 2 refreshes the bound edits without any event from the page.
    p.Head()->SetRecNo(2);
    EXPECT_EQ(p.number->text(), S("11002"));
    EXPECT_EQ(p.year->DataField(), S("TC001"));
    EXPECT_EQ(GetPropValue(p.year, S("DataField")), S("TC001"));
    EXPECT_TRUE(p.year->HasDataSet());
}

TEST(DataAwareEdits, WhatIsTypedReachesTheFieldOnExitAndOnEnter)
{
    HeadPage p;
    const QString was = p.Value("TC008");
    p.remark->setFocus();
    QTest::keyClick(p.remark, Qt::Key_End);
    qrv::test::TypeText(p.remark, S("年末调整"));
    EXPECT_EQ(p.Head()->State(), DataSetState::Edit);
    // Typing puts the data set in Edit state, but the field keeps its old value until the edit
    // posts.
    EXPECT_EQ(p.Value("TC008"), was);
    QTest::keyClick(p.remark, Qt::Key_Return);
    EXPECT_EQ(p.Value("TC008"), was + S("年末调整"));

    QTest::keyClick(p.remark, Qt::Key_End);
    qrv::test::TypeText(p.remark, S("二"));
    // Leaving the edit posts the text, just as Return does.
    p.other->setFocus();
    EXPECT_EQ(p.Value("TC008"), was + S("年末调整二"));

    // Escape gives back what the field holds.
    p.remark->setFocus();
    qrv::test::TypeText(p.remark, S("X"));
    // Escape reloads the edit from the field, so the later focus change has nothing new to post.
    QTest::keyClick(p.remark, Qt::Key_Escape);
    EXPECT_EQ(p.remark->text(), was + S("年末调整二"));
    p.other->setFocus();
    EXPECT_EQ(p.Value("TC008"), was + S("年末调整二"));
}

TEST(DataAwareEdits, CannotBeTypedIntoWhenTheFieldOrTheDataSetIsReadOnly)
{
    HeadPage p;
    p.Head()->FieldByName(S("TC001"))->SetReadOnly(true);
    // Rebinding the source makes the edits read the new read-only flag.
    p.source.SetDataSet(nullptr);
    p.source.SetDataSet(p.Head());
    EXPECT_TRUE(p.year->isReadOnly());
    p.year->setFocus();
    qrv::test::TypeText(p.year, S("9"));
    EXPECT_EQ(p.year->text(), S("2026"));
    // A refused keystroke does not start editing.
    EXPECT_EQ(p.Head()->State(), DataSetState::Browse);

    // Making the whole data set read-only makes the edit of an otherwise writable field read-only
    // too.
    p.Head()->SetReadOnly(true);
    p.source.SetDataSet(nullptr);
    p.source.SetDataSet(p.Head());
    EXPECT_TRUE(p.remark->isReadOnly());
    p.remark->setFocus();
    qrv::test::TypeText(p.remark, S("x"));
    EXPECT_EQ(p.remark->text(), p.Value("TC008"));
    EXPECT_EQ(p.Head()->State(), DataSetState::Browse);
}

TEST(DataAwareEdits, ARefusedValueIsShownToTheUserAndTheEditKeepsTheFocus)
{
    // ScopedScript answers the dialog that reports the refusal and records its text.
    ScopedScript script;
    HeadPage p;
    p.Head()->FieldByName(S("TC008"))->OnValidate = [](dataset::Field& f) {
        if (f.AsString().contains(QLatin1Char('!')))
            throw std::runtime_error("备注不可含有惊叹号");
    };
    const QString was = p.Value("TC008");
    p.remark->setFocus();
    p.remark->selectAll();
    qrv::test::TypeText(p.remark, S("错!"));
    // The answer is queued before the focus change that triggers validation.
    script.Answer(dialogs::mrOk);
    p.other->setFocus();
    // Runs pending events, so focus has returned to the edit before the checks run.
    QCoreApplication::processEvents();
    EXPECT_EQ(script.Texts(), QStringList{S("备注不可含有惊叹号")});
    EXPECT_EQ(p.page.focusWidget(), p.remark);
    EXPECT_EQ(p.remark->text(), S("错!"));
    // The edit keeps the refused text, while the field keeps its old value.
    EXPECT_EQ(p.Value("TC008"), was);
}

TEST(DataAwareCombos, PickingAnItemWritesItsStoredValue)
{
    HeadPage p;
    p.category->setFocus();
    // Down moves to the second item, which posts its stored "2" rather than its shown text.
    QTest::keyClick(p.category, Qt::Key_Down);
    EXPECT_EQ(p.Value("TC004"), S("2"));
    EXPECT_EQ(p.category->currentText(), S("子公司上报"));
    // The Items property joins the mapped items with newlines.
    EXPECT_EQ(GetPropValue(p.category, S("Items")), S("母公司\t1\n子公司上报\t2"));
}

TEST(DataAwareCombos, TheLayoutDocumentSetsCaptionsItemsAndDefaults)
{
    HeadPage p;
    // Renaming the combo lets the document's cboUDF01 component apply to it.
    p.category->setObjectName(S("cboUDF01"));
    const auto doc = TMT_Doc::CreateFromXml(
        S("<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"\" ProgID=\"\"><Components>"
          "<Component ID=\"edTC008\"><DisplayLabel>说明</DisplayLabel></Component>"
          "<Component ID=\"cboUDF01\"><Items>甲\tA\n乙\tB</Items><DEFAULTTEXT>B</DEFAULTTEXT></Component>"
          "<Component ID=\"edTC003\"><DCVisible>0</DCVisible></Component>"
          "</Components></MT_User>"));
    doc->ApplyToForm(&p.page);
    EXPECT_EQ(p.remark->BoundLabel().Caption(), S("说明"));
    // DCVisible 0 hides the edit together with its bound label and its button.
    EXPECT_TRUE(p.number->isHidden());
    EXPECT_TRUE(p.number->BoundLabel().Label()->isHidden());
    EXPECT_TRUE(p.number->Button()->isHidden());
    EXPECT_EQ(p.category->MappedItems(), (QStringList{S("甲\tA"), S("乙\tB")}));
    p.Head()->Append();
    // Defaults apply to the appended record: DEFAULTTEXT names the stored value B, which the combo
    // shows as "乙".
    doc->ApplyDefaults(&p.page);
    EXPECT_EQ(p.Value("TC004"), S("B"));
    EXPECT_EQ(p.category->currentText(), S("乙"));
}

TEST(DataAwareEdits, TheHeadPageReadsAlignedInChinese)
{
    HeadPage p;
    const QImage shot = qrv::test::WindowHarness::Screenshot(&p.page, S("controls-head-page"));
    ASSERT_FALSE(shot.isNull());
    // Every label ends 4 pixels before its control and is centred on it.
    for (TQvDBEdit* edit : {p.year, static_cast<TQvDBEdit*>(p.number), p.remark}) {
        const QRect label = edit->BoundLabel().Label()->geometry();
        // QRect::right is the last pixel inside the rectangle, so right plus 1 is the first pixel
        // after the label.
        EXPECT_EQ(label.right() + 1 + 4, edit->x());
        EXPECT_LE(qAbs(label.center().y() - edit->geometry().center().y()), 1);
        // A width over 20 pixels shows that the Chinese caption was given room.
        EXPECT_GT(label.width(), 20);
    }
}

} // namespace
