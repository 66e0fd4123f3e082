#pragma once

#include <QByteArray>
#include <QCborStreamWriter>
#include <QLatin1String>

namespace qrv::test {

// A delta whose rows each hold one nested row, `levels` deep: what a hostile client sends to make a
// reader recurse until the stack runs out.
inline QByteArray DeepDelta(int levels)
{
    QByteArray bytes;
    QCborStreamWriter w(&bytes);
    w.startMap(1);
    w.append(QLatin1String("rows"));
    for (int i = 0; i < levels; ++i) {
        w.startArray(1);
        w.startMap(2);
        w.append(QLatin1String("status"));
        w.append(QLatin1String("inserted"));
        w.append(QLatin1String("nested"));
        w.startArray(1);
    }
    w.startArray(0);
    w.endArray();
    for (int i = 0; i < levels; ++i) {
        w.endArray();
        w.endMap();
        w.endArray();
    }
    w.endMap();
    return bytes;
}

} // namespace qrv::test
