#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataStore.h"
#include "platform/dataset/Packet.h"

#include <QString>

#include <vector>

namespace qrv::dataset {

// Turns the rows of a packet into rows of a store, checking them against the table's columns.
class QRV_EXPORT PacketLoader {
public:
    // Appends the rows to the table (nothing when any row is at fault) and answers how many;
    // a row with the wrong number of values or nested lists, or a value its column cannot
    // hold, raises DatabaseError naming `source`, the row and the field.
    static int Append(DataStore& store, RowTable& table, const std::vector<PacketRow>& rows, const QString& source);
    // The same for rows still in their wire form (Packet::encodedRows).
    static int AppendEncoded(DataStore& store, RowTable& table, const QByteArray& rows, const QString& source);
    // Whichever form the packet holds its rows in.
    static int AppendPacket(DataStore& store, RowTable& table, const Packet& packet, const QString& source);
};

} // namespace qrv::dataset
