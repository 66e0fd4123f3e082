#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"

#include <QByteArray>
#include <QCborStreamWriter>

namespace qrv::wire {

// Writes values in the one wire form of WireFormat.h. An automation object, or a type with no
// wire form, raises AutomationError: an object cannot be passed to another process.
class QRV_EXPORT WireWriter {
public:
    explicit WireWriter(QByteArray* out) : writer_(out) {}
    explicit WireWriter(QCborStreamWriter& stream) : external_(&stream) {}

    QCborStreamWriter& Stream() { return external_ ? *external_ : writer_; }
    void Write(const Variant& value);
    void WriteList(const QVariantList& values);

    // For writers that hold their own stream.
    static void WriteValue(QCborStreamWriter& w, const Variant& value);

private:
    QCborStreamWriter writer_{static_cast<QByteArray*>(nullptr)};
    QCborStreamWriter* external_ = nullptr;
};

} // namespace qrv::wire
