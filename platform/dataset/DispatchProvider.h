#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/Provider.h"

#include <QString>

#include <map>
#include <memory>

namespace qrv::dataset {

// The providers of an application server, reached through its automation object. Over a socket
// connection each call is one of the server's AS_ methods (AS_GetRecords, AS_ApplyUpdates,
// AS_DataRequest, AS_RowCount) naming the provider, and packets, deltas and apply results travel in
// their CBOR form; a server object in this process that hands out its providers itself (a
// RemoteServer) is called directly.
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
    std::map<QString, std::unique_ptr<Provider>> remote_;    // by the AS_ methods
    std::map<QString, std::unique_ptr<Provider>> providers_; // straight to a server in this process
};

} // namespace qrv::dataset
