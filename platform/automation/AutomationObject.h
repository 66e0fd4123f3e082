#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace qrv {

// An object reached by late binding: methods and properties by name, without case.
// invoke() receives the arguments by reference; a callee may change them, and the caller
// reads them back (the by-reference arguments of an automation call).
class QRV_EXPORT AutomationObject {
public:
    virtual ~AutomationObject();

    virtual Variant invoke(const QString& name, QVariantList& args) = 0;
    virtual Variant property(const QString& name) = 0;
    virtual void setProperty(const QString& name, const Variant& value) = 0;
};

using Dispatch = std::shared_ptr<AutomationObject>;

// An automation object whose members are entries of a table, filled by the subclass.
// A method may also be read as a property, and a property called as a method with no
// arguments, as a late-bound caller expects.
class QRV_EXPORT DispatchObject : public AutomationObject {
public:
    using Method = std::function<Variant(QVariantList& args)>;
    using Getter = std::function<Variant()>;
    using Setter = std::function<void(const Variant&)>;

    Variant invoke(const QString& name, QVariantList& args) override;
    Variant property(const QString& name) override;
    void setProperty(const QString& name, const Variant& value) override;

protected:
    void DefineMethod(const QString& name, Method method);
    void DefineProperty(const QString& name, Getter getter, Setter setter = {});

    // Raises the automation error of a call with the wrong number of arguments.
    static void RequireArgs(const QVariantList& args, int minCount, int maxCount);

private:
    struct Property {
        Getter getter;
        Setter setter;
    };
    QHash<QString, Method> methods_;
    QHash<QString, Property> properties_;
};

struct QRV_EXPORT DispatchHolder {
    Dispatch object;
    bool operator==(const DispatchHolder& other) const { return object == other.object; }
};

QRV_EXPORT Variant VarFromDispatch(Dispatch object);
QRV_EXPORT bool VarIsDispatch(const Variant& v);
// The object held by v, or null when v holds none.
QRV_EXPORT Dispatch VarToDispatch(const Variant& v);

// Late-bound calls on a variant. A variant that holds no object raises VariantError;
// an unknown member raises AutomationError("Unknown name").
QRV_EXPORT Variant OleCall(const Variant& target, const QString& name, QVariantList& args);
QRV_EXPORT Variant OleCall(const Variant& target, const QString& name, std::initializer_list<Variant> args = {});
QRV_EXPORT Variant OleGet(const Variant& target, const QString& name);
QRV_EXPORT void OleSet(const Variant& target, const QString& name, const Variant& value);

} // namespace qrv

Q_DECLARE_METATYPE(qrv::DispatchHolder)
