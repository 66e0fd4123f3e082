/*
 * Tests the desktop login dialog, first with default settings against the embedded server's demo
 * company and then against an appserver daemon started as a separate process. Set and Text reach
 * the dialog's fields by object name, and PressLogin shows the dialog and presses Return on its
 * focused field, the way a user submits it. The fixture points QSettings' user scope at a
 * temporary folder before any dialog is built, so the remembered login starts empty and one test's
 * login never reaches another.
 */
#include "apps/desktop/LoginDialog.h"
#include "tests/apps/DaemonProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowHarness.h"

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qrv;
using qrv::desktop::LoginDialog;
using qrv::test::TempDir;
using qrv::test::WindowHarness;

namespace {

// Returns a visible marker instead of crashing when the field is missing, so a renamed field shows
// up in the failure message.
QString Text(const LoginDialog& dialog, const char* name)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    return edit ? edit->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}
// A missing field makes ASSERT_NE return from this helper only; the calling test goes on, with the
// failure recorded.
void Set(LoginDialog& dialog, const char* name, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->setText(text);
}
// Presses Enter as a user does, on the field that has the focus.
void PressLogin(LoginDialog& dialog)
{
    // Shown first so the dialog has a focus widget to receive the key.
    WindowHarness::Show(&dialog);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
}

// The dialog against the demo company of this process's server, with the remembered login kept in a
// folder of the test's own.
class LoginDialogTest : public ::testing::Test {
protected:
    // QSettings::setPath applies to settings objects made afterwards, so it runs before any dialog
    // reads or writes the remembered login.
    LoginDialogTest() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.Path()); }

    TempDir settingsDir_;
    WindowHarness harness_;
};

} // namespace

