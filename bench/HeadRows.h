#pragma once

#include "platform/dataset/Packet.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <vector>

namespace qrv::bench {

// Rows shaped like the head table of the module's documents: short codes, a year, a period,
// names of up to 30 Chinese characters, a remark of up to 255 bytes on some rows, audit fields,
// user-defined texts UDF01-UDF12 mostly empty, numbers UDF51-UDF62. The values vary the way
// real documents do, from a fixed seed so every run measures the same data.
std::vector<dataset::FieldDesc> HeadShape();
std::vector<dataset::PacketRow> HeadShapeRows(int count, int columns);
// Bytes the values take as plain UTF-8 text (numbers as their shortest text, Null as nothing).
qint64 TextBytes(const std::vector<dataset::PacketRow>& rows);

// The best of several runs, in milliseconds.
double BestOf(int runs, const std::function<void()>& body);

} // namespace qrv::bench
