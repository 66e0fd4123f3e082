#pragma once

#include "platform/Export.h"
#include "platform/automation/AutomationObject.h"

#include <QString>

#include <functional>
#include <optional>

namespace qrv {

using ClassFactory = std::function<Dispatch()>;

// The classes that CreateOleObject can create, by ProgID (compared without case).
// One registry per process: the shell, the module library and the daemon share it.
class QRV_EXPORT OleClassRegistry {
public:
    static void Register(const QString& progId, ClassFactory factory);
    static void Unregister(const QString& progId);
    static bool IsRegistered(const QString& progId);
    static std::optional<ClassFactory> Find(const QString& progId);
};

// Registers a factory for the lifetime of the object and restores what was there before.
class QRV_EXPORT ScopedOleClass {
public:
    ScopedOleClass(QString progId, ClassFactory factory);
    ~ScopedOleClass();
    ScopedOleClass(const ScopedOleClass&) = delete;
    ScopedOleClass& operator=(const ScopedOleClass&) = delete;

private:
    QString progId_;
    std::optional<ClassFactory> previous_;
};

// Creates an automation object by ProgID; an unknown ProgID raises "Invalid class string".
QRV_EXPORT Variant CreateOleObject(const QString& progId);

} // namespace qrv
