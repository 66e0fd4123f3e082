#pragma once

#include "platform/Export.h"
#include "platform/dataset/Schema.h"

#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <vector>

namespace qrv::dataset {

// The values of one row packed into one block: a length byte per column, then the columns'
// bytes. Text is UTF-8, integers and dates are variable-length, decimals that fit are kept as
// scaled integers, so a row costs about what its values take as text.
class QRV_EXPORT PackedRow {
public:
    PackedRow() = default;
    explicit PackedRow(std::uint8_t* bytes) : bytes_(bytes) {}
    ~PackedRow();
    PackedRow(PackedRow&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = nullptr; }
    PackedRow& operator=(PackedRow&& other) noexcept;
    PackedRow(const PackedRow&) = delete;
    PackedRow& operator=(const PackedRow&) = delete;

    const std::uint8_t* data() const { return bytes_; }
    explicit operator bool() const { return bytes_ != nullptr; }
    PackedRow Copy(int columnCount) const;

private:
    std::uint8_t* bytes_ = nullptr;
};

class QRV_EXPORT RowCodec {
public:
    static constexpr std::uint8_t kNull = 251;
    static constexpr std::uint8_t kLong = 252;
    static constexpr std::uint8_t kMaxShort = 250;

    struct Cell {
        const std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
        bool null = true;
    };

    static Cell CellAt(const std::uint8_t* row, int columnCount, int column);
    static std::size_t Size(const std::uint8_t* row, int columnCount);
    static bool Equal(const std::uint8_t* a, const std::uint8_t* b, int columnCount);

    // The value of a column as a storage variant: Null, QString, QByteArray, qlonglong,
    // double, bool, QDate, QTime or QDateTime. Dataset columns read as Null.
    static QVariant Decode(StorageKind kind, const Cell& cell);
    static QVariant Decode(const Schema& schema, const std::uint8_t* row, int column);
    static QVariantList DecodeAll(const Schema& schema, const std::uint8_t* row);

    // Turns a value into the variant a column of that storage holds; false when it cannot.
    static bool Normalise(StorageKind kind, const QVariant& in, QVariant* out);

    static qint64 DecodeInteger(const Cell& cell);
    static double DecodeFloat(const Cell& cell);

private:
    // The cell of that length byte whose bytes start at `data`; moves `data` past it.
    static Cell takeCell(std::uint8_t length, const std::uint8_t*& data);
};

// Builds packed rows column by column; one encoder is reused for many rows.
class QRV_EXPORT RowEncoder {
public:
    void Begin(int columnCount);
    void AppendNull();
    void AppendText(const QString& text);
    // Text already in UTF-8.
    void AppendUtf8(const char* bytes, std::size_t length);
    void AppendBytes(const char* bytes, std::size_t length);
    void AppendInteger(qint64 value);
    void AppendFloat(double value);
    void AppendBoolean(bool value);
    void AppendDate(const QDate& date);
    void AppendTime(const QTime& time);
    void AppendDateTime(const QDateTime& value);
    // Appends a value of the given storage; false when the value cannot be held there.
    bool AppendValue(StorageKind kind, const QVariant& value);
    PackedRow Finish();

    static PackedRow Encode(const Schema& schema, const QVariantList& values);

private:
    void appendCell(const std::uint8_t* bytes, std::size_t length);
    void appendVarint(quint64 value);
    void closeCell(std::size_t start);

    std::vector<std::uint8_t> lengths_;
    std::vector<std::uint8_t> data_;
    std::uint8_t scratch_[16];
};

} // namespace qrv::dataset
