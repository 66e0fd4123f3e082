/*
 * Main window that holds at most one controller from its module library at a time. OpenModule
 * loads the library, makes the controller, connects it to the work centre, opens it with the login
 * and this window's id, applies the start options and shows it; while that window is open,
 * OpenModule only shows it again. The controller reports its life through OnNotify, and a closed
 * or destroyed code schedules freeClosedModule on the event loop. closeEvent closes and frees the
 * controller before the shell goes. Every log entry goes both to the text pane and to standard
 * output.
 */
#include "apps/desktop/ShellWindow.h"

#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

namespace qrv::desktop {

namespace {
const QString kWorkCenter = QStringLiteral("LumetraWorkCenter.Manager");

// Turns the controller's notification codes into the words logged; any other code logs as
// "unknown".
QString notificationName(int32_t code)
{
    switch (code) {
    case ncCreated: return QStringLiteral("created");
    case ncShown: return QStringLiteral("shown");
    case ncHidden: return QStringLiteral("hidden");
    case ncDestroyed: return QStringLiteral("destroyed");
    case ncClosed: return QStringLiteral("closed");
    default: return QStringLiteral("unknown");
    }
}
} // namespace

ShellWindow::ShellWindow(LoginContext login, QString libraryPath, StartOptions start, QWidget* parent)
    : QMainWindow(parent), login_(std::move(login)), start_(std::move(start)), library_(std::move(libraryPath)),
      programs_(new QListWidget), log_(new QPlainTextEdit)
{
    setWindowTitle(QStringLiteral("QRV 桌面 — %1 / %2").arg(login_.company, login_.user));
    // The name the programs' windows find the message centre by.
    setObjectName(QStringLiteral("QRV_Cadrelle_MainMenu"));
    resize(760, 480);

    auto* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QAction* open = file->addAction(QStringLiteral("打开程序(&O)"), this, &ShellWindow::OpenModule);
    file->addSeparator();
    file->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);
    addToolBar(QStringLiteral("程序"))->addAction(open);

    programs_->addItem(QStringLiteral("KTRV31  合并报表资料建立"));
    programs_->setCurrentRow(0);
    // Activating the list entry opens the module like the menu action; which row was activated is
    // not looked at.
    connect(programs_, &QListWidget::itemActivated, this, [this] { OpenModule(); });
    log_->setReadOnly(true);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(programs_);
    split->addWidget(log_);
    // The stretch goes to the log pane, so resizing the window grows the log rather than the list.
    split->setStretchFactor(1, 1);
    setCentralWidget(split);
    statusBar()->showMessage(
        QStringLiteral("公司 %1  数据库 %2  用户 %3").arg(login_.company, login_.database, login_.user));
}

ShellWindow::~ShellWindow()
{
    // Freeing the controller runs the module's code; anything it throws is swallowed, since an
    // exception leaving a destructor would end the process.
    try {
        controller_.reset();
    } catch (...) {
    }
}

void ShellWindow::ReceiveMessage(const QString& text)
{
    // For "Pelio:KTRV31$$<p>Saved</p>", split is 12, program is the field after the first colon,
    // "KTRV31", and body is "<p>Saved</p>" before tags are stripped to "Saved".
    const qsizetype split = text.indexOf(QLatin1String("$$"));
    const QString program = text.left(split).section(QLatin1Char(':'), 1);
    QString body = text.mid(split + 2);
    body.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    body.replace(QLatin1String("&nbsp"), QLatin1String(" "));
    // simplified collapses the whitespace runs the removed tags leave behind into single spaces.
    log(QStringLiteral("消息中心 [%1] %2").arg(program, body.simplified()));
}

void ShellWindow::log(const QString& line)
{
    const QString entry = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss  ")) + line;
    log_->appendPlainText(entry);
    // Scripts and tests read the log from standard output, one line per entry.
    std::fputs(entry.toUtf8().append('\n').constData(), stdout);
    // Flushed on every entry so a process reading the pipe sees each line at once rather than when
    // the buffer fills.
    std::fflush(stdout);
}

void ShellWindow::reportError(const QString& text)
{
    log(text);
    // Errors are logged as well as shown, so scripted runs still see them on standard output.
    dialogs::ShowError(text, windowTitle());
}

