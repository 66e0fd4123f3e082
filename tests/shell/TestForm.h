#pragma once

#include "forms/ModuleForm.h"

#include <QStringList>

namespace qrv::test {

// A module window that records what the controller does to it. Its own event handlers
// append to Events (shared, as the window may be gone when a test reads it).
class TTestForm : public TModuleForm {
    Q_OBJECT
public:
    explicit TTestForm(QWidget* owner = nullptr);

    bool OpenModule(const Variant& params) override;
    void UpdateCommandStates() override { ++commandStateUpdates; }

    static QStringList* Events; // own handler calls: "show", "hide", "close", "destroy"
    static bool OpenResult;     // what OpenModule answers
    static TCloseAction CloseActionOnUserClose;
    // Esc closes the window as the close button does (the library's window, driven by the desktop).
    static bool CloseOnEscape;

    int openCount = 0;
    int commandStateUpdates = 0;
    Variant lastParams;

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
};

} // namespace qrv::test
