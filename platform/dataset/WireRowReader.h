#pragma once

#include "platform/Export.h"
#include "platform/dataset/RowCodec.h"
#include "platform/dataset/Schema.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace qrv::dataset {

// Reads the rows of a packet in their wire form (CBOR, as Packet::toCbor writes them) straight
// into packed rows: text goes over as the UTF-8 it already is. Every read is checked against the
// end of the bytes; anything that is not what a packet holds raises DatabaseError.
class QRV_EXPORT WireRowReader {
public:
    WireRowReader(const QByteArray& bytes, QString what);

    bool AtEnd() const { return at_ >= size_; }
    bool AtArray() const;
    // Reads an array header: its length, or -1 for an array of unknown length (ended by a break).
    qint64 ReadArrayHeader();
    // For arrays of unknown length: whether the break that ends it is next (and takes it).
    bool TakeBreak();
    // Appends the value that comes next to a row being packed, in the column's storage; false
    // when the column cannot hold it, with the value read in refused.
    bool AppendValue(StorageKind kind, RowEncoder& encoder, QVariant* refused);
    void Skip();
    [[noreturn]] void Fail(const QString& detail) const;

private:
    quint8 peek() const;
    void skipItem(int depth);
    quint64 readArgument(quint8 initial);
    void need(qint64 bytes) const;
    QByteArray readTextBytes(quint8 initial, bool text);
    QVariant readScalar();

    const char* data_;
    qint64 size_;
    qint64 at_ = 0;
    QByteArray bytes_;
    QString what_;
};

} // namespace qrv::dataset
