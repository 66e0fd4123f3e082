#pragma once

#include "platform/automation/AutomationObject.h"

#include <memory>

namespace qrv::transport {

class SocketConnection;

// Stands for an object living on the application server: every member access becomes a request,
// by-reference arguments come back into the caller's list, and a server error is raised here.
class RemoteObject : public AutomationObject {
public:
    RemoteObject(std::weak_ptr<SocketConnection> connection, quint64 objectId, QString progId);
    ~RemoteObject() override;

    Variant invoke(const QString& name, QVariantList& args) override;
    Variant property(const QString& name) override;
    void setProperty(const QString& name, const Variant& value) override;

    quint64 ObjectId() const { return objectId_; }

private:
    std::shared_ptr<SocketConnection> connection() const;

    std::weak_ptr<SocketConnection> connection_;
    quint64 objectId_;
    QString progId_;
};

} // namespace qrv::transport
