/*
 * Resolves dotted property paths against Qt objects through a process-wide table of handlers kept
 * per class. RegisterPropHandler and UnregisterPropHandler change that table under an exclusive
 * lock. handlersOf reads it under a shared lock, first making sure the built-in Qt handlers are
 * registered. ObjectNode turns an object into a TPropNode that asks handlers from the most derived
 * class upward and then falls back to metaProp. ResolveProp walks a path one segment at a time,
 * moving into child nodes and collection items; splitSegment separates "_n" indices and lineOf
 * reaches single lines of string lists.
 */
#include "platform/widgets/PropertyRegistry.h"

#include "platform/widgets/QtWidgetProps.h"

#include <QHash>
#include <QMetaProperty>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace qrv {

namespace {

// One table entry; UnregisterPropHandler matches on id.
struct Registered {
    quint64 id;
    TPropHandler handler;
};

struct Registry {
    std::shared_mutex lock;
    // Keyed by the exact class a handler was registered for; base classes are reached by walking
    // superClass() at lookup time.
    QHash<const QMetaObject*, std::vector<Registered>> handlers;
    // Incremented before use, so the first id is 1 and 0 can mean "nothing registered".
    quint64 lastId = 0;
};

// Never destroyed: handlers of a library unloaded before exit must not be destroyed after it.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// The handlers of one class, copied so that a handler may itself resolve properties.
std::vector<TPropHandler> handlersOf(const QMetaObject* cls)
{
    // RegisterQtWidgetProps runs once, before the first lookup; other threads block in call_once
    // until it finishes, so no lookup sees a half-filled table.
    static std::once_flag builtIns;
    std::call_once(builtIns, RegisterQtWidgetProps);
    Registry& r = registry();
    std::shared_lock guard(r.lock);
    std::vector<TPropHandler> found;
    // value() yields an empty vector for a class without handlers; the shared lock is released
    // before any handler runs.
    for (const Registered& entry : r.handlers.value(cls))
        found.push_back(entry.handler);
    return found;
}

bool isQtClass(const char* className)
{
    // "QWidget" and "QTableView" pass; "TGrid" and "Qt" fail on their first two letters; any name
    // containing "::" fails, so namespaced classes count as our own.
    return className[0] == 'Q' && className[1] >= 'A' && className[1] <= 'Z' && !std::strstr(className, "::");
}

// A property declared with Q_PROPERTY by one of our own classes, or set dynamically, found
// without case. Qt's own properties are reached only through the registered names: their
// meaning differs (a button's "text" is its caption, not the suite's Text).
std::optional<TPublishedProp> metaProp(QObject* o, const QString& name)
{
    const QMetaObject* meta = o->metaObject();
    int firstOwn = 0;
    for (const QMetaObject* m = meta; m; m = m->superClass())
        if (isQtClass(m->className())) {
            // A Qt class's propertyCount includes everything it inherits, so starting there skips
            // every Qt-declared property; with no Qt ancestor the search starts at 0.
            firstOwn = m->propertyCount();
            break;
        }
    for (int i = firstOwn; i < meta->propertyCount(); ++i) {
        const QMetaProperty mp = meta->property(i);
        if (QString::fromLatin1(mp.name()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        TPublishedProp p;
        p.get = [o, mp] { return mp.read(o); };
        if (mp.isWritable())
            p.set = [o, mp](const QVariant& v) { mp.write(o, v); };
        if (mp.isEnumType()) {
            const QMetaEnum e = mp.enumerator();
            p.kind = e.isFlag() ? TPropKind::Set : TPropKind::Enumeration;
            // Only values running 0, 1, 2… without a gap get names: for keys A=0, B=1, D=3 the
            // names are A and B.
            for (int k = 0; k < e.keyCount(); ++k)
                if (e.value(k) == p.enumNames.size())
                    p.enumNames << QString::fromLatin1(e.key(k));
            p.get = [o, mp] { return QVariant(qint64(mp.read(o).toInt())); };
            if (mp.isWritable())
                p.set = [o, mp](const QVariant& v) { mp.write(o, int(v.toLongLong())); };
            return p;
        }
        // An object pointer becomes a navigable child, read afresh on each request; it has no
        // setter.
        if (mp.metaType().flags().testFlag(QMetaType::PointerToQObject))
            return ObjectProp([o, mp] { return mp.read(o).value<QObject*>(); });
        switch (mp.metaType().id()) {
        case QMetaType::Bool:
            return BoolProp([o, mp] { return mp.read(o).toBool(); },
                            mp.isWritable() ? std::function<void(bool)>([o, mp](bool v) { mp.write(o, v); })
                                            : std::function<void(bool)>());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::UChar:
        // Numeric kinds keep the raw read and write set above, so the QVariant keeps the
        // property's own type.
        case QMetaType::SChar: p.kind = TPropKind::Integer; break;
        case QMetaType::QChar: p.kind = TPropKind::Char; break;
        case QMetaType::Double:
        case QMetaType::Float: p.kind = TPropKind::Float; break;
        case QMetaType::QString:
        case QMetaType::QByteArray: p.kind = TPropKind::String; break;
        // Marked as strings so that a final "Name_n" segment reaches one line through lineOf.
        case QMetaType::QStringList:
            p.kind = TPropKind::Class;
            p.strings = true;
            break;
        case QMetaType::QColor:
            return ColorProp([o, mp] { return mp.read(o).value<QColor>(); },
                             mp.isWritable()
                                 ? std::function<void(const QColor&)>([o, mp](const QColor& c) { mp.write(o, c); })
                                 : std::function<void(const QColor&)>());
        default: p.kind = TPropKind::Variant; break;
        }
        return p;
    }
    // Dynamic names match only in the exact letter case given, unlike the declared properties
    // above.
    const QByteArray dynamic = name.toLatin1();
    if (o->dynamicPropertyNames().contains(dynamic)) {
        TPublishedProp p;
        const QVariant v = o->property(dynamic.constData());
        // The kind follows the value held at lookup time; a dynamic property is always writable.
        p.kind = v.metaType().id() == QMetaType::QString ? TPropKind::String : TPropKind::Variant;
        p.get = [o, dynamic] { return o->property(dynamic.constData()); };
        p.set = [o, dynamic](const QVariant& value) { o->setProperty(dynamic.constData(), value); };
        return p;
    }
    return std::nullopt;
}

// Splits "Items_3" into ("Items", 3); a segment without a numeric suffix has index -1.
std::pair<QString, int> splitSegment(const QString& segment)
{
    // bar > 0 keeps "_3" whole; "Items_x" and "Items_-1" also give index -1.
    const int bar = segment.lastIndexOf(QLatin1Char('_'));
    if (bar > 0) {
        bool ok = false;
        const int index = segment.mid(bar + 1).toInt(&ok);
        if (ok && index >= 0)
            return {segment.left(bar), index};
    }
    return {segment, -1};
}

// One line of a string list; writing beyond its end pads it with empty lines.
TPublishedProp lineOf(const TPublishedProp& list, int index)
{
    TPublishedProp p;
    p.kind = TPropKind::String;
    // An index past the end reads as an empty string.
    p.get = [list, index] { return QVariant(list.get().toStringList().value(index)); };
    if (list.set)
        p.set = [list, index](const QVariant& v) {
            // Writing "x" at index 3 of ["a","b"] stores ["a","b","","x"]; the whole list is
            // written back.
            QStringList lines = list.get().toStringList();
            while (lines.size() <= index)
                lines << QString();
            lines[index] = v.toString();
            list.set(lines);
        };
    return p;
}

} // namespace

quint64 RegisterPropHandler(const QMetaObject& cls, TPropHandler handler)
{
    // A null handler is not stored; its id 0 is ignored by UnregisterPropHandler.
    if (!handler)
        return 0;
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    const quint64 id = ++r.lastId;
    // Handlers of one class are asked in registration order.
    r.handlers[&cls].push_back(Registered{id, std::move(handler)});
    return id;
}

void UnregisterPropHandler(quint64 id)
{
    if (id == 0)
        return;
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    // Ids are unique, so the scan stops at the first match; erase is followed at once by return,
    // so the iterator is never advanced afterwards.
    for (auto it = r.handlers.begin(); it != r.handlers.end(); ++it) {
        auto& list = it.value();
        const auto gone = std::remove_if(list.begin(), list.end(), [id](const Registered& e) { return e.id == id; });
        if (gone != list.end()) {
            list.erase(gone, list.end());
            if (list.empty())
                r.handlers.erase(it);
            return;
        }
    }
}

TPropNode ObjectNode(QObject* object)
{
    // QPointer makes the node answer nothing once the object is destroyed.
    const QPointer<QObject> guarded(object);
    return [guarded](const QString& name) -> std::optional<TPublishedProp> {
        QObject* o = guarded.data();
        if (!o || name.isEmpty())
            return std::nullopt;
        const QString lowerName = name.toLower();
        // For a class derived from QPushButton, "Caption" is answered by the QAbstractButton
        // handler before the QWidget one is asked. Handlers get the lower-cased name; metaProp
        // gets it as given.
        for (const QMetaObject* cls = o->metaObject(); cls; cls = cls->superClass())
            for (const TPropHandler& handler : handlersOf(cls))
                if (std::optional<TPublishedProp> p = handler(o, lowerName))
                    return p;
        return metaProp(o, name);
    };
}

TPublishedProp ObjectProp(std::function<QObject*()> object)
{
    // object() is called each time the child is requested, so the node follows whatever object the
    // property holds then.
    return NodeProp([object] { return ObjectNode(object()); });
}

std::optional<TPublishedProp> ResolveProp(const QObject* component, const QString& path)
{
    if (!component || path.trimmed().isEmpty())
        return std::nullopt;
    TPropNode node = ObjectNode(const_cast<QObject*>(component));
    // "Columns_1.Caption": "Columns" must be a collection with more than one item; item 1 becomes
    // the node, where "Caption" is looked up.
    const QStringList segments = path.trimmed().split(QLatin1Char('.'));
    for (int s = 0; s < segments.size(); ++s) {
        const bool last = s == segments.size() - 1;
        const auto [name, index] = splitSegment(segments[s]);
        const std::optional<TPublishedProp> prop = node(name);
        if (!prop)
            return std::nullopt;
        const bool indexed = index >= 0;
        if (last) {
            if (!indexed)
                return prop;
            if (prop->strings)
                return lineOf(*prop, index);
            return std::nullopt;
        }
        if (indexed) {
            // Checking count() keeps item() within range; negative indices never reach here.
            if (!prop->item || !prop->count || index >= prop->count())
                return std::nullopt;
            std::optional<TPropNode> next = prop->item(index);
            if (!next)
                return std::nullopt;
            node = std::move(*next);
        } else if (prop->child) {
            node = prop->child();
        } else {
            return std::nullopt;
        }
        // A child or item may yield an empty node; the path then leads nowhere.
        if (!node)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qrv
