/*
 * Builds the ground a window test runs on. The constructor registers this process's application
 * server with its storage under the temp folder's "server", registers the work centre classes,
 * installs the F2 and attachment services, creates the work centre and connects it as DS to DEMO.
 * UseServer and UseLoopbackServer write the client configuration and a registry file reached
 * through QRV_REGISTRY, which UseClientConfiguration extends. AnswerMessage, PickLookupRow and
 * CancelLookup queue answers on the scripted presenter, which consumes them in call order; the
 * static helpers drive widgets as a user would.
 */
#include "tests/support/WindowHarness.h"

#include "tests/support/TypeText.h"

#include "platform/appserver/LocalServer.h"
#include "platform/appserver/LookupServer.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/automation/AutomationObject.h"
#include "platform/workcenter/AttachmentWindow.h"
#include "platform/workcenter/F2WindowService.h"
#include "platform/workcenter/LookupWindow.h"
#include "platform/workcenter/WorkCenter.h"
#include "server/Brokers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace qrv::test {

namespace {

QWidget* focusedIn(QWidget* window)
{
    // Prefers the application's focus widget when it lies inside the window; otherwise the widget
    // the window last focused.
    QWidget* focus = QApplication::focusWidget();
    if (focus && window && (focus == window || window->isAncestorOf(focus)))
        return focus;
    return window ? window->focusWidget() : nullptr;
}

QWidget* component(QWidget* window, const QString& name)
{
    auto* widget = window ? window->findChild<QWidget*>(name) : nullptr;
    // Non-fatal: the caller gets null and must check it.
    if (!widget)
        ADD_FAILURE() << "no control named " << name.toStdString();
    return widget;
}

} // namespace

WindowHarness::WindowHarness() : WindowHarness(QString(), 0, QString()) {}

WindowHarness::WindowHarness(const QString& address, quint16 port, const QString& password)
{
    // Four class ids are held in ScopedOleClass objects for the harness's lifetime, before the
    // registrations below.
    restore_[0] = std::make_unique<ScopedOleClass>(appserver::RemoteDataModule::ProgId(), nullptr);
    restore_[1] = std::make_unique<ScopedOleClass>(appserver::LookupServer::ProgId(), nullptr);
    restore_[2] = std::make_unique<ScopedOleClass>(workcenter::WorkCenter::ProgId(), nullptr);
    restore_[3] = std::make_unique<ScopedOleClass>(QStringLiteral("RezezeD.Class1"), nullptr);
    appserver::StorageSettings storage;
    storage.dataFolder = dir_.FilePath(QStringLiteral("server"));
    appserver::RegisterLocalServerClasses(storage);
    workcenter::WorkCenterSession::Settings settings;
    if (!address.isEmpty()) {
        settings.address = address;
        settings.port = port;
    }
    workcenter::RegisterWorkCenterClasses(settings);
    workcenter::InstallF2WindowService();
    workcenter::InstallAttachmentService();
    workCenter_ = CreateOleObject(workcenter::WorkCenter::ProgId());
    // Windows under test run as the shell's windows do, not on their own.
    qApp->setProperty("qrvShellHost", true);
    // User and company, plus the password only when one was given; Connect must answer true.
    QVariantList login{User(), Company()};
    if (!password.isEmpty())
        login << password;
    EXPECT_TRUE(OleCall(workCenter_, QStringLiteral("Connect"), login).toBool());
}

WindowHarness::~WindowHarness()
{
    qApp->setProperty("qrvShellHost", QVariant());
    // Released in the body so the work centre goes before the members declared before it, such as
    // restore_, are destroyed.
    workCenter_ = Variant();
    workcenter::SetF2WindowFactory({});
}

void WindowHarness::UseLoopbackServer()
{
    if (!registry_)
        UseServer(QStringLiteral("127.0.0.1"), 211);
}

void WindowHarness::UseServer(const QString& address, quint16 port)
{
    // Kept so that UseClientConfiguration can rewrite the file with its extra sections without
    // losing the server entries.
    serverSection_ = QStringLiteral("[Server Information]\nComputerName=%1\nServerPort=%2\n").arg(address).arg(port);
    dir_.Write(QStringLiteral("client/CadrelleC.ini"), serverSection_.toUtf8());
    // The old registry must restore QRV_REGISTRY before the new one records it; assigning directly
    // would run the old destructor after the new constructor and put the variable back to its
    // state before the old one.
    registry_.reset();
    // The installation key names only the client folder, so its ServerPath is empty.
    registry_ = std::make_unique<ScopedRegistry>(
        dir_, InstallationKey(dir_.FilePath(QStringLiteral("client/"))) +
                  "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=936\n");
}

