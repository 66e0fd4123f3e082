#pragma once

#include "platform/Export.h"
#include "platform/dataset/Packet.h"

#include "platform/wire/WireReader.h"

#include <QCborStreamWriter>
#include <QString>
#include <QVariant>

#include <vector>

namespace qrv::dataset {

// The wire form shared by packets, deltas and apply results: values as CBOR with dates, times
// and date-times tagged (platform/wire, the same form the transport's frames use), so that a
// receiver needs no metadata to restore their types.
class QRV_EXPORT CborValues {
public:
    static void WriteValue(QCborStreamWriter& w, const QVariant& value);
    static void WriteFields(QCborStreamWriter& w, const std::vector<FieldDesc>& fields);

    // Reads from a stream positioned on the item; a malformed item raises DatabaseError whose
    // message starts with `what`.
    class QRV_EXPORT Reader {
    public:
        Reader(const QByteArray& bytes, QString what, wire::WireLimits limits = {});

        void EnterArray();
        void EnterMap();
        bool HasNext();
        void Leave();
        bool IsArray();
        // The number of items of the array or map the stream stands on, -1 when not told.
        qsizetype Length();
        bool IsNull();
        QString ReadString();
        qint64 ReadInteger();
        bool ReadBool();
        // A scalar value: Null, text, integer, double, bool, bytes, tagged date, time or date-time.
        QVariant ReadValue();
        std::vector<FieldDesc> ReadFields();
        void Skip();
        // The bytes of the item the stream stands on (checked to be well-formed), skipping it.
        QByteArray TakeItem();
        // Every byte from the item the stream stands on to the end of the data, unchecked: for
        // the last item of a packet, which its reader checks as it reads it.
        QByteArray TakeRest();
        void ExpectEnd();
        [[noreturn]] void Fail(const QString& detail) const;

    private:
        QString what_;
        wire::WireReader r_;
    };
};

} // namespace qrv::dataset
