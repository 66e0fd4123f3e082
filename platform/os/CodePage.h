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

    // Extra mappings of code page 950 for the whole process, off by default, for installations that keep
    // characters Big5 lacks (Hangul among them) in codes Big5 leaves free. With them on, a pair L T with L >= 81
    // and T in 80-A0 is U+(T+20)(L-80), and A3 T with T in C0-DF or E1-FE is U+C100 + (T - BF); the characters
    // U+HHXX with HH in A0-C0 and XX in 01-7E, and U+C1XX with XX in 01-20 or 22-3F, encode to those pairs. A3 E1,
    // the euro sign of 950, is one of them and reads as U+C122 while they are on. All else is unchanged.
    static void SetBig5Extension(bool on);
    static bool Big5Extension();
};

} // namespace qrv::os
