#include "platform/workcenter/F2WindowService.h"
#include "platform/workcenter/WorkCenter.h"
#include "platform/workcenter/WorkCenterSession.h"

#include "platform/automation/Exceptions.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/workcenter/CalculatorWindow.h"
#include "platform/workcenter/CharacterPicker.h"
#include "platform/workcenter/DatePicker.h"
#include "platform/workcenter/LookupWindow.h"
#include "platform/workcenter/PhrasePicker.h"

#include <QApplication>
#include <QWidget>

namespace qrv::workcenter {

namespace {

constexpr int kLookupArraySize = 19;

[[noreturn]] void BadArgument(const char* call, const QString& what)
{
    throw AutomationError(QStringLiteral("%1：%2").arg(QString::fromLatin1(call), what));
}

// The elements of a one-dimensional array, or an error naming the call.
QVariantList Elements(const Variant& v, const char* call, const QString& what)
{
    if (!VarIsArray(v) || VarArrayDimCount(v) != 1)
        BadArgument(call, QStringLiteral("%1应为一维数组").arg(what));
    QVariantList items;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
        items.append(VarArrayGet(v, i));
    return items;
}

// A caller may pass one value instead of an array of one, and Empty for none.
QVariantList Values(const Variant& v)
{
    if (VarIsEmptyOrNull(v))
        return {};
    if (VarIsArray(v))
        return Elements(v, "F2GetData", QStringLiteral("输入值（元素2）"));
    return {v};
}

QStringList Texts(const Variant& v, const char* call, const QString& what)
{
    QStringList texts;
    if (VarIsEmptyOrNull(v))
        return texts;
    for (const Variant& item : Elements(v, call, what))
        texts.append(VarToStr(item).trimmed());
    return texts;
}

// The window the caller named by its handle, else the active one, so the dialog stays on top of it.
QWidget* ParentFor(const Variant& handle)
{
    bool ok = false;
    const qulonglong id = VarToStr(handle).trimmed().toULongLong(&ok);
    if (ok && id != 0)
        if (QWidget* widget = QWidget::find(WId(id)))
            return widget->window();
    return QApplication::activeWindow();
}

int Show(dialogs::ModalWindow& window)
{
    return dialogs::DialogPresenter::Current().ShowWindow(window);
}

} // namespace

F2WindowService::F2WindowService(std::function<Variant()> lookupServer, QString userId, QString companyId,
                                 QString database)
    : lookupServer_(std::move(lookupServer)), userId_(std::move(userId)), companyId_(std::move(companyId)),
      database_(std::move(database))
{
    DefineMethod(QStringLiteral("F2GetData"), [this](QVariantList& a) { return f2GetData(a); });
    DefineMethod(QStringLiteral("GetPhrase2"), [this](QVariantList& a) { return getPhrase2(a); });
    DefineMethod(QStringLiteral("GetCalcValue"), [this](QVariantList& a) { return getCalcValue(a); });
    DefineMethod(QStringLiteral("ShowInputDay"), [this](QVariantList& a) { return showInputDay(a); });
    DefineMethod(QStringLiteral("ShowCharaters"), [this](QVariantList& a) { return showCharaters(a); });
}

Variant F2WindowService::server(const char* call) const
{
    const Variant server = lookupServer_ ? lookupServer_() : Variant();
    if (!VarIsDispatch(server))
        BadArgument(call, QStringLiteral("查询服务不可用"));
    return server;
}

// Element 9 (the caller's second flag, which LookupFields fills from its first flag and whose
// several answer rows fill consecutive records) allows several rows. Element 2's first value is
// what the user typed into the field, so it becomes the filter rather than an exact condition;
// further values keep their place as the lookup's conditions. Without it the caller's text
// (element 4) starts the filter.
Variant F2WindowService::f2GetData(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    const QVariantList lookup = Elements(args[0], "F2GetData", QStringLiteral("查询参数"));
    if (lookup.size() < kLookupArraySize)
        BadArgument("F2GetData",
                    QStringLiteral("查询参数应有%1个元素，收到%2个").arg(kLookupArraySize).arg(lookup.size()));
    const QString table = VarToStr(lookup[0]).trimmed().toUpper();
    const QString kind = VarToStr(lookup[1]).trimmed();
    if (table.isEmpty() || kind.isEmpty())
        BadArgument("F2GetData", QStringLiteral("查询参数缺少表代号或查询类别"));
    QVariantList conditions = Values(lookup[2]);
    QString typed = conditions.isEmpty() ? QString() : VarToStr(conditions[0]).trimmed();
    if (!conditions.isEmpty())
        conditions[0] = QString();
    // Element 4 is the text of the edit box the lookup was opened from.
    if (typed.isEmpty())
        typed = VarToStr(lookup[4]).trimmed();
    const QString database = VarToStr(lookup[6]).trimmed().isEmpty() ? database_ : VarToStr(lookup[6]).trimmed();

    const Variant srv = server("F2GetData");
    const QVariantList info =
        Elements(OleCall(srv, QStringLiteral("LookupInfo"), {table, kind}), "LookupInfo", QStringLiteral("查询定义"));
    if (info.size() < 5)
        BadArgument("LookupInfo", QStringLiteral("查询定义不完整"));
    // The server keeps both for lookups restricted by them; one that does not know them still answers.
    try {
        OleSet(srv, QStringLiteral("ProductID"), lookup[10]);
        OleSet(srv, QStringLiteral("BaseLimited"), lookup[14]);
    } catch (const AutomationError&) {
    }
    QVariantList query{table, kind, database, conditions.isEmpty() ? Variant() : VarArrayOf(conditions), Variant()};
    OleCall(srv, QStringLiteral("QueryData"), query);

    LookupWindow::Content content;
    content.title = VarToStr(info[0]).trimmed();
    content.captions = Texts(info[1], "LookupInfo", QStringLiteral("栏位标题"));
    content.columns = Texts(info[4], "LookupInfo", QStringLiteral("栏位名称"));
    // A server that knows no value texts answers five elements.
    if (info.size() > 5 && !VarIsEmptyOrNull(info[5]))
        for (const Variant& triple : Elements(info[5], "LookupInfo", QStringLiteral("值说明"))) {
            const QStringList t = Texts(triple, "LookupInfo", QStringLiteral("值说明"));
            if (t.size() != 3)
                BadArgument("LookupInfo", QStringLiteral("值说明应为 [栏位, 值, 说明]"));
            content.valueTexts[t[0].toUpper()].insert(t[1], t[2]);
        }
    if (!VarIsEmptyOrNull(query[4]))
        for (const Variant& row : Elements(query[4], "QueryData", QStringLiteral("查询结果")))
            content.rows.append(Elements(row, "QueryData", QStringLiteral("查询结果的行")));
    content.multiSelect = lookup[9].toBool();
    content.filter = typed;

    LookupWindow window(std::move(content), ParentFor(lookup[7]));
    if (Show(window) != dialogs::mrOk || window.ChosenRows().isEmpty())
        return Variant();
    QVariantList rows;
    for (const QVariantList& row : window.ChosenRows())
        rows.append(VarArrayOf(row));
    return VarArrayOf(rows);
}

// The company argument is not used: the phrases belong to the user in the session's database.
Variant F2WindowService::getPhrase2(QVariantList& args)
{
    RequireArgs(args, 4, 4);
    const QString user = VarToStr(args[0]).trimmed().isEmpty() ? userId_ : VarToStr(args[0]).trimmed();
    const Variant phrases = OleCall(server("GetPhrase2"), QStringLiteral("GetPhrases"), {database_, user});
    PhrasePicker picker(Texts(phrases, "GetPhrases", QStringLiteral("短语")), VarToStr(args[3]), ParentFor(args[2]));
    if (Show(picker) != dialogs::mrOk || picker.ChosenIndex() < 0)
        return -1;
    args[3] = picker.ChosenText();
    return picker.ChosenIndex();
}

Variant F2WindowService::getCalcValue(QVariantList& args)
{
    RequireArgs(args, 1, 2);
    CalculatorWindow calculator(VarToStr(args[0]), ParentFor(args.value(1)));
    if (Show(calculator) != dialogs::mrOk || calculator.Result().isEmpty())
        return Variant();
    return calculator.Result();
}

// The flag and the database of the array do not change the calendar. A text that names no date
// (the field may hold anything the user typed) starts the calendar at today.
Variant F2WindowService::showInputDay(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    const QVariantList day = Elements(args[0], "ShowInputDay", QStringLiteral("日期参数"));
    if (day.size() < 2)
        BadArgument("ShowInputDay", QStringLiteral("日期参数应为 [标志, 日期, 数据库]"));
    DatePicker picker(DatePicker::ParseDay(VarToStr(day[1])));
    if (Show(picker) != dialogs::mrOk || !picker.ChosenDate().isValid())
        return Variant();
    return picker.ChosenDate().toString(QStringLiteral("yyyyMMdd"));
}

// The user, company, number and flag do not change the characters offered.
Variant F2WindowService::showCharaters(QVariantList& args)
{
    RequireArgs(args, 5, 5);
    CharacterPicker picker(ParentFor(args[4]));
    if (Show(picker) != dialogs::mrOk || picker.Chosen().isEmpty())
        return Variant();
    return picker.Chosen();
}

void InstallF2WindowService()
{
    SetF2WindowFactory([](std::shared_ptr<WorkCenterSession> session) -> Variant {
        return VarFromDispatch(std::make_shared<F2WindowService>([session] { return session->LookupServer(); },
                                                                 session->UserId(), session->CompanyId(),
                                                                 session->Database()));
    });
}

} // namespace qrv::workcenter
