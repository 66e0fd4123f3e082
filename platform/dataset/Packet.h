#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataSetTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <vector>

namespace qrv::dataset {

// One column of a packet. A dataset column carries the columns of its nested rows.
struct QRV_EXPORT FieldDesc {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0; // bytes of code page 936 for String and FixedChar, characters for WideString
    bool required = false;
    std::vector<FieldDesc> fields;

    bool operator==(const FieldDesc& other) const;
};

// One row: a value per column (Null for a dataset column) and the rows nested under it, one
// list per dataset column in column order.
struct QRV_EXPORT PacketRow {
    QVariantList values;
    std::vector<std::vector<PacketRow>> nested;

    bool operator==(const PacketRow& other) const;
};

// What a provider answers to a request for records. Values are Null (qrv::VarNull), QString,
// qlonglong, double, bool, QDate, QTime, QDateTime or QByteArray.
struct QRV_EXPORT Packet {
    std::vector<FieldDesc> fields; // empty when the request asked for no metadata
    std::vector<PacketRow> rows;
    // The rows still in their wire form (one CBOR array), for a packet read with RowForm::Encoded:
    // a dataset loads them straight into its own rows, without making a value of each first.
    QByteArray encodedRows;
    bool more = false; // the provider holds further rows for the next request

    enum class RowForm { Decoded, Encoded };

    // The rows, decoded from encodedRows when the packet holds them that way.
    std::vector<PacketRow> DecodedRows() const;
    QByteArray toCbor() const;
    // Raises DatabaseError on bytes that are not a packet. With RowForm::Encoded the rows are
    // checked to be well-formed CBOR and kept in encodedRows; their content is checked on loading.
    static Packet fromCbor(const QByteArray& bytes, RowForm form = RowForm::Decoded);
};

// What the dataset asks a provider for: up to count rows (-1 for all, 0 for metadata only),
// from the start of the data (reset) or after the rows handed out so far.
struct QRV_EXPORT RecordsRequest {
    int count = -1;
    bool reset = true;
    bool metadata = true;
};

} // namespace qrv::dataset
