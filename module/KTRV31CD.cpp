/*
 * Builds the fields of the consolidated-statement head (cdsMain) and its nested body (cdsBody1)
 * from two declaration tables, wires the head's text and validation handlers, and keeps the
 * window's statement-name, subsidiary, currency and statement-number controls in step with the
 * current record. Head validations fill dependent fields: TC003 fills the name and nature, TC005
 * the currency name, and category "1" clears the subsidiary. ApplyControlStates re-derives the
 * control flags after scrolling, new records and edit-mode changes. Body lines are accepted only
 * while GenerateBody runs, because its scoped guard sets generating_, which cdsBody1NewRecord
 * checks before calling Abort(). Every control change goes to the owner form by component and
 * property name.
 */
#include "module/KTRV31CD.h"

#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/FieldFactory.h"
#include "platform/dataset/ForcedAssignment.h"
#include "runtime/OwnerForm.h"
#include "server/Brokers.h"

namespace qrv {

using dataset::ClientDataSet;
using dataset::Field;
using dataset::FieldType;

namespace {

// One field declaration. A size of 0 or less keeps the factory's size, an empty label keeps the
// default label, and a width of 0 or less (the tables use -1) keeps the default width; visible and
// readOnly are always applied.
struct FieldDecl {
    const char* name;
    FieldType type;
    int size;
    const char* label;
    bool visible;
    bool readOnly;
    int width;
};

// The head in dataset order, then the hidden audit and user-defined fields.
constexpr FieldDecl kHead[] = {
    {"TC001", FieldType::String, 4, "合并报表年度", true, false, -1},
    {"TC002", FieldType::String, 2, "合并报表期间", true, false, -1},
    {"TC003", FieldType::String, 6, "报表编号", true, false, -1},
    {"TC003C", FieldType::String, 20, "报表名称", true, false, -1},
    {"TC009", FieldType::String, 1, "报表性质", true, false, 12},
    {"TC003C1", FieldType::String, 1, "报表性质", false, false, -1},
    {"TC004", FieldType::String, 1, "类别", true, false, 10},
    {"TC005", FieldType::String, 4, "币种", true, false, -1},
    {"TC005C", FieldType::String, 10, "币种名称", true, false, -1},
    {"TC006", FieldType::String, 10, "子公司编号", true, false, -1},
    {"TC007", FieldType::String, 1, "来源码", true, false, 10},
    {"TC008", FieldType::String, 255, "备注", true, false, -1},
};

// Body fields in dataset order. TD007 is the only field that is both visible and editable. TD006C
// is hidden while TD008, with the same label, is shown. TD001 to TD004 are hidden and unlabelled.
constexpr FieldDecl kBody[] = {
    {"TD005", FieldType::String, 4, "序号", true, true, -1},
    {"TD006", FieldType::String, 10, "项目编号", true, true, -1},
    {"TD006C", FieldType::String, 30, "项目名称", false, true, 100},
    {"TD008", FieldType::String, 100, "项目名称", true, true, 40},
    {"TD007", FieldType::Float, 0, "金额", true, false, 18},
    {"TD004", FieldType::String, 1, "", false, false, -1},
    {"TD003", FieldType::String, 6, "", false, false, -1},
    {"TD002", FieldType::String, 2, "", false, false, -1},
    {"TD001", FieldType::String, 4, "", false, false, -1},
};

// Creates a field of the declared type for dataSet, names it from the Latin-1 name and returns it
// so callers can keep typed access (qryBody). Labels are decoded as UTF-8.
Field* declare(ClientDataSet& dataSet, const FieldDecl& d)
{
    Field* field = dataset::FieldFactory::Create(d.type, &dataSet);
    field->SetFieldName(QString::fromLatin1(d.name));
    if (d.size > 0)
        field->SetSize(d.size);
    // *d.label tests for an empty string, so only a non-empty label replaces the default one.
    if (*d.label)
        field->SetDisplayLabel(QString::fromUtf8(d.label));
    if (d.width > 0)
        field->SetDisplayWidth(d.width);
    field->SetVisible(d.visible);
    field->SetReadOnly(d.readOnly);
    return field;
}

// The audit fields and the user-defined fields, hidden, as every document table has them.
void declareHidden(ClientDataSet& dataSet)
{
    declare(dataSet, {"FLAG", FieldType::Float, 0, "", false, false, -1});
    for (const char* name : {"MODI_DATE", "CREATE_DATE"})
        declare(dataSet, {name, FieldType::String, 17, "", false, false, 23});
    for (const char* name : {"MODIFIER", "USR_GROUP", "CREATOR", "COMPANY"})
        declare(dataSet, {name, FieldType::String, 10, "", false, false, -1});
    // Declares UDFnn for each n from `from` to `to` inclusive, zero-padded to two digits: n = 7
    // gives "UDF07" and n = 51 gives "UDF51".
    const auto udfs = [&dataSet](int from, int to, FieldType type, int size) {
        for (int n = from; n <= to; ++n) {
            // The name is kept in a QByteArray that lives through the declare call, because
            // FieldDecl only holds a const char* into it.
            const QByteArray name = QStringLiteral("UDF%1").arg(n, 2, 10, QLatin1Char('0')).toLatin1();
            declare(dataSet, {name.constData(), type, size, "", false, false, -1});
        }
    };
    // The four ranges are declared in this order: strings 01–06, numbers 51–56, strings 07–12,
    // numbers 57–62. Fields are therefore interleaved by kind rather than sorted by number.
    udfs(1, 6, FieldType::String, 255);
    udfs(51, 56, FieldType::Float, 0);
    udfs(7, 12, FieldType::String, 255);
    udfs(57, 62, FieldType::Float, 0);
}

// A missing field reads as the empty string, which ownStatement treats like category "1" and the
// nature and source checks treat as neither "3" nor "1".
QString text(const Field* field)
{
    return field ? field->AsString() : QString();
}

} // namespace

TdmKtrv31::TdmKtrv31(QObject* owner) : TdmDouble(owner)
{
    setObjectName(QStringLiteral("dmKtrv31"));
    cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    // Ordering on TD005 works as numeric order only because GenerateBody zero-pads it to four
    // digits, so "0010" sorts after "0009".
    cdsBody1->SetIndexFieldNames(QStringLiteral("TD005"));
    // Both handlers capture this, so the body events call back into this module instance.
    cdsBody1->OnNewRecord = [this](ClientDataSet& ds) { cdsBody1NewRecord(ds); };
    cdsBody1->AfterPost = [this](ClientDataSet& ds) { cdsBody1AfterPost(ds); };
    declareFields();
}

void TdmKtrv31::declareFields()
{
    for (const FieldDecl& d : kHead)
        declare(*cdsMain, d);
    // The cast assumes the factory returns a DataSetField for FieldType::DataSet. cdsBody1 is
    // linked to it before any body field is declared.
    auto* body = static_cast<dataset::DataSetField*>(
        declare(*cdsMain, {"qryBody", FieldType::DataSet, 0, "", false, false, -1}));
    declareHidden(*cdsMain);
    cdsBody1->SetDataSetField(body);
    for (const FieldDecl& d : kBody)
        declare(*cdsBody1, d);
    declareHidden(*cdsBody1);
    // TD009 is declared after the hidden fields. InitBodyRecord and GenerateBody fill it with "Y"
    // or "N".
    declare(*cdsBody1, {"TD009", FieldType::String, 1, "参与抵销", false, false, -1});

    Field* year = cdsMain->FieldByName(QStringLiteral("TC001"));
    // The year uses the shared TdmRadical text handlers; all other handlers below belong to this
    // module.
    year->OnGetText = Handler<TdmRadical>(this, &TdmRadical::YearFieldGetText);
    year->OnSetText = Handler<TdmRadical>(this, &TdmRadical::YearFieldSetText);
    Field* period = cdsMain->FieldByName(QStringLiteral("TC002"));
    period->OnSetText = Handler(this, &TdmKtrv31::cdsMainTC002SetText);
    period->OnValidate = Handler(this, &TdmKtrv31::cdsMainTC002Validate);
    cdsMain->FieldByName(QStringLiteral("TC003"))->OnValidate = Handler(this, &TdmKtrv31::cdsMainTC003Validate);
    cdsMain->FieldByName(QStringLiteral("TC004"))->OnValidate = Handler(this, &TdmKtrv31::cdsMainTC004Validate);
    cdsMain->FieldByName(QStringLiteral("TC005"))->OnValidate = Handler(this, &TdmKtrv31::cdsMainTC005Validate);
    cdsMain->FieldByName(QStringLiteral("TC009"))->OnValidate = Handler(this, &TdmKtrv31::cdsMainTC009Validate);
}

bool TdmKtrv31::OpenData()
{
    // The browse grid shows category, source and nature by the texts of the window's combo boxes.
    cdsMain->SetControlType({QStringLiteral("TC004;CustomEdit;cboTC004G"), QStringLiteral("TC007;CustomEdit;cboTC007G"),
                             QStringLiteral("TC009;CustomEdit;cboTC009G")});
    // The control types are set before the base class opens the data.
    return TdmDouble::OpenData();
}

void TdmKtrv31::InitNewRecord()
{
    // The module's defaults first, so that kept values, preset values and the company's layout defaults win.
    const auto set = [this](const char* name, const QString& value) {
        dataset::ForcedAssignment::Assign(cdsMain->FindField(QString::fromLatin1(name)), value, true);
    };
    set("TC005", Brokers ? Brokers->GetSysValue(QStringLiteral("SYS003")) : QString());
    set("TC009", QStringLiteral("1"));
    set("TC004", QStringLiteral("2"));
    set("TC007", QStringLiteral("2"));
    // ApplyControlStates runs after the base initialisation, so the flags follow the final TC009,
    // TC007 and TC004 values rather than just the module defaults.
    TdmDouble::InitNewRecord();
    ApplyControlStates();
}

void TdmKtrv31::InitBodyRecord()
{
    TdmDouble::InitBodyRecord();
    // Runs after the base initialisation, so "N" replaces whatever TD009 the base class left.
    dataset::ForcedAssignment::Assign(cdsBody1->FindField(QStringLiteral("TD009")), QStringLiteral("N"), true);
}

// Blank text clears the period. Any other text is normalised to at least two digits, and text that
// is not a number becomes period 1: "3" gives "03", "12" stays "12", and "x" gives "01".
void TdmKtrv31::cdsMainTC002SetText(Field& field, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        field.Clear();
        return;
    }
    bool ok = false;
    int period = text.trimmed().toInt(&ok);
    if (!ok)
        period = 1;
    field.SetAsString(QString::asprintf("%.*d", 2, period));
}

