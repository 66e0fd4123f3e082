/*
 * Connects a data module to its application server and keeps audit bookkeeping on edited records.
 * Connect opens MIDAS, logs in on the server and reads its server data, then opens the lookup
 * connection on the same address and finally the nested datasets. StampAudit fills the audit
 * columns and leaves a negative FLAG on each record being edited. ApplyChanges turns those flags
 * positive through NormaliseFlags, nested rows first, before sending the updates. The CheckExists
 * family asks Brokers whether a field's value exists in a table, warns or refuses by error kind,
 * and can copy returned values into other fields.
 */
#include "datamodules/RadicalCD.h"

#include "config/CadrelleINI.h"
#include "datamodules/DataSetEventsDetached.h"
#include "datamodules/FieldHandlersDetached.h"
#include "datamodules/SocketConnection.h"
#include "language/CodeConverter.h"
#include "language/LanguageResources.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DisabledControls.h"
#include "platform/dataset/ForcedAssignment.h"
#include "runtime/LogFile.h"
#include "server/Brokers.h"

#include <QDate>
#include <QRegularExpression>

#include <array>

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::Field;
using dataset::FieldType;

namespace {

struct AuditField {
    const char* name;
    const char* resource;
    const char* label;
};

// These are the columns IsAuditField recognises and SetAuditLabels labels, each with its resource
// name and default label.
const std::array<AuditField, 7> kAuditFields{{
    {"COMPANY", "sCompany", "公司编号"},
    {"CREATOR", "sCreator", "录入者"},
    {"USR_GROUP", "sGroup", "组编号"},
    {"CREATE_DATE", "sCreateDate", "录入日期"},
    {"MODIFIER", "sModifier", "更改者"},
    {"MODI_DATE", "sModiDate", "更改日期"},
    {"FLAG", "sFlag", "标识"},
}};

bool Editing(const ClientDataSet& dataSet)
{
    return dataSet.State() == DataSetState::Edit || dataSet.State() == DataSetState::Insert;
}

void Stamp(ClientDataSet& dataSet, const char* name, const QString& value)
{
    // A table without that audit column is simply not stamped there.
    dataset::ForcedAssignment::Assign(dataSet.FindField(QString::fromLatin1(name)), value, true);
}

// The datasets of the owner's components that show the nested rows of one of the dataset's fields.
QList<ClientDataSet*> NestedOf(const QObject* owner, const ClientDataSet& dataSet)
{
    QList<ClientDataSet*> nested;
    if (!owner)
        return nested;
    // Takes datasets found at any depth under the owner whose dataset field belongs to this
    // dataset, and only open ones.
    for (ClientDataSet* candidate : owner->findChildren<ClientDataSet*>()) {
        const dataset::DataSetField* field = candidate->DataSetField();
        if (field && field->DataSet() == &dataSet && candidate->Active())
            nested.append(candidate);
    }
    return nested;
}

} // namespace

TdmRadical::TdmRadical(QObject* owner) : QObject(owner)
{
    MIDAS = new TSocketConnection(QStringLiteral("RAZIZ01A.Class1"), this);
    MIDAS->setObjectName(QStringLiteral("MIDAS"));
    scLookUpData = new TSocketConnection(QStringLiteral("F2WindowS.Class1"), this);
    scLookUpData->setObjectName(QStringLiteral("scLookUpData"));
    scLookUpData->ServerGUID = QStringLiteral("{BB19C8CE-93C6-11D2-B924-0080C8938389}");
    cdsSaveCondition = new ClientDataSet(this);
    cdsSaveCondition->setObjectName(QStringLiteral("cdsSaveCondition"));
    cdsSaveCondition->SetRemoteServer(MIDAS);
    cdsSaveCondition->SetProviderName(QStringLiteral("pvdConSave"));
    // The condition dataset is kept ordered by its three columns through Index1.
    cdsSaveCondition->AddIndex(QStringLiteral("Index1"), QStringLiteral("NCONDITION;CREATOR;PROGRAMME"));
    cdsSaveCondition->SetIndexName(QStringLiteral("Index1"));
}

