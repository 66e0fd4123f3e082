#include "platform/workcenter/WorkCenter.h"

#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/workcenter/Counter.h"
#include "platform/workcenter/Validator.h"

#include <mutex>

namespace qrv::workcenter {

namespace {

struct Hooks {
    std::mutex mutex;
    ProgramLauncher launcher;
    F2WindowFactory f2Window;
};

Hooks& InstalledHooks()
{
    static Hooks hooks;
    return hooks;
}

ProgramLauncher Launcher()
{
    Hooks& hooks = InstalledHooks();
    const std::lock_guard lock(hooks.mutex);
    return hooks.launcher;
}

F2WindowFactory F2Window()
{
    Hooks& hooks = InstalledHooks();
    const std::lock_guard lock(hooks.mutex);
    return hooks.f2Window;
}

} // namespace

void SetProgramLauncher(ProgramLauncher launcher)
{
    Hooks& hooks = InstalledHooks();
    const std::lock_guard lock(hooks.mutex);
    hooks.launcher = std::move(launcher);
}

void SetF2WindowFactory(F2WindowFactory factory)
{
    Hooks& hooks = InstalledHooks();
    const std::lock_guard lock(hooks.mutex);
    hooks.f2Window = std::move(factory);
}

WorkCenter::WorkCenter(std::shared_ptr<WorkCenterSession> session) : session_(std::move(session))
{
    DefineProperty(QStringLiteral("DependencyVersion"), [] { return kDependencyVersion; });
    DefineProperty(QStringLiteral("VersionType"), [] { return kVersionType; });
    DefineProperty(QStringLiteral("ProductID"), [] { return kProductId; });
    DefineMethod(QStringLiteral("Connect"), [this](QVariantList& a) { return connect(a); });
    DefineMethod(QStringLiteral("GetMessage"), [this](QVariantList& a) { return getMessage(a); });
    DefineMethod(QStringLiteral("ExecWork"), [this](QVariantList& a) { return execWork(a); });
    // The login and trust the program windows' own connections to the application server take, so that a
    // window reaches the server as the user logged in here and nobody else.
    DefineMethod(QStringLiteral("ConnectionLogin"), [this](QVariantList& a) {
        RequireArgs(a, 0, 0);
        const WorkCenterSession::Settings& settings = session_->ConnectionSettings();
        return VarArrayOf(
            {session_->UserId(), session_->Password(), settings.connectionKey, settings.caFile, settings.fingerprint});
    });
    // No help books are installed, so there is nothing to open.
    DefineMethod(QStringLiteral("CallHelp"), [](QVariantList&) { return Variant(false); });
    DefineMethod(QStringLiteral("Com_Validator"), [this](QVariantList& a) {
        RequireArgs(a, 0, 0);
        return VarFromDispatch(std::make_shared<Validator>(session_));
    });
    DefineMethod(QStringLiteral("Com_Counter"), [this](QVariantList& a) {
        RequireArgs(a, 0, 0);
        return VarFromDispatch(std::make_shared<Counter>(session_));
    });
    DefineMethod(QStringLiteral("Com_F2Window"), [this](QVariantList& a) {
        RequireArgs(a, 0, 0);
        const F2WindowFactory factory = F2Window();
        if (!factory)
            throw Exception(QStringLiteral("F2Window service is not installed"));
        return factory(session_);
    });
}

Variant WorkCenter::connect(QVariantList& args)
{
    // Connect(user, company[, password]): the password only travels to a remote server. A program
    // started on its own calls Connect() and names its login with every call instead, so the session
    // keeps the login it has (none at first).
    if (args.isEmpty())
        return true;
    RequireArgs(args, 2, 3);
    session_->SetLogin(VarToStr(args[0]), VarToStr(args[1]), args.size() > 2 ? VarToStr(args[2]) : QString());
    // The suite's components of this process (attachments) work for the user logged in last.
    WorkCenterSession::MakeCurrent(session_);
    return true;
}

Variant WorkCenter::getMessage(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    return VarToStr(OleCall(session_->LookupServer(), QStringLiteral("GetMessage"), {args[0], args[1]}));
}

// ExecWork(program array [user, company, program, window], parameter, options, mode, result). The
// other form the client uses (a value, empty values and [6, 0, value]) names no program to start.
Variant WorkCenter::execWork(QVariantList& args)
{
    RequireArgs(args, 1, 7);
    const Variant& programs = args[0];
    if (!VarIsArray(programs) || VarArrayDimCount(programs) != 1 || VarArrayHighBound(programs, 1) < 2)
        return kProgramMissing;
    const QString program = VarToStr(VarArrayGet(programs, 2)).trimmed().toUpper();
    const ProgramLauncher launcher = Launcher();
    if (program.isEmpty() || !launcher)
        return kProgramMissing;
    // The program master lives in the system database, which a blank database name reads.
    QVariantList check{QStringLiteral("ADMMB"), QStringLiteral("06"), QString(), VarArrayOf({program}), Variant()};
    if (!OleCall(session_->LookupServer(), QStringLiteral("CheckValue"), check).toBool())
        return kProgramMissing;
    return launcher(program, args.size() > 1 ? args[1] : Variant());
}

void RegisterWorkCenterClasses(WorkCenterSession::Settings settings)
{
    OleClassRegistry::Register(WorkCenter::ProgId(), [settings]() -> Dispatch {
        return std::make_shared<WorkCenter>(std::make_shared<WorkCenterSession>(settings));
    });
}

} // namespace qrv::workcenter
