#pragma once

#include "apps/desktop/ModuleLibrary.h"
#include "platform/automation/Variant.h"

#include <QMainWindow>

#include <memory>

class QListWidget;
class QPlainTextEdit;

namespace qrv::desktop {

struct LoginContext {
    QString user;
    QString company;
    QString database;
};

// The suite's desktop: a list of programs; opening one loads its library, hands the
// controller the work centre and the login, and shows the module's window.
class ShellWindow : public QMainWindow {
    Q_OBJECT
public:
    ShellWindow(LoginContext login, QString libraryPath, QWidget* parent = nullptr);
    ~ShellWindow() override;

    void OpenModule();
    // The message centre: a program's window sends the text of a document ("Pelio:<program>$$<html>").
    Q_INVOKABLE void ReceiveMessage(const QString& text);

private:
    void log(const QString& line);
    void reportError(const QString& text);
    void onNotify(int32_t code);

    LoginContext login_;
    ModuleLibrary library_;
    std::unique_ptr<TDLLBaseController> controller_;
    QListWidget* programs_;
    QPlainTextEdit* log_;
};

} // namespace qrv::desktop