void TdmKtrv31::cdsMainTC002Validate(Field& field)
{
    const QString value = field.AsString().trimmed();
    // An empty period, or no Brokers, skips the range check entirely.
    if (value.isEmpty() || !Brokers)
        return;
    // The highest period is 12 when SYS016 is "1", otherwise 13. With SYS016 = "1", the value "13"
    // fails and the message receives the range "1~12".
    const bool twelve = Brokers->GetSysValue(QStringLiteral("SYS016")).trimmed() == QLatin1String("1");
    const int highest = twelve ? 12 : 13;
    bool ok = false;
    const int period = value.toInt(&ok);
    if (ok && period >= 1 && period <= highest)
        return;
    Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("100080"), {QStringLiteral("1~%1").arg(highest)});
    Abort();
}

void TdmKtrv31::cdsMainTC003Validate(Field& field)
{
    const auto assign = [this](const char* name, const QString& value) {
        dataset::ForcedAssignment::Assign(cdsMain->FindField(QString::fromLatin1(name)), value, true);
    };
    // An empty statement number clears the name and resets the nature to "1" instead of failing.
    if (field.AsString().isEmpty()) {
        assign("TC003C", QString());
        assign("TC009", QStringLiteral("1"));
        return;
    }
    const bool structure =
        CheckExistsFill(field, QStringLiteral("FCSTA"), QStringLiteral("N"), Variant(), QStringLiteral("TC009,TC003C"));
    Variant unused;
    // This check runs even after a FCSTA hit, so a number found in both places ends with nature
    // "3" overriding the TC009 that FCSTA filled.
    const bool cashFlow = CheckExists(field, QStringLiteral("ACTTG"), QStringLiteral("N"), unused);
    if (cashFlow)
        assign("TC009", QStringLiteral("3"));
    if (structure || cashFlow)
        return;
    // Reached only when neither lookup finds the number. The message receives the field's label.
    Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("000001"), {field.DisplayLabel()});
    Abort();
}

