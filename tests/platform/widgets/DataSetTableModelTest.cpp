/*
 * Tests that DataSetTableModel reports each change of its ClientDataSet to views, and covers its
 * columns, alignment, colour painters, edits, check boxes, fetching on demand, nested bodies and
 * unreadable packets. Each test builds a ModelGrid, acts on the head dataset and reads the model
 * back. SignalLog records the model's row, data and reset signals as short lines. Where one case
 * shapes the result, the expected values come from the dataset's own behaviour traced into the
 * model. For example, in the fetch test, fetches that insert rows 2-3 and then 4 show that these
 * grids carry two rows per packet.
 */
#include "platform/widgets/DataSetTableModel.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/widgets/CellPainter.h"
#include "tests/platform/widgets/ModelGrid.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogPresenter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace qrv;
using qrv::dataset::ClientDataSet;
using qrv::dataset::DatabaseError;
using qrv::dataset::DataSource;
using qrv::dataset::Field;
using qrv::test::ModelGrid;

namespace {

// Every literal goes through here so the Chinese labels and messages compare as QString built from
// UTF-8.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The model's signals in order, one line each, a repeated line once; colour-only repaints of
// the current row are left out.
class SignalLog {
public:
    explicit SignalLog(DataSetTableModel& model)
    {
        // The model is the context object of every connection. The lambdas capture the log, so the
        // log must not be used after it is gone.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) { add("inserted", first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) { add("removed", first, last); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             // A dataChanged for exactly the background and foreground roles is
                             // the colour repaint of the old and new current row. It is skipped so
                             // that moving the record does not show up in the row cases.
                             if (roles != QList<int>{Qt::BackgroundRole, Qt::ForegroundRole})
                                 add("changed", from.row(), to.row());
                         });
        // Passing -1 makes add print the bare word with no row range.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { add("reset", -1, -1); });
    }
    QStringList lines;

private:
    void add(const char* what, int first, int last)
    {
        QString line = S(what);
        // Rows are printed zero-based. For example, first 2 and last 3 give "inserted 2-3", and
        // first 1 and last 1 give "inserted 1".
        if (first >= 0)
            line += first == last ? QStringLiteral(" %1").arg(first) : QStringLiteral(" %1-%2").arg(first).arg(last);
        // Only an immediate repeat is dropped. So "reset, changed 0, reset" still logs three
        // lines.
        if (lines.isEmpty() || lines.last() != line)
            lines << line;
    }
};

struct RowCase {
    const char* name;
    std::function<void(ModelGrid&)> act;
    QStringList expected;
    // Expected TC002 texts in model row order after the action.
    QStringList periods; // TC002 of the rows afterwards
};

} // namespace

