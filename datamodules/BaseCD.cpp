/*
 * Builds the head dataset cdsMain and the colour dataset cdsMainColor on the MIDAS connection and
 * routes cdsMain's events to the member handlers, which reach the form only through
 * Brokers->Owner. After the connection, OpenData reads the table, key and select statements from
 * the server values, opens cdsMain and then tries cdsMainColor. The select statements are cut into
 * the select lists and join clause the query dialog uses, and the user's number settings document
 * is read into the four number switches.
 */
#include "datamodules/BaseCD.h"

#include "datamodules/KnlBase.h"
#include "datamodules/SocketConnection.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "runtime/OwnerForm.h"
#include "server/Brokers.h"

#include <QXmlStreamReader>

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSource;

namespace {

// Serves both as the root element the settings document must have and as the setting name asked of
// GetUserDefine.
const QString kNumberSettings = QStringLiteral("NumberFieldsSetting");

// The text behind the first comma, the whole text when it has none.
QString WithoutFirstItem(const QString& text)
{
    // indexOf gives -1 without a comma, so mid starts at 0; "A,B,C" gives "B,C".
    return text.mid(text.indexOf(QLatin1Char(',')) + 1);
}

// The match is case-sensitive, so callers upper-case first: "A.X AS Y" becomes "A.X Y".
QString WithoutAs(const QString& text)
{
    return QString(text.trimmed()).replace(QStringLiteral(" AS "), QStringLiteral(" ")).trimmed();
}

// Where the select list of a statement ends: the first FROM outside parentheses, else the first FROM at all.
qsizetype MainFrom(const QString& upper)
{
    // Depth counts open parentheses, so in "SELECT (SELECT X FROM T) FROM U" the FROM inside the
    // subquery is passed over and the second one is returned.
    int depth = 0;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const QChar c = upper.at(i);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && QStringView(upper).mid(i, 4) == QLatin1String("FROM"))
            return i;
    }
    // Reached only when no FROM sits at depth zero; gives -1 when there is no FROM at all.
    return upper.indexOf(QLatin1String("FROM"));
}

} // namespace

// Only names already keyed in switches count, and the first element of a name wins; any text but
// "True" reads as false. Results go into switches only after the whole document parsed without
// error, so a broken document changes nothing.
bool ReadNumberSettings(const QString& xml, QMap<QString, bool>& switches)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != kNumberSettings)
        return false;
    QMap<QString, bool> found;
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (switches.contains(name) && !found.contains(name))
            found.insert(name, text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    }
    if (reader.hasError())
        return false;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        switches[it.key()] = it.value();
    return true;
}

// Both datasets start with packets of 20 rows; OpenData replaces that with the broker's maximum.
// The handlers capture this, and the datasets are children of this data module.
TdmBase::TdmBase(QObject* owner) : TdmRadical(owner)
{
    setObjectName(QStringLiteral("dmBase"));
    cdsMain = new ClientDataSet(this);
    cdsMain->setObjectName(QStringLiteral("cdsMain"));
    cdsMain->SetRemoteServer(MIDAS);
    cdsMain->SetFetchOnDemand(false);
    cdsMain->SetPacketRecords(20);
    cdsMain->BeforeOpen = [this](ClientDataSet& ds) { cdsMainBeforeOpen(ds); };
    cdsMain->AfterOpen = [this](ClientDataSet& ds) { cdsMainAfterOpen(ds); };
    cdsMain->AfterEdit = [this](ClientDataSet& ds) { cdsMainAfterEdit(ds); };
    cdsMain->BeforePost = [this](ClientDataSet& ds) { cdsMainBeforePost(ds); };
    cdsMain->BeforeScroll = [this](ClientDataSet& ds) { cdsMainBeforeScroll(ds); };
    cdsMain->AfterScroll = [this](ClientDataSet& ds) { cdsMainAfterScroll(ds); };
    cdsMain->OnNewRecord = [this](ClientDataSet& ds) { cdsMainNewRecord(ds); };
    dsMain = new DataSource(this);
    dsMain->setObjectName(QStringLiteral("dsMain"));
    dsMain->SetDataSet(cdsMain);

    cdsMainColor = new ClientDataSet(this);
    cdsMainColor->setObjectName(QStringLiteral("cdsMainColor"));
    cdsMainColor->SetRemoteServer(MIDAS);
    cdsMainColor->SetFetchOnDemand(false);
    cdsMainColor->SetPacketRecords(20);
    dsMainColor = new DataSource(this);
    dsMainColor->setObjectName(QStringLiteral("dsMainColor"));
}

