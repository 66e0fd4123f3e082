/*
 * Tests the grid editors of a QTableView over a DataSetTableModel on a shown form. They cover the
 * ControlType property of the dataset, the two-way following of view row and current record
 * through DataSetSelectionSync, editing through a named combo box, the fallback to a line edit,
 * and check box toggling by key. GridForm builds the form once per test: model first, then the
 * delegate, then the sync, and it waits until the window is exposed so that clicks and visual
 * rects are real. Shown asks the delegate for the text it would paint rather than reading the
 * model's display role.
 */
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/ControlTypeDelegate.h"
#include "platform/widgets/DataSetSelectionSync.h"
#include "platform/widgets/DataSetTableModel.h"
#include "platform/widgets/NamedProperty.h"
#include "tests/platform/widgets/ModelGrid.h"
#include "tests/support/QtPrinters.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::dataset::ClientDataSet;
using qrv::dataset::DataSetState;
using qrv::test::ModelGrid;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The delegate's view of a cell, as it paints it.
struct ProbeDelegate : ControlTypeDelegate {
    using ControlTypeDelegate::ControlTypeDelegate;
    using ControlTypeDelegate::initStyleOption;
};

// A form owning a grid over the head, with the combo box component that the control-type
// list may name as the editor of TC004.
struct GridForm {
    explicit GridForm(int heads = 3) : grid(heads)
    {
        form.resize(700, 400);
        auto* layout = new QVBoxLayout(&form);
        combo = new QComboBox(&form);
        combo->setObjectName(S("cboTC004G"));
        // Each item is a shown text, a tab and the stored value: a stored "1" shows 资产负债表, and
        // picking the second item writes "2".
        combo->addItems({S("资产负债表\t1"), S("损益表\t2"), S("现金流量表\t3")});
        combo->hide();
        view = new QTableView(&form);
        layout->addWidget(view);
        view->setModel(&grid.model);
        delegate = new ProbeDelegate(view);
        view->setItemDelegate(delegate);
        // The sync is built after the model is set, so it starts on the current record; the first
        // test checks that the view starts on row 0.
        sync = new DataSetSelectionSync(view, &grid.model);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    ClientDataSet* Head() const { return grid.Head(); }
    QPoint Centre(int row, const char* field) const { return view->visualRect(grid.Index(row, field)).center(); }
    void Click(int row, const char* field) const
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, Centre(row, field));
    }
    QString Shown(int row, const char* field) const
    {
        QStyleOptionViewItem option;
        option.widget = view;
        // initStyleOption gives the text the delegate paints, which for a CustomEdit field is the
        // combo text and not the stored code.
        delegate->initStyleOption(&option, grid.Index(row, field));
        return option.text;
    }

    ModelGrid grid;
    QWidget form;
    QComboBox* combo = nullptr;
    QTableView* view = nullptr;
    ProbeDelegate* delegate = nullptr;
    DataSetSelectionSync* sync = nullptr;
};

} // namespace

TEST(GridEditors, TheControlTypeListIsAPropertyOfTheDataSetReachableByName)
{
    ClientDataSet ds;
    const QStringList lines = {S("TC004;CustomEdit;cboTC004G"), S("MultiSelected;CheckBox;Y;N")};
    // The property is set and read by its name, and must give back the same lines as
    // ControlType().
    SetStringsProp(&ds, S("ControlType"), lines);
    EXPECT_EQ(ds.ControlType(), lines);
    QStringList read;
    ASSERT_TRUE(GetStringsProp(&ds, S("ControlType"), &read));
    EXPECT_EQ(read, lines);
}

