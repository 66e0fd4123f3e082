#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/Provider.h"

#include <QString>

#include <map>
#include <memory>

namespace qrv::dataset {

// The providers of an application server, reached through its automation object: the remote data
// module created in this process or its proxy over a socket connection, alike. Each call is one of
// the server's AS_ methods (AS_GetRecords, AS_ApplyUpdates, AS_DataRequest, AS_RowCount) naming the
// provider; packets, deltas and apply results travel in their CBOR form.
class QRV_EXPORT AppServerProviders : public RemoteServer {
public:
    // Encoded keeps a packet's rows in their wire form until the dataset loads them.
    explicit AppServerProviders(Variant appServer, Packet::RowForm form = Packet::RowForm::Encoded);
    ~AppServerProviders() override;

    const Variant& AppServer() const { return appServer_; }
    // A provider for any name: whether the server has it shows at the first call, which then fails
    // with the server's own message.
    Provider* FindProvider(const QString& name) override;

private:
    Variant appServer_;
    Packet::RowForm form_;
    std::map<QString, std::unique_ptr<Provider>> providers_;
};

} // namespace qrv::dataset
