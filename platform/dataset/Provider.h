#pragma once

#include "platform/Export.h"
#include "platform/dataset/Delta.h"
#include "platform/dataset/Packet.h"

#include <QString>
#include <QVariant>

namespace qrv::dataset {

// The only way data reaches a client dataset and goes back. A provider keeps its own read
// position between requests, as a server-side query does; a reset request starts over with
// the condition the last data request gave.
class QRV_EXPORT Provider {
public:
    virtual ~Provider();

    virtual Packet GetRecords(const RecordsRequest& request) = 0;
    // Stores the delta in one transaction. maxErrors -1 stores every row it can; otherwise the
    // transaction is rolled back once more than maxErrors rows are refused.
    virtual ApplyResult ApplyUpdates(const Delta& delta, int maxErrors) = 0;
    // A request the provider interprets, such as the two-element array [condition, order].
    virtual QVariant DataRequest(const QVariant& data) = 0;
    // Number of rows the current condition selects.
    virtual int RowCount() = 0;
};

// What a dataset's RemoteServer names: a connection that hands out providers by name.
class QRV_EXPORT RemoteServer {
public:
    virtual ~RemoteServer();
    // nullptr when the server has no provider of that name.
    virtual Provider* FindProvider(const QString& name) = 0;
};

} // namespace qrv::dataset
