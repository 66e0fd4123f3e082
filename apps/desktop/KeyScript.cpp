/*
 * Reads a line-based key script into a list of steps and plays those steps against the running
 * widgets. KeyScript::Parse checks each line and builds one KeyStep per command, failing on the
 * first bad line; Load only adds reading the file as UTF-8. KeyScriptPlayer drives the steps from
 * single-shot timers: next takes the step at index_, schedules its own following call, and hands
 * the step to run, which finds the target through ActiveWindow. finished_ makes Finished fire at
 * most once, after the last step or the first failure.
 */
#include "apps/desktop/KeyScript.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace qrv::desktop {

namespace {

QString LineError(int line, const QString& reason)
{
    return QStringLiteral("line %1: %2").arg(line).arg(reason);
}

} // namespace

std::optional<KeyScript> KeyScript::Parse(const QString& text, QString* error)
{
    KeyScript script;
    // Error messages number lines from 1, and a trailing carriage return is dropped so CRLF files
    // parse the same.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int line = i + 1;
        QString content = lines[i];
        if (content.endsWith(QLatin1Char('\r')))
            content.chop(1);
        const QString trimmed = content.trimmed();
        // A line is skipped only when blank or when its first non-blank character is "#", so "type
        // hi # x" types "hi # x".
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
        // Only a space separates the command, so "type\tx" becomes one whole token and is refused
        // as an unknown command.
        const QString command = space < 0 ? trimmed : trimmed.left(space);
        // The typed text keeps its inner and trailing spaces: only the one separating space goes.
        const QString argument = space < 0 ? QString() : content.mid(content.indexOf(command) + command.size() + 1);
        // Every command other than type reads the trimmed argument.
        const QString word = argument.trimmed();
        KeyStep step;
        step.line = line;
        auto fail = [&](const QString& reason) {
            if (error)
                *error = LineError(line, reason);
            return std::nullopt;
        };
        if (command == QLatin1String("type")) {
            // "type" followed only by spaces trims down to the bare command, so it fails here as
            // well.
            if (argument.isEmpty())
                return fail(QStringLiteral("type needs the text to type"));
            step.kind = KeyStep::Kind::Type;
            step.text = argument;
        } else if (command == QLatin1String("key")) {
            const QKeySequence sequence = QKeySequence::fromString(word, QKeySequence::PortableText);
            // The sequence must be exactly one combination Qt recognises: "Ctrl+Delete" passes,
            // while "Ctrl+A, B" (two keys) and a name Qt does not know fail.
            if (word.isEmpty() || sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
                return fail(QStringLiteral("\"%1\" is not one key").arg(word));
            step.kind = KeyStep::Kind::Key;
            step.key = sequence[0];
        } else if (command == QLatin1String("focus")) {
            // One object name, looked up later with findChild in the active window.
            if (word.isEmpty() || word.contains(QLatin1Char(' ')))
                return fail(QStringLiteral("focus needs one object name"));
            step.kind = KeyStep::Kind::Focus;
            step.text = word;
        } else if (command == QLatin1String("wait")) {
            bool ok = false;
            step.ms = word.toInt(&ok);
            // Zero is allowed and runs the next step as soon as the event loop reaches it; a
            // missing or negative number fails.
            if (!ok || step.ms < 0)
                return fail(QStringLiteral("wait needs milliseconds, not \"%1\"").arg(word));
            step.kind = KeyStep::Kind::Wait;
        } else if (command == QLatin1String("shot")) {
            if (word.isEmpty())
                return fail(QStringLiteral("shot needs a file name"));
            step.kind = KeyStep::Kind::Shot;
            step.text = word;
        } else {
            return fail(QStringLiteral("unknown command \"%1\"").arg(command));
        }
        script.steps_.append(step);
    }
    // An empty text gives a script with no steps, which is not an error.
    return script;
}

std::optional<KeyScript> KeyScript::Load(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return std::nullopt;
    }
    return Parse(QString::fromUtf8(file.readAll()), error);
}