TEST(GridEditors, TheViewAndTheCurrentRecordFollowEachOther)
{
    GridForm f;
    EXPECT_EQ(f.view->currentIndex().row(), 0) << "the view starts on the current record";
    f.Head()->SetRecNo(3);
    EXPECT_EQ(f.view->currentIndex().row(), 2);
    f.Click(1, "TC008");
    EXPECT_EQ(f.Head()->RecNo(), 2);
    f.Head()->Last();
    EXPECT_EQ(f.view->currentIndex().row(), 2);
    f.view->setCurrentIndex(f.grid.Index(0, "TC002"));
    EXPECT_EQ(f.Head()->RecNo(), 1);

    // A new row is current in the view; clicking elsewhere drops it while it holds nothing.
    f.Head()->Append();
    EXPECT_EQ(f.view->currentIndex().row(), 3);
    // The appended row is left empty, so clicking another row cancels it. The model drops back to
    // three rows, and record 2 becomes current.
    f.Click(1, "TC008");
    EXPECT_EQ(f.Head()->State(), DataSetState::Browse);
    EXPECT_EQ(f.grid.model.rowCount(), 3);
    EXPECT_EQ(f.Head()->RecNo(), 2);
    EXPECT_EQ(f.view->currentIndex().row(), 1);
}

TEST(GridEditors, WhenTheRecordCannotBeLeftTheViewStaysOnIt)
{
    GridForm f;
    QStringList told;
    f.grid.model.OnError = [&](const QString& message) { told << message; };
    f.Head()->FieldByName(S("TC002"))->SetRequired(true);
    f.Head()->Edit();
    f.Head()->FieldByName(S("TC002"))->Clear();
    // TC002 is required and cleared, so leaving the record fails to post. The message is told, the
    // dataset stays in Edit on record 1, and the view keeps row 0.
    f.Click(2, "TC008");
    EXPECT_EQ(told, QStringList{S("Field '合并报表期间' must have a value")});
    EXPECT_EQ(f.Head()->State(), DataSetState::Edit);
    EXPECT_EQ(f.Head()->RecNo(), 1);
    EXPECT_EQ(f.view->currentIndex().row(), 0);
}

TEST(GridEditors, ACustomEditFieldShowsTheComboTextsAndIsEditedByItsItems)
{
    GridForm f;
    f.Head()->SetControlType({S("TC004;CustomEdit;cboTC004G")});
    EXPECT_EQ(f.Shown(0, "TC004"), S("资产负债表")) << "texts instead of codes";
    EXPECT_EQ(f.Shown(0, "TC002"), S("01"));

    const QModelIndex cell = f.grid.Index(1, "TC004");
    f.view->setCurrentIndex(cell);
    f.view->edit(cell);
    auto* editor = f.view->viewport()->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->count(), 3);
    EXPECT_EQ(editor->currentText(), S("资产负债表"));
    editor->setCurrentIndex(1);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits after the key
    EXPECT_EQ(f.Head()->State(), DataSetState::Edit);
    EXPECT_EQ(f.Head()->RecNo(), 2);
    EXPECT_EQ(f.Head()->FieldByName(S("TC004"))->AsString(), S("2")) << "the stored value is written";
    EXPECT_EQ(f.Shown(1, "TC004"), S("损益表"));
}

TEST(GridEditors, ACustomEditNamingNoComponentOfTheFormIsATextEdit)
{
    GridForm f;
    // No child of the form is named cboMissing, so the editor is a plain line edit and the stored
    // code "1" is shown as it is.
    f.Head()->SetControlType({S("TC004;CustomEdit;cboMissing")});
    const QModelIndex cell = f.grid.Index(0, "TC004");
    f.view->setCurrentIndex(cell);
    f.view->edit(cell);
    EXPECT_EQ(f.view->viewport()->findChild<QComboBox*>(), nullptr);
    EXPECT_NE(f.view->viewport()->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(f.Shown(0, "TC004"), S("1"));
}

TEST(GridEditors, SpaceOnACheckBoxCellTogglesItsStoredValue)
{
    GridForm f;
    f.Head()->SetControlType({S("TC004;CheckBox;1;0")});
    f.view->setCurrentIndex(f.grid.Index(2, "TC004"));
    f.view->setFocus();
    // Space on row 2 makes record 3 current and toggles its stored "1" to "0"; a second Space
    // toggles it back.
    QTest::keyClick(f.view, Qt::Key_Space);
    EXPECT_EQ(f.Head()->RecNo(), 3);
    EXPECT_EQ(f.Head()->FieldByName(S("TC004"))->AsString(), S("0"));
    QTest::keyClick(f.view, Qt::Key_Space);
    EXPECT_EQ(f.Head()->FieldByName(S("TC004"))->AsString(), S("1"));
}