TdmRadical::~TdmRadical()
{
    // The datasets go before the connections whose providers they read.
    qDeleteAll(findChildren<ClientDataSet*>(Qt::FindDirectChildrenOnly));
}

bool TdmRadical::Connect()
{
    // Without a readable configuration or a listed server, the address stays empty and the port
    // 211. ServerList holds the address at (0,0) and the port at (1,0).
    QString address;
    quint16 port = 211;
    const TCadrelleIniC config;
    if (config.ErrorCode().isEmpty() && config.ServerCount() > 0) {
        address = VarToStr(VarArrayGet(config.ServerList(), 0, 0));
        port = quint16(VarArrayGet(config.ServerList(), 1, 0).toInt());
    }
    MIDAS->Close();
    MIDAS->SetAddress(address);
    MIDAS->SetPort(port);
    if (!MIDAS->Connected()) {
        // On the loopback address the server is created as a local OLE object instead of being
        // reached through the socket.
        if (address == QLatin1String("127.0.0.1")) {
            MIDAS->SetAppServer(CreateOleObject(MIDAS->ServerName()));
        } else {
            takeLogin(*MIDAS);
            MIDAS->Open();
        }
    }
    // Whichever way it connected, MIDAS must now yield a dispatch interface, or Connect fails
    // before any login.
    AppServer = MIDAS->AppServer();
    if (!VarIsDispatch(AppServer))
        return false;
    const Variant login = VarArrayOf(
        {Brokers->ProgramID, Brokers->UserID, Brokers->CompanyID, Brokers->Database, ConnectFlag, Brokers->BatchFlag});
    // A login the server refused leaves it with no company to answer SvrData for.
    if (OleCall(AppServer, QStringLiteral("Connect"), {login}).toInt() != 0)
        return false;
    const QString serverData = VarToStr(OleCall(AppServer, QStringLiteral("SvrData")));
    // Lines are split on CRLF or LF, and empty lines are dropped.
    Brokers->ServerData = serverData.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    // The lookup connection copies MIDAS's address and port, so it must follow the setup above.
    // Nested datasets open last, after AfterConnect.
    OpenLookupConnection();
    AfterConnect();
    OpenNestedDatasets();
    return true;
}

void TdmRadical::takeLogin(TSocketConnection& connection) const
{
    // A remote server lets in only a logged-in user: the window's connections log in as the shell did.
    if (!Brokers || !VarIsDispatch(Brokers->WorkCenter))
        return;
    // The work center answers five values: three go to the login and the last two to trust, in
    // that order.
    const Variant login = OleCall(Brokers->WorkCenter, QStringLiteral("ConnectionLogin"));
    connection.SetLogin(VarToStr(VarArrayGet(login, 0)), VarToStr(VarArrayGet(login, 1)),
                        VarToStr(VarArrayGet(login, 2)));
    connection.SetTrust(VarToStr(VarArrayGet(login, 3)), VarToStr(VarArrayGet(login, 4)));
}

void TdmRadical::OpenLookupConnection()
{
    // Closing first lets the new address and port take effect on the next open.
    scLookUpData->Close();
    scLookUpData->SetAddress(MIDAS->Address());
    scLookUpData->SetPort(MIDAS->Port());
    if (scLookUpData->Connected())
        return;
    if (scLookUpData->Address() == QLatin1String("127.0.0.1")) {
        scLookUpData->SetAppServer(CreateOleObject(scLookUpData->ServerName()));
    } else {
        takeLogin(*scLookUpData);
        scLookUpData->Open();
    }
}

void TdmRadical::OpenNestedDatasets()
{
    for (ClientDataSet* dataSet : findChildren<ClientDataSet*>())
        if (!dataSet->Active() && dataSet->DataSetField())
            dataSet->Open();
}

void TdmRadical::CloseConnections()
{
    if (MIDAS->Connected())
        MIDAS->Close();
    if (scLookUpData->Connected())
        scLookUpData->Close();
}

