#pragma once

#include <QString>

namespace qrv {

// The database administrator password as the configuration files store it: two lower-case hex digits per byte of
// the scrambled UTF-8 text. An empty password is stored as the encoding of a marker.
QString EncodeSQLSa(const QString& plain);
// The inverse of EncodeSQLSa. An empty stored text is an empty password. Text that cannot be decoded gives the
// marker "RT_Lco_Vvabmjqh_Bvyiz" and writes an error report; never raises.
QString DecodeSQLSa(const QString& stored);

} // namespace qrv
