#pragma once

#include "platform/Export.h"

#include <QList>
#include <QString>
#include <QStringList>

class QObject;

namespace qrv {

// Kinds of a published property, as the layout document and language packages tell them apart.
enum class TPropKind { None, Integer, Char, Enumeration, Float, String, Set, Class, Variant };

// Access to the properties of components by the names the suite's documents use (Caption, Hint,
// Visible, Font.Name, Items, Columns_1.Caption …), mapped onto Qt widgets and falling back to
// Q_PROPERTY and dynamic properties of our own classes. A name may be a path: segments joined
// by ".", a segment "Name_n" picking item n of a collection (Items, Columns) or line n of a
// string list. A missing component, an empty name or a property the component does not have
// makes every operation do nothing: reads give an empty text or 0.
QRV_EXPORT bool IsPublishedProp(const QObject* component, const QString& name);
QRV_EXPORT TPropKind PropType(const QObject* component, const QString& name);

// Text of a string property (String, Char kinds); empty for other kinds.
QRV_EXPORT QString GetStrProp(const QObject* component, const QString& name);
// Value of an ordinal property (Integer, Char, Enumeration, Set kinds); 0 for other kinds.
QRV_EXPORT qint64 GetOrdProp(const QObject* component, const QString& name);
QRV_EXPORT void SetStrProp(QObject* component, const QString& name, const QString& value);
QRV_EXPORT void SetOrdProp(QObject* component, const QString& name, qint64 value);

// Any property as text, and set from text the way a stored document gives it: numbers,
// enumerations and booleans by name or number, a string list as its lines, a colour by name
// ("clRed"), "$BBGGRR" or number. A text that does not convert (a colour name for a width)
// changes nothing and answers false, as does a property that is missing or read-only.
QRV_EXPORT QString GetPropValue(const QObject* component, const QString& name);
QRV_EXPORT bool SetPropValue(QObject* component, const QString& name, const QString& value);

// The lines of a string-list property (Items, Lines); false when the property is none.
QRV_EXPORT bool GetStringsProp(const QObject* component, const QString& name, QStringList* lines);
QRV_EXPORT void SetStringsProp(QObject* component, const QString& name, const QStringList& lines);

// Number of items of a collection property (Items, Columns, Panels), 0 when there is none.
QRV_EXPORT int CollectionCount(const QObject* component, const QString& name);

// The font families to ask for when a face of the suite is named with a character set (134 GB,
// 136 Big5), so that "SimSun" finds an installed CJK face.
QRV_EXPORT QStringList CjkFamilies(const QString& name, int charset);

// The components a form or data module owns: every descendant with a component name, parents
// before their children. Qt's own inner parts (unnamed or "qt_" names) are not components.
QRV_EXPORT QList<QObject*> OwnedComponents(const QObject* owner);

} // namespace qrv
