#pragma once

#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/DLLBaseCtrller.h"
#include "tests/support/WindowHarness.h"

#include <QList>
#include <QString>

#include <memory>

class QTableView;

namespace qrv::test {

// The consolidated statements window as the shell opens it: the module library loaded with dlopen, a controller
// from its export, the work centre of the harness, Open with the login and SetVisible. The window's own classes
// live in the library; the test reaches them through Qt's objects, the datasets and the grids' models.
class ModuleWindow {
public:
    explicit ModuleWindow(WindowHarness& harness);
    ~ModuleWindow();
    ModuleWindow(const ModuleWindow&) = delete;
    ModuleWindow& operator=(const ModuleWindow&) = delete;

    TDLLBaseController& Controller() const { return *controller_; }
    const QList<int32_t>& Notifications() const { return notifications_; }
    QWidget* Form() const;
    dataset::ClientDataSet* Head() const;
    dataset::ClientDataSet* Body() const;
    QWidget* Control(const QString& name) const;
    QTableView* Grid(const QString& name) const;
    // What the control shows: an edit's or a label's text, a combo box's current text.
    QString Shown(const QString& name) const;
    // The text of a field of the current statement and of its current line.
    QString Field(const QString& name) const;
    QString Line(const QString& name) const;

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    void Type(const QString& control, const QString& text) const;
    // Types a value into a cell of the current line of the body grid, as a user does.
    void TypeCell(const QString& field, const QString& text) const;
    QImage Screenshot(const QString& name) const;

private:
    std::unique_ptr<TDLLBaseController> controller_;
    QList<int32_t> notifications_;
};

// The next message must be of that type and code and name that argument; it is answered with result.
void ExpectMessage(WindowHarness& harness, const QString& type, const QString& code, const QString& argument,
                   int result = 1);

} // namespace qrv::test
