/*
 * Provides a consolidated-statement head-body window for tests, built on the double form, along
 * with its data module and helpers that open it and drive it from the keyboard.
 * TdmDoubleStatements declares the main set's fields from the provider on the first open, links
 * the body set to the nested qryBody field, and relabels the body columns. TDoubleWindow lays out
 * head edits bound to dsMain and hands the form that data module through DataModuleClass.
 * openWindow comes first: it opens and shows the window. typeHead, typeCell and storedLines then
 * work on that window and read back what the server stored.
 */
#pragma once

#include "controls/FDBGrid.h"
#include "controls/QvcEdit.h"
#include "datamodules/DoubleCD.h"
#include "forms/DoubleCF.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "server/Brokers.h"
#include "tests/forms/StatementLabels.h"
#include "tests/support/ProviderFields.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <QApplication>
#include <QGridLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A head-body window of the consolidated statements and the helpers that drive it as a user does.
namespace qrv::test::doubleform {

using dataset::ClientDataSet;
using dataset::DataSetState;

// Short names for the dialog module's modal results, exposed in this namespace.
inline constexpr int kOk = dialogs::mrOk;
inline constexpr int kYes = dialogs::mrYes;
inline constexpr int kNo = dialogs::mrNo;

// The consolidated statements with their lines, as the program's data module declares them.
class TdmDoubleStatements : public TdmDouble {
public:
    // The provider name and the TD005 sort order are set before any open, so OpenData finds the
    // provider and the lines arrive in sequence order.
    explicit TdmDoubleStatements(QObject* owner = nullptr) : TdmDouble(owner)
    {
        setObjectName(QStringLiteral("dmDoubleStatements"));
        cdsMain->SetProviderName(QStringLiteral("pvdMain"));
        cdsBody1->SetIndexFieldNames(QStringLiteral("TD005"));
    }

    bool OpenData() override
    {
        // Fields are declared only on the first open, while the main set has none; later opens
        // reuse them. The dynamic_cast yields null if qryBody is not a data-set field.
        if (cdsMain->Fields().isEmpty()) {
            test::DeclareFieldsOf(*this, *cdsMain, QStringLiteral("pvdMain"));
            cdsBody1->SetDataSetField(
                dynamic_cast<dataset::DataSetField*>(cdsMain->FindField(QStringLiteral("qryBody"))));
        }
        // The base open's result is kept and returned unchanged after the labels below are
        // applied.
        const bool open = TdmDouble::OpenData();
        // Body fields are made persistent once, and only after the body is active, since before
        // that it has no fields to keep.
        if (cdsBody1->Active() && !persistent_) {
            persistent_ = true;
            test::MakeFieldsPersistent(*cdsBody1);
        }
        test::LabelStatementHead(*cdsMain);
        const struct {
            const char* field;
            const char* label;
            int width;
        } lines[] = {{"TD005", "序号", 5},
                     {"TD006", "项目编号", 10},
                     {"TD008", "项目名称", 30},
                     {"TD007", "金额", 16},
                     {"TD009", "参与抵销", 8}};
        // The lines show their own columns; the head key they repeat is not shown again.
        for (dataset::Field* field : cdsBody1->Fields())
            field->SetVisible(false);
        // index counts only fields that are found, so a missing one leaves no gap. If TD006 were
        // absent, TD008 would take index 1 and TD007 index 2.
        int index = 0;
        for (const auto& c : lines)
            if (dataset::Field* field = cdsBody1->FindField(QString::fromLatin1(c.field))) {
                field->SetDisplayLabel(QString::fromUtf8(c.label));
                field->SetDisplayWidth(c.width);
                field->SetVisible(true);
                field->SetIndex(index++);
            }
        return open;
    }

private:
    // Set once the body fields are persistent, so a reopen does not repeat it.
    bool persistent_ = false;
};

// The statements window: the double form with six head edits laid out in three rows, running on
// the statements data module.
class TDoubleWindow : public TfrmDouble {
public:
    explicit TDoubleWindow(QWidget* owner = nullptr) : TfrmDouble(owner)
    {
        setObjectName(QStringLiteral("frmDoubleStatements"));
        resize(860, 560);
        auto* source = findChild<dataset::DataSource*>(QStringLiteral("dsMain"));
        // The wide left margin and column spacing leave room for each edit's bound label.
        auto* layout = new QGridLayout(tbsHead1);
        layout->setContentsMargins(90, 12, 16, 12);
        layout->setHorizontalSpacing(110);
        const struct {
            const char* field;
            const char* caption;
        } edits[] = {{"TC001", "年度"}, {"TC002", "期别"}, {"TC003", "报表编号"},
                     {"TC004", "类别"}, {"TC005", "币种"}, {"TC008", "备注"}};
        int row = 0;
        for (const auto& e : edits) {
            auto* edit = new TQvDBEdit(tbsHead1);
            // Object names follow "ed" plus the field name. typeHead and FirstAddControl find
            // edits by these names, so they must stay in step.
            edit->setObjectName(QStringLiteral("ed") + QString::fromLatin1(e.field));
            edit->BoundLabel().SetCaption(S(e.caption));
            edit->SetDataSource(source);
            edit->SetDataField(QString::fromLatin1(e.field));
            // Edits fill columns three at a time: row % 3 picks the row and row / 3 the column.
            // TC001 to TC003 go in column 0, and the fourth edit (index 3) lands at row 0, column
            // 1.
            layout->addWidget(edit, row % 3, row / 3);
            ++row;
        }
        // An empty stretching fourth row keeps the three rows of edits at the top of the page.
        layout->setRowStretch(3, 1);
        HeadPageHeight = 140;
        FirstAddControl = QStringLiteral("edTC001");
    }

