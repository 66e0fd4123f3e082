#pragma once

#include "platform/Export.h"
#include "platform/widgets/NamedProperty.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;

namespace qrv {

struct TPublishedProp;

// Something a path segment can name properties of: a component, a widget's font, one column of a
// list view. Given a property name (any letter case), it answers that property or nothing.
using TPropNode = std::function<std::optional<TPublishedProp>(const QString& name)>;

// One published property as the named-property adapter sees it.
struct QRV_EXPORT TPublishedProp {
    TPropKind kind = TPropKind::None;
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set;
    // Enumerations: the names of the values 0, 1, 2 …
    QStringList enumNames;
    // String lists: get and set carry a QStringList.
    bool strings = false;
    // Colours (TColor, 0x00BBGGRR) are the only integers that may be given by name ("clRed").
    bool color = false;
    // A property holding an object that a further segment names (Font, GridColors).
    std::function<TPropNode()> child;
    // Collections: the number of items and item n.
    std::function<int()> count;
    std::function<std::optional<TPropNode>(int)> item;
};

QRV_EXPORT TPublishedProp StringProp(std::function<QString()> get, std::function<void(const QString&)> set);
QRV_EXPORT TPublishedProp IntProp(std::function<qint64()> get, std::function<void(qint64)> set);
QRV_EXPORT TPublishedProp BoolProp(std::function<bool()> get, std::function<void(bool)> set);
QRV_EXPORT TPublishedProp StringsProp(std::function<QStringList()> get, std::function<void(const QStringList&)> set);
QRV_EXPORT TPublishedProp ColorProp(std::function<QColor()> get, std::function<void(const QColor&)> set);
QRV_EXPORT TPublishedProp CollectionProp(std::function<int()> count, std::function<std::optional<TPropNode>(int)> item);
// A property whose value is an object: further segments name that object's properties.
QRV_EXPORT TPublishedProp ObjectProp(std::function<QObject*()> object);
QRV_EXPORT TPublishedProp NodeProp(std::function<TPropNode()> node);

// Colours are the suite's TColor: 0x00BBGGRR.
QRV_EXPORT qint64 ToTColor(const QColor& c);
QRV_EXPORT QColor FromTColor(qint64 v);
// A colour as a stored document gives it: a name ("clRed", "clBtnFace"), "$BBGGRR" or a decimal number.
QRV_EXPORT std::optional<qint64> ColorFromText(const QString& text);

} // namespace qrv
