#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace qrv::desktop {

// One line of a key script.
struct KeyStep {
    enum class Kind { Type, Key, Focus, Wait, Shot };
    Kind kind = Kind::Wait;
    int line = 0;
    QString text; // typed text, object name or picture file
    QKeyCombination key;
    int ms = 0;
};

// A script of key strokes, one command per line ("#" starts a comment):
//   type TEXT   key F12 | key Ctrl+Delete   focus NAME   wait MS   shot FILE.png
class KeyScript {
public:
    // The steps of the text; nothing and "line N: reason" in error when a line is not a command.
    static std::optional<KeyScript> Parse(const QString& text, QString* error);
    static std::optional<KeyScript> Load(const QString& fileName, QString* error);

    const QList<KeyStep>& Steps() const { return steps_; }

private:
    QList<KeyStep> steps_;
};

// Plays a script from timers, so that modal windows (message boxes, the login dialog) get their keys as
// they would from a user, then saves a picture of the active window. Keys go to the focused widget of the
// active window.
class KeyScriptPlayer : public QObject {
    Q_OBJECT
public:
    // Time between two steps, for the windows a key opened to show.
    static constexpr int kStepGapMs = 100;

    KeyScriptPlayer(KeyScript script, QString screenshot, QObject* parent = nullptr);

    void Start();
    // The window keys go to: a modal dialog, else the active window, else the top-level window shown last.
    static QWidget* ActiveWindow();

signals:
    // 0 when every step ran and the picture was saved; 2 with "line N: reason" when a step failed.
    void Finished(int exitCode, const QString& error);

private:
    void next();
    QString run(const KeyStep& step);
    QString save(const QString& fileName);

    KeyScript script_;
    QString screenshot_;
    qsizetype index_ = 0;
    bool finished_ = false;
};

} // namespace qrv::desktop