    // The form builds its data module through this factory, so the window gets the statement
    // fields and labels above.
    TDataModuleClass DataModuleClass() const override
    {
        return [](QObject* owner) -> TdmRadical* { return new TdmDoubleStatements(owner); };
    }

    TdmDouble* Dm() const { return DoubleModule(); }
    ClientDataSet* Main() const { return Dm()->cdsMain; }
    ClientDataSet* Body() const { return Dm()->cdsBody1; }
};

inline const QString kModulePath = QStringLiteral("/opt/qrv/modules/libKTRV31C.so");

// Creates the window after switching the harness to its loopback server, points the broker at the
// harness work centre, and opens the module as the shell does. A failed open is only recorded by
// EXPECT_TRUE; the window is still shown and returned.
inline std::unique_ptr<TDoubleWindow> openWindow(WindowHarness& harness)
{
    harness.UseLoopbackServer();
    std::unique_ptr<TDoubleWindow> window(static_cast<TDoubleWindow*>(CreateForm<TDoubleWindow>()));
    window->ModuleFileName = kModulePath;
    window->Brokers()->WorkCenter = harness.WorkCenter();
    EXPECT_TRUE(window->OpenModule(
        VarArrayOf({WindowHarness::User(), WindowHarness::Company(), WindowHarness::Company(), 0, VarArrayOf({})})));
    WindowHarness::Show(window.get());
    return window;
}

// The lines the server holds for a statement number: "sequence item amount".
inline QStringList storedLines(TDoubleWindow& window, const QString& number)
{
    // Runs a SimpleSql counter call for year 2026 and the given number, ordered by TD005. The
    // second argument names the columns in the order the loop reads them.
    const Variant rows = window.Brokers()->CallCounter(
        QStringLiteral("SimpleSql"),
        VarArrayOf({QStringLiteral("SELECT TD005,TD006,TD007 FROM $$FCSTD FCSTD WHERE TD001='2026' AND TD003='%1' "
                                   "ORDER BY TD005")
                        .arg(number),
                    QStringLiteral("TD005,TD006,TD007"), window.Brokers()->Database, QStringLiteral("N")}));
    QStringList lines;
    for (const QVariant& row : rows.toList()) {
        const QVariantList columns = row.toList();
        // Missing columns read as empty or zero. The amount goes through QString::number, so
        // 1500.00 reads as 1500.
        lines << VarToStr(columns.value(0)) + QLatin1Char(' ') + VarToStr(columns.value(1)) + QLatin1Char(' ') +
                     QString::number(columns.value(2).toDouble());
    }
    return lines;
}

// Fills the first five head edits, leaving the remark TC008 untouched. values and names are
// matched by index and must keep the same length.
inline void typeHead(QWidget* window, const QString& number)
{
    const QStringList values{QStringLiteral("2026"), QStringLiteral("06"), number, QStringLiteral("1"),
                             QStringLiteral("RMB")};
    const char* names[] = {"edTC001", "edTC002", "edTC003", "edTC004", "edTC005"};
    for (int i = 0; i < values.size(); ++i)
        WindowHarness::Type(window, QString::fromLatin1(names[i]), values.at(i));
}

// Types a value into a cell of the current line of the body grid, as a user does.
inline void typeCell(TDoubleWindow& window, const char* field, const QString& value)
{
    TFDBGrid* grid = window.gdBody1;
    // A field the grid does not show gives a negative column, and the ASSERT stops the helper
    // there.
    const int column = grid->Model()->ColumnOf(window.Body()->FieldByName(QString::fromLatin1(field)));
    ASSERT_GE(column, 0) << field;
    grid->setFocus();
    // Uses the model's current row, so the cell typed belongs to the record the grid is positioned
    // on.
    grid->setCurrentIndex(grid->model()->index(grid->Model()->CurrentRow(), column));
    // The first key opens the cell's editor, which takes the rest.
    QTest::keyClicks(grid, value.left(1));
    // The editor is found through focus. If focus stayed on the grid, no editor opened and the
    // helper stops.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, grid) << "no editor opened on " << field;
    QTest::keyClicks(editor, value.mid(1));
    // Tab closes the editor, committing its text, and leaves the cell.
    QTest::keyClick(editor, Qt::Key_Tab);
}

} // namespace qrv::test::doubleform
