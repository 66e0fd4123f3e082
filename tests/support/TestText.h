#pragma once

#include "platform/automation/Variant.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace qrv::test {

// Chinese literals in tests are UTF-8.
inline QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// "name=value" lines separated by CR LF, as the server's program parameters come.
inline QMap<QString, QString> NameValueLines(const QString& text)
{
    QMap<QString, QString> map;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            map.insert(line.left(eq), line.mid(eq + 1));
    }
    return map;
}

// An array of texts.
inline Variant Texts(std::initializer_list<const char*> texts)
{
    QVariantList items;
    for (const char* t : texts)
        items.append(S(t));
    return VarArrayOf(items);
}

// The elements of a one-dimensional array as texts; a nested array becomes "[a|b]".
inline QStringList Strings(const Variant& array)
{
    QStringList texts;
    if (!VarIsArray(array))
        return texts;
    for (int i = 0; i <= VarArrayHighBound(array, 1); ++i) {
        const Variant item = VarArrayGet(array, i);
        texts.append(VarIsArray(item) ? QLatin1Char('[') + Strings(item).join(QLatin1Char('|')) + QLatin1Char(']')
                                      : VarToStr(item));
    }
    return texts;
}

} // namespace qrv::test
