/*
 * Builds the dataset providers a remote data module serves, picked by name. Each builder turns the
 * module's parameters (the M11_ and D11_ selects and keys) or its stored colour configuration into
 * a head level and an optional nested body level. It hands those levels, with the module's
 * database and guard, to an SqlProvider. The options carry lambdas that capture the module by
 * reference and are called at query time, so later changes to the top row, numbering or scheme
 * user and program take effect without a rebuild. The module must outlive the provider it gets.
 */
#include "platform/appserver/ModuleProviders.h"

#include "platform/appserver/ColorConfig.h"
#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/SelectShape.h"
#include "platform/appserver/SqlProvider.h"
#include "platform/appserver/StorageErrors.h"

namespace qrv::appserver {

namespace {

// The nested names under which a body level's rows hang below their head rows; a name is set only
// when a body level is added.
constexpr auto kBodyName = "qryBody";
constexpr auto kBodyColorName = "qryBodyColor";

// Turns a comma list of columns, qualified or not, into bare names. For example " a.NH001,
// b.NH002,," gives [NH001, NH002]: empty and blank parts are dropped, and only the trimmed text
// after the last dot is kept.
QStringList KeyList(const QString& text)
{
    QStringList keys;
    for (const QString& k : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!k.trimmed().isEmpty())
            keys.append(k.section(QLatin1Char('.'), -1).trimmed());
    return keys;
}

// "SELECT keys, CASE WHEN (condition) THEN 'style' … ELSE '' END AS component, … FROM" the rows' own
// tables. Conditions the guard refuses are left out, so one bad condition does not cost the others.
QString ColorSelect(const SelectShape& rows, const QStringList& key, const QList<ColorComponent>& components,
                    const ConditionGuard& guard)
{
    // Key columns come first, each qualified with the select's main alias; with key [NH001] and
    // alias A the list starts with A.NH001.
    QStringList items;
    for (const QString& k : key)
        items.append(rows.MainAlias() + QLatin1Char('.') + k);
    for (const ColorComponent& c : components) {
        QStringList whens;
        for (const ColorCondition& condition : c.conditions) {
            try {
                guard.CheckCondition(condition.value);
            } catch (const SqlRefused&) {
                continue;
            }
            whens.append(QStringLiteral("WHEN (%1) THEN '%2'").arg(condition.value, condition.style));
        }
        // A component with no condition, or with every condition refused, still yields its column
        // as an empty text, so the column list does not depend on the guard. Inside CASE the first
        // WHEN that holds wins, so the order of the conditions sets their priority.
        items.append(whens.isEmpty()
                         ? QStringLiteral("'' AS %1").arg(c.name)
                         : QStringLiteral("CASE %1 ELSE '' END AS %2").arg(whens.join(QLatin1Char(' ')), c.name));
    }
    // Example: key NH001, alias A and one component bkcolor whose single condition X > 1 passes
    // with style red give "SELECT A.NH001, CASE WHEN (X > 1) THEN 'red' ELSE '' END AS bkcolor "
    // followed by the rows' FROM clause.
    return QStringLiteral("SELECT ") + items.join(QLatin1String(", ")) + QLatin1Char(' ') + rows.FromClause();
}

SqlProvider::Options ReadingOptions(RemoteDataModule& module)
{
    SqlProvider::Options options;
    // The module's TopRow is read on each query rather than copied now, so a limit set after the
    // provider is built still applies.
    options.rowLimit = [&module] { return module.TopRow(); };
    return options;
}

std::unique_ptr<dataset::Provider> MainProvider(RemoteDataModule& module)
{
    std::vector<ProviderLevel> levels;
    levels.push_back({module.Parameter(QStringLiteral("M11_SELECT")),
                      KeyList(module.Parameter(QStringLiteral("M11_KEY"))), QString()});
    const QString body = module.Parameter(QStringLiteral("D11_SELECT"));
    // A blank D11_SELECT gives a provider with the head only. Otherwise the head level names its
    // nested rows qryBody, and the body level follows it.
    if (!body.trimmed().isEmpty()) {
        levels.front().nestedName = QLatin1String(kBodyName);
        levels.push_back({body, KeyList(module.Parameter(QStringLiteral("D11_KEY"))), QString()});
    }
    SqlProvider::Options options = ReadingOptions(module);
    // Each of these is read or called on the module when the provider numbers a new head or
    // changes its condition, so the module keeps the last condition and the last number given.
    options.numbering = [&module] { return module.IsSeq(); };
    options.conditionChanged = [&module](const QString& condition) { module.SetLastCondition(condition); };
    options.numbered = [&module](const QString& number) { module.SetLastSeqNo(number); };
    return std::make_unique<SqlProvider>(module.Db(), module.Guard(), std::move(levels), std::move(options));
}

std::unique_ptr<dataset::Provider> ColorProvider(RemoteDataModule& module)
{
    Database& db = module.Db();
    QString xml;
    {
        // The configuration text is read under a read-only scope that ends at the block's close,
        // before the XML is parsed.
        ReadOnlyScope readOnly(db);
        xml = db.SelectValue(
                    QStringLiteral("SELECT NH003 FROM %1 WHERE NH001 = ?").arg(db.Table(QStringLiteral("ADMNH"))),
                    {module.ProgramId()})
                  .toString();
    }
    const ColorConfig config = ColorConfig::Read(xml);
    const QStringList headKey = KeyList(module.Parameter(QStringLiteral("M11_KEY")));
    const SelectShape head =
        SelectShape::Parse(module.Parameter(QStringLiteral("M11_SELECT")), db.GetSchema(), db.Kind());
    std::vector<ProviderLevel> levels;
    levels.push_back({ColorSelect(head, headKey, config.head, module.Guard()), headKey, QString()});
    const QString bodySelect = module.Parameter(QStringLiteral("D11_SELECT"));
    // Body colours need both body components in the configuration and a non-blank body select;
    // otherwise only head colours are served.
    if (!config.body.isEmpty() && !bodySelect.trimmed().isEmpty()) {
        const QStringList bodyKey = KeyList(module.Parameter(QStringLiteral("D11_KEY")));
        const SelectShape body = SelectShape::Parse(bodySelect, db.GetSchema(), db.Kind());
        levels.front().nestedName = QLatin1String(kBodyColorName);
        levels.push_back({ColorSelect(body, bodyKey, config.body, module.Guard()), bodyKey, QString()});
    }
    SqlProvider::Options options = ReadingOptions(module);
    // This provider serves only key columns and computed colour columns, and it is marked
    // read-only.
    options.readOnly = true;
    return std::make_unique<SqlProvider>(db, module.Guard(), std::move(levels), std::move(options));
}

std::unique_ptr<dataset::Provider> SchemeProvider(RemoteDataModule& module)
{
    std::vector<ProviderLevel> levels;
    levels.push_back({QStringLiteral("SELECT NCONDITION, CREATOR, PROGRAMME, VCONDITION, ActivePage, CREATE_DATE "
                                     "FROM $$DOCUS DOCUS"),
                      {QStringLiteral("NCONDITION"), QStringLiteral("CREATOR"), QStringLiteral("PROGRAMME")},
                      QString()});
    SqlProvider::Options options;
    // Only the schemes of the user and program the client loaded (its own before it loads any).
    options.scope = [&module]() -> std::pair<QString, QVariantList> {
        // Evaluated on each query: an empty scheme user or program falls back to the module's own,
        // and both go into the condition as bound values.
        const QString user = module.SchemeUser().isEmpty() ? module.UserId() : module.SchemeUser();
        const QString program = module.SchemeProgram().isEmpty() ? module.ProgramId() : module.SchemeProgram();
        return {QStringLiteral("DOCUS.CREATOR = ? AND DOCUS.PROGRAMME = ?"), {user, program}};
    };
    return std::make_unique<SqlProvider>(module.Db(), module.Guard(), std::move(levels), std::move(options));
}

} // namespace

// Names are compared without regard to case, so "PVDMAIN" gets the main provider; every call
// builds a new provider.
std::unique_ptr<dataset::Provider> MakeModuleProvider(RemoteDataModule& module, const QString& name)
{
    if (name.compare(QLatin1String("pvdMain"), Qt::CaseInsensitive) == 0)
        return MainProvider(module);
    if (name.compare(QLatin1String("pvdColor"), Qt::CaseInsensitive) == 0)
        return ColorProvider(module);
    if (name.compare(QLatin1String("pvdConSave"), Qt::CaseInsensitive) == 0)
        return SchemeProvider(module);
    return nullptr;
}

} // namespace qrv::appserver
