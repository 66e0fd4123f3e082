#include "platform/workcenter/Counter.h"

#include "platform/automation/Exceptions.h"
#include "platform/workcenter/WorkCenterSession.h"

namespace qrv::workcenter {

namespace {

// The parameters as a list: an array gives its elements, a plain value stands alone, Empty is none.
QVariantList Items(const Variant& v)
{
    if (VarIsEmptyOrNull(v))
        return {};
    if (!VarIsArray(v))
        return {v};
    if (VarArrayDimCount(v) != 1)
        throw AutomationError(QStringLiteral("GETCOUNTER: a one-dimensional array is expected"));
    QVariantList items;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
        items.append(VarArrayGet(v, i));
    return items;
}

QString At(const QVariantList& items, int i)
{
    return i < items.size() ? VarToStr(items[i]).trimmed() : QString();
}

Variant ItemAt(const QVariantList& items, int i)
{
    return i < items.size() ? items[i] : Variant();
}

} // namespace

Counter::Counter(std::shared_ptr<WorkCenterSession> session) : session_(std::move(session))
{
    DefineMethod(QStringLiteral("GetSysInfo"), [this](QVariantList& a) { return getSysInfo(a); });
    DefineMethod(QStringLiteral("GETCOUNTER"), [this](QVariantList& a) { return getCounter(a); });
}

QString Counter::database(const Variant& named, const QVariantList& context) const
{
    QString name = VarToStr(named).trimmed();
    if (name.isEmpty())
        name = At(context, 1);
    return name.isEmpty() ? session_->Database() : name;
}

Variant Counter::getSysInfo(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    const QString company = VarToStr(args[0]).trimmed();
    return OleCall(session_->LookupServer(), QStringLiteral("GetSysInfo"),
                   {company.isEmpty() ? session_->CompanyId() : company});
}

Variant Counter::getCounter(QVariantList& args)
{
    RequireArgs(args, 2, 3);
    const QString function = VarToStr(args[0]).trimmed();
    const QVariantList params = Items(args[1]);
    const QVariantList context = args.size() > 2 ? Items(args[2]) : QVariantList();
    const QString name = function.toUpper();
    if (name == QLatin1String("SIMPLESQL")) {
        // [sql, field list, database, "N"]: the select names its own columns, so the list is not needed.
        return OleCall(session_->LookupServer(), QStringLiteral("SimpleSql"),
                       {database(ItemAt(params, 2), context), ItemAt(params, 0)});
    }
    if (name == QLatin1String("QUERYUDFDATA")) {
        // [formula, "", database, "N", related values]
        return OleCall(session_->LookupServer(), QStringLiteral("QueryUDFData"),
                       {database(ItemAt(params, 2), context), ItemAt(params, 0), ItemAt(params, 4)});
    }
    if (name == QLatin1String("GETUSERDEFINE")) {
        // [company, user, program, name]
        return VarToStr(OleCall(session_->LookupServer(), QStringLiteral("GetUserDefine"),
                                {At(params, 0), At(params, 1), At(params, 2), At(params, 3)}));
    }
    if (name == QLatin1String("SETUSERDEFINE")) {
        // [company, user, program, path, value]; the caller collects an error text and shows nothing,
        // so a refusal answers its text and success answers nothing.
        try {
            OleCall(session_->LookupServer(), QStringLiteral("SetUserDefine"),
                    {At(params, 0), At(params, 1), At(params, 2), At(params, 3), VarToStr(ItemAt(params, 4))});
        } catch (const Exception& e) {
            return e.Message();
        }
        return Variant();
    }
    if (name == QLatin1String("TRANSACTIONSQL")) {
        // [statements (one text or an array of texts), database]
        return OleCall(session_->LookupServer(), QStringLiteral("TransactionSql"),
                       {database(ItemAt(params, 1), context), ItemAt(params, 0)});
    }
    // No workflow engine is configured in this installation: the job is accepted and nothing follows.
    if (name == QLatin1String("INSERTROVANTAJOB"))
        return Variant();
    throw AutomationError(QStringLiteral("GETCOUNTER: unknown function \"%1\"").arg(function));
}

} // namespace qrv::workcenter
