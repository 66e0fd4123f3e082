/*
 * Wraps one shared library opened with dlopen: Load opens it and looks up its GetController export
 * once, and NewController calls that export to make each new controller.
 */
#include "apps/desktop/ModuleLibrary.h"

#include <dlfcn.h>

namespace qrv::desktop {

ModuleLibrary::ModuleLibrary(QString path) : path_(std::move(path)) {}

// Modules are never unloaded: Qt keeps meta-object data of their classes until exit.
ModuleLibrary::~ModuleLibrary() = default;

bool ModuleLibrary::Load()
{
    if (getController_)
        return true;
    // RTLD_NOW resolves every symbol at open, so a missing import fails here with dlerror's text;
    // RTLD_LOCAL keeps the module's symbols out of other libraries' lookups.
    handle_ = dlopen(path_.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = QString::fromLocal8Bit(dlerror());
        return false;
    }
    getController_ = reinterpret_cast<GetControllerFn>(dlsym(handle_, "GetController"));
    if (!getController_) {
        error_ = QStringLiteral("%1 does not export GetController").arg(path_);
        return false;
    }
    return true;
}

// Before a successful Load this gives an empty pointer.
std::unique_ptr<TDLLBaseController> ModuleLibrary::NewController() const
{
    return std::unique_ptr<TDLLBaseController>(getController_ ? getController_() : nullptr);
}

} // namespace qrv::desktop
