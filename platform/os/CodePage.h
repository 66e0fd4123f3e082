#pragma once

#include "platform/Export.h"

#include <QByteArray>
#include <QString>

namespace qrv::os {

// Conversions between Unicode and the Windows code pages the suite uses (936 GB, 950 Big5,
// 1252, 437 …), through iconv. Characters a code page cannot hold become "?", as the
// Windows conversion does with its default character.
class QRV_EXPORT CodePage {
public:
    static bool IsSupported(int codePage);
    // Empty result for an unsupported code page.
    static QString ToUnicode(const QByteArray& bytes, int codePage);
    static QByteArray FromUnicode(const QString& text, int codePage);
    // Bytes the text takes in the code page (a CJK character counts 2 in 936 and 950).
    static int ByteLength(const QString& text, int codePage);

    // The system's ANSI code page: the value "ACP" of the registry stand-in when present,
    // else from the locale (zh_CN 936, zh_TW/zh_HK 950, otherwise 1252).
    static int SystemAnsi();
    // The code page the locale names, for a locale text such as "zh_TW.UTF-8".
    static int FromLocaleName(const QString& locale);
};

} // namespace qrv::os
