#pragma once

#include "apps/desktop/LoginDialog.h"
#include "apps/desktop/ModuleLibrary.h"
#include "platform/automation/Variant.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QListWidget;
class QPlainTextEdit;

namespace qrv::desktop {

// How the module starts: the start-up key and mode the command line asked for.
struct StartOptions {
    QString key;
    std::optional<int> mode;
    // The rights the module may keep; the controller can only narrow them.
    int rights = 0xFF;
};

// The suite's desktop: a list of programs; opening one loads its library, hands the
// controller the work centre and the login, and shows the module's window.
class ShellWindow : public QMainWindow {
    Q_OBJECT
public:
    ShellWindow(LoginContext login, QString libraryPath, StartOptions start = {}, QWidget* parent = nullptr);
    ~ShellWindow() override;

    void OpenModule();
    // The message centre: a program's window sends the text of a document ("Pelio:<program>$$<html>").
    Q_INVOKABLE void ReceiveMessage(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void log(const QString& line);
    void reportError(const QString& text);
    void onNotify(int32_t code);

    void freeClosedModule();

    LoginContext login_;
    StartOptions start_;
    ModuleLibrary library_;
    std::unique_ptr<TDLLBaseController> controller_;
    QListWidget* programs_;
    QPlainTextEdit* log_;
};

} // namespace qrv::desktop
