/*
 * Decides how many decimals each numeric dataset field of the module shows and accepts, and
 * installs the text handlers that enforce it. The rules live in lists of "name=value" strings:
 * DigitGroups maps a decimals count to a field list, and CurrencyDigitFields maps "source||kind"
 * to a field list, where the source is a currency field component or the company currency system
 * value. SetDigitGroup and ApplyCurrencyDigits push edit formats and handlers onto the listed
 * fields through ApplyNumberFormat, and those handlers then ask FieldDigits or currencyFieldDigits
 * on every display or entry. Currency decimals come from the server once per currency code and are
 * kept in CurrencyCache. NumericFieldDefs, filled by LoadNumericFieldDefs, holds each column's
 * precision and scale for the range check on entry.
 */
#include "datamodules/BaseCD.h"

#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/NumberFormat.h"
#include "runtime/LibStrs.h"
#include "server/Brokers.h"

namespace qrv {

using dataset::ClientDataSet;
using dataset::Field;
using dataset::FieldType;
using dataset::NumberFormat;

namespace {

// As the source part of a CurrencyDigitFields name, this takes the currency code from the server
// system value of the same name instead of from a field.
const QString kCompanyCurrency = QStringLiteral("SYS003");
// Separates source and kind in a CurrencyDigitFields entry name, e.g. "cdsMainCURR||cdtMoney",
// where the source is the dataset's object name followed directly by the field name.
const QString kSourceKind = QStringLiteral("||");
// The kinds ApplyCurrencyDigits walks for every currency field; KindOfName accepts only names of
// these four.
const TCurrencyDigitType kKinds[] = {TCurrencyDigitType::cdtPrice, TCurrencyDigitType::cdtMoney,
                                     TCurrencyDigitType::cdtUnitCost, TCurrencyDigitType::cdtCostsAmount};

QString NameOf(const QString& entry)
{
    // Text before the first '='; an entry with no '=' is all name.
    return entry.section(QLatin1Char('='), 0, 0);
}

QString ValueOf(const QString& entry)
{
    // Everything after the first '=', so a value may itself contain '='; empty when there is no
    // '='.
    return entry.section(QLatin1Char('='), 1);
}

qsizetype IndexOfName(const QStringList& list, const QString& name)
{
    // Case-insensitive, and the first match wins, so a later entry with the same name is never
    // read.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (NameOf(list.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Value(const QStringList& list, const QString& name)
{
    const qsizetype i = IndexOfName(list, name);
    // A missing name and a name with an empty value both give an empty string.
    return i < 0 ? QString() : ValueOf(list.at(i));
}

bool IsDelimiter(QChar c)
{
    // The characters that may surround a field name inside a field list such as
    // "cdsBody1:QTY,PRICE;cdsMain:TOTAL".
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(' ') || c == QLatin1Char(',') ||
           c == QLatin1Char(':') || c == QLatin1Char(';');
}

// Whether the field list names the field as a whole word.
bool NamesField(const QString& fieldList, const QString& fieldName)
{
    // A blank name would be found at every position, so it never matches.
    if (fieldName.trimmed().isEmpty())
        return false;
    // Every occurrence is tried, not just the first: looking for "QTY" in "cds:QTY2,QTY", the hit
    // at 4 is followed by '2' and rejected, the hit at 9 follows ',' and ends the text, so it
    // matches.
    for (qsizetype at = fieldList.indexOf(fieldName, 0, Qt::CaseInsensitive); at >= 0;
         at = fieldList.indexOf(fieldName, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + fieldName.size();
        if ((at == 0 || IsDelimiter(fieldList.at(at - 1))) &&
            (end == fieldList.size() || IsDelimiter(fieldList.at(end))))
            return true;
    }
    return false;
}

bool IsNumeric(const Field& field)
{
    return dataset::IsNumericType(field.DataType());
}

bool KindOfName(const QString& name, TCurrencyDigitType& kind)
{
    // An unknown name returns false and leaves kind as it was.
    for (TCurrencyDigitType candidate : kKinds)
        if (TdmBase::CurrencyDigitTypeName(candidate).compare(name, Qt::CaseInsensitive) == 0) {
            kind = candidate;
            return true;
        }
    return false;
}

} // namespace

QString NumberDisplayFormat(bool thousand, bool autoZero, int digits)
{
    // For thousand on and two digits this gives "#,##0.##", or "#,##0.00" with autoZero; zero
    // digits leaves the pattern ending in the point.
    return QStringLiteral("#%1##0.%2")
        .arg(thousand ? QStringLiteral(",") : QString(),
             QString(digits, autoZero ? QLatin1Char('0') : QLatin1Char('#')));
}

int TCurrencySetting::Digits(TCurrencyDigitType kind) const
{
    switch (kind) {
    case TCurrencyDigitType::cdtPrice: return PriceDigits;
    case TCurrencyDigitType::cdtMoney: return MoneyDigits;
    case TCurrencyDigitType::cdtUnitCost: return UnitCostDigits;
    case TCurrencyDigitType::cdtCostsAmount: return CostsAmountDigits;
    }
    // Reached only for a value outside the four listed enumerators.
    return 0;
}

QString TdmBase::CurrencyDigitTypeName(TCurrencyDigitType kind)
{
    switch (kind) {
    case TCurrencyDigitType::cdtPrice: return QStringLiteral("cdtPrice");
    case TCurrencyDigitType::cdtMoney: return QStringLiteral("cdtMoney");
    case TCurrencyDigitType::cdtUnitCost: return QStringLiteral("cdtUnitCost");
    case TCurrencyDigitType::cdtCostsAmount: return QStringLiteral("cdtCostsAmount");
    }
    return {};
}

ClientDataSet* TdmBase::findDataSet(const QString& componentName) const
{
    // findChildren searches all descendants, and the name is compared trimmed and
    // case-insensitively; the first match is returned.
    for (ClientDataSet* dataSet : findChildren<ClientDataSet*>())
        if (dataSet->objectName().compare(componentName.trimmed(), Qt::CaseInsensitive) == 0)
            return dataSet;
    return nullptr;
}

// Each server row gives a column name, precision and scale, stored as "NAME=precision.scale" for
// checkValueRange; a blank table name, no broker, a failed query or a non-array answer leave the
// list untouched.
void TdmBase::LoadNumericFieldDefs(const QString& tableName)
{
    if (tableName.trimmed().isEmpty() || !Brokers)
        return;
    Variant answer;
    if (!Brokers->QueryData(QStringLiteral("NUMFD"), QStringLiteral("01"), answer, VarArrayOf({tableName})) ||
        !VarIsArray(answer))
        return;
    for (int i = VarArrayLowBound(answer, 1); i <= VarArrayHighBound(answer, 1); ++i) {
        const Variant row = VarArrayGet(answer, i);
        if (!VarIsArray(row))
            continue;
        const QString name = VarToStr(VarArrayGet(row, 0));
        // The first definition of a name is kept, so loading several tables never overwrites a
        // column already known.
        if (IndexOfName(NumericFieldDefs, name) >= 0)
            continue;
        NumericFieldDefs.append(name + QLatin1Char('=') + VarToStr(VarArrayGet(row, 1)) + QLatin1Char('.') +
                                VarToStr(VarArrayGet(row, 2)));
    }
}

// Entries are keyed by the decimals count, so a second list for the same count replaces the first;
// an unchanged list returns before any format is reapplied, and an empty list is recorded but
// applies nothing.
void TdmBase::SetDigitGroup(int digits, const QString& fieldList)
{
    const QString name = QString::number(digits);
    const qsizetype i = IndexOfName(DigitGroups, name);
    if (i >= 0 && ValueOf(DigitGroups.at(i)) == fieldList)
        return;
    const QString entry = name + QLatin1Char('=') + fieldList;
    if (i >= 0)
        DigitGroups[i] = entry;
    else
        DigitGroups.append(entry);
    if (!fieldList.isEmpty())
        ApplyNumberFormat(fieldList, digits, false);
}

// The decimals of the first digit group naming the field, -1 for none.
static int GroupDigits(const QStringList& groups, const QString& fieldName)
{
    // The first group naming the field decides; a group whose name is not a number ends the search
    // with -1 instead of trying later groups.
    for (const QString& entry : groups)
        if (NamesField(ValueOf(entry), fieldName)) {
            bool ok = false;
            const int digits = NameOf(entry).toInt(&ok);
            return ok ? digits : -1;
        }
    return -1;
}

int TdmBase::currencyFieldDigits(const QString& fieldName)
{
    // The first entry naming the field decides; an unknown kind in that entry gives -1 without
    // looking at later entries.
    for (const QString& entry : CurrencyDigitFields) {
        if (!NamesField(ValueOf(entry), fieldName))
            continue;
        const QString name = NameOf(entry);
        const QString source = name.section(kSourceKind, 0, 0);
        TCurrencyDigitType kind{};
        if (!KindOfName(name.section(kSourceKind, 1), kind))
            return -1;
        // The company currency code is read from the server on each call; without a broker the
        // empty code makes GetCurrencyDigits return -1.
        if (source.compare(kCompanyCurrency, Qt::CaseInsensitive) == 0)
            return GetCurrencyDigits(Brokers ? Brokers->GetSysValue(kCompanyCurrency) : QString(), kind);
        // Any other source is a field component, and the code is that field's value in its current
        // record.
        const Field* currency = ClientDataSet::FindFieldComponent(this, source);
        return currency ? GetCurrencyDigits(currency->AsString(), kind) : -1;
    }
    return -1;
}

int TdmBase::FieldDigits(const QString& fieldName)
{
    if (fieldName.trimmed().isEmpty())
        return -1;
    // A digit group overrides any currency rule for the same field.
    const int digits = GroupDigits(DigitGroups, fieldName);
    return digits >= 0 ? digits : currencyFieldDigits(fieldName);
}

// The cache key is the upper-cased code, so "usd" and "USD" share one server query; an empty code
// or no broker gives -1 and caches nothing.
int TdmBase::GetCurrencyDigits(const QString& currencyCode, TCurrencyDigitType kind)
{
    if (currencyCode.isEmpty() || !Brokers)
        return -1;
    const QString key = currencyCode.toUpper();
    if (CurrencyCache.contains(key))
        return CurrencyCache.value(key).Digits(kind);
    const QString sql = QStringLiteral("select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001='%1'")
                            .arg(QString(currencyCode).replace(QLatin1Char('\''), QLatin1String("''")));
    const Variant answer = Brokers->CallCounter(
        QStringLiteral("SimpleSql"),
        VarArrayOf({sql, QStringLiteral("MF001,MF003,MF004,MF005,MF006"), Brokers->Database, QStringLiteral("N")}));
    // No row is no such currency, whichever way the server writes it.
    if (VarIsEmptyOrNull(answer) || !VarIsArray(answer) || VarArrayHighBound(answer, 1) < VarArrayLowBound(answer, 1)) {
        // A currency the server does not know shows whole numbers, and is not asked for again.
        TCurrencySetting none;
        none.CurrencyCode = currencyCode;
        CurrencyCache.insert(key, none);
        return 0;
    }
    // Each row is cached under its own upper-cased code, and the digits returned are those of the
    // last row for the asked kind.
    int digits = -1;
    for (int i = VarArrayLowBound(answer, 1); i <= VarArrayHighBound(answer, 1); ++i) {
        const Variant row = VarArrayGet(answer, i);
        TCurrencySetting setting;
        setting.CurrencyCode = VarToStr(VarArrayGet(row, 0));
        setting.PriceDigits = VarToInt(VarArrayGet(row, 1));
        setting.MoneyDigits = VarToInt(VarArrayGet(row, 2));
        setting.UnitCostDigits = VarToInt(VarArrayGet(row, 3));
        setting.CostsAmountDigits = VarToInt(VarArrayGet(row, 4));
        CurrencyCache.insert(setting.CurrencyCode.toUpper(), setting);
        digits = setting.Digits(kind);
    }
    return digits;
}

void TdmBase::ApplyNumberFormat(const QString& fieldList, int digits, bool currencyStyle)
{
    // With -1 the edit format allows seven decimals; otherwise the integer part "##0" gets one '#'
    // per digit, e.g. 3 gives "##0.###" and 0 gives "##0.".
    const QString editFormat = digits == -1 ? QStringLiteral("##0.#######")
                                            : QStringLiteral("##0.#######").section(QLatin1Char('.'), 0, 0) +
                                                  QLatin1Char('.') + QString(qMax(digits, 0), QLatin1Char('#'));
    // Each ';' section is "dataSetName:field,field"; a section whose dataset name is not found is
    // skipped whole.
    for (const QString& section : fieldList.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const ClientDataSet* dataSet = findDataSet(section.section(QLatin1Char(':'), 0, 0));
        if (!dataSet)
            continue;
        for (const QString& name : section.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            Field* field = dataSet->FindField(name.trimmed());
            // Missing, non-numeric and unattached fields are left alone.
            if (!field || !IsNumeric(*field) || !field->DataSet())
                continue;
            // A field's own handlers stay; only its edit format follows the rule.
            if (!field->OnGetText)
                field->OnGetText =
                    currencyStyle ? Handler(this, &TdmBase::MoneyGetText) : Handler(this, &TdmBase::QuantityGetText);
            field->SetEditFormat(editFormat);
            if (!field->OnSetText)
                field->OnSetText = Handler(this, &TdmBase::NumberFieldSetText);
        }
    }
}

void TdmBase::ApplyCurrencyDigits(ClientDataSet* dataSet, Field* currencyField, const QString& currencyCode)
{
    QList<Field*> currencies;
    // An explicit currency field counts only if it belongs to the given dataset.
    if (currencyField) {
        if (currencyField->DataSet() == dataSet)
            currencies.append(currencyField);
    } else {
        // Without one, every distinct field-sourced currency in the rules is gathered, limited to
        // the given dataset when one is passed; company-currency rules have no field and are
        // skipped.
        for (const QString& entry : CurrencyDigitFields) {
            const QString source = NameOf(entry).section(kSourceKind, 0, 0);
            if (source.compare(kCompanyCurrency, Qt::CaseInsensitive) == 0)
                continue;
            Field* field = ClientDataSet::FindFieldComponent(this, source);
            if (field && (!dataSet || field->DataSet() == dataSet) && !currencies.contains(field))
                currencies.append(field);
        }
    }
    for (Field* field : std::as_const(currencies)) {
        // Rebuilds the source part of the entry name, so the lookup finds only rules written as
        // object name plus field name with nothing between.
        const QString component = field->DataSet()->objectName() + field->FieldName();
        // A passed code wins over the field's stored value, as when the change handler passes the
        // new value.
        const QString code = currencyCode.isEmpty() ? field->AsString() : currencyCode;
        for (TCurrencyDigitType kind : kKinds) {
            const QString fields = Value(CurrencyDigitFields, component + kSourceKind + CurrencyDigitTypeName(kind));
            if (!fields.isEmpty())
                ApplyNumberFormat(fields, GetCurrencyDigits(code, kind), true);
        }
    }
}

void TdmBase::HookCurrencyField(Field& field)
{
    // A field that already has a change handler keeps it and gets no currency hook.
    if (field.OnChange)
        return;
    // The handler captures this module, so the module must outlive the field.
    field.OnChange = [this](Field& sender) { ApplyCurrencyDigits(sender.DataSet(), &sender, sender.AsString()); };
}

void TdmBase::ApplyAllCurrencyDigits()
{
    QList<Field*> done;
    for (const QString& entry : CurrencyDigitFields) {
        // Each currency field is applied once with its current value, however many rules name it.
        Field* field = ClientDataSet::FindFieldComponent(this, NameOf(entry).section(kSourceKind, 0, 0));
        if (!field || done.contains(field))
            continue;
        done.append(field);
        ApplyCurrencyDigits(field->DataSet(), field, field->AsString());
    }
}

double TdmBase::checkValueRange(const Field& field, double value, int digits)
{
    // A definition "12.4" gives 8 integer places; with digits 2 the limit is "99999999.99", with
    // digits -1 or 0 it is "99999999". No definition, or precision not above scale, leaves the
    // value alone.
    const QString def = Value(NumericFieldDefs, field.FieldName());
    if (def.isEmpty())
        return value;
    const int precision = def.section(QLatin1Char('.'), 0, 0).toInt();
    const int scale = def.section(QLatin1Char('.'), 1).toInt();
    if (precision - scale <= 0)
        return value;
    const int decimals = qMin(digits, scale);
    QString maximum(precision - scale, QLatin1Char('9'));
    if (decimals > 0)
        maximum += QLatin1Char('.') + QString(decimals, QLatin1Char('9'));
    const double limit = maximum.toDouble();
    if (!Brokers)
        return CompareFloat(qAbs(value), limit) > 0 ? 0 : value;
    if (CompareFloat(value, limit) > 0) {
        // Above the positive limit: the message shows the field label and the limit, and the value
        // becomes 0; below the negative limit is handled the same way with a negated limit.
        Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("100280"), {field.DisplayLabel(), maximum});
        return 0;
    }
    if (CompareFloat(value, -limit) < 0) {
        Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("100288"),
                         {field.DisplayLabel(), QLatin1Char('-') + maximum});
        return 0;
    }
    return value;
}

void TdmBase::NumberFieldSetText(Field& field, const QString& text)
{
    double value = 0;
    // Commas are dropped as thousand separators before parsing; empty text gives 0, and
    // unparseable text also gives 0.
    const QString written = QString(text.trimmed()).remove(QLatin1Char(',')).trimmed();
    if (!written.isEmpty() && !NumberFormat::TryParseFloat(written, &value))
        value = 0;
    const int digits = FieldDigits(field.FieldName());
    // Without a decimals rule the number is kept as typed.
    if (digits >= 0)
        value = RoundTo(digits, value);
    // SilentAbort passes on to stop the assignment; any other failure of the range check keeps the
    // rounded value.
    try {
        value = checkValueRange(field, value, digits);
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception&) {
    }
    field.SetAsFloat(value);
}

void TdmBase::MoneyGetText(Field& field, QString& text, bool /*displayText*/)
{
    // An empty text, as for a null value, is shown as is.
    text = field.AsString();
    if (text.isEmpty())
        return;
    // Decimals come only from currency rules here, and the value is rounded before formatting.
    const int digits = currencyFieldDigits(field.FieldName());
    if (digits == -1)
        return;
    text = NumberFormat::FormatFloat(NumberDisplayFormat(MoneyFieldThousand, MoneyFieldAutoZero, digits),
                                     RoundTo(digits, field.AsFloat()));
}

void TdmBase::QuantityGetText(Field& field, QString& text, bool /*displayText*/)
{
    text = field.AsString();
    if (text.isEmpty())
        return;
    // Only digit groups apply to quantity fields, and the value is formatted without prior
    // rounding.
    const int digits = GroupDigits(DigitGroups, field.FieldName());
    if (digits == -1)
        return;
    text = NumberFormat::FormatFloat(NumberDisplayFormat(QuantityFieldThousand, QuantityFieldAutoZero, digits),
                                     field.AsFloat());
}

} // namespace qrv
