#pragma once

#include "platform/Export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qrv::appserver {

// Reads comma-separated text (RFC 4180): fields in double quotes may hold commas, line breaks and
// doubled quotes. Raises qrv::Exception naming the line of a quote that never closes.
class QRV_EXPORT CsvReader {
public:
    static QList<QStringList> Parse(const QString& text);
};

} // namespace qrv::appserver
