#pragma once

#include "platform/Export.h"
#include "platform/widgets/PublishedProp.h"

#include <QMetaObject>

namespace qrv {

// Answers a property of an object of the class it was registered for (lower-case name), or nothing.
using TPropHandler = std::function<std::optional<TPublishedProp>(QObject* object, const QString& lowerName)>;

// Registers the published properties a class adds. An object's properties are looked up through its
// class chain, most derived class first, each class's handlers in the order registered; what no handler
// answers falls back to the Q_PROPERTY and dynamic properties of our own classes.
// Answers an id for UnregisterPropHandler.
QRV_EXPORT quint64 RegisterPropHandler(const QMetaObject& cls, TPropHandler handler);
QRV_EXPORT void UnregisterPropHandler(quint64 id);

// Registers a handler where a control class is defined, for as long as the code that defines it is loaded
// (a module library unloaded with dlclose takes its handlers with it):
//   static const TPropRegistration registration(TMyGrid::staticMetaObject, &myGridProp);
class QRV_EXPORT TPropRegistration {
public:
    TPropRegistration(const QMetaObject& cls, TPropHandler handler) : id_(RegisterPropHandler(cls, std::move(handler))) {}
    ~TPropRegistration() { UnregisterPropHandler(id_); }
    TPropRegistration(const TPropRegistration&) = delete;
    TPropRegistration& operator=(const TPropRegistration&) = delete;

private:
    quint64 id_;
};

// The node of a component: its registered properties, then its own Q_PROPERTY and dynamic ones.
QRV_EXPORT TPropNode ObjectNode(QObject* object);

// The property a path names ("Caption", "Font.Name", "Columns_1.Caption", "Items_3", "GridColors.OddRecColor"),
// or nothing when a segment leads nowhere.
QRV_EXPORT std::optional<TPublishedProp> ResolveProp(const QObject* component, const QString& path);

} // namespace qrv