// findChildren also finds datasets a derived module adds, and every one is closed before the
// connection is.
TdmBase::~TdmBase()
{
    for (ClientDataSet* dataSet : findChildren<ClientDataSet*>())
        dataSet->Close();
    if (MIDAS->Connected())
        MIDAS->Close();
}

// Empty when there is no broker.
QString TdmBase::serverValue(const QString& name) const
{
    return Brokers ? Brokers->ServerValue(name) : QString();
}

void TdmBase::SetKeyFields(const QString& keyFields)
{
    // A list equal but for case keeps the held spelling: "ab" after "AB" leaves "AB".
    if (keyFields_.compare(keyFields, Qt::CaseInsensitive) != 0)
        keyFields_ = keyFields;
}

void TdmBase::AfterConnect()
{
    // The base class's connect work runs before any dataset opens.
    TdmRadical::AfterConnect();
    OpenData();
}

bool TdmBase::OpenData()
{
    // Without a broker both datasets get a packet count of 0.
    const int packet = Brokers ? Brokers->GetMaxRecord() : 0;
    cdsMain->SetPacketRecords(packet);
    MainTable = serverValue(QStringLiteral("M11_TABLE"));
    SetKeyFields(serverValue(QStringLiteral("M11_KEY")));
    const QString joined = Brokers ? Brokers->GetSysValue(QStringLiteral("SYS150")) : QString();
    // When SYS150 does not start with 'Y', the select lists and join clause keep their earlier
    // values.
    if (joined.startsWith(QLatin1Char('Y'))) {
        ParseMainSelect(serverValue(QStringLiteral("M11_SELECT")));
        ParseDetailSelect(serverValue(QStringLiteral("D11_SELECT")));
    }
    cdsMain->Open();
    SetAuditLabels(*cdsMain);
    // The result reflects cdsMain alone; a failure of the colour dataset below never changes it.
    const bool opened = cdsMain->Active();

    // Without colour conditions the document is only shown plainly.
    try {
        cdsMainColor->SetPacketRecords(packet);
        cdsMainColor->SetRemoteServer(MIDAS);
        cdsMainColor->SetProviderName(QStringLiteral("pvdColor"));
        cdsMainColor->Open();
    } catch (const std::exception&) {
    }
    return opened;
}

bool TdmBase::IsLocalServer() const
{
    return MIDAS->Address() == QLatin1String("127.0.0.1");
}

void TdmBase::SetAuditFieldsVisible(bool visible)
{
    ShowAuditFields(*cdsMain, visible);
}

void TdmBase::ParseMainSelect(const QString& select)
{
    // The first item, "SELECT" and the first column, is dropped: "SELECT K, A.X AS Y, B FROM T"
    // gives " A.X AS Y, B " before the FROM, then "A.X Y, B".
    const QString list = WithoutFirstItem(select.toUpper());
    const qsizetype from = list.indexOf(QLatin1String("FROM"));
    MainSelectList = WithoutAs(from < 0 ? QString() : list.left(from));
}

void TdmBase::ParseDetailSelect(const QString& select)
{
    const QString upper = select.toUpper();
    const qsizetype from = MainFrom(upper);
    // Here AS is removed before the first item is dropped; "SELECT K, A.X FROM ..." gives " A.X".
    DetailSelectList = WithoutFirstItem(WithoutAs(from < 0 ? QString() : upper.left(from)));

    // The joins of the body's statement, in the letter case they were written in.
    const qsizetype behind = (from < 0 ? 0 : from + 1) + 3;
    const QString tables = upper.mid(behind).trimmed();
    qsizetype join = -1;
    for (const char* word : {"LEFT", "RIGHT", "INNER"}) {
        const qsizetype at = tables.indexOf(QLatin1String(word));
        if (at >= 0 && (join < 0 || at < join))
            join = at;
    }
    if (join < 0) {
        DetailJoinClause.clear();
        return;
    }
    qsizetype where = tables.indexOf(QLatin1String("WHERE"));
    if (where < 0)
        where = tables.size();
    const QString written = select.mid(behind).trimmed();
    // For "... FROM t a left join u b on a.k=b.k where a.z=1" the clause is " left join u b on
    // a.k=b.k ", cut from the original text at the offsets found in the upper-cased copy.
    DetailJoinClause = QLatin1Char(' ') + written.mid(join, where - join);
}

