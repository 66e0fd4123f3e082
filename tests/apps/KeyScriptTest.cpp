/*
 * Checks the key script parser: each accepted command becomes one KeyStep with its kind, its
 * one-based source line and the field its argument fills. A bad line makes Parse return nothing
 * and set an error that begins with that line's number. Load is checked only for a file that
 * cannot be read.
 */
#include "apps/desktop/KeyScript.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using qrv::desktop::KeyScript;
using qrv::desktop::KeyStep;

namespace {

// One accepted line and the step it must give; fields that a command does not use are expected
// empty or zero.
struct GoodLine {
    const char* line;
    KeyStep::Kind kind;
    QString text;
    QKeyCombination key;
    int ms;
};

struct BadLine {
    const char* script;
    const char* error;
};

} // namespace

TEST(KeyScript, EachCommandBecomesOneStep)
{
    // Leading spaces and a trailing \r are accepted, type keeps its text exactly, including inner
    // and trailing spaces, and shot keeps the spaces in its file name.
    const GoodLine cases[] = {
        {"type 2026", KeyStep::Kind::Type, QStringLiteral("2026"), {}, 0},
        {"type 合并 报表 ", KeyStep::Kind::Type, QStringLiteral("合并 报表 "), {}, 0},
        {"  key F12", KeyStep::Kind::Key, {}, QKeyCombination(Qt::Key_F12), 0},
        {"key Ctrl+Delete", KeyStep::Kind::Key, {}, QKeyCombination(Qt::ControlModifier, Qt::Key_Delete), 0},
        {"key Return", KeyStep::Kind::Key, {}, QKeyCombination(Qt::Key_Return), 0},
        {"key Esc", KeyStep::Kind::Key, {}, QKeyCombination(Qt::Key_Escape), 0},
        {"focus edTC001", KeyStep::Kind::Focus, QStringLiteral("edTC001"), {}, 0},
        {"wait 300\r", KeyStep::Kind::Wait, {}, {}, 300},
        {"shot /tmp/a b.png", KeyStep::Kind::Shot, QStringLiteral("/tmp/a b.png"), {}, 0},
    };
    for (const GoodLine& c : cases) {
        SCOPED_TRACE(c.line);
        QString error;
        const auto script = KeyScript::Parse(QString::fromUtf8(c.line), &error);
        ASSERT_TRUE(script) << error.toStdString();
        ASSERT_EQ(script->Steps().size(), 1);
        const KeyStep& step = script->Steps()[0];
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.line, 1);
        EXPECT_EQ(step.text, c.text);
        EXPECT_EQ(step.key, c.key);
        EXPECT_EQ(step.ms, c.ms);
    }
}

TEST(KeyScript, CommentsAndBlankLinesAreSkippedButCounted)
{
    QString error;
    const auto script = KeyScript::Parse(QStringLiteral("# log in\n\n  # defaults\nkey Return\nwait 10\n"), &error);
    ASSERT_TRUE(script) << error.toStdString();
    ASSERT_EQ(script->Steps().size(), 2);
    EXPECT_EQ(script->Steps()[0].line, 4);
    EXPECT_EQ(script->Steps()[1].line, 5);
}

TEST(KeyScript, ABadLineIsRefusedWithItsNumber)
{
    // Commands are case-sensitive ("Key" is refused), key takes exactly one key combination so an
    // empty or two-key sequence fails, focus takes a single word, and wait refuses negative
    // numbers as well as words.
    const BadLine cases[] = {
        {"kick F12", "line 1: unknown command \"kick\""},
        {"# first\nkey Return\nKey F2", "line 3: unknown command \"Key\""},
        {"key", "line 1: \"\" is not one key"},
        {"key Foo", "line 1: \"Foo\" is not one key"},
        {"key Ctrl+A, B", "line 1: \"Ctrl+A, B\" is not one key"},
        {"type", "line 1: type needs the text to type"},
        {"focus", "line 1: focus needs one object name"},
        {"focus ed A", "line 1: focus needs one object name"},
        {"wait soon", "line 1: wait needs milliseconds, not \"soon\""},
        {"wait -5", "line 1: wait needs milliseconds, not \"-5\""},
        {"\n\nshot", "line 3: shot needs a file name"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.script);
        QString error;
        EXPECT_FALSE(KeyScript::Parse(QString::fromUtf8(c.script), &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST(KeyScript, AMissingFileSaysSo)
{
    QString error;
    // Only the start of the message is fixed; what follows the colon is the reason the read
    // failed.
    EXPECT_FALSE(KeyScript::Load(QStringLiteral("/nonexistent/keys"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read /nonexistent/keys: "))) << error.toStdString();
}
