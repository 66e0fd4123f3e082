/*
 * Keeps a window's login context and reaches the work centre's services (validator, lookup window
 * and counter) through automation calls. Attach creates the services that ServiceFlags asks for
 * and then reads the program master through CheckValue, so the validator must exist before the
 * program fields can fill. Most service calls first check for their service and return an empty or
 * failing answer when it is missing. Out-parameters travel as elements of the argument list and
 * are read back from the same index after the call. Failures that the broker carries on from are
 * logged, and some of them are also shown to the user.
 */
#include "server/Brokers.h"

#include "language/CodeConverter.h"
#include "language/LanguageTable.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/os/System.h"
#include "runtime/LogFile.h"

namespace qrv {

namespace {

// GetMaxRecord never returns more than this: a MAX_RECORD of 100 gives 40, and 25 stays 25.
constexpr int kMaxPacketRecords = 40;
// This is the product sent by OpenLookup when asking the work centre for ProductID throws.
constexpr int kDefaultProductId = 3;

// Returns the text after the first "name=" prefix, compared case-insensitively, so "Max=5" answers
// "5" for "max". A missing name and an empty value both give an empty string.
QString NameValue(const QStringList& list, const QString& name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : list)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

// The texts RunProgram shows for the work centre's negative return codes.
QString RunProgramText(int code)
{
    // The "%s" in each text is replaced with the program's name in RunProgram.
    switch (code) {
    case -1: return QStringLiteral("[%s]作业程序文档不存在!");
    case -2: return QStringLiteral("[%s]作业程序文档装入失败!");
    case -3: return QStringLiteral("[%s]作业程序启动时无法录入公用元件!");
    case -4: return QStringLiteral("[%s]作业程序启动时取作业权限错误!");
    case -5: return QStringLiteral("[%s]作业程序无运行作业权限!");
    case -6: return QStringLiteral("[%s]作业程序起始化错误!");
    case -7: return QStringLiteral("[%s]作业程序发生不可预知的错误!");
    default: return {};
    }
}

// What the broker catches and carries on from still leaves a line in the log.
void LogSwallowed(const char* where, const std::exception& e)
{
    WriteLog(QStringLiteral("Brokers"), QString::fromLatin1(where) + QStringLiteral(": ") + QString::fromUtf8(e.what()),
             QStringLiteral("D"));
}

} // namespace

TBrokers::TBrokers(QObject* owner) : QObject(owner) {}

QString TBrokers::ServerValue(const QString& name) const
{
    return NameValue(ServerData, name);
}

QString TBrokers::ClientCodePage() const
{
    // Without a converter, the client code page is 936.
    return Converter ? Converter->UICodePage() : QStringLiteral("936");
}

quint8 TBrokers::conversionMode() const
{
    return Converter ? Converter->DisplayKind() : 0;
}

// The module's own texts are GB; a Big5 interface reads them converted by the table converter.
QString TBrokers::convertMessage(const QString& text) const
{
    switch (conversionMode()) {
    case 1: return Big5ToGb(text);
    case 2: return GbToBig5(text);
    default: return text;
    }
}

qlonglong TBrokers::formHandle(qlonglong handle) const
{
    // A non-zero handle is used as given. Otherwise the owner's window is used, or 0 when there is
    // no owner.
    if (handle != 0)
        return handle;
    return Owner ? Owner->WindowHandle() : 0;
}

bool TBrokers::Attach()
{
    // With no work centre this returns false at once, without the beeps.
    if (!VarIsDispatch(WorkCenter))
        return false;
    try {
        // ServiceFlags tests bits 1 to 3, so the default 15 creates all three services. A service
        // that already exists is kept, so calling Attach again replaces nothing.
        const struct {
            int bit;
            Variant* field;
            const char* method;
        } services[] = {{1, &Validator, "Com_Validator"}, {2, &F2Window, "Com_F2Window"}, {3, &Counter, "Com_Counter"}};
        for (const auto& s : services)
            if ((ServiceFlags & (1u << s.bit)) && !VarIsDispatch(*s.field))
                *s.field = OleCall(WorkCenter, QString::fromLatin1(s.method));
        // ReadProgramInfo goes through the validator, so it leaves ProgramName empty when no
        // validator was created.
        ReadProgramInfo();
        return true;
    } catch (const std::exception& e) {
        LogSwallowed("Attach", e);
        for (int i = 0; i < 3; ++i)
            os::Beep();
        return false;
    }
}

void TBrokers::ReadProgramInfo()
{
    // Only the name is cleared up front. When the lookup fails, the attributes and flags keep
    // their earlier values.
    ProgramName.clear();
    Variant result;
    if (!CheckValue(QStringLiteral("ADMMB"), QStringLiteral("06"), result, VarArrayOf({ProgramID, Database})))
        return;
    const QVariantList e = VarArrayElements(result);
    if (e.isEmpty())
        return;
    // An index past the answer gives an empty string, so a short answer leaves the later
    // attributes empty.
    const auto at = [&](int i) { return i < e.size() ? VarToStr(e[i]) : QString(); };
    ProgramName = at(0);
    ProgramAttr1 = at(1);
    ProgramAttr2 = at(2);
    ProgramAttr3 = at(3);
    ProgramAttr4 = at(4);
    ProgramAttr5 = at(5);
    ProgramAttr6 = at(6);
    BatchFlag = at(7) == QLatin1String("Y");
    const QString kind = at(8);
    // "W" maps to 1, "E" to 2 and "Z" to 3; any other value maps to 0.
    ProgramKind = kind == QLatin1String("W") ? 1 : kind == QLatin1String("E") ? 2 : kind == QLatin1String("Z") ? 3 : 0;
    // On an English client, element 9 replaces the name, but only when the answer has that
    // element.
    if (e.size() > 9 && ClientCodePage() == QLatin1String("437"))
        ProgramName = at(9);
}

bool TBrokers::ReadSysInfo()
{
    // Only an empty Counter stops the call here; other non-dispatch values still reach OleCall.
    if (VarIsEmpty(Counter))
        return false;
    QVariantList args{CompanyID};
    const Variant answer = OleCall(Counter, QStringLiteral("GetSysInfo"), args);
    // An answer that is not a two-dimensional array counts as success when it is neither empty nor
    // null.
    if (!VarIsArray(answer) || VarArrayDimCount(answer) != 2)
        return !VarIsEmptyOrNull(answer);
    // Row 0 holds names and row 1 holds values, across the second dimension: name "A" with value
    // "1" becomes the line "A=1".
    for (int i = VarArrayLowBound(answer, 2); i <= VarArrayHighBound(answer, 2); ++i)
        SetSysValue(VarToStr(VarArrayGet(answer, 0, i)), VarToStr(VarArrayGet(answer, 1, i)));
    return true;
}

QString TBrokers::GetSysValue(const QString& name) const
{
    return name.isEmpty() ? QString() : NameValue(SysInfo, name);
}

void TBrokers::SetSysValue(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return;
    const QString prefix = name + QLatin1Char('=');
    // The first line that matches case-insensitively is rewritten with the new spelling of the
    // name. When no line matches, a new line is appended.
    for (QString& line : SysInfo)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + value;
            return;
        }
    SysInfo.append(prefix + value);
}