bool TdmRadical::IsAuditField(const QString& fieldName)
{
    for (const AuditField& audit : kAuditFields)
        if (fieldName.compare(QLatin1String(audit.name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TdmRadical::ShowAuditFields(ClientDataSet& dataSet, bool show)
{
    for (Field* field : dataSet.Fields())
        if (IsAuditField(field->FieldName())) {
            field->SetVisible(show);
            field->SetReadOnly(show);
        }
}

void TdmRadical::SetAuditLabels(ClientDataSet& dataSet)
{
    const TCodeConverter* converter = Brokers ? Brokers->Converter : nullptr;
    for (const AuditField& audit : kAuditFields) {
        Field* field = dataSet.FindField(QString::fromLatin1(audit.name));
        if (!field)
            continue;
        QString label;
        GetResText(QStringLiteral("TdmRadical"), QString::fromLatin1(audit.resource), &label, true,
                   QString::fromUtf8(audit.label), converter);
        field->SetDisplayLabel(label);
        // The two date columns also get DateTimeFieldGetText for their display text.
        if (field->FieldName().compare(QLatin1String("CREATE_DATE"), Qt::CaseInsensitive) == 0 ||
            field->FieldName().compare(QLatin1String("MODI_DATE"), Qt::CaseInsensitive) == 0)
            field->OnGetText = Handler(this, &TdmRadical::DateTimeFieldGetText);
    }
}

void TdmRadical::ReadToday()
{
    if (!VarIsDispatch(AppServer))
        return;
    // If the server call fails, Today falls back to the local date as eight digits: year, month,
    // day.
    try {
        Today = VarToStr(OleCall(AppServer, QStringLiteral("Whatis"), {QStringLiteral("TODAY")}));
    } catch (const std::exception&) {
        Today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    }
}

// Pairs source and target columns by position; the longer list's extras are ignored, and a source
// column missing from the dataset drops its term. Example: sources "TC001,TC002", targets
// "TD001,TD002", table "B", TC001 text A'1 and TC002 the number 12 give "B.TD001 = 'A''1' and
// B.TD002 = 12".
QString TdmRadical::KeyCondition(const ClientDataSet& dataSet, const QString& sourceKeys, const QString& table,
                                 const QString& targetKeys)
{
    const auto columns = [](const QString& keys) {
        QStringList names;
        for (const QString& key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
            names.append(key.trimmed().section(QLatin1Char('.'), -1));
        return names;
    };
    const QStringList sources = columns(sourceKeys);
    const QStringList targets = columns(targetKeys);
    QStringList terms;
    for (qsizetype i = 0; i < sources.size() && i < targets.size(); ++i) {
        const Field* field = dataSet.FindField(sources.at(i));
        if (!field)
            continue;
        QString value = field->AsString();
        switch (field->DataType()) {
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::WideString:
        case FieldType::Memo:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            // Text and date values are quoted, with any quote inside them doubled.
            value = QLatin1Char('\'') + value.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            break;
        default:
            // An empty number becomes 0 so that the term stays a complete comparison.
            if (value.isEmpty())
                value = QStringLiteral("0");
        }
        const QString column = table.isEmpty() ? targets.at(i) : table + QLatin1Char('.') + targets.at(i);
        terms.append(column + QStringLiteral(" = ") + value);
    }
    return terms.join(QStringLiteral(" and "));
}

void TdmRadical::StampAudit(ClientDataSet& dataSet)
{
    if (!Editing(dataSet))
        return;
    const Field* flagField = dataSet.FindField(QStringLiteral("FLAG"));
    bool ok = false;
    // A missing FLAG column or an unreadable value counts as 0.
    int flag = flagField ? flagField->AsString().trimmed().toInt(&ok) : 0;
    if (!ok)
        flag = 0;
    // A negative FLAG was stamped earlier in this same edit.
    if (flag < 0)
        return;
    // A new record gets FLAG -1, which NormaliseFlags later turns to 1.
    if (dataSet.State() == DataSetState::Insert) {
        Stamp(dataSet, "COMPANY", Brokers->CompanyID);
        Stamp(dataSet, "CREATOR", Brokers->UserID);
        Stamp(dataSet, "CREATE_DATE", Today);
        Stamp(dataSet, "USR_GROUP", Brokers->UserGroup);
        Stamp(dataSet, "FLAG", QStringLiteral("-1"));
    } else {
        Stamp(dataSet, "MODIFIER", Brokers->UserID);
        Stamp(dataSet, "MODI_DATE", Today);
        // The counter runs modulo 1000; it stays negative until the save turns it round.
        Stamp(dataSet, "FLAG", QString::number(-(qint64(flag) + 1) % 1000));
    }
}

bool TdmRadical::NormaliseFlags(ClientDataSet& dataSet, bool nested)
{
    // Both guards are held for the whole walk and let go on return.
    DataSetEventsDetached detached(dataSet);
    dataset::DisabledControls quiet(dataSet);
    if (nested) {
        // Every nested record, from the last to the first.
        const int count = dataSet.RecordCount();
        dataSet.Last();
        for (int i = 0; i < count; ++i) {
            normaliseRecord(dataSet);
            dataSet.Prior();
        }
    } else if (!dataSet.IsEmpty() || Editing(dataSet)) {
        normaliseRecord(dataSet);
    }
    return true;
}

void TdmRadical::normaliseRecord(ClientDataSet& dataSet)
{
    // Children are done first, so nested rows are settled before the record holding them is
    // posted.
    for (ClientDataSet* child : NestedOf(this, dataSet))
        NormaliseFlags(*child, true);
    Field* flagField = dataSet.FindField(QStringLiteral("FLAG"));
    if (!flagField)
        return;
    bool ok = false;
    const int flag = flagField->AsString().trimmed().toInt(&ok);
    // Only negative flags are touched; zero, positive and unreadable values stay as they are.
    if (!ok || flag >= 0)
        return;
    if (!Editing(dataSet))
        dataSet.Edit();
    // The flag becomes positive (-6 becomes 6), and the record is posted at once.
    dataset::ForcedAssignment::Assign(flagField, QString::number(-qint64(flag)), true);
    dataSet.Post();
}

bool TdmRadical::ApplyChanges(ClientDataSet& dataSet)
{
    try {
        // Flags are made positive before a pending edit is posted and the updates are sent. The
        // call succeeds only when ApplyUpdates reports no errors.
        NormaliseFlags(dataSet, false);
        if (Editing(dataSet))
            dataSet.Post();
        return dataSet.ApplyUpdates(0) == 0;
    } catch (const SilentAbort&) {
        throw;
    } catch (const Exception& e) {
        WriteLog(QStringLiteral("Class knlRadical-311"), e.Message(), QStringLiteral("D"));
        throw;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Class knlRadical-311"), QString::fromLocal8Bit(e.what()), QStringLiteral("D"));
        throw;
    }
}

void TdmRadical::FillNullFields(ClientDataSet& dataSet)
{
    for (Field* field : dataSet.Fields()) {
        // Only null data fields are filled: text types get an empty string, whole and float
        // numbers get 0, and any other type is skipped.
        if (field->FieldKind() != dataset::FieldKind::Data || !field->IsNull())
            continue;
        QString value;
        switch (field->DataType()) {
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::WideString: break;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Float: value = QStringLiteral("0"); break;
        default: continue;
        }
        // The field's own handlers are kept away, so that filling does not trigger them.
        FieldHandlersDetached detached(*field);
        dataset::ForcedAssignment::Assign(field, value, false);
    }
}

bool TdmRadical::editing(const Field& field) const
{
    return field.DataSet() && Editing(*field.DataSet());
}

void TdmRadical::refuse(const QString& code, const Field& /*field*/)
{
    // The field is not used; only the message code reaches the user before Abort().
    Brokers->ShowMsg(QStringLiteral("E"), code, {QString()});
    Abort();
}

QString TdmRadical::sysValue(const QString& name) const
{
    return Brokers ? Brokers->GetSysValue(name) : QString();
}

QString TdmRadical::toData(const QString& text) const
{
    return VarToStr(toData(Variant(text)));
}

Variant TdmRadical::toData(const Variant& values) const
{
    const TCodeConverter* converter = Brokers ? Brokers->Converter : nullptr;
    return converter ? converter->ConvertUiToData(values) : values;
}

QString TdmRadical::toDisplay(const QString& text) const
{
    const TCodeConverter* converter = Brokers ? Brokers->Converter : nullptr;
    return converter ? VarToStr(converter->ConvertDataToUi(text)) : text;
}

bool TdmRadical::CheckExists(Field& field, const QString& table, const QString& errorKind, Variant& result,
                             const Variant& values, const QString& kind)
{
    const QString text = field.AsString();
    // An empty value is not looked up and counts as found.
    if (text.isEmpty())
        return true;
    Variant params = values;
    // An empty, null or blank scalar is replaced by the field's text. Any other scalar is wrapped
    // in an array, and an array is sent as it is.
    if (VarIsEmptyOrNull(params) || (!VarIsArray(params) && VarToStr(params).trimmed().isEmpty()))
        params = VarArrayOf({text});
    else if (!VarIsArray(params))
        params = VarArrayOf({params});
    if (Brokers->CheckValue(table, kind, result, params))
        return true;
    // Kind "E" shows error 000001 and aborts, "W" shows warning 000004, and any other kind fails
    // without a message.
    if (errorKind == QLatin1String("E")) {
        Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("000001"), {field.DisplayName()});
        Abort();
    }
    if (errorKind == QLatin1String("W"))
        Brokers->ShowMsg(QStringLiteral("W"), QStringLiteral("000004"), {field.DisplayName()});
    return false;
}

bool TdmRadical::CheckExistsFill(Field& field, const QString& table, const QString& errorKind, const Variant& values,
                                 const QString& targetFields, const QString& kind)
{
    Variant result;
    const bool found = CheckExists(field, table, errorKind, result, values, kind);
    // Targets are filled only when the value was found and its dataset is in edit or insert.
    if (!found || !editing(field))
        return found;
    ClientDataSet& dataSet = *field.DataSet();
    const QStringList targets = targetFields.split(QLatin1Char(','));
    // Example: targets "TC010, TC011" receive elements 0 and 1 of the result. An empty field
    // clears them instead, since CheckExists counts it as found.
    const bool empty = field.AsString().isEmpty();
    for (int i = 0; i < targets.size(); ++i) {
        Field* target = dataSet.FindField(targets.at(i).trimmed());
        if (!target)
            continue;
        if (empty)
            target->Clear();
        else
            dataset::ForcedAssignment::Assign(target, VarToStr(VarArrayGet(result, i)), true);
    }
    return found;
}

bool TdmRadical::CheckExistsFill(Field& field, const QString& table, const QString& errorKind,
                                 const QString& targetFields)
{
    // An empty Variant makes CheckExists send the field's own text.
    return CheckExistsFill(field, table, errorKind, Variant(), targetFields);
}

bool TdmRadical::CheckNotExists(Field& field, const QString& table, const QString& errorKind, const QString& keyFields,
                                const QString& kind)
{
    // Outside edit, or with an empty value, the check passes without asking.
    if (!editing(field) || field.AsString().isEmpty())
        return true;
    // The key list defaults to the field itself. Each listed key's value is read from the same
    // record and sent in list order.
    const QString names = keyFields.isEmpty() ? field.FieldName() : keyFields;
    QVariantList values;
    for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.append(field.DataSet()->FieldByName(name.trimmed())->AsString());
    Variant result;
    const bool exists = Brokers->CheckValue(table, kind, result, VarArrayOf(values));
    // Kind "E" refuses a value that exists with error 000002, and "W" warns with 000005.
    if (exists && errorKind == QLatin1String("E")) {
        Brokers->ShowMsg(QStringLiteral("E"), QStringLiteral("000002"), {field.DisplayName()});
        Abort();
    }
    if (exists && errorKind == QLatin1String("W"))
        Brokers->ShowMsg(QStringLiteral("W"), QStringLiteral("000005"), {field.DisplayName()});
    // The result is true when the value was not found.
    return !exists;
}

} // namespace qrv