KeyScriptPlayer::KeyScriptPlayer(KeyScript script, QString screenshot, QObject* parent)
    : QObject(parent), script_(std::move(script)), screenshot_(std::move(screenshot))
{
}

void KeyScriptPlayer::Start()
{
    // The first step also waits one gap. The timer is tied to this object, so it does not fire
    // after the player is destroyed.
    QTimer::singleShot(kStepGapMs, this, &KeyScriptPlayer::next);
}

QWidget* KeyScriptPlayer::ActiveWindow()
{
    // Preference order: an active modal widget, then an active popup, then the application's
    // active window, then the first visible window found searching Qt's top-level list from its
    // end; null when none is shown.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if ((*it)->isVisible() && (*it)->isWindow())
            return *it;
    return nullptr;
}

void KeyScriptPlayer::next()
{
    if (finished_)
        return;
    // Past the last step the optional picture is taken. The exit code is 0 if it saved or none was
    // asked for, else 2 with the save failure.
    if (index_ >= script_.Steps().size()) {
        finished_ = true;
        const QString failure = screenshot_.isEmpty() ? QString() : save(screenshot_);
        emit Finished(failure.isEmpty() ? 0 : 2, failure);
        return;
    }
    // index_ advances before the step runs, so a nested call to next from inside a modal loop
    // takes the following step instead of repeating this one.
    const KeyStep& step = script_.Steps()[index_++];
    // A key may open a modal window and not return before it closes; the next step then runs in that
    // window's own loop.
    QTimer::singleShot(step.kind == KeyStep::Kind::Wait ? step.ms : kStepGapMs, this, &KeyScriptPlayer::next);
    // For a wait step the timer already carries the delay, and run does nothing.
    const QString failure = run(step);
    // finished_ is checked again because a nested next, run from a modal loop inside this step,
    // may already have ended the script and emitted Finished.
    if (!failure.isEmpty() && !finished_) {
        finished_ = true;
        emit Finished(2, LineError(step.line, failure));
    }
}

QString KeyScriptPlayer::run(const KeyStep& step)
{
    QWidget* window = ActiveWindow();
    if (step.kind == KeyStep::Kind::Wait)
        return QString();
    // Every step except wait needs a shown window.
    if (!window)
        return QStringLiteral("no window is shown");
    if (step.kind == KeyStep::Kind::Shot)
        return save(step.text);
    if (step.kind == KeyStep::Kind::Focus) {
        auto* widget = window->findChild<QWidget*>(step.text);
        if (!widget)
            return QStringLiteral("no widget named %1 in the window \"%2\"").arg(step.text, window->windowTitle());
        widget->setFocus(Qt::OtherFocusReason);
        return QString();
    }
    // The application's focus widget is used only when it lies in the active window. Otherwise
    // that window's own focus widget, or the window itself, takes the keys.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window->focusWidget() ? window->focusWidget() : window;
    if (step.kind == KeyStep::Kind::Key) {
        QTest::keyClick(target, step.key.key(), step.key.keyboardModifiers());
        return QString();
    }
    // Text beyond ASCII arrives as an input method commits it, as Chinese does.
    for (QChar c : step.text) {
        // ASCII characters go as simulated key clicks; every other QChar is sent alone as an input
        // method commit.
        if (c.unicode() < 128) {
            QTest::keyClicks(target, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(target, &commit);
        }
    }
    return QString();
}

QString KeyScriptPlayer::save(const QString& fileName)
{
    QWidget* window = ActiveWindow();
    if (!window)
        return QStringLiteral("no window to take a picture of");
    // grab renders the window to a pixmap, and the file's suffix picks the image format. A failed
    // write comes back as text and is not thrown.
    if (!window->grab().save(fileName))
        return QStringLiteral("cannot save the picture %1").arg(fileName);
    return QString();
}

} // namespace qrv::desktop
