#pragma once

#include "platform/Export.h"
#include "platform/automation/AutomationObject.h"
#include "platform/workcenter/WorkCenterSession.h"

#include <QString>

#include <functional>
#include <memory>

namespace qrv::workcenter {

// Starts another program of the suite with the caller's parameter and answers its return code.
using ProgramLauncher = std::function<int(const QString& program, const Variant& parameter)>;
// Creates the F2Window service (lookup windows, phrases, calculator) for a work centre's session.
using F2WindowFactory = std::function<Variant(std::shared_ptr<WorkCenterSession> session)>;

// Installed by the host process (the desktop shell, the GUI library); an empty function removes them.
QRV_EXPORT void SetProgramLauncher(ProgramLauncher launcher);
QRV_EXPORT void SetF2WindowFactory(F2WindowFactory factory);

// The work centre "LumetraWorkCenter.Manager" that the shell hands to a program: message texts,
// the validator, counter and F2Window services, and the start of other programs.
class QRV_EXPORT WorkCenter : public DispatchObject {
public:
    static QString ProgId() { return QStringLiteral("LumetraWorkCenter.Manager"); }
    static constexpr int kDependencyVersion = 8000;
    // The edition of the suite; 1 is the standard edition, the only one this installation has.
    static constexpr int kVersionType = 1;
    static constexpr int kProductId = 3;
    // ExecWork's answer when the program is not registered or cannot be started here.
    static constexpr int kProgramMissing = -1;

    explicit WorkCenter(std::shared_ptr<WorkCenterSession> session);

    const std::shared_ptr<WorkCenterSession>& Session() const { return session_; }

private:
    Variant connect(QVariantList& args);
    Variant getMessage(QVariantList& args);
    Variant execWork(QVariantList& args);

    std::shared_ptr<WorkCenterSession> session_;
};

// Makes "LumetraWorkCenter.Manager" creatable; every work centre created gets a session of its own.
QRV_EXPORT void RegisterWorkCenterClasses(WorkCenterSession::Settings settings);

} // namespace qrv::workcenter