void TdmBase::LoadNumberFieldsSetting()
{
    if (!Brokers)
        return;
    // Seeded with the current values, so an element missing from the document leaves its switch as
    // it is.
    QMap<QString, bool> switches{{QStringLiteral("QuantityFieldAutoZero"), QuantityFieldAutoZero},
                                 {QStringLiteral("QuantityFieldThousand"), QuantityFieldThousand},
                                 {QStringLiteral("MoneyFieldAutoZero"), MoneyFieldAutoZero},
                                 {QStringLiteral("MoneyFieldThousand"), MoneyFieldThousand}};
    // The settings only change how numbers look: without them the switches stay as they are.
    try {
        const QString xml = VarToStr(Brokers->CallCounter(
            QStringLiteral("GetUserDefine"),
            VarArrayOf({Brokers->CompanyID, Brokers->UserID, Brokers->ProgramID, kNumberSettings})));
        // An empty reply or a document ReadNumberSettings rejects leaves all four switches
        // unchanged.
        if (xml.trimmed().isEmpty() || !ReadNumberSettings(xml, switches))
            return;
    } catch (const std::exception&) {
        return;
    }
    QuantityFieldAutoZero = switches.value(QStringLiteral("QuantityFieldAutoZero"));
    QuantityFieldThousand = switches.value(QStringLiteral("QuantityFieldThousand"));
    MoneyFieldAutoZero = switches.value(QStringLiteral("MoneyFieldAutoZero"));
    MoneyFieldThousand = switches.value(QStringLiteral("MoneyFieldThousand"));
}

void TdmBase::cdsMainBeforeOpen(ClientDataSet& /*dataSet*/) {}

void TdmBase::cdsMainAfterOpen(ClientDataSet& /*dataSet*/)
{
    // The field decimals are applied before the row count is asked for.
    ApplyAllCurrencyDigits();
    // Rows made on the client have no server to count them.
    if (VarIsDispatch(AppServer))
        TotalRecordCount = VarToInt(OleCall(AppServer, QStringLiteral("GetRecCount")));
}

void TdmBase::cdsMainAfterEdit(ClientDataSet& dataSet)
{
    TOwnerForm* form = Brokers ? Brokers->Owner : nullptr;
    // Audit fields are stamped on edit only in Modify mode; without a form nothing is stamped.
    if (form && form->EditMode() == TEditMode::Modify)
        StampAudit(dataSet);
}

void TdmBase::cdsMainBeforePost(ClientDataSet& dataSet)
{
    TOwnerForm* form = Brokers ? Brokers->Owner : nullptr;
    // The form has told the user why.
    if (form && !form->CheckBeforeSave(dataSet))
        Abort();
}

void TdmBase::cdsMainBeforeScroll(ClientDataSet& dataSet)
{
    // dsMain is passed so the fetch can work through the head's data source.
    if (FetchOnScroll)
        FetchMoreOnDemand(dataSet, dsMain);
}

void TdmBase::cdsMainAfterScroll(ClientDataSet& dataSet)
{
    TOwnerForm* form = Brokers ? Brokers->Owner : nullptr;
    if (!form)
        return;
    // What the form shows about the record must not keep the user from moving on.
    try {
        form->RecordScrolled(dataSet);
    } catch (const std::exception&) {
    }
}

// FillNullFields runs last, after the audit stamp and InitNewRecord have set their values.
void TdmBase::cdsMainNewRecord(ClientDataSet& dataSet)
{
    StampAudit(dataSet);
    InitNewRecord();
    FillNullFields(dataSet);
}

} // namespace qrv
