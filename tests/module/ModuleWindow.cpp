/*
 * Opens the module window the way the shell does and gives tests access to it without the
 * library's own classes. The library is loaded once per process; each ModuleWindow makes its own
 * controller, opens it with a login, shows it and waits until the form is exposed and active.
 * Every accessor finds the form anew among the top-level widgets by object name, and reaches the
 * datasets through the DataSetTableModel behind a grid, so it gives null once the form is closed.
 * ExpectMessage queues one answer for the next message box and checks it against the catalogue
 * text.
 */
#include "tests/module/ModuleWindow.h"

#include "apps/desktop/ModuleLibrary.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/DataSetTableModel.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace qrv::test {

namespace {

desktop::ModuleLibrary& Library()
{
    // The function-local static gives one library object for the whole process: the first window
    // loads it and every later window shares it.
    static desktop::ModuleLibrary library(QStringLiteral(QRV_BINARY_DIR "/bin/libKTRV31C.so"));
    return library;
}

dataset::ClientDataSet* dataSetOf(const QWidget* form, const QString& gridName)
{
    // A null at any step gives null: no form, no grid of that name, or a model of another type.
    const auto* grid = form ? form->findChild<QTableView*>(gridName) : nullptr;
    const auto* model = grid ? qobject_cast<const DataSetTableModel*>(grid->model()) : nullptr;
    return model ? model->DataSet() : nullptr;
}

} // namespace

ModuleWindow::ModuleWindow(WindowHarness& harness)
{
    // The loopback server is set up before the library loads and the controller connects through
    // it.
    harness.UseLoopbackServer();
    if (!Library().Load())
        ADD_FAILURE() << Library().ErrorString().toStdString();
    controller_ = Library().NewController();
    controller_->WorkCenter = harness.WorkCenter();
    // Codes are appended in arrival order, and Notifications() returns them.
    controller_->OnNotify = [this](int32_t code, TDLLBaseController*) { notifications_ << code; };
    // The login array holds the user, the company twice, 0, and an array of one empty string; Open
    // must return 0 for it.
    const Variant login = VarArrayOf(
        {WindowHarness::User(), WindowHarness::Company(), WindowHarness::Company(), 0, VarArrayOf({QString()})});
    EXPECT_EQ(controller_->Open(login), 0);
    // SetVisible(-1) shows the form; the waits that follow make sure key presses reach an exposed,
    // active window.
    controller_->SetVisible(-1);
    if (QWidget* form = Form()) {
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    }
}

ModuleWindow::~ModuleWindow()
{
    // A controller that is already closed is not closed a second time.
    if (controller_ && !controller_->IsClosed())
        controller_->CloseForm(1);
}

QWidget* ModuleWindow::Form() const
{
    // The form is searched on every call and never cached, so a closed form gives null.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmKtrv31"))
            return widget;
    return nullptr;
}

// The data module is not part of the window's tree; its datasets are those the grids show.
dataset::ClientDataSet* ModuleWindow::Head() const
{
    return dataSetOf(Form(), QStringLiteral("gdHead"));
}

dataset::ClientDataSet* ModuleWindow::Body() const
{
    return dataSetOf(Form(), QStringLiteral("gdBody1"));
}

QWidget* ModuleWindow::Control(const QString& name) const
{
    QWidget* control = Form() ? Form()->findChild<QWidget*>(name) : nullptr;
    // A missing control is recorded as a non-fatal failure, and the caller gets null.
    if (!control)
        ADD_FAILURE() << "no control " << name.toStdString();
    return control;
}

QTableView* ModuleWindow::Grid(const QString& name) const
{
    // Gives null when the control is not a QTableView.
    return qobject_cast<QTableView*>(Control(name));
}

QString ModuleWindow::Shown(const QString& name) const
{
    QWidget* control = Control(name);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    // Any other kind of widget shows an empty string.
    return QString();
}

QString ModuleWindow::Field(const QString& name) const
{
    const dataset::Field* field = Head() ? Head()->FindField(name) : nullptr;
    // "<no field>" tells a missing field apart from an empty value.
    return field ? field->AsString() : QStringLiteral("<no field>");
}

QString ModuleWindow::Line(const QString& name) const
{
    const dataset::Field* field = Body() ? Body()->FindField(name) : nullptr;
    return field ? field->AsString() : QStringLiteral("<no field>");
}

void ModuleWindow::Press(int key, Qt::KeyboardModifiers modifiers) const
{
    WindowHarness::Press(Form(), key, modifiers);
}

void ModuleWindow::Type(const QString& control, const QString& text) const
{
    WindowHarness::Type(Form(), control, text);
    // Nothing typed over the selected text: it is deleted.
    if (text.isEmpty())
        Press(Qt::Key_Backspace);
}

void ModuleWindow::TypeCell(const QString& fieldName, const QString& text) const
{
    QTableView* grid = Grid(QStringLiteral("gdBody1"));
    ASSERT_NE(grid, nullptr);
    auto* model = qobject_cast<DataSetTableModel*>(grid->model());
    ASSERT_NE(model, nullptr);
    // ColumnOf is negative for a field the grid does not show.
    const int column = model->ColumnOf(Body()->FieldByName(fieldName));
    ASSERT_GE(column, 0) << fieldName.toStdString();
    grid->setFocus();
    // The row stays the dataset's current one; only the column is chosen.
    grid->setCurrentIndex(model->index(model->CurrentRow(), column));
    // The first key opens the cell's editor, which takes the rest.
    QTest::keyClicks(grid, text.left(1));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, grid) << "no editor opened on " << fieldName.toStdString();
    QTest::keyClicks(editor, text.mid(1));
    // Tab leaves the editor, which commits the typed value to the line.
    QTest::keyClick(editor, Qt::Key_Tab);
}

QImage ModuleWindow::Screenshot(const QString& name) const
{
    return WindowHarness::Screenshot(Form(), name);
}

void ExpectMessage(WindowHarness& harness, const QString& type, const QString& code, const QString& argument,
                   int result)
{
    // The catalogue text of the message is read through the work centre's GetMessage.
    const QString catalogue = VarToStr(OleCall(harness.WorkCenter(), QStringLiteral("GetMessage"), {type, code}));
    ASSERT_FALSE(catalogue.isEmpty()) << "the catalogue has no message " << code.toStdString();
    // What stands before the first argument identifies the message; the argument must be in it.
    const QString prefix = catalogue.left(catalogue.indexOf(QLatin1Char('%'))).trimmed();
    // The checker runs when the message arrives; result is the button reported back to the module.
    harness.Dialogs().Answer(result, [prefix, argument, code](const dialogs::MessageBoxRequest& request) {
        const QString text = request.text.trimmed();
        EXPECT_TRUE(text.startsWith(prefix) && text.contains(argument))
            << "expected message " << code.toStdString() << " naming " << argument.toStdString() << ", got "
            << text.toStdString();
    });
}

} // namespace qrv::test
