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
    if (it == providers_.end())
        it = providers_.emplace(key, std::make_unique<DispatchProvider>(appServer_, name.trimmed(), form_)).first;
    return it->second.get();
}

} // namespace qrv::dataset