void TBrokers::setValidatorProperties()
{
    // The validator may not know them; the call goes on without.
    try {
        // Each property has its own try, so a failure on ProductID still lets BaseLimited be set.
        OleSet(Validator, QStringLiteral("ProductID"), ProductID());
    } catch (const std::exception& e) {
        LogSwallowed("Validator.ProductID", e);
    }
    try {
        OleSet(Validator, QStringLiteral("BaseLimited"), ServerValue(QStringLiteral("BaseLimited")));
    } catch (const std::exception& e) {
        LogSwallowed("Validator.BaseLimited", e);
    }
}

bool TBrokers::CheckValue(const QString& table, const QString& kind, Variant& result, const Variant& params)
{
    return validate(QStringLiteral("CheckValue"), table, kind, result, params);
}

bool TBrokers::QueryData(const QString& table, const QString& kind, Variant& result, const Variant& params)
{
    return validate(QStringLiteral("QueryData"), table, kind, result, params);
}

// CheckValue and QueryData take the same arguments and answer the same way.
bool TBrokers::validate(const QString& method, const QString& table, const QString& kind, Variant& result,
                        const Variant& params)
{
    // Without a validator (the service flags did not ask for one) nothing is found.
    if (!VarIsDispatch(Validator)) {
        result = VarEmpty();
        return false;
    }
    setValidatorProperties();
    // The caller's result goes in as the fifth argument, and the validator's answer is read back
    // from it after the call.
    QVariantList args{table, kind, Database, params, result};
    const bool found = OleCall(Validator, method, args).toBool();
    result = args.value(4);
    return found;
}