// Every change of the rows reaches the views as the matching row signal, with exact rows.
TEST(DataSetTableModel, ChangesOfTheDataSetAreToldRowByRow)
{
    // Each case starts from a fresh default grid whose TC002 reads 01, 02, 03. SetRecNo is
    // one-based and the logged rows are zero-based, so SetRecNo(2) shows up as row 1.
    const RowCase cases[] = {
        {"append and post",
         [](ModelGrid& g) {
             g.Head()->Append();
             g.Fill(S("09"), S("new"));
             g.Head()->Post();
         },
         {S("inserted 3"), S("changed 3")},
         {S("01"), S("02"), S("03"), S("09")}},
        {"insert before the second and post",
         [](ModelGrid& g) {
             g.Head()->SetRecNo(2);
             g.Head()->Insert();
             g.Fill(S("09"), S("new"));
             g.Head()->Post();
         },
         {S("inserted 1"), S("changed 1")},
         {S("01"), S("09"), S("02"), S("03")}},
        {"insert cancelled",
         [](ModelGrid& g) {
             g.Head()->SetRecNo(2);
             g.Head()->Insert();
             // The row shown at Insert is taken away again on Cancel. The log gets both an insert
             // and a remove for row 1, and the data are left as before.
             g.Head()->Cancel();
         },
         {S("inserted 1"), S("removed 1")},
         {S("01"), S("02"), S("03")}},
        {"edit posted",
         [](ModelGrid& g) {
             g.Head()->SetRecNo(2);
             g.Head()->Edit();
             g.Head()->FieldByName(S("TC002"))->SetAsString(S("22"));
             g.Head()->Post();
         },
         {S("changed 1")},
         {S("01"), S("22"), S("03")}},
        {"edit cancelled",
         [](ModelGrid& g) {
             g.Head()->SetRecNo(3);
             g.Head()->Edit();
             g.Head()->FieldByName(S("TC002"))->SetAsString(S("33"));
             // A cancelled edit still reports the row as changed, because its shown values return
             // to the stored ones.
             g.Head()->Cancel();
         },
         {S("changed 2")},
         {S("01"), S("02"), S("03")}},
        {"delete",
         [](ModelGrid& g) {
             g.Head()->SetRecNo(2);
             g.Head()->Delete();
         },
         {S("removed 1")},
         {S("01"), S("03")}},
        {"a post that the order moves",
         [](ModelGrid& g) {
             // Setting the index order resets the model. Posting "99" changes row 0 and then moves
             // it to the end, which is another reset. The final order is 02, 03, 99.
             g.Head()->SetIndexFieldNames(S("TC002"));
             g.Head()->Edit();
             g.Head()->FieldByName(S("TC002"))->SetAsString(S("99"));
             g.Head()->Post();
         },
         {S("reset"), S("changed 0"), S("reset")},
         {S("02"), S("03"), S("99")}},
        {"reorder",
         [](ModelGrid& g) { g.Head()->SetIndexFieldNames(S("TC008")); },
         {S("reset")},
         {S("01"), S("02"), S("03")}},
        {"close and open",
         [](ModelGrid& g) {
             g.Head()->Close();
             g.Head()->Open();
         },
         {S("reset")},
         {S("01"), S("02"), S("03")}},
        {"an append while the controls are disabled",
         [](ModelGrid& g) {
             // While controls are disabled the append and post give no row signals of their own.
             // Only a single reset reaches the log.
             g.Head()->DisableControls();
             g.Head()->Append();
             g.Fill(S("09"), S("new"));
             g.Head()->Post();
             g.Head()->EnableControls();
         },
         {S("reset")},
         {S("01"), S("02"), S("03"), S("09")}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh grid and log per case keep the lines of one case out of the next.
        ModelGrid g;
        SignalLog log(g.model);
        c.act(g);
        EXPECT_EQ(log.lines, c.expected);
        EXPECT_EQ(g.Texts("TC002"), c.periods);
    }
}

TEST(DataSetTableModel, QtsModelCheckerFindsNothingWrongThroughEveryKindOfChange)
{
    ModelGrid g(4, 1, 2);
    g.Head()->SetFetchOnDemand(true);
    // Fatal mode makes the checker abort on the first rule of QAbstractItemModel that the model
    // breaks during any of the steps below.
    QAbstractItemModelTester tester(&g.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ClientDataSet* ds = g.Head();
    // The checker fetches on its own: every packet arrives.
    EXPECT_EQ(g.model.rowCount(), 4);
    ds->Append();
    g.Fill(S("09"), S("appended"));
    ds->Post();
    ds->SetRecNo(1);
    ds->Insert();
    g.Fill(S("08"), S("inserted"));
    ds->Post();
    ds->SetRecNo(3);
    ds->Edit();
    ds->FieldByName(S("TC008"))->SetAsString(S("edited"));
    ds->Post();
    ds->Edit();
    ds->FieldByName(S("TC008"))->SetAsString(S("dropped"));
    ds->Cancel();
    ds->Insert();
    ds->Cancel();
    ds->Append();
    ds->Cancel();
    ds->SetRecNo(2);
    ds->Delete();
    ds->SetIndexFieldNames(S("TC002"));
    ds->Edit();
    ds->FieldByName(S("TC002"))->SetAsString(S("00"));
    ds->Post();
    ds->SetIndexFieldNames(QString());
    ds->Close();
    ds->Open();
    // After close and open, the fetched rows must match the dataset's own record count again.
    EXPECT_EQ(g.model.rowCount(), ds->RecordCount());
}

TEST(DataSetTableModel, ColumnsAreTheVisibleFieldsInIndexOrderWithTheirLabelsAndWidths)
{
    ModelGrid g;
    ClientDataSet* ds = g.Head();
    // FLAG is hidden and TC008 is moved to index 0, so its label 备注 comes first and FLAG has no
    // column.
    ds->FieldByName(S("FLAG"))->SetVisible(false);
    ds->FieldByName(S("TC008"))->SetIndex(0);
    ds->FieldByName(S("TC008"))->SetDisplayWidth(30);
    QStringList labels;
    for (int c = 0; c < g.model.columnCount(); ++c)
        labels << g.model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(labels, (QStringList{S("备注"), S("合并报表年度"), S("合并报表期间"), S("报表编号"), S("类别")}))
        << "the hidden FLAG and the nested dataset field are no columns";
    const QSize wide = g.model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize();
    const QSize narrow = g.model.headerData(g.Column("TC004"), Qt::Horizontal, Qt::SizeHintRole).toSize();
    // A display width of 30 must give a header hint more than twice as wide as that of TC004.
    EXPECT_GT(wide.width(), narrow.width() * 2);
    EXPECT_EQ(g.Index(0, "TC008").data(Qt::EditRole).toString(), S("remark 1"));
}

TEST(DataSetTableModel, NumbersStandRightAlignedAndTextsWhereTheViewPutsThem)
{
    ModelGrid g;
    ASSERT_EQ(g.Head()->FieldByName(S("FLAG"))->DataType(), dataset::FieldType::Float);
    // A Float field answers with right and vertical-centre alignment. A text field answers
    // nothing, which leaves the view's default.
    EXPECT_EQ(g.Index(0, "FLAG").data(Qt::TextAlignmentRole), QVariant(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(g.Index(0, "TC008").data(Qt::TextAlignmentRole).isValid());
}

TEST(DataSetTableModel, StripesColourRowsByRecordNumberAndLaterPaintersWin)
{
    ModelGrid g(4);
    auto stripes = std::make_shared<StripesPainter>(g.Head());
    g.model.AddPainter(stripes);
    const auto background = [&](int row) { return g.Index(row, "TC002").data(Qt::BackgroundRole).value<QColor>(); };
    // Colour follows the record, not the row. Row 0 is the current record and gets the focus
    // colour. Record 2 gets the even colour and record 3 the odd one.
    EXPECT_EQ(background(0), stripes->FocusRecColor);
    EXPECT_EQ(background(1), stripes->EvenRecColor);
    EXPECT_EQ(background(2), stripes->OddRecColor);

    QSignalSpy repaints(&g.model, &QAbstractItemModel::dataChanged);
    g.Head()->Next();
    QList<int> rows;
    for (const auto& args : repaints)
        rows << args.at(0).toModelIndex().row();
    // Moving from record 1 to 2 repaints only rows 0 and 1, and row 0 drops back to the odd
    // colour.
    EXPECT_EQ(rows, (QList<int>{0, 1})) << "the old and the new current row are repainted";
    EXPECT_EQ(background(0), stripes->OddRecColor);
    EXPECT_EQ(background(1), stripes->FocusRecColor);

    // A colour rule added later overrides the stripes; the fields read the painted row.
    g.model.AddPainter(std::make_shared<FunctionPainter>(
        [&](int, Field*) -> std::optional<QColor> {
            // The painter reads the field, which holds the painted row's value while the model
            // asks. So row 2, whose TC002 is "03", turns red while the other rows keep their
            // stripes.
            if (g.Head()->FieldByName(S("TC002"))->AsString() == S("03"))
                return QColor(Qt::red);
            return std::nullopt;
        },
        [](int, Field*) -> std::optional<QColor> { return QColor(Qt::blue); }));
    EXPECT_EQ(background(2), QColor(Qt::red));
    // The new painter returns nothing for row 3 (record 4), so the stripes' even colour shows
    // through.
    EXPECT_EQ(background(3), stripes->EvenRecColor);
    EXPECT_EQ(g.Index(3, "TC002").data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
}

TEST(DataSetTableModel, AnEditThroughTheModelGoesThroughTheFieldAndRefusalsAreTold)
{
    ModelGrid g;
    QStringList told;
    g.model.OnError = [&](const QString& message) { told << message; };
    ClientDataSet* ds = g.Head();

    ASSERT_TRUE(g.model.setData(g.Index(1, "TC008"), S("typed")));
    // setData on row 1 first makes record 2 current and puts the dataset into Edit, then writes
    // through the field.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->State(), dataset::DataSetState::Edit);
    EXPECT_EQ(ds->FieldByName(S("TC008"))->AsString(), S("typed"));

    // Too long for the field: the field's own message, the edit goes on.
    EXPECT_FALSE(g.model.setData(g.Index(1, "TC002"), S("123")));
    // TC002 takes at most 2 bytes and "123" takes 3. The field's own message goes to OnError, and
    // the dataset stays in Edit.
    EXPECT_EQ(told, QStringList{S("Field '合并报表期间' holds at most 2 bytes; the text given takes 3")});

    // A handler that aborts silently tells nothing.
    told.clear();
    // Abort refuses the write without a message, so setData fails and OnError is not called.
    ds->FieldByName(S("TC008"))->OnValidate = [](Field&) { Abort(); };
    EXPECT_FALSE(g.model.setData(g.Index(1, "TC008"), S("again")));
    EXPECT_TRUE(told.isEmpty());

    // A read-only field is not editable at all.
    ds->FieldByName(S("TC001"))->SetReadOnly(true);
    EXPECT_FALSE(g.model.flags(g.Index(0, "TC001")) & Qt::ItemIsEditable);
    EXPECT_FALSE(g.model.setData(g.Index(0, "TC001"), S("2027")));
}

TEST(DataSetTableModel, WithoutAHookARefusalIsShownByTheDialogPresenter)
{
    ModelGrid g;
    // No OnError is set here, so the refusal goes to the dialog presenter, which is scripted to
    // answer OK once.
    test::ScopedScript script;
    script.Answer(dialogs::mrOk);
    g.Head()->FieldByName(S("TC008"))->OnValidate = [](Field&) {
        throw DatabaseError(S("The remark may not be changed"));
    };
    EXPECT_FALSE(g.model.setData(g.Index(0, "TC008"), S("typed")));
    EXPECT_EQ(script.Texts(), QStringList{S("The remark may not be changed")});
    ASSERT_EQ(script.Requests().size(), 1);
    EXPECT_EQ(script.Requests().front().kind, dialogs::MessageKind::Error);
}

TEST(DataSetTableModel, CheckBoxFieldsShowAndStoreTheirTwoValues)
{
    ModelGrid g;
    ClientDataSet* ds = g.Head();
    // The line names the field, the CheckBox kind, then the stored values for checked and
    // unchecked. Record 2 holds "1", so its cell reads Checked.
    ds->SetControlType({S("TC004;CheckBox;1;0")});
    const QModelIndex cell = g.Index(1, "TC004");
    EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_FALSE(cell.data(Qt::DisplayRole).isValid()) << "the box alone shows the value";
    EXPECT_TRUE(g.model.flags(cell) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(g.model.flags(cell) & Qt::ItemIsEditable);
    // Text edits of a check box cell are refused; only CheckStateRole writes the field.
    EXPECT_FALSE(g.model.setData(cell, S("0"), Qt::EditRole));

    ASSERT_TRUE(g.model.setData(cell, int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->FieldByName(S("TC004"))->AsString(), S("0"));
    EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    ASSERT_TRUE(g.model.setData(cell, int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(ds->FieldByName(S("TC004"))->AsString(), S("1"));
    // Other columns are no check boxes.
    EXPECT_FALSE(g.Index(1, "TC002").data(Qt::CheckStateRole).isValid());
}

TEST(DataSetTableModel, FetchOnDemandAsksForTheNextPacketAndTheRowsArriveAtTheEnd)
{
    ModelGrid g(5, 1, 2);
    // canFetchMore stays false until the dataset itself fetches on demand.
    EXPECT_FALSE(g.model.canFetchMore(QModelIndex())) << "the dataset does not fetch on demand";
    g.Head()->SetFetchOnDemand(true);
    ASSERT_TRUE(g.model.canFetchMore(QModelIndex()));
    SignalLog log(g.model);
    g.model.fetchMore(QModelIndex());
    g.model.fetchMore(QModelIndex());
    // Each fetch appends one packet of two rows at the end: rows 2-3, then the last row 4. After
    // that nothing is left to fetch.
    EXPECT_EQ(log.lines, (QStringList{S("inserted 2-3"), S("inserted 4")}));
    EXPECT_EQ(g.Texts("TC002"), (QStringList{S("01"), S("02"), S("03"), S("04"), S("05")}));
    EXPECT_FALSE(g.model.canFetchMore(QModelIndex()));

    // Moving past the last fetched row fetches too.
    ModelGrid moving(5, 1, 2);
    moving.Head()->SetFetchOnDemand(true);
    SignalLog moves(moving.model);
    // Record 2 is the last fetched row, so Next has to fetch the next packet before it can move to
    // record 3 (row 2).
    moving.Head()->SetRecNo(2);
    moving.Head()->Next();
    EXPECT_EQ(moves.lines, QStringList{S("inserted 2-3")});
    EXPECT_EQ(moving.model.CurrentRow(), 2);
}

TEST(DataSetTableModel, ANestedBodyFollowingItsHeadIsANewSetOfRows)
{
    ModelGrid g(3, 2);
    DataSource bodySource;
    bodySource.SetDataSet(g.docs.body);
    DataSetTableModel body;
    // A second model over the body through its own DataSource sees the body dataset only.
    body.SetDataSource(&bodySource);
    SignalLog log(body);
    g.Head()->Next();
    // Moving the head to its second record gives the body new lines, which the body model reports
    // as one reset rather than row by row.
    EXPECT_EQ(log.lines, QStringList{S("reset")});
    EXPECT_EQ(body.rowCount(), 2);
    EXPECT_EQ(body.index(1, body.ColumnOf(g.docs.body->FieldByName(S("TD007")))).data().toString(), S("202"));
}

TEST(DataSetTableModel, APacketThatCannotBeReadIsToldAndTheRowsStay)
{
    const auto broken = [](ModelGrid& g) {
        // Dropping a value from the third provider row breaks the second two-row packet. Close and
        // open reload from the provider, so the first packet still reads.
        g.docs.provider.Table().rows[2].values.removeLast(); // in the second packet
        g.Head()->Close();
        g.Head()->Open();
        g.Head()->SetFetchOnDemand(true);
    };
    ModelGrid direct(4, 1, 2);
    broken(direct);
    QString expected;
    // A direct fetch gives the exact message that the model must pass on.
    try {
        direct.Head()->GetNextPacket();
    } catch (const DatabaseError& e) {
        expected = e.Message();
    }
    ASSERT_FALSE(expected.isEmpty());

    ModelGrid g(4, 1, 2);
    broken(g);
    QStringList told;
    g.model.OnError = [&](const QString& message) { told << message; };
    SignalLog log(g.model);
    g.model.fetchMore(QModelIndex());
    EXPECT_EQ(told, QStringList{expected});
    // The failed fetch sends no signal and the two rows already read stay.
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(g.Texts("TC002"), (QStringList{S("01"), S("02")}));
}
