/*
 * Loads user-defined field definitions from server tables with an SQL query, asks the server to
 * compute each value from its related values, and keeps those fields current. TUserDefinedFields
 * ties the definitions to one dataset. Hook loads the definitions that have related fields and
 * chains a handler onto each related field's OnChange. FieldChanged recomputes the definitions
 * depending on the changed field, Unhook puts the saved handlers back, and the destructor unhooks.
 * ComputeRecord computes every definition from "name=value" lines, and a failed write is reported
 * at most once per pass.
 */
#include "datamodules/UserDefinedFields.h"

#include "language/LanguageResources.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/ForcedAssignment.h"
#include "server/Brokers.h"

#include <exception>

namespace qrv {

namespace {

// Wraps the text in single quotes and doubles any quote inside it, so a'b becomes 'a''b'.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// Any other selector, udf::All included, gives a condition that is always true and filters
// nothing.
QString selection(const QString& selector)
{
    if (selector == udf::Related)
        return QStringLiteral(" TL012 <> '' ");
    if (selector == udf::Unrelated)
        return QStringLiteral(" TL012 = '' ");
    return QStringLiteral(" 1=1 ");
}

// The value of a "name=value" line, names compared without regard to case.
QString valueOf(const QStringList& values, const QString& name)
{
    // The prefix includes '=', so the name "A" never matches the line "AB=1". The first match
    // wins, and a missing name gives an empty string.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : values)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

// Only the part before the first dot is compared with the table, without regard to case. For
// example, "FCSTC.TC003#" with table "fcstc" yields the field TC003. A reference with nothing
// after the dot, or only one character after it, yields null.
dataset::Field* resolve(const QString& reference, const dataset::ClientDataSet* dataSet, const QString& table)
{
    const qsizetype dot = reference.indexOf(QLatin1Char('.'));
    if (!dataSet || dot < 0 || table.isEmpty() || reference.left(dot).compare(table, Qt::CaseInsensitive) != 0)
        return nullptr;
    // The reference closes with one character of its own after the field name.
    const QString name = reference.mid(dot + 1).chopped(qMin<qsizetype>(1, reference.size() - dot - 1));
    return name.isEmpty() ? nullptr : dataSet->FindField(name);
}

} // namespace

// Compares by field identity, not by name.
bool TUDFField::DependsOn(const dataset::Field& field) const
{
    for (const TUDFRelatedField& related : RelatedFields)
        if (related.Field == &field)
            return true;
    return false;
}

TUDFFields LoadUDFDefinitions(TBrokers& brokers, const QString& programId, const QString& group,
                              const QString& selector, const dataset::ClientDataSet* dataSet, const QString& table)
{
    // Only group and programId are quoted. The selector adds one of three fixed conditions.
    const QString sql =
        QStringLiteral(" SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = "
                       "TL001 AND TL010 = 'Y'  WHERE ") +
        selection(selector) + QStringLiteral(" AND TK003 = 'Y' AND TL005 = ") + quoted(group) +
        QStringLiteral(" AND TL003 = ") + quoted(programId) + QStringLiteral(" ORDER BY TL011 ");
    Variant answer;
    try {
        answer = brokers.CallCounter(QStringLiteral("SimpleSql"), VarArrayOf({sql, QStringLiteral("TL006,TL013,TL012"),
                                                                              brokers.Database, QStringLiteral("N")}));
    } catch (const std::exception&) {
        // Without definitions the user-defined fields are plain fields.
        return {};
    }
    TUDFFields fields;
    for (const QVariant& row : VarArrayElements(answer)) {
        const QVariantList columns = VarArrayElements(row);
        // Rows with fewer than three columns are skipped.
        if (columns.size() < 3)
            continue;
        TUDFField field;
        field.FieldName = VarToStr(columns[0]).trimmed();
        field.Formula = VarToStr(columns[1]);
        for (const QString& reference : VarToStr(columns[2]).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            TUDFRelatedField related;
            related.Reference = reference.trimmed();
            if (related.Reference.isEmpty())
                continue;
            // Unresolved references are still kept, with a null Field, so the values sent to the
            // server stay in the formula's parameter order.
            related.Field = resolve(related.Reference, dataSet, table);
            field.RelatedFields.push_back(std::move(related));
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

bool ComputeUDFValue(TBrokers& brokers, const TUDFField& definition, const QStringList& values, QString& value)
{
    QVariantList related;
    for (const TUDFRelatedField& field : definition.RelatedFields)
        related.append(field.Field ? field.Field->AsString() : valueOf(values, field.Reference));
    const Variant answer = brokers.CallCounter(
        QStringLiteral("QueryUDFData"),
        VarArrayOf({definition.Formula, QString(), brokers.Database, QStringLiteral("N"), VarArrayOf(related)}));
    const QVariantList rows = VarArrayElements(answer);
    // An empty answer, or an empty first row, gives false and leaves value untouched.
    const QVariantList first = rows.isEmpty() ? QVariantList() : VarArrayElements(rows.first());
    if (first.isEmpty())
        return false;
    value = VarToStr(first.first());
    return true;
}

TUserDefinedFields::TUserDefinedFields(TBrokers& brokers, dataset::ClientDataSet& dataSet, const QString& table)
    : brokers_(brokers), dataSet_(&dataSet),
      table_(table.isEmpty() ? brokers.ServerValue(QStringLiteral("M11_TABLE")).trimmed() : table)
{
}

TUserDefinedFields::~TUserDefinedFields()
{
    Unhook();
}

void TUserDefinedFields::Hook(const QString& programId, const QString& group)
{
    // Unhooking first keeps a second Hook from wrapping handlers twice.
    Unhook();
    fields_ = LoadUDFDefinitions(brokers_, programId, group, udf::Related, dataSet_, table_);
    // A field two definitions depend on keeps its own handler once, in the first of them.
    QList<dataset::Field*> hooked;
    for (TUDFField& definition : fields_)
        for (TUDFRelatedField& related : definition.RelatedFields) {
            dataset::Field* field = related.Field;
            if (!field || hooked.contains(field))
                continue;
            hooked.append(field);
            // The old handler is kept in SavedOnChange for Unhook, and the lambda holds its own
            // copy to call first. Because the lambda captures this, the destructor must unhook
            // before the object goes away.
            related.SavedOnChange = std::move(field->OnChange);
            field->OnChange = [this, previous = related.SavedOnChange](dataset::Field& sender) {
                if (previous)
                    previous(sender);
                FieldChanged(sender);
            };
        }
}

// Restores each field once, from the first entry that saved it, in the same order Hook used.
// Fields that have been destroyed are skipped, since the QPointer is null. Clearing fields_ makes
// a second call do nothing.
void TUserDefinedFields::Unhook()
{
    QList<dataset::Field*> restored;
    for (TUDFField& definition : fields_)
        for (TUDFRelatedField& related : definition.RelatedFields) {
            dataset::Field* field = related.Field;
            if (!field || restored.contains(field))
                continue;
            restored.append(field);
            field->OnChange = std::move(related.SavedOnChange);
        }
    fields_.clear();
}

// No values are passed, so references without a field send empty strings. One report flag covers
// the whole change.
void TUserDefinedFields::FieldChanged(dataset::Field& field)
{
    bool reported = false;
    for (const TUDFField& definition : fields_)
        if (definition.DependsOn(field))
            assign(definition, QStringList(), reported);
}

// Loads the definitions afresh on every call instead of using fields_, and skips those whose
// target field this dataset lacks.
void TUserDefinedFields::ComputeRecord(const QString& programId, const QString& group, const QStringList& values)
{
    if (!dataSet_)
        return;
    bool reported = false;
    for (const TUDFField& definition : LoadUDFDefinitions(brokers_, programId, group, udf::All, dataSet_, table_))
        if (dataSet_->FindField(definition.FieldName))
            assign(definition, values, reported);
}

bool TUserDefinedFields::assign(const TUDFField& definition, const QStringList& values, bool& reported)
{
    dataset::Field* target = dataSet_ ? dataSet_->FindField(definition.FieldName) : nullptr;
    if (!target)
        return false;
    try {
        QString value;
        // The answer of ComputeUDFValue is not checked, so when the server gives no value, the
        // empty string is written.
        ComputeUDFValue(brokers_, definition, values, value);
        dataset::ForcedAssignment::Assign(target, value, true);
        return true;
    } catch (const std::exception&) {
        if (!reported)
            report(target->DisplayLabel());
        reported = true;
        return false;
    }
}

void TUserDefinedFields::report(const QString& label)
{
    QString text;
    GetResText(QStringLiteral("TfrmSingle"), QStringLiteral("sUDFError"), &text, true,
               QStringLiteral("自定义栏位(%s)赋值错误，可能是类型不匹配！！"), brokers_.Converter);
    brokers_.ShowMsg(QStringLiteral("E"), QStringLiteral("000032"), {QString(text).replace(QLatin1String("%s"), label)},
                     936, false);
}

} // namespace qrv