// Default settings mean the embedded server: the demo login is filled in, the password field is
// disabled, a hint appears, and Return alone logs in.
TEST_F(LoginDialogTest, AFreshInstallOffersTheDemoLoginWithoutAPasswordOnTheEmbeddedServer)
{
    LoginDialog dialog{workcenter::WorkCenterSession::Settings()};
    EXPECT_EQ(Text(dialog, "edUser"), QStringLiteral("DS"));
    EXPECT_EQ(Text(dialog, "edCompany"), QStringLiteral("DEMO"));
    EXPECT_EQ(Text(dialog, "edDatabase"), QStringLiteral("DEMO"));
    EXPECT_FALSE(dialog.PasswordAsked());
    EXPECT_FALSE(dialog.findChild<QLineEdit*>(QStringLiteral("edPassword"))->isEnabled());
    auto* hint = dialog.findChild<QLabel*>(QStringLiteral("lblHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().contains(QStringLiteral("不需要密码")));

    PressLogin(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Refusal().toStdString();
    EXPECT_EQ(dialog.Login().database, QStringLiteral("DEMO"));
    WindowHarness::Screenshot(&dialog, QStringLiteral("desktop-login"));
}

TEST_F(LoginDialogTest, TheLastAcceptedLoginComesBackButNeverThePassword)
{
    {
        LoginDialog dialog{workcenter::WorkCenterSession::Settings()};
        Set(dialog, "edUser", QStringLiteral("CW01"));
        // The database is left empty here; the second dialog shows it was filled from the company
        // when the login was accepted.
        Set(dialog, "edDatabase", QString());
        PressLogin(dialog);
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.Refusal().toStdString();
    }
    // The first dialog has been destroyed before this one is built, so it can only get the user
    // from the stored settings.
    LoginDialog again{workcenter::WorkCenterSession::Settings()};
    EXPECT_EQ(Text(again, "edUser"), QStringLiteral("CW01"));
    EXPECT_EQ(Text(again, "edCompany"), QStringLiteral("DEMO"));
    // The company's database was filled in when the field was left empty.
    EXPECT_EQ(Text(again, "edDatabase"), QStringLiteral("DEMO"));
    // Every stored key is checked, so a password saved under any key whose name contains
    // "password" fails the test.
    QSettings stored(QStringLiteral("QRV"), QStringLiteral("qrv-desktop"));
    for (const QString& key : stored.allKeys())
        EXPECT_FALSE(key.contains(QStringLiteral("password"), Qt::CaseInsensitive)) << key.toStdString();
}

TEST_F(LoginDialogTest, ARefusedLoginSaysWhyAndAsksAgain)
{
    const struct {
        const char* name;
        QString user;
        QString company;
        QString database;
        QString reason;
    } cases[] = {
        {"an unknown company", QStringLiteral("DS"), QStringLiteral("NOPE"), QString(),
         QStringLiteral("公司 NOPE 不存在。")},
        {"an unknown user", QStringLiteral("NOBODY"), QStringLiteral("DEMO"), QString(),
         QStringLiteral("用户 NOBODY 不存在、已停用，或没有公司 DEMO 的使用权限。")},
        {"another company's database", QStringLiteral("DS"), QStringLiteral("DEMO"), QStringLiteral("ACME"),
         QStringLiteral("公司 DEMO 的数据库是 DEMO，不是 ACME。")},
        {"no user", QString(), QStringLiteral("DEMO"), QString(), QStringLiteral("请输入用户。")},
    };
    // Each case uses a fresh dialog; a refused login must keep the dialog visible and not
    // accepted, show its reason in lblRefusal, and leave login/user unset in the settings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginDialog dialog{workcenter::WorkCenterSession::Settings()};
        Set(dialog, "edUser", c.user);
        Set(dialog, "edCompany", c.company);
        Set(dialog, "edDatabase", c.database);
        PressLogin(dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Refusal(), c.reason);
        EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lblRefusal"))->isVisible());
        // Only the unknown-user case saves a screenshot, so a single picture of a refusal is kept.
        if (c.reason.contains(QStringLiteral("NOBODY")))
            WindowHarness::Screenshot(&dialog, QStringLiteral("desktop-login-refused"));
        // Nothing of a refused login is remembered.
        EXPECT_FALSE(
            QSettings(QStringLiteral("QRV"), QStringLiteral("qrv-desktop")).contains(QStringLiteral("login/user")));
    }
}

TEST_F(LoginDialogTest, LeavingTheCompanyFillsItsDatabase)
{
    LoginDialog dialog{workcenter::WorkCenterSession::Settings()};
    WindowHarness::Show(&dialog);
    Set(dialog, "edDatabase", QString());
    // Tab leaves the company field; the database was emptied first, so the check sees only what
    // the dialog filled in.
    WindowHarness::Type(&dialog, QStringLiteral("edCompany"), QStringLiteral("DEMO"));
    QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("edCompany")), Qt::Key_Tab);
    EXPECT_EQ(Text(dialog, "edDatabase"), QStringLiteral("DEMO"));
}

// The daemon listens on port 0 so the kernel picks a free port, read back through WaitListening;
// settings are redirected here by hand because this test has no fixture.
TEST(LoginDialogOnADaemon, AskForThePasswordAndShowTheServersRefusal)
{
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.FilePath(QStringLiteral("settings")));
    test::Daemon daemon({QStringLiteral("--data"), dir.FilePath(QStringLiteral("server")), QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:0")},
                        dir.Path());
    ASSERT_TRUE(daemon.WaitListening()) << daemon.Errors().toStdString();
    workcenter::WorkCenterSession::Settings server;
    server.address = QStringLiteral("localhost");
    server.port = daemon.Port();

    LoginDialog dialog(server);
    // A server given by address and port asks for a password: the field is enabled and the
    // embedded-server hint is not created.
    EXPECT_TRUE(dialog.PasswordAsked());
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("edPassword"))->isEnabled());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblHint")), nullptr);
    PressLogin(dialog);
    EXPECT_EQ(dialog.Refusal(), QStringLiteral("请输入密码。"));

    // The upper-case form of the demo password is refused, so the server compares passwords
    // case-sensitively; the refusal text carries the server's message with its port.
    Set(dialog, "edPassword", QStringLiteral("QRV-DEMO"));
    PressLogin(dialog);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Refusal(),
              QStringLiteral("应用服务器拒绝登录：The application server at localhost:%1 refused the connection: login "
                             "refused")
                  .arg(daemon.Port()));

    Set(dialog, "edPassword", test::kDemoPassword);
    PressLogin(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Refusal().toStdString();
}
