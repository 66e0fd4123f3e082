#pragma once

#include <QDateTime>
#include <QString>

#include <exception>

namespace qrv {

// Appends the line "[YYYY/MM/DD hh:nn:ss:zzz] message" to the file Alert_<tag>_<date> (".log" added when the tag
// has no ".") in the Log folder of the installation (of the user's state folder when installed). Period "M" names
// the file by month, "Y" by year, anything else by day. Returns false when the line could not be written; never raises.
bool WriteLog(const QString& tag, const QString& message, const QString& period);
// The same with the time given, so that file names and stamps can be checked.
bool WriteLogAt(const QDateTime& now, const QString& tag, const QString& message, const QString& period);

// Writes a block describing the failure to Log/Alert_VorelGenerator_<YYYYMMDD>.log: a header naming the location,
// one line per error the exception carries with the count, and the programmer's note. Writes nothing (and never
// raises) when the file cannot be written. `error` may be null.
void WriteErrorReport(const std::exception* error, const QString& location, const QString& programmerMessage);
void WriteErrorReportAt(const QDateTime& now, const std::exception* error, const QString& location,
                        const QString& programmerMessage);

} // namespace qrv