void TdmKtrv31::cdsMainTC004Validate(Field& field)
{
    // Category "1" empties the subsidiary before applyCategory closes its edit.
    if (field.AsString() == QLatin1String("1"))
        dataset::ForcedAssignment::Assign(cdsMain->FindField(QStringLiteral("TC006")), QString(), true);
    applyCategory(field.AsString());
}

void TdmKtrv31::cdsMainTC005Validate(Field& field)
{
    CheckExistsFill(field, QStringLiteral("CMSMF"), QStringLiteral("E"), QStringLiteral("TC005C"));
}

void TdmKtrv31::cdsMainTC009Validate(Field& field)
{
    showStatementName(field.AsString());
}

void TdmKtrv31::cdsMainAfterScroll(ClientDataSet& dataSet)
{
    // The base scroll handling runs first, then the controls follow the newly current head record.
    TdmDouble::cdsMainAfterScroll(dataSet);
    ApplyControlStates();
}

void TdmKtrv31::ApplyControlStates()
{
    // Nature "3" shows the cash-flow combo in place of the name text.
    showStatementName(text(cdsMain->FindField(QStringLiteral("TC009"))));
    // The source decides last, from the category too.
    applySource(text(cdsMain->FindField(QStringLiteral("TC007"))));
    // A document's statement number is fixed by its lines; a new or empty one takes any.
    setFlag("edTC003", "Enabled", !cdsBody1->Active() || cdsBody1->IsEmpty());
}