void WindowHarness::UseClientConfiguration(const QString& sections)
{
    UseLoopbackServer();
    dir_.Write(QStringLiteral("client/CadrelleC.ini"), (serverSection_ + sections).toUtf8());
    // Copy does not overwrite, so a second call leaves files copied earlier as they are.
    CopyTree(QStringLiteral(QRV_SOURCE_DIR "/data/MultiLanguage/"),
             dir_.FilePath(QStringLiteral("client/MultiLanguage/")));
    QFile::copy(QStringLiteral(QRV_SOURCE_DIR "/data/Language"), dir_.FilePath(QStringLiteral("client/Language")));
}

void WindowHarness::Attach(TBrokers& brokers, const QString& programId) const
{
    brokers.WorkCenter = workCenter_;
    brokers.UserID = User();
    brokers.CompanyID = Company();
    // The database name is the company name as well.
    brokers.Database = Company();
    brokers.ProgramID = programId;
    EXPECT_TRUE(brokers.Attach());
}

Variant WindowHarness::ConnectedServer(const QString& programId) const
{
    Variant server = CreateOleObject(appserver::RemoteDataModule::ProgId());
    const Variant login = VarArrayOf({programId, User(), Company(), Company(), true, false});
    // Connect must answer 0 for this login array.
    EXPECT_EQ(OleCall(server, QStringLiteral("Connect"), {login}).toInt(), 0);
    return server;
}

void WindowHarness::Show(QWidget* window)
{
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
}

void WindowHarness::Press(QWidget* window, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = focusedIn(window);
    ASSERT_NE(target, nullptr) << "no widget of the window has the focus";
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

void WindowHarness::Focus(QWidget* window, const QString& componentName)
{
    if (QWidget* widget = component(window, componentName)) {
        widget->setFocus(Qt::OtherFocusReason);
        // Delivers the focus events before the caller goes on.
        QApplication::processEvents();
    }
}

void WindowHarness::Type(QWidget* window, const QString& componentName, const QString& text)
{
    QWidget* widget = component(window, componentName);
    if (!widget)
        return;
    widget->setFocus(Qt::OtherFocusReason);
    // Selecting first makes the typed text replace what the field held.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    TypeText(widget, text);
}

void WindowHarness::AnswerMessage(const QString& type, const QString& code, int result)
{
    const QString catalogue = VarToStr(OleCall(workCenter_, QStringLiteral("GetMessage"), {type, code}));
    EXPECT_FALSE(catalogue.isEmpty()) << "the catalogue has no message " << type.toStdString() << code.toStdString();
    // Arguments fill the catalogue's %s; what stands before the first one identifies the message.
    const QString prefix = catalogue.left(catalogue.indexOf(QLatin1Char('%')));
    // E.g. "Code %s not found": prefix "Code ", suffix " not found", matched by "Code A1 not
    // found".
    const QString suffix = catalogue.mid(catalogue.lastIndexOf(QLatin1Char('s')) + 1);
    dialogs_.Answer(result, [type, code, catalogue, prefix, suffix](const dialogs::MessageBoxRequest& request) {
        const QString text = request.text.trimmed();
        // The suffix is only checked when the catalogue text has a placeholder.
        EXPECT_TRUE(text.startsWith(prefix.trimmed()) &&
                    (!catalogue.contains(QLatin1Char('%')) || text.contains(suffix.trimmed())))
            << "expected message " << type.toStdString() << code.toStdString() << " (" << catalogue.toStdString()
            << "), got: " << request.text.toStdString();
    });
}

void WindowHarness::PickLookupRow(const QString& code)
{
    // The handler searches every cell, row by row, and takes the first one equal to code.
    dialogs_.AnswerWindow([code](dialogs::ModalWindow& modal) {
        auto* window = dynamic_cast<workcenter::LookupWindow*>(&modal);
        if (!window) {
            ADD_FAILURE() << "expected a lookup window, got " << modal.WindowName().toStdString();
            return int(dialogs::mrCancel);
        }
        window->show();
        QTableView* grid = window->Grid();
        const QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->index(row, column).data().toString() == code) {
                    grid->setCurrentIndex(model->index(row, column));
                    QTest::keyClick(grid, Qt::Key_Return);
                    // mrOk only when the window's own Return handling accepted it; the window is
                    // hidden either way.
                    const int result = window->result() == QDialog::Accepted ? dialogs::mrOk : dialogs::mrCancel;
                    window->hide();
                    return result;
                }
        ADD_FAILURE() << "the lookup window lists no row " << code.toStdString();
        window->hide();
        return int(dialogs::mrCancel);
    });
}

void WindowHarness::CancelLookup()
{
    // The window is answered without being shown or touched.
    dialogs_.AnswerWindow([](dialogs::ModalWindow&) { return int(dialogs::mrCancel); });
}

QImage WindowHarness::Screenshot(QWidget* window, const QString& name)
{
    const QImage picture = window->grab().toImage();
    const QString folder = QStringLiteral(QRV_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    // Overwrites an earlier picture of the same name; a failed save is ignored and the image is
    // still returned.
    picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return picture;
}

} // namespace qrv::test
