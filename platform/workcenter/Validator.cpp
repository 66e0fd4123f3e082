#include "platform/workcenter/Validator.h"

#include "platform/workcenter/WorkCenterSession.h"

namespace qrv::workcenter {

Validator::Validator(std::shared_ptr<WorkCenterSession> session) : session_(std::move(session))
{
    DefineProperty(
        QStringLiteral("ProductID"), [this] { return productId_; }, [this](const Variant& v) { productId_ = v; });
    DefineProperty(
        QStringLiteral("BaseLimited"), [this] { return baseLimited_; }, [this](const Variant& v) { baseLimited_ = v; });
    // CheckValue / QueryData(table, kind, database, params, result).
    DefineMethod(QStringLiteral("CheckValue"),
                 [this](QVariantList& a) { return forward(QStringLiteral("CheckValue"), a, 5); });
    DefineMethod(QStringLiteral("QueryData"),
                 [this](QVariantList& a) { return forward(QStringLiteral("QueryData"), a, 5); });
    // QueryMaxSeq(table, keyText, keyValues, field, program, database, result).
    DefineMethod(QStringLiteral("QueryMaxSeq"),
                 [this](QVariantList& a) { return forward(QStringLiteral("QueryMaxSeq"), a, 7); });
}

Variant Validator::forward(const QString& method, QVariantList& args, int count)
{
    RequireArgs(args, count, count);
    const Variant server = session_->LookupServer();
    // The server keeps them as the client set them; nothing it answers depends on them yet.
    OleSet(server, QStringLiteral("ProductID"), productId_);
    OleSet(server, QStringLiteral("BaseLimited"), baseLimited_);
    QVariantList sent = args;
    const bool answer = OleCall(server, method, sent).toBool();
    args = sent;
    return answer;
}

} // namespace qrv::workcenter
