#pragma once

#include "platform/Export.h"

#include <QString>
#include <QStringView>

#include <string>

namespace qrv::dataset {

// Text measured and ordered as code page 936 holds it: a character GB has takes two bytes
// (one for ASCII and the euro sign), a character it lacks becomes one "?" byte. Orders follow
// the GB codes, so Chinese names sort as the suite's users know them (roughly by pinyin).
class QRV_EXPORT GbText {
public:
    static int ByteLength(QStringView text);
    // Number of UTF-16 units of the text that fit in maxBytes without splitting a character.
    static int FitLength(QStringView text, int maxBytes);
    // The GB code of a character (below 0x100 for one-byte characters), 0 when GB lacks it.
    static quint16 Code(char32_t c);

    static bool IsAscii(const char* utf8, int length);
    // Appends bytes whose binary order is the GB order of the UTF-8 text; ASCII letters are
    // folded to upper case when caseInsensitive. Characters GB lacks sort after all others.
    static void AppendSortKey(const char* utf8, int length, bool caseInsensitive, std::string& out);
    // Compares two UTF-8 texts in GB order.
    static int Compare(const char* a, int aLength, const char* b, int bLength, bool caseInsensitive);
};

} // namespace qrv::dataset
