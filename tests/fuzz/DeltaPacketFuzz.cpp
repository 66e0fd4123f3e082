#include "platform/automation/Exceptions.h"
#include "platform/dataset/DataStore.h"
#include "platform/dataset/Delta.h"
#include "platform/dataset/Packet.h"
#include "platform/dataset/PacketLoader.h"
#include "platform/dataset/Schema.h"

#include <QByteArray>

#include <cstdint>

using namespace qrv;
using namespace qrv::dataset;

// What a client sends to be applied, and what a server sends to be loaded: the delta and apply-result
// readers, the packet reader, and the row reader that packs a packet's rows into a dataset's store.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const Delta delta = Delta::fromCbor(bytes);
        Delta::fromCbor(delta.toCbor());
    } catch (const Exception&) {
    }
    try {
        ApplyResult::fromCbor(bytes);
    } catch (const Exception&) {
    }
    try {
        Packet::fromCbor(bytes).DecodedRows();
    } catch (const Exception&) {
    }
    try {
        const Packet packet = Packet::fromCbor(bytes, Packet::RowForm::Encoded);
        if (!packet.fields.empty()) {
            auto store = std::make_shared<DataStore>(Schema::FromFields(packet.fields));
            PacketLoader::AppendPacket(*store, store->Root(), packet, QStringLiteral("fuzz"));
        }
    } catch (const Exception&) {
    }
    return 0;
}