void TdmKtrv31::cdsBody1NewRecord(ClientDataSet& dataSet)
{
    // The base class prepares the line first; the insertion is rejected afterwards unless
    // generating_ is set.
    TdmDouble::cdsBody1NewRecord(dataSet);
    // Lines come from the statement structure only.
    if (!generating_)
        Abort();
}

void TdmKtrv31::cdsBody1AfterPost(ClientDataSet& dataSet)
{
    TdmDouble::cdsBody1AfterPost(dataSet);
    // After every post, the statement-number edit follows whether the body is empty.
    setFlag("edTC003", "Enabled", dataSet.IsEmpty());
}

void TdmKtrv31::GenerateBody()
{
    if (!Brokers)
        return;
    // Scoped guard: generating_ stays true for the rest of the method and is reset on every
    // return, including the early one and exceptions. This lets cdsBody1NewRecord accept the
    // Append calls below.
    struct Flag {
        bool& flag;
        explicit Flag(bool& f) : flag(f) { flag = true; }
        ~Flag() { flag = false; }
        Flag(const Flag&) = delete;
        Flag& operator=(const Flag&) = delete;
    } generating(generating_);

    // Nature "3" reads the structure from ACTTH, any other nature from FCSTB. Both are queried
    // with "01" and the head's statement number.
    const bool cashFlow = text(cdsMain->FindField(QStringLiteral("TC009"))) == QLatin1String("3");
    const QString number = text(cdsMain->FindField(QStringLiteral("TC003")));
    Variant rows;
    Brokers->QueryData(cashFlow ? QStringLiteral("ACTTH") : QStringLiteral("FCSTB"), QStringLiteral("01"), rows,
                       VarArrayOf({number}));
    // An empty or null answer, or one that is not an array, adds no lines.
    if (VarIsEmptyOrNull(rows) || !VarIsArray(rows))
        return;
    const QVariantList list = rows.toList();
    // Line numbers start at 1 and are zero-padded to four digits, so the third row becomes "0003".
    int line = 0;
    for (const QVariant& row : list) {
        // Column 1 holds the item number, column 2 the item name and column 3 the Y/N flag; column
        // 0 is not read. A missing column yields a default QVariant through value().
        const QVariantList columns = row.toList();
        const auto assign = [this](const char* name, const QString& value) {
            dataset::ForcedAssignment::Assign(cdsBody1->FindField(QString::fromLatin1(name)), value, true);
        };
        cdsBody1->Append();
        assign("TD005", QString::asprintf("%.*d", 4, ++line));
        assign("TD006", VarToStr(columns.value(1)));
        assign("TD008", VarToStr(columns.value(2)));
        assign("TD007", QStringLiteral("0"));
        // Only a non-cash-flow row whose column 3 is exactly "Y" gets "Y"; every cash-flow line
        // gets "N".
        assign("TD009", !cashFlow && VarToStr(columns.value(3)) == QLatin1String("Y") ? QStringLiteral("Y")
                                                                                      : QStringLiteral("N"));
        cdsBody1->Post();
    }
}

