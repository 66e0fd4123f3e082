/*
 * Keeps one process-wide table of class factories under a mutex, keyed by trimmed lower-case
 * ProgID. CreateOleObject looks a factory up and runs it, and ScopedOleClass swaps an entry in for
 * the life of a scope.
 */
#include "platform/automation/OleClassRegistry.h"

#include "platform/automation/Exceptions.h"

#include <QHash>

#include <mutex>

namespace qrv {

namespace {
struct Registry {
    std::mutex mutex;
    QHash<QString, ClassFactory> factories;
};

Registry& registry()
{
    static Registry r;
    return r;
}

QString key(const QString& progId)
{
    return progId.trimmed().toLower();
}
} // namespace

void OleClassRegistry::Register(const QString& progId, ClassFactory factory)
{
    std::lock_guard lock(registry().mutex);
    registry().factories.insert(key(progId), std::move(factory));
}

void OleClassRegistry::Unregister(const QString& progId)
{
    std::lock_guard lock(registry().mutex);
    registry().factories.remove(key(progId));
}

bool OleClassRegistry::IsRegistered(const QString& progId)
{
    return Find(progId).has_value();
}

std::optional<ClassFactory> OleClassRegistry::Find(const QString& progId)
{
    std::lock_guard lock(registry().mutex);
    auto it = registry().factories.constFind(key(progId));
    if (it == registry().factories.constEnd())
        return std::nullopt;
    // A copy is returned, so the factory runs after the lock is released.
    return *it;
}

// progId_ is declared first, so it is set before previous_ reads the registry with it.
ScopedOleClass::ScopedOleClass(QString progId, ClassFactory factory)
    : progId_(std::move(progId)), previous_(OleClassRegistry::Find(progId_))
{
    OleClassRegistry::Register(progId_, std::move(factory));
}

ScopedOleClass::~ScopedOleClass()
{
    // Restores what was present at construction, so nested scopes for one ProgID restore correctly
    // only when they end in reverse order.
    if (previous_)
        OleClassRegistry::Register(progId_, *previous_);
    else
        OleClassRegistry::Unregister(progId_);
}

Variant CreateOleObject(const QString& progId)
{
    const auto factory = OleClassRegistry::Find(progId);
    if (!factory)
        throw AutomationError(QStringLiteral("Invalid class string"));
    Dispatch object = (*factory)();
    if (!object)
        throw AutomationError(QStringLiteral("Class %1 could not be created").arg(progId));
    return VarFromDispatch(std::move(object));
}

} // namespace qrv
