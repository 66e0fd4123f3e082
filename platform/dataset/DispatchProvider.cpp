#include "platform/dataset/DispatchProvider.h"

#include "platform/automation/AutomationObject.h"

namespace qrv::dataset {

namespace {

class DispatchProvider : public Provider {
public:
    DispatchProvider(const Variant& appServer, QString name, Packet::RowForm form)
        : appServer_(appServer), name_(std::move(name)), form_(form)
    {
    }

    Packet GetRecords(const RecordsRequest& request) override
    {
        const Variant bytes = OleCall(appServer_, QStringLiteral("AS_GetRecords"),
                                      {name_, request.count, request.reset, request.metadata});
        return Packet::fromCbor(bytes.toByteArray(), form_);
    }

    ApplyResult ApplyUpdates(const Delta& delta, int maxErrors) override
    {
        const Variant bytes =
            OleCall(appServer_, QStringLiteral("AS_ApplyUpdates"), {name_, delta.toCbor(), maxErrors});
        return ApplyResult::fromCbor(bytes.toByteArray());
    }

    QVariant DataRequest(const QVariant& data) override
    {
        return OleCall(appServer_, QStringLiteral("AS_DataRequest"), {name_, Variant(data)});
    }

    int RowCount() override { return VarToInt(OleCall(appServer_, QStringLiteral("AS_RowCount"), {name_})); }

private:
    Variant appServer_;
    QString name_;
    Packet::RowForm form_;
};

// A provider of a server object in this process: the calls go straight to it. The server's provider is
// looked up on every call, since the server makes its providers anew when it connects again.
class LocalProvider : public Provider {
public:
    LocalProvider(const Variant& appServer, RemoteServer& server, QString name, Provider* fallback)
        : appServer_(appServer), server_(server), name_(std::move(name)), fallback_(fallback)
    {
    }

    Packet GetRecords(const RecordsRequest& request) override { return target().GetRecords(request); }
    ApplyResult ApplyUpdates(const Delta& delta, int maxErrors) override
    {
        return target().ApplyUpdates(delta, maxErrors);
    }
    QVariant DataRequest(const QVariant& data) override { return target().DataRequest(data); }
    int RowCount() override { return target().RowCount(); }

private:
    // A name the server does not serve goes the way of a remote call, to fail with the server's own message.
    Provider& target()
    {
        Provider* p = server_.FindProvider(name_);
        return p ? *p : *fallback_;
    }

    Variant appServer_; // keeps the server alive
    RemoteServer& server_;
    QString name_;
    Provider* fallback_;
};

} // namespace

AppServerProviders::AppServerProviders(Variant appServer, Packet::RowForm form)
    : appServer_(std::move(appServer)), form_(form)
{
}

AppServerProviders::~AppServerProviders() = default;

Provider* AppServerProviders::FindProvider(const QString& name)
{
    const QString key = name.trimmed().toUpper();
    auto it = providers_.find(key);
    if (it != providers_.end())
        return it->second.get();
    Provider* remote =
        remote_.emplace(key, std::make_unique<DispatchProvider>(appServer_, name.trimmed(), form_)).first->second.get();
    auto* local = dynamic_cast<RemoteServer*>(VarToDispatch(appServer_).get());
    std::unique_ptr<Provider> provider;
    if (local)
        provider = std::make_unique<LocalProvider>(appServer_, *local, name.trimmed(), remote);
    return local ? providers_.emplace(key, std::move(provider)).first->second.get() : remote;
}

} // namespace qrv::dataset
