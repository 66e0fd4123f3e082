#pragma once

#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <QVariantList>

namespace qrv::appserver {

// The elements of a one-dimensional array argument of the call `what`; anything else, or fewer
// than `minCount` elements, raises the automation error a late-bound caller expects.
inline QVariantList ArrayArg(const Variant& v, int minCount, const char* what)
{
    if (!VarIsArray(v) || VarArrayDimCount(v) != 1)
        throw AutomationError(QStringLiteral("%1: an array is expected").arg(QString::fromLatin1(what)));
    QVariantList items;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
        items.append(VarArrayGet(v, i));
    if (items.size() < minCount)
        throw AutomationError(
            QStringLiteral("%1: the array needs %2 elements").arg(QString::fromLatin1(what)).arg(minCount));
    return items;
}

// Client fields are fixed-width, so their texts arrive with blanks that mean nothing.
inline QString Text(const Variant& v)
{
    return VarToStr(v).trimmed();
}

} // namespace qrv::appserver
