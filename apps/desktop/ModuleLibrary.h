#pragma once

#include "shell/DLLBaseCtrller.h"

#include <QString>

#include <memory>

namespace qrv::desktop {

// A program module loaded with dlopen; it stays loaded for the life of the shell.
class ModuleLibrary {
public:
    explicit ModuleLibrary(QString path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const QString& Path() const { return path_; }
    // Loads the library and finds its export; false with ErrorString() when it cannot.
    bool Load();
    const QString& ErrorString() const { return error_; }
    // A new controller from the library's GetController; the caller owns it.
    std::unique_ptr<TDLLBaseController> NewController() const;

private:
    using GetControllerFn = TDLLBaseController* (*)();
    QString path_;
    QString error_;
    void* handle_ = nullptr;
    GetControllerFn getController_ = nullptr;
};

} // namespace qrv::desktop
