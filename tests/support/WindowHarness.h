#pragma once

#include "platform/automation/OleClassRegistry.h"
#include "platform/automation/Variant.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"

#include <QImage>
#include <QString>

#include <memory>

class QWidget;

namespace qrv {
class TBrokers;
}

namespace qrv::test {

// What a window test stands on: the demo company behind the application server of this process, the real
// work centre with its lookup windows, logged in as DS, and a scripted presenter for every modal
// interaction. Helpers press keys and type as a user does, answer coded messages and lookups, and take
// screenshots.
class WindowHarness {
public:
    WindowHarness();
    // The shell logged in to the application server daemon at that address (not this process's server).
    WindowHarness(const QString& address, quint16 port, const QString& password);
    ~WindowHarness();
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    static QString User() { return QStringLiteral("DS"); }
    static QString Company() { return QStringLiteral("DEMO"); }

    // The shell's work centre, logged in.
    const Variant& WorkCenter() const { return workCenter_; }
    // Fills a window's broker with the login context and attaches the work centre's services.
    void Attach(TBrokers& brokers, const QString& programId = QStringLiteral("KTRV31")) const;
    // A remote data module of this process, connected to the demo company as a data module connects.
    Variant ConnectedServer(const QString& programId = QStringLiteral("KTRV31")) const;

    // The client configuration of this machine names the application server of this process (127.0.0.1),
    // as a document window's data module reads it when it connects.
    void UseLoopbackServer();
    // The client configuration names that server instead.
    void UseServer(const QString& address, quint16 port);
    // A client installed with these further sections of its configuration (code pages, language) and the
    // shipped language packages and code table, talking to the server named before (this process's by default).
    void UseClientConfiguration(const QString& sections);

    ScriptedDialogPresenter& Dialogs() { return dialogs_; }
    // Where this process's server keeps its databases, and the client installation's folder.
    QString ServerFolder() const { return dir_.FilePath(QStringLiteral("server")); }
    QString ClientFolder() const { return dir_.FilePath(QStringLiteral("client")); }

    // Shows the window, activates it and waits until it is exposed.
    static void Show(QWidget* window);
    // Presses a key (F2, F5, Esc, Ctrl+Tab …) on the widget of the window that has the focus.
    static void Press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Focuses the control of that component name, selects what it holds and types the text as a user does
    // (Chinese through the input method). Fails the test when there is no such control.
    static void Type(QWidget* window, const QString& componentName, const QString& text);
    // Moves the focus to the control of that component name.
    static void Focus(QWidget* window, const QString& componentName);

    // The next message must be the catalogue's text of that type and code; it is answered with result.
    void AnswerMessage(const QString& type, const QString& code, int result);
    // The next lookup window picks the row whose first column holds code, or fails the test.
    void PickLookupRow(const QString& code);
    // The next lookup window is cancelled.
    void CancelLookup();

    // A picture of the window, also saved as <name>.png under the build's screenshot folder to look at.
    static QImage Screenshot(QWidget* window, const QString& name);

private:
    TempDir dir_;
    std::unique_ptr<ScopedOleClass> restore_[4];
    std::unique_ptr<ScopedRegistry> registry_;
    ScopedScript dialogs_;
    Variant workCenter_;
    QString serverSection_;
};

} // namespace qrv::test
