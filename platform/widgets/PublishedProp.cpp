/*
 * Builds TPublishedProp values from typed getters and setters, converting to and from QVariant
 * inside the closures. A null setter leaves set empty, which makes the property read-only. Colours
 * are stored as TColor integers with red in the low byte, and ColorFromText reads the textual
 * forms a stored document uses.
 */
#include "platform/widgets/PublishedProp.h"

#include <QHash>

namespace qrv {

TPublishedProp StringProp(std::function<QString()> get, std::function<void(const QString&)> set)
{
    TPublishedProp p;
    p.kind = TPropKind::String;
    p.get = [get] { return QVariant(get()); };
    if (set)
        p.set = [set](const QVariant& v) { set(v.toString()); };
    return p;
}

TPublishedProp IntProp(std::function<qint64()> get, std::function<void(qint64)> set)
{
    TPublishedProp p;
    p.kind = TPropKind::Integer;
    // Integers travel as qint64 both ways.
    p.get = [get] { return QVariant(get()); };
    if (set)
        p.set = [set](const QVariant& v) { set(v.toLongLong()); };
    return p;
}

TPublishedProp BoolProp(std::function<bool()> get, std::function<void(bool)> set)
{
    TPublishedProp p;
    // Booleans become a two-valued enumeration: get yields 0 or 1, and any non-zero value sets
    // true.
    p.kind = TPropKind::Enumeration;
    p.enumNames = {QStringLiteral("False"), QStringLiteral("True")};
    p.get = [get] { return QVariant(qint64(get() ? 1 : 0)); };
    if (set)
        p.set = [set](const QVariant& v) { set(v.toLongLong() != 0); };
    return p;
}

TPublishedProp StringsProp(std::function<QStringList()> get, std::function<void(const QStringList&)> set)
{
    TPublishedProp p;
    p.kind = TPropKind::Class;
    p.strings = true;
    p.get = [get] { return QVariant(get()); };
    if (set)
        p.set = [set](const QVariant& v) { set(v.toStringList()); };
    return p;
}

TPublishedProp ColorProp(std::function<QColor()> get, std::function<void(const QColor&)> set)
{
    // An Integer property with the color flag set, the only kind accepting colour names.
    TPublishedProp p = IntProp([get] { return ToTColor(get()); },
                               set ? std::function<void(qint64)>([set](qint64 v) { set(FromTColor(v)); })
                                   : std::function<void(qint64)>());
    p.color = true;
    return p;
}

TPublishedProp CollectionProp(std::function<int()> count, std::function<std::optional<TPropNode>(int)> item)
{
    TPublishedProp p;
    p.kind = TPropKind::Class;
    p.count = std::move(count);
    p.item = std::move(item);
    return p;
}

TPublishedProp NodeProp(std::function<TPropNode()> node)
{
    TPublishedProp p;
    p.kind = TPropKind::Class;
    p.child = std::move(node);
    return p;
}

qint64 ToTColor(const QColor& c)
{
    // QColor(255, 128, 0) gives 255 | 128 << 8 = 0x80FF; alpha is dropped.
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

QColor FromTColor(qint64 v)
{
    // Bits above the third byte are ignored.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

std::optional<qint64> ColorFromText(const QString& text)
{
    static const QHash<QString, qint64> names = {
        {QStringLiteral("clblack"), 0x000000},     {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000},     {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000},      {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000},      {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},    {QStringLiteral("clred"), 0x0000FF},
        {QStringLiteral("cllime"), 0x00FF00},      {QStringLiteral("clyellow"), 0x00FFFF},
        {QStringLiteral("clblue"), 0xFF0000},      {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0xFFFF00},      {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clbtnface"), 0xF0F0F0},   {QStringLiteral("clwindow"), 0xFFFFFF},
        {QStringLiteral("clwindowtext"), 0x000000}};
    const QString t = text.trimmed();
    // Matched after trimming and lower-casing, so " clRed " and "CLRED" both hit the table.
    if (auto it = names.constFind(t.toLower()); it != names.constEnd())
        return *it;
    bool ok = false;
    // "$FF" reads as hexadecimal 255 and "255" as decimal; a lone "$" or other text that does not
    // parse gives nothing.
    const qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace qrv
