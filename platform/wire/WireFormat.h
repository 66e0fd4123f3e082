#pragma once

#include <QtGlobal>

namespace qrv::wire {

// One tag table for every CBOR this system sends: the frames of the transport and the packets,
// deltas and apply results of the datasets. Empty travels as undefined and Null as null; a tag
// followed by null is an invalid (empty) date, time or date-time.
constexpr quint64 kTagDateTime = 0;           // RFC 8949: date-time text, ISO 8601 with milliseconds
constexpr quint64 kTagArray2D = 40;           // RFC 8746: [[extent 1, extent 2], [cells row by row]]
constexpr quint64 kTagDate = 100;             // RFC 8943: days since 1970-01-01
constexpr quint64 kTagTimeOfDay = 0x51525601; // ours, as no standard tag holds a bare time: milliseconds

constexpr qint64 kUnixEpochJulianDay = 2440588;
// Far beyond any QDate, small enough that adding the epoch cannot overflow.
constexpr qint64 kMaxEpochDays = qint64(1) << 40;
constexpr qint64 kMillisecondsPerDay = qint64(24) * 3600 * 1000;

// Bounds on what one decoder accepts from one message, so that a hostile peer can exhaust neither
// the stack nor the memory. Every item counts, containers included; a two-dimensional array's
// extents count as its cells do.
struct WireLimits {
    int maxDepth = 32;
    qsizetype maxItems = 4'000'000;
};

} // namespace qrv::wire
