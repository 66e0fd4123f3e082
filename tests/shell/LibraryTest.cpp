/*
 * Checks a built module library from outside. nm must list GetController as the only defined
 * dynamic function symbol, and a library loaded with dlopen must hand out a controller that the
 * test drives through open, start key and mode, visibility, login info and close against a fake
 * work centre. Library keeps the handle and the resolved GetController; Loaded must be true before
 * Controller is called, and the controller must be gone before the Library is destroyed.
 */
#include "platform/automation/Exceptions.h"
#include "shell/DLLBaseCtrller.h"
#include "tests/shell/FakeWorkCenter.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

using namespace qrv;

namespace {

using GetControllerFn = TDLLBaseController* (*)();

const QString kBin = QStringLiteral(QRV_BINARY_DIR "/bin/");

// A module library loaded the way the shell loads it.
class Library {
public:
    explicit Library(const QString& name)
    {
        // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps
        // the module's symbols out of the global namespace.
        handle_ = dlopen((kBin + name).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle_)
            getController_ = reinterpret_cast<GetControllerFn>(dlsym(handle_, "GetController"));
    }
    ~Library()
    {
        if (handle_)
            dlclose(handle_);
    }
    bool Loaded() const { return handle_ && getController_; }
    std::unique_ptr<TDLLBaseController> Controller() const
    {
        return std::unique_ptr<TDLLBaseController>(getController_());
    }

private:
    void* handle_ = nullptr;
    GetControllerFn getController_ = nullptr;
};

} // namespace

TEST(ModuleLibrary, ExportsOnlyGetController)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), kBin + QStringLiteral("libKTRV31C.so")});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList functions;
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Keeps lines of the form address, type, name whose type letter marks a text, weak,
        // indirect-function or unique symbol.
        if (parts.size() == 3 && QStringLiteral("TtWwiu").contains(parts[1]))
            functions << parts[2];
    }
    EXPECT_EQ(functions, QStringList({QStringLiteral("GetController")}));
}

TEST(ModuleLibrary, ShellDrivesAControllerThroughTheExport)
{
    Library lib(QStringLiteral("libKTRV31T.so"));
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto controller = lib.Controller();
    std::shared_ptr<test::FakeWorkCenter> center;
    controller->WorkCenter = test::MakeWorkCenter(8000, &center);
    QList<int32_t> codes;
    controller->OnNotify = [&](int32_t code, TDLLBaseController*) { codes << code; };

    const Variant login = VarArrayOf({QStringLiteral("DS"), QStringLiteral("DEMO"), QStringLiteral("DEMODB"), 0,
                                      VarArrayOf({QStringLiteral("param")})});
    ASSERT_EQ(controller->Open(login), 0);
    // Open asks the work centre's DependencyVersion twice.
    EXPECT_EQ(center->versionCalls, 2);
    EXPECT_EQ(controller->SetStartKey(VarArrayOf({Variant(), QStringLiteral("2026")})), 0);
    EXPECT_EQ(controller->SetStartMode(10, 0x7F, QStringLiteral("key")), 0);
    controller->SetVisible(-1);
    EXPECT_EQ(controller->GetVisible(), -1);
    EXPECT_NE(controller->GetWindowHandle(), 0u);
    Variant info;
    ASSERT_EQ(controller->GetLoginInfo(info), 0);
    // The program ID and name are the ones TTestForm::OpenModule stores in Brokers.
    EXPECT_EQ(info.toList(), QVariantList({QStringLiteral("DS"), QStringLiteral("DEMO"), QStringLiteral("KTRV31"),
                                           QStringLiteral("合并报表资料建立")}));
    controller->SetVisible(0);
    controller->CloseForm(0);
    EXPECT_TRUE(controller->IsClosed());
    EXPECT_EQ(codes, QList<int32_t>({0x100, 0x110, 0x120, 0x140, 0x130}));
    // 7 matches the ReturnCode that OpenModule sets.
    EXPECT_EQ(controller->ResultCode, 7);
    // Released while lib still holds the library, whose code the controller's destructor runs.
    controller.reset();
}