bool TBrokers::GetMaxSeq(const dataset::ClientDataSet& dataSet, const QString& table, QString& result,
                         const QString& field, const QString& keyFields)
{
    // One value per name that a comma follows: "TC001,TC002," sends two, "TC001,TC002" only the first.
    QVariantList values;
    const QStringList parts = keyFields.split(QLatin1Char(','));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        // A key name that is not a field of the dataset still sends an empty string, which keeps
        // the values in line with the names.
        const dataset::Field* f = dataSet.FindField(parts[i].trimmed());
        values.append(f ? f->AsString() : QString());
    }
    try {
        setValidatorProperties();
        // The seventh argument carries the sequence number back.
        QVariantList args{table, keyFields, VarArrayOf(values), field, ProgramID, Database, QString()};
        if (OleCall(Validator, QStringLiteral("QueryMaxSeq"), args).toBool()) {
            result = VarToStr(args.value(6));
            return true;
        }
    } catch (const std::exception& e) {
        LogSwallowed("GetMaxSeq", e);
    }
    // Both a negative answer and a caught exception end here.
    result = QStringLiteral("unKnow");
    return false;
}

Variant TBrokers::CallCounter(const QString& functionName, const Variant& params)
{
    if (!VarIsDispatch(Counter))
        return {};
    // Company and database are always added as a third argument, whatever params holds.
    QVariantList args{functionName, params, VarArrayOf({CompanyID, Database})};
    return OleCall(Counter, QStringLiteral("GETCOUNTER"), args);
}

QString TBrokers::InputDay(bool flag, const QString& text)
{
    if (!VarIsDispatch(F2Window))
        return {};
    // The flag, the text and the database travel together as one array argument.
    return VarToStr(OleCall(F2Window, QStringLiteral("ShowInputDay"), {VarArrayOf({flag, text, Database})}));
}

int TBrokers::GetPhrase(QString& text)
{
    if (!VarIsDispatch(F2Window))
        return -1;
    // The text is sent as the fourth argument, and the phrase the user picked is read back from
    // the same place.
    QVariantList args{UserID, CompanyID, formHandle(0), text};
    const int answer = VarToInt(OleCall(F2Window, QStringLiteral("GetPhrase2"), args));
    text = VarToStr(args.value(3));
    return answer;
}

Variant TBrokers::ShowCharacters(const QString& user, const QString& company, int& value, bool flag, qlonglong handle)
{
    if (!VarIsDispatch(F2Window))
        return {};
    QVariantList args{user.isEmpty() ? UserID : user, company.isEmpty() ? CompanyID : company, value, flag,
                      QString::number(formHandle(handle))};
    const Variant answer = OleCall(F2Window, QStringLiteral("ShowCharaters"), args);
    value = VarToInt(args.value(2));
    return answer;
}

QString TBrokers::Calculate(const QString& expression)
{
    if (!VarIsDispatch(F2Window))
        return {};
    try {
        QVariantList args{expression, formHandle(0)};
        return VarToStr(OleCall(F2Window, QStringLiteral("GetCalcValue"), args));
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        LogSwallowed("Calculate", e);
        ShowMsg(QStringLiteral("E"), QStringLiteral("000032"), {convertMessage(QStringLiteral("请更新F2WindowC.dll"))});
        return {};
    }
}

