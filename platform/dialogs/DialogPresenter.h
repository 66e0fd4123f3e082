#pragma once

#include "platform/Export.h"

#include <QList>
#include <QString>

class QWidget;

namespace qrv::dialogs {

// Results of modal windows, with the values the suite's callers compare against.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

enum class MessageKind { Warning, Error, Information, Confirmation, Custom };

struct MessageButton {
    QString name;    // "OK", "Cancel", "Yes", "YesToAll" …
    QString caption; // what the button shows
    int result = mrNone;
    bool isDefault = false;
};

struct MessageBoxRequest {
    QString caption;
    QString text;
    MessageKind kind = MessageKind::Information;
    QList<MessageButton> buttons;
    QString fontName;
    int charset = 0;
};

// A window of the system that runs modally (a lookup, a calculator, a date picker). It knows how to run
// itself; the presenter decides whether it does.
class QRV_EXPORT ModalWindow {
public:
    virtual ~ModalWindow();
    // Names the kind of window ("F2GetData", "GetCalcValue" …), for scripts and logs.
    virtual QString WindowName() const = 0;
    // Shows the window, waits for the user and answers its modal result.
    virtual int Execute() = 0;
    // The window's widget, for a script that drives it; null when it has none before it runs.
    virtual QWidget* Widget() const { return nullptr; }
};

// Every modal interaction of the system goes through the current presenter: the real one
// shows Qt dialogs, tests install one that records the request and answers it.
class QRV_EXPORT DialogPresenter {
public:
    virtual ~DialogPresenter();

    // Shows the message and answers the result of the chosen button.
    virtual int ShowMessage(const MessageBoxRequest& request) = 0;
    // Runs a modal window; by default the window runs itself.
    virtual int ShowWindow(ModalWindow& window);

    // The installed presenter; without one (a process that shows no windows), one that
    // writes the message to the error stream and answers the default button.
    static DialogPresenter& Current();

private:
    friend class ScopedDialogPresenter;
    static DialogPresenter* Install(DialogPresenter* presenter);
};

// Installs a presenter for the lifetime of the object.
class QRV_EXPORT ScopedDialogPresenter {
public:
    explicit ScopedDialogPresenter(DialogPresenter& presenter);
    ~ScopedDialogPresenter();
    ScopedDialogPresenter(const ScopedDialogPresenter&) = delete;
    ScopedDialogPresenter& operator=(const ScopedDialogPresenter&) = delete;

private:
    DialogPresenter* previous_;
};

// A message with an OK button, captioned with the application's name.
QRV_EXPORT void ShowMessage(const QString& text);

// An error with an OK button, captioned with the application's name unless a caption is given.
QRV_EXPORT void ShowError(const QString& text, const QString& caption = QString());

// The standard button set of a message kind, with English captions.
QRV_EXPORT MessageButton StandardButton(int result);

} // namespace qrv::dialogs
