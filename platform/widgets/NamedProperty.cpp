/*
 * Implements the named-property functions on top of ResolveProp, which turns a component and a
 * dotted path into a TPublishedProp carrying a kind, a getter, a setter that may be absent, and
 * marks for string lists, colours and collections. Each accessor resolves the path afresh, then
 * checks the kind and the accessor it needs, giving an empty value or doing nothing when either
 * fails. OwnedComponents walks the QObject tree directly.
 */
#include "platform/widgets/NamedProperty.h"

#include "platform/widgets/PropertyRegistry.h"

#include <QStackedWidget>

namespace qrv {

namespace {

std::optional<TPublishedProp> resolve(const QObject* component, const QString& path)
{
    return ResolveProp(component, path);
}

bool isOrdinal(TPropKind k)
{
    // The kinds whose values are whole numbers, read and written through GetOrdProp and
    // SetOrdProp.
    return k == TPropKind::Integer || k == TPropKind::Char || k == TPropKind::Enumeration || k == TPropKind::Set;
}

// An integer as a stored document gives it: decimal or "$" and hexadecimal digits. Names are for colours only.
std::optional<qint64> integerFromText(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Example: "$FF" gives 255 and " 42 " gives 42; any other text, such as a colour name, gives
    // nothing, so the caller changes nothing.
    const qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

QStringList CjkFamilies(const QString& name, int charset)
{
    // Charset 136 asks for the traditional-Chinese face, any other for the simplified one, with
    // the simplified face last as a fallback.
    return {name, charset == 136 ? QStringLiteral("Noto Sans CJK TC") : QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans CJK SC")};
}

bool IsPublishedProp(const QObject* component, const QString& name)
{
    return resolve(component, name).has_value();
}

TPropKind PropType(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    return p ? p->kind : TPropKind::None;
}

QString GetStrProp(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    if (!p || (p->kind != TPropKind::String && p->kind != TPropKind::Char))
        return QString();
    return p->get().toString();
}

qint64 GetOrdProp(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    if (!p || !isOrdinal(p->kind))
        return 0;
    const QVariant v = p->get();
    // A Char property may come back as a QChar, whose code unit is returned; e.g. 'A' gives 65.
    return v.metaType().id() == QMetaType::QChar ? qint64(v.toChar().unicode()) : v.toLongLong();
}

void SetStrProp(QObject* component, const QString& name, const QString& value)
{
    const auto p = resolve(component, name);
    if (p && p->set && (p->kind == TPropKind::String || p->kind == TPropKind::Char))
        p->set(p->kind == TPropKind::Char ? QVariant(value.isEmpty() ? QChar() : value.front()) : QVariant(value));
}

void SetOrdProp(QObject* component, const QString& name, qint64 value)
{
    const auto p = resolve(component, name);
    if (p && p->set && isOrdinal(p->kind))
        p->set(p->kind == TPropKind::Char ? QVariant(QChar(char16_t(value))) : QVariant(value));
}

QString GetPropValue(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    if (!p || !p->get)
        return QString();
    const QVariant v = p->get();
    // String lists come out as their lines joined by newlines, the form SetPropValue reads back.
    if (p->strings)
        return v.toStringList().join(QLatin1Char('\n'));
    if (p->kind == TPropKind::Enumeration) {
        const qint64 n = v.toLongLong();
        // An enumeration shows its name when the number falls within the name list, otherwise the
        // bare number.
        return n >= 0 && n < p->enumNames.size() ? p->enumNames.at(int(n)) : QString::number(n);
    }
    if (p->kind == TPropKind::Class)
        return QString();
    return v.toString();
}

bool SetPropValue(QObject* component, const QString& name, const QString& value)
{
    const auto p = resolve(component, name);
    if (!p || !p->set)
        return false;
    bool ok = false;
    switch (p->kind) {
    case TPropKind::String:
    case TPropKind::Variant: p->set(value); return true;
    case TPropKind::Char:
        if (value.isEmpty())
            return false;
        p->set(QVariant(value.front()));
        return true;
    case TPropKind::Integer:
    case TPropKind::Set: {
        // Colour properties accept names and numbers through ColorFromText; other integers and
        // sets take decimal or "$" hexadecimal.
        const std::optional<qint64> n = p->color ? ColorFromText(value) : integerFromText(value);
        if (n)
            p->set(*n);
        return n.has_value();
    }
    case TPropKind::Enumeration: {
        // Names match case-insensitively after trimming; a number is accepted too, but only within
        // the name count when names are known.
        for (int i = 0; i < p->enumNames.size(); ++i)
            if (p->enumNames.at(i).compare(value.trimmed(), Qt::CaseInsensitive) == 0) {
                p->set(qint64(i));
                return true;
            }
        const qint64 n = value.trimmed().toLongLong(&ok);
        if (!ok || (!p->enumNames.isEmpty() && (n < 0 || n >= p->enumNames.size())))
            return false;
        p->set(n);
        return true;
    }
    case TPropKind::Float: {
        const double d = value.trimmed().toDouble(&ok);
        if (ok)
            p->set(d);
        return ok;
    }
    case TPropKind::Class:
        if (!p->strings)
            return false;
        {
            QString text = value;
            // CRLF becomes LF before splitting, and empty text gives an empty list rather than one
            // empty line.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            p->set(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
        }
        return true;
    case TPropKind::None: return false;
    }
    return false;
}

bool GetStringsProp(const QObject* component, const QString& name, QStringList* lines)
{
    const auto p = resolve(component, name);
    if (!p || !p->strings)
        return false;
    if (lines)
        *lines = p->get().toStringList();
    return true;
}

void SetStringsProp(QObject* component, const QString& name, const QStringList& lines)
{
    const auto p = resolve(component, name);
    if (p && p->strings && p->set)
        p->set(lines);
}

int CollectionCount(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    // A path that names no collection, or one without a count, gives 0.
    return p && p->count ? p->count() : 0;
}

namespace {

// Qt's inner parts carry "qt_" names; of those only the page stack of a tab widget and the
// viewport of a scroll area hold components of the form.
bool holdsComponents(const QObject* o)
{
    const QString name = o->objectName();
    if (!name.startsWith(QLatin1String("qt_")))
        return true;
    return qobject_cast<const QStackedWidget*>(o) || name == QLatin1String("qt_scrollarea_viewport");
}

void collectComponents(const QObject* parent, QList<QObject*>& components)
{
    // Each child is collected when it carries a non-Qt name and searched further when it may hold
    // components, so parents come before their children.
    for (QObject* o : parent->children()) {
        const QString name = o->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            components << o;
        if (holdsComponents(o))
            collectComponents(o, components);
    }
}

} // namespace

QList<QObject*> OwnedComponents(const QObject* owner)
{
    QList<QObject*> components;
    // A null owner gives an empty list.
    if (owner)
        collectComponents(owner, components);
    return components;
}

} // namespace qrv
