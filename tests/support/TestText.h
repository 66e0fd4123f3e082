#pragma once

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

} // namespace qrv::test