void ShellWindow::onNotify(int32_t code)
{
    log(QStringLiteral("KTRV31: %1 (0x%2)").arg(notificationName(code)).arg(code, 0, 16));
    // singleShot(0) runs freeClosedModule from the event loop after the current call returns;
    // resetting here would destroy the object whose code is calling onNotify.
    if (code == ncClosed || code == ncDestroyed) {
        // The controller is still on the call stack; drop it once control is back here.
        QTimer::singleShot(0, this, &ShellWindow::freeClosedModule);
    }
}

// A window the user closed is done with, whether its close action freed it or only hid it.
void ShellWindow::freeClosedModule()
{
    // Both closed and destroyed codes schedule this, so a later call finds the controller already
    // gone and does nothing.
    if (!controller_)
        return;
    if (!controller_->IsClosed()) {
        // Not closed and still visible means the window is still up, so the controller is kept.
        if (controller_->GetVisible() != 0)
            return;
        // Its close handler has run already; the window goes without being asked again.
        controller_->CloseForm(-1);
    }
    controller_.reset();
    log(QStringLiteral("KTRV31: controller freed"));
}

void ShellWindow::closeEvent(QCloseEvent* event)
{
    // The module's window is closed first unless it already is; on a std::exception the controller
    // is still freed and the message logged.
    if (controller_) {
        try {
            if (!controller_->IsClosed())
                controller_->CloseForm(0);
            controller_.reset();
            log(QStringLiteral("KTRV31: controller freed"));
        } catch (const std::exception& e) {
            controller_.reset();
            log(QString::fromUtf8(e.what()));
        }
    }
    // The event is always passed on, so the shell closes even when the module threw.
    QMainWindow::closeEvent(event);
}

void ShellWindow::OpenModule()
{
    // An open controller is reused: SetVisible(-1) brings its window back instead of making a
    // second one.
    if (controller_ && !controller_->IsClosed()) {
        controller_->SetVisible(-1);
        return;
    }
    // Load returns at once after an earlier success, so each later open only makes a new
    // controller.
    if (!library_.Load()) {
        reportError(QStringLiteral("无法加载 %1: %2").arg(library_.Path(), library_.ErrorString()));
        return;
    }
    try {
        controller_ = library_.NewController();
        // The callback ignores the controller argument because this window holds only one
        // controller at a time.
        controller_->OnNotify = [this](int32_t code, TDLLBaseController*) { onNotify(code); };
        // A work centre that cannot be created or connected is only logged; the module is still
        // opened without it.
        try {
            controller_->WorkCenter = CreateOleObject(kWorkCenter);
            // The password is added only when one was entered, so a server that asks for none
            // receives just user and company.
            QVariantList connect{login_.user, login_.company};
            if (!login_.password.isEmpty())
                connect << login_.password;
            OleCall(controller_->WorkCenter, QStringLiteral("Connect"), connect);
        } catch (const std::exception& e) {
            log(QStringLiteral("%1: %2").arg(kWorkCenter, QString::fromUtf8(e.what())));
        }
        // The module gets the login, this window's id as an integer and the array built by
        // VarArrayCreate(3).
        const Variant params =
            VarArrayOf({login_.user, login_.company, login_.database, qlonglong(winId()), VarArrayCreate(3)});
        // Any nonzero answer drops the controller with only a log line, no dialog.
        if (controller_->Open(params) != 0) {
            log(QStringLiteral("KTRV31: Open answered -1"));
            controller_.reset();
            return;
        }
        // Start key and mode are sent only when given; their answers are logged, not checked.
        if (!start_.key.isEmpty())
            log(QStringLiteral("KTRV31: SetStartKey answered %1")
                    .arg(controller_->SetStartKey(VarArrayOf({Variant(), start_.key}))));
        if (start_.mode)
            log(QStringLiteral("KTRV31: SetStartMode answered %1")
                    .arg(controller_->SetStartMode(*start_.mode, start_.rights, Variant())));
        controller_->SetVisible(-1);
    } catch (const std::exception& e) {
        controller_.reset();
        // Carriage returns in the message become newlines so the log and the dialog show its
        // separate lines.
        reportError(QString::fromUtf8(e.what()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    }
}

} // namespace qrv::desktop
