#pragma once

#include "forms/QvForm.h"
#include "platform/automation/Variant.h"
#include "runtime/SmallSet.h"

#include <QString>

namespace qrv {

class TBrokers;

using TRights = TSmallSet<16>;

// What the controller needs of the module's window: the start-up and return values it
// exchanges with the shell, the broker carrying the login context, and the two
// operations it calls. The root document form implements the open; a window is created
// hidden with no owner. The contract has no meta-object of its own, so it is not a class of the
// form's language chain.
class TModuleForm : public TQvForm {
public:
    explicit TModuleForm(QWidget* owner = nullptr);
    ~TModuleForm() override;

    // Fills the login context from the shell's parameter array and opens the module.
    virtual bool OpenModule(const Variant& params) = 0;
    // Brings the commands in line with Rights after the shell narrowed them.
    virtual void UpdateCommandStates() {}

    TBrokers* Brokers() const { return brokers_; }

    QString ModuleFileName;
    QString ModuleHint;
    QString StartKey;
    Variant StartKeyExtra;
    quint8 StartAction = 0;
    Variant StartParam;
    // Nine elements 0..8, all present at creation; the shell may only narrow them.
    TRights Rights = TRights::Range(0, 8);
    int ReturnCode = 0;
    Variant ReturnValue;

private:
    TBrokers* brokers_;
};

// The factory the controller creates the module's window with (the form class reference).
using TModuleFormClass = TModuleForm* (*)(QWidget* owner);

// The controller reads the return values while the form announces its destruction, so the form is
// made as a final form.
template <class T> TModuleForm* CreateModuleForm(QWidget* owner)
{
    return CreateForm<T>(owner);
}

} // namespace qrv
