/*
 * Fills a new record of the main dataset cdsMain in a fixed order: the base initialisation, then
 * kept values, then preset values, then the layout document's defaults, and last the user-defined
 * field values computed by the server. Kept values live in KeptValues as "name=value" lines.
 * CaptureKeptValues refreshes them from the current record, RestoreKeptValues writes them into the
 * new one, and ResetKeptValues blanks their values but keeps the names. User-defined definitions
 * are loaded through Brokers, and each formula goes to the server with its related field values.
 * The answer is forced into the target field, and only the first failing write is reported.
 */
#include "datamodules/SingleCD.h"
#include "datamodules/UserDefinedFields.h"

#include "language/LanguageResources.h"
#include "layout/MT_Doc.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ForcedAssignment.h"
#include "runtime/OwnerForm.h"
#include "server/Brokers.h"

namespace qrv {

using dataset::ClientDataSet;
using dataset::Field;

// Rebuilds KeptValues from the current record. An entry naming no field stays as it was, and a
// field that is null drops out. For example, with field A holding "x", the entry "A=old" becomes
// "A=x " with a trailing space, which RestoreKeptValues trims away.
void TdmSingle::CaptureKeptValues()
{
    QStringList kept;
    for (const QString& entry : std::as_const(KeptValues)) {
        // The name is the text before the first '='. An entry without any '=' is taken whole as
        // the name.
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const Field* field = cdsMain->FindField(name);
        if (!field) {
            kept.append(entry);
            continue;
        }
        // A value that cannot be read is not kept.
        try {
            if (!field->IsNull())
                kept.append(name + QLatin1Char('=') + field->Text() + QLatin1Char(' '));
        } catch (const std::exception&) {
        }
    }
    // The list is replaced wholesale, so entries dropped above are gone for good.
    KeptValues = kept;
}

// Splits each entry at its first '=' and assigns the trimmed rest. A reset entry "A= " therefore
// assigns an empty value instead of being skipped.
void TdmSingle::RestoreKeptValues()
{
    for (const QString& entry : std::as_const(KeptValues)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString name = entry.left(equals);
        // A kept value the field no longer takes is left out.
        try {
            dataset::ForcedAssignment::Assign(cdsMain->FindField(name), entry.mid(equals + 1).trimmed(), true);
        } catch (const std::exception&) {
        }
    }
}

// Keeps every name but blanks its value, so the next restore clears each kept field on the new
// record.
void TdmSingle::ResetKeptValues()
{
    for (QString& entry : KeptValues)
        entry = entry.section(QLatin1Char('='), 0, 0) + QStringLiteral("= ");
}

// Reads PresetValues as a two-dimensional variant array: index 0 of each column holds a field name
// and index 1 holds its value. Any other shape is ignored, and names that match no field are
// skipped.
void TdmSingle::ApplyPresetValues()
{
    if (VarArrayDimCount(PresetValues) != 2)
        return;
    for (int column = VarArrayLowBound(PresetValues, 2); column <= VarArrayHighBound(PresetValues, 2); ++column) {
        if (Field* field = cdsMain->FindField(VarToStr(VarArrayGet(PresetValues, 0, column))))
            field->SetAsVariant(VarArrayGet(PresetValues, 1, column));
    }
}

// The order sets precedence, because each later step can overwrite an earlier one. Presets beat
// kept values and layout defaults beat presets. The user-defined formulas run last, so they read
// every value written before them.
void TdmSingle::InitNewRecord()
{
    TdmBase::InitNewRecord();
    SetAutoNumber(false);
    RestoreKeptValues();
    ApplyPresetValues();
    if (TOwnerForm* form = Owner()) {
        TMT_Doc* document = form->LayoutDocument();
        QObject* container = form->LayoutDefaultsContainer();
        // Defaults are applied only when the owner form has both a layout document and a container
        // for them.
        if (document && container)
            document->ApplyDefaults(container);
    }
    applyUdfDefaults();
}

// Reshapes the shared loader's result, keeping for each reference the resolved field's name. A
// reference that named no field of cdsMain keeps an empty name, so positions still match the
// formula's parameters. Without Brokers the list is empty.
QList<TUdfDefinition> TdmSingle::LoadUDFDefinitions(const QString& programId, const QString& group,
                                                    const QString& selector)
{
    QList<TUdfDefinition> definitions;
    if (!Brokers)
        return definitions;
    // References of the head table name its fields; any other reference has no value here.
    for (const TUDFField& loaded : qrv::LoadUDFDefinitions(*Brokers, programId, group, selector, cdsMain, MainTable)) {
        TUdfDefinition definition{loaded.FieldName, loaded.Formula, {}};
        for (const TUDFRelatedField& related : loaded.RelatedFields)
            definition.RelatedFields << (related.Field ? related.Field->FieldName() : QString());
        definitions << definition;
    }
    return definitions;
}

// Gathers each related value, looking first in dataSet and then in fallback. Empty names and
// fields found nowhere give an empty string. The values go to the server's QueryUDFData with the
// formula, and errors of that call propagate.
bool TdmSingle::ComputeUdfValue(const TUdfDefinition& definition, const ClientDataSet& dataSet,
                                const ClientDataSet* fallback, QString& value)
{
    QVariantList related;
    for (const QString& name : definition.RelatedFields) {
        const Field* field = name.isEmpty() ? nullptr : dataSet.FindField(name);
        if (!field && fallback && !name.isEmpty())
            field = fallback->FindField(name);
        related.append(field ? field->AsString() : QString());
    }
    const Variant answer = Brokers->CallCounter(
        QStringLiteral("QueryUDFData"),
        VarArrayOf({definition.Formula, QString(), Brokers->Database, QStringLiteral("N"), VarArrayOf(related)}));
    // The answer must be a non-empty array whose first element is itself a non-empty array. A high
    // bound below zero means the array is empty.
    if (!VarIsArray(answer) || VarArrayHighBound(answer, 1) < 0)
        return false;
    const Variant row = VarArrayGet(answer, 0);
    if (!VarIsArray(row) || VarArrayHighBound(row, 1) < 0)
        return false;
    value = VarToStr(VarArrayGet(row, 0));
    return true;
}

// Fills the field's display name into the resource text's "%s".
void TdmSingle::ShowUdfError(const Field& field)
{
    QString text;
    GetResText(QStringLiteral("TfrmSingle"), QStringLiteral("sUDFError"), &text, true,
               QStringLiteral("自定义栏位(%s)赋值错误，可能是类型不匹配！！"), Brokers->Converter);
    Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("000032"),
                     {QString(text).replace(QStringLiteral("%s"), field.DisplayName())});
}

// The selector "N" equals udf::Unrelated and "Z01" equals udf::HeadGroup, so only head definitions
// without related fields are applied. Definitions with no server value or no field in cdsMain are
// skipped.
void TdmSingle::applyUdfDefaults()
{
    if (!Brokers)
        return;
    // Only the first failing field is reported; later failures stay silent.
    bool told = false;
    for (const TUdfDefinition& definition :
         LoadUDFDefinitions(Brokers->ProgramID, QStringLiteral("Z01"), QStringLiteral("N"))) {
        QString value;
        if (!ComputeUdfValue(definition, *cdsMain, nullptr, value))
            continue;
        Field* field = cdsMain->FindField(definition.FieldName);
        if (!field)
            continue;
        try {
            dataset::ForcedAssignment::Assign(field, value, true);
        } catch (const std::exception&) {
            if (!told)
                ShowUdfError(*field);
            told = true;
        }
    }
}

} // namespace qrv
