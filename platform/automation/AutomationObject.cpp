/*
 * Implements table-driven late binding: DispatchObject keeps methods and properties in two hashes
 * keyed by a trimmed, lower-cased name, and the free functions wrap shared objects in variants and
 * route OleCall, OleGet and OleSet through them. A subclass fills the tables with DefineMethod and
 * DefineProperty before any caller looks a name up. A missing name ends in AutomationError, and a
 * variant with no object ends in VariantError.
 */
#include "platform/automation/AutomationObject.h"

#include "platform/automation/Exceptions.h"

namespace qrv {

namespace {
// Lookup key: " Name " and "NAME" both become "name", so spacing and case never matter.
QString key(const QString& name)
{
    return name.trimmed().toLower();
}

[[noreturn]] void unknownName(const QString& name)
{
    throw AutomationError(QStringLiteral("Unknown name: %1").arg(name));
}
} // namespace

AutomationObject::~AutomationObject() = default;

Variant DispatchObject::invoke(const QString& name, QVariantList& args)
{
    // A method wins over a property with the same key. A property answers only when called with no
    // arguments, so a property called with arguments raises Unknown name.
    const QString k = key(name);
    if (auto m = methods_.constFind(k); m != methods_.constEnd())
        return (*m)(args);
    if (auto p = properties_.constFind(k); p != properties_.constEnd() && args.isEmpty())
        return p->getter();
    unknownName(name);
}

Variant DispatchObject::property(const QString& name)
{
    const QString k = key(name);
    if (auto p = properties_.constFind(k); p != properties_.constEnd())
        return p->getter();
    // A method read as a property runs with an empty argument list, and any change it makes to
    // that list is dropped.
    if (auto m = methods_.constFind(k); m != methods_.constEnd()) {
        QVariantList none;
        return (*m)(none);
    }
    unknownName(name);
}

void DispatchObject::setProperty(const QString& name, const Variant& value)
{
    // Only properties can be set; a method name raises Unknown name like any other missing key.
    auto p = properties_.constFind(key(name));
    if (p == properties_.constEnd())
        unknownName(name);
    if (!p->setter)
        throw AutomationError(QStringLiteral("Property %1 is read-only").arg(name));
    p->setter(value);
}

void DispatchObject::DefineMethod(const QString& name, Method method)
{
    // insert replaces an earlier entry with the same key, so defining a name again overrides it.
    methods_.insert(key(name), std::move(method));
}

void DispatchObject::DefineProperty(const QString& name, Getter getter, Setter setter)
{
    properties_.insert(key(name), Property{std::move(getter), std::move(setter)});
}

void DispatchObject::RequireArgs(const QVariantList& args, int minCount, int maxCount)
{
    if (args.size() < minCount || args.size() > maxCount)
        throw AutomationError(QStringLiteral("Invalid number of parameters"));
}

Variant VarFromDispatch(Dispatch object)
{
    // A null object becomes Empty, not a holder of null.
    if (!object)
        return Variant();
    return Variant::fromValue(DispatchHolder{std::move(object)});
}

bool VarIsDispatch(const Variant& v)
{
    return v.metaType() == QMetaType::fromType<DispatchHolder>() && v.value<DispatchHolder>().object;
}

Dispatch VarToDispatch(const Variant& v)
{
    if (v.metaType() != QMetaType::fromType<DispatchHolder>())
        return nullptr;
    return v.value<DispatchHolder>().object;
}

static AutomationObject& objectOf(const Variant& target)
{
    Dispatch d = VarToDispatch(target);
    if (!d)
        throw VariantError(QStringLiteral("Invalid variant operation"));
    return *d;
}

Variant OleCall(const Variant& target, const QString& name, QVariantList& args)
{
    // Keep the object alive for the call even if the callee drops the caller's reference.
    Dispatch d = VarToDispatch(target);
    return objectOf(target).invoke(name, args);
}

Variant OleCall(const Variant& target, const QString& name, std::initializer_list<Variant> args)
{
    QVariantList list(args);
    return OleCall(target, name, list);
}

Variant OleGet(const Variant& target, const QString& name)
{
    Dispatch d = VarToDispatch(target);
    return objectOf(target).property(name);
}

void OleSet(const Variant& target, const QString& name, const Variant& value)
{
    Dispatch d = VarToDispatch(target);
    objectOf(target).setProperty(name, value);
}

} // namespace qrv
