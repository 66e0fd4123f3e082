#pragma once

#include "platform/Export.h"

#include <QDateTime>
#include <QString>

namespace qrv::dataset {

// Date and time texts in the suite's format language: yyyy yy mm m dd d (month names mmm,
// mmmm), hh h, nn n (minutes), ss s, zzz, am/pm, and quoted literals. "m" right after an
// hour means minutes, as the suite's formats expect.
class QRV_EXPORT DateTimeFormat {
public:
    static QString Format(const QString& format, const QDateTime& value);
    // Reads "yyyy-mm-dd", "yyyy/mm/dd", "yyyy.mm.dd" or "yyyymmdd", optionally followed by a
    // time "hh:nn[:ss[.zzz]]"; or a time alone when timeOnly.
    static bool TryParseDate(const QString& text, QDate* date);
    static bool TryParseTime(const QString& text, QTime* time);
    static bool TryParseDateTime(const QString& text, QDateTime* value);
};

} // namespace qrv::dataset
