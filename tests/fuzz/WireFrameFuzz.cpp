#include "platform/automation/Exceptions.h"
#include "platform/transport/Frame.h"
#include "platform/transport/VariantCbor.h"

#include <QByteArray>

#include <cstdint>

using namespace qrv;
using namespace qrv::transport;

// A client's frames as the server reads them, and the server's replies as a client reads them. A
// decoded request is encoded again, as the server does when it echoes arguments back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const Request request = DecodeRequest(bytes);
        Reply echo;
        echo.callId = request.callId;
        echo.args = request.args;
        DecodeReply(EncodeReply(echo));
    } catch (const Exception&) {
    }
    try {
        DecodeReply(bytes);
    } catch (const Exception&) {
    }
    try {
        EncodeVariant(DecodeVariant(bytes));
    } catch (const Exception&) {
    }
    FrameBuffer frames(4096);
    try {
        frames.Append(bytes);
        while (frames.Next()) {
        }
    } catch (const Exception&) {
    }
    return 0;
}
