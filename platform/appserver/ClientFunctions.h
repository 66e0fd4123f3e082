#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"

#include <QStringView>

namespace qrv::appserver {

// The functions a client's text may call: what query by example, colour conditions and lookups need
// (text, number, date, conversion and aggregate functions) in the spellings of either engine. Anything
// else is refused, so a function that runs SQL passed as text (ts_stat, query_to_xml), sleeps, reads
// files or reaches other sessions never runs for a client, whatever the engine adds next.
class QRV_EXPORT ClientFunctions {
public:
    // `name` as written, unqualified; compared without case.
    static bool IsAllowed(DbKind kind, QStringView name);
    // Words that may stand before "(" without calling anything: EXISTS (…), IN (…), NOT (…), a type
    // with its size in a cast, and the clause words a sub-select starts with.
    static bool IsKeyword(QStringView name);
};

} // namespace qrv::appserver