// Exactly one of the two name controls is visible at a time: the combo for nature "3", the text
// for any other nature, including empty.
void TdmKtrv31::showStatementName(const QString& nature)
{
    const bool cashFlow = nature == QLatin1String("3");
    setFlag("txtTC003C", "Visible", !cashFlow);
    setFlag("cboTC003", "Visible", cashFlow);
}

bool TdmKtrv31::ownStatement(const QString& category)
{
    // No statement at all wants no subsidiary either.
    return category == QLatin1String("1") || category.isEmpty();
}

void TdmKtrv31::showSubsidiary(bool wanted)
{
    setFlag("edTC006", "Enabled", wanted);
    setControl("edTC006", "Color", wanted ? QString::fromLatin1(kWantedColor) : QStringLiteral("clBtnFace"));
}

void TdmKtrv31::applyCategory(const QString& category)
{
    // Any category other than "1" or empty opens the subsidiary edit.
    showSubsidiary(!ownStatement(category));
}

void TdmKtrv31::applySource(const QString& source)
{
    // Received data keeps the sender's currency and subsidiary. The company's own statement has no subsidiary,
    // whatever its source.
    const bool received = source == QLatin1String("1");
    // Source "1" closes the currency edit and the subsidiary edit whatever the category. Source
    // "2" with category "2" opens the subsidiary; category "1" or empty closes it.
    setFlag("edTC005", "Enabled", !received);
    showSubsidiary(!received && !ownStatement(text(cdsMain->FindField(QStringLiteral("TC004")))));
}

void TdmKtrv31::setControl(const char* component, const char* property, const QString& value)
{
    // Without an owner form the change is dropped silently.
    if (TOwnerForm* form = Owner())
        form->SetControlProp(QString::fromLatin1(component), QString::fromLatin1(property), value);
}

void TdmKtrv31::setFlag(const char* component, const char* property, bool on)
{
    // Flags travel as the texts "True" and "False".
    setControl(component, property, on ? QStringLiteral("True") : QStringLiteral("False"));
}

} // namespace qrv