Variant TBrokers::OpenLookup(const QString& table, const QString& kind, const Variant& values, bool flag1,
                             const QString& text, qlonglong handle, bool flag2, const QString& text1,
                             const QString& text2, const QString& text3)
{
    // In state 2 the owner's stored return value is answered without any lookup.
    const int state = Owner ? Owner->LookupState() : 0;
    if (state == 2)
        return Owner ? Owner->LookupReturn() : Variant();
    // Fourteen elements are built here. Index 10 holds the product, and index 8 is always 1.
    QVariantList lookup{table, kind,  values,    flag1, text,  CompanyID, Database, formHandle(handle),
                        1,     flag2, Variant(), text1, text2, text3};
    if (state == 1) {
        // A lookup combo asks what it would open: the first fourteen elements, without the product.
        lookup[10] = 0;
        if (Owner)
            Owner->SetLookupParam(VarArrayOf(lookup));
        return {};
    }
    if (!VarIsDispatch(F2Window))
        return {};
    // When ProductID throws, the default product is sent instead of failing the lookup.
    int product = kDefaultProductId;
    try {
        product = ProductID();
    } catch (const std::exception& e) {
        LogSwallowed("OpenLookup.ProductID", e);
    }
    lookup[10] = product;
    const auto power = [this](int e) { return Owner && Owner->HasPower(e); };
    // Five elements are appended, 19 in all. Holding right 33 or 35 sets the first flag, and
    // holding right 32 or 34 sets the second; without an owner, both are false.
    lookup << ServerValue(QStringLiteral("BaseLimited")) << (power(33) || power(35)) << (power(32) || power(34))
           << WorkCenter << UserID;
    QVariantList args{VarArrayOf(lookup)};
    return OleCall(F2Window, QStringLiteral("F2GetData"), args);
}

int TBrokers::RunProgram(const QString& program, const Variant& parameter, bool showErrors, Variant& result,
                         const Variant& options)
{
    // This returns -1 before any message is shown, even when showErrors is set.
    if (VarIsEmptyOrNull(WorkCenter))
        return -1;
    // Without options, {0, 4, empty} is sent.
    const Variant used = VarIsEmptyOrNull(options) ? VarArrayOf({0, 4, VarEmpty()}) : options;
    result = VarEmpty();
    // The fifth argument returns the program's result and is read back after the call.
    QVariantList args{VarArrayOf({UserID, CompanyID, program, formHandle(0)}), parameter, used, 2, result};
    const int code = VarToInt(OleCall(WorkCenter, QStringLiteral("ExecWork"), args));
    result = args.value(4);
    if (showErrors && code < 0) {
        // A code without a text of its own still tells the user that the start failed.
        QString text = RunProgramText(code);
        if (!text.isEmpty())
            text = convertMessage(text).replace(QLatin1String("%s"), convertMessage(GetProgramName(program)));
        ShowMsg(QStringLiteral("E"), QStringLiteral("000032"), {text});
    }
    return code;
}

void TBrokers::ExecWorkSix(const Variant& value)
{
    // ExecWork is sent with seven arguments, and only the first and sixth are filled; the sixth is
    // {6, 0, value}.
    QVariantList args{value, VarEmpty(), VarEmpty(), VarEmpty(), VarEmpty(), VarArrayOf({6, 0, value}), VarEmpty()};
    OleCall(WorkCenter, QStringLiteral("ExecWork"), args);
}

int TBrokers::VersionType()
{
    // There is no guard here: a missing work centre or a failing call reaches the caller, which
    // OpenLookup catches for ProductID.
    return VarToInt(OleCall(WorkCenter, QStringLiteral("VersionType")));
}

int TBrokers::ProductID()
{
    return VarToInt(OleCall(WorkCenter, QStringLiteral("ProductID")));
}

int TBrokers::GetMaxRecord() const
{
    bool ok = false;
    // "25" gives 25, "-1" gives -1, and text that is not a number, or a missing value, gives 0.
    const int n = ServerValue(QStringLiteral("MAX_RECORD")).trimmed().toInt(&ok);
    // A negative count (-1: every row) is passed on as it is.
    return ok ? qMin(n, kMaxPacketRecords) : 0;
}

QString TBrokers::GetProgramName(const QString& program)
{
    QString name = program;
    // Single quotes are doubled before the id is inlined into the SQL, so A'B becomes 'A''B'.
    const QString quoted =
        QLatin1Char('\'') + QString(program).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    const Variant answer =
        CallCounter(QStringLiteral("SimpleSQL"),
                    VarArrayOf({QStringLiteral("SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001=") + quoted,
                                QStringLiteral("MB002,MB011,MB012,MB013"), Database, QStringLiteral("N")}));
    const QVariantList rows = VarArrayElements(answer);
    if (!rows.isEmpty()) {
        const QVariantList row = VarArrayElements(rows[0]);
        // An English client reads MB011 and every other client reads MB002. When no row comes
        // back, the program id itself is returned.
        const int column = ClientCodePage() == QLatin1String("437") ? 1 : 0;
        if (column < row.size())
            name = VarToStr(row[column]);
    }
    return name;
}

} // namespace qrv
