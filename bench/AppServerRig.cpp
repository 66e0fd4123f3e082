/*
 * Builds fixtures for benchmarks of the application server. DemoAppServer owns a Storage, in a
 * temporary folder or under given settings, and opens its DEMO company database. MakeDocuments
 * generates head and line rows for the FCSTC and FCSTD tables; InsertDocuments writes them with
 * prepared statements in one transaction, DeleteYear removes them, and InsertDelta turns the same
 * documents into a dataset delta shaped by a provider's fields. ServerThread runs an ObjectServer
 * on its own thread and ConnectOverSocket reaches it over loopback. Median, Percentile and Sizes
 * summarise timings and read run sizes, while RunMain wraps one benchmark in a QCoreApplication
 * and reports its Exception.
 */
#include "bench/AppServerRig.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/StorageSettings.h"
#include "platform/appserver/Transaction.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>

namespace qrv::bench {

using namespace qrv::appserver;

namespace {

const QString kHead = QStringLiteral("FCSTC");
const QString kLine = QStringLiteral("FCSTD");

// Gives the SQL driver a null of the column's type: Numeric binds as a double null, Integer as a
// qlonglong null, any other type as a string null.
QVariant NullOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Numeric: return QVariant(QMetaType::fromType<double>());
    case ColumnType::Integer: return QVariant(QMetaType::fromType<qlonglong>());
    default: return QVariant(QMetaType::fromType<QString>());
    }
}

// Puts the named values in the table's column order; a column not named gets VarNull, and a name
// that is not a column is dropped.
QVariantList RowOf(const Table& table, const QHash<QString, QVariant>& named)
{
    QVariantList row;
    row.reserve(table.columns.size());
    for (const Column& c : table.columns)
        row.append(named.value(c.name, VarNull()));
    return row;
}

// One "?" per column, with the columns in table order, so rows from RowOf bind by position; three
// columns give "INSERT INTO t (A, B, C) VALUES (?, ?, ?)" with t from db.Table.
QString InsertSql(Database& db, const Table& table)
{
    QStringList marks;
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(db.Table(table.name), table.ColumnNames().join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

void BindAndRun(QSqlQuery& query, Database& db, const Table& table, const QVariantList& row)
{
    // Position i of the row pairs with column i of the table, so the row must have no more values
    // than the table has columns.
    for (qsizetype i = 0; i < row.size(); ++i)
        query.bindValue(int(i), VarIsNull(row[i]) ? NullOf(table.columns[i].type) : row[i]);
    db.Run(query);
}

// Lays the values out in the provider's field order, matching each field to a table column by name
// without regard to case; a dataset field takes a null value and an empty nested slot. rowId is
// shared by the caller and incremented here, so each row of one delta gets its own id.
dataset::DeltaRow InsertedRow(const std::vector<dataset::FieldDesc>& fields, const Table& table,
                              const QVariantList& values, quint32& rowId)
{
    dataset::DeltaRow row;
    row.rowId = rowId++;
    row.status = dataset::UpdateStatus::Inserted;
    int datasetColumns = 0;
    for (const dataset::FieldDesc& f : fields) {
        if (f.type == dataset::FieldType::DataSet) {
            ++datasetColumns;
            row.values.append(VarNull());
            continue;
        }
        qsizetype at = -1;
        for (qsizetype i = 0; i < table.columns.size() && at < 0; ++i)
            if (table.columns[i].name.compare(f.name, Qt::CaseInsensitive) == 0)
                at = i;
        row.values.append(at >= 0 ? values[at] : VarNull());
    }
    // One nested list per dataset field, in the order those fields appear.
    row.nested.assign(std::size_t(datasetColumns), {});
    return row;
}

} // namespace

// Throws when the temporary folder could not be made; the folder belongs to dir_, and the server
// classes are registered against this storage.
DemoAppServer::DemoAppServer()
{
    if (!dir_.isValid())
        throw Exception(QStringLiteral("cannot make a temporary folder"));
    StorageSettings settings;
    settings.dataFolder = dir_.filePath(QStringLiteral("data"));
    storage_ = std::make_shared<Storage>(settings);
    storage_->Initialise();
    RegisterServerClasses(storage_);
}

// Uses the given settings and, unlike the default constructor, registers no server classes.
DemoAppServer::DemoAppServer(const StorageSettings& settings)
{
    storage_ = std::make_shared<Storage>(settings);
    storage_->Initialise();
}

DemoAppServer::~DemoAppServer() = default;

QString DemoAppServer::DemoFile() const
{
    return storage_->DatabaseFile(QStringLiteral("DEMO"));
}

std::unique_ptr<Database> DemoAppServer::OpenDemo() const
{
    return storage_->OpenCompany(QStringLiteral("DEMO"));
}

// Any nonzero answer from Connect throws with that answer in the message.
void ConnectDemo(const Variant& server)
{
    const int answer = OleCall(server, QStringLiteral("Connect"),
                               {VarArrayOf({QStringLiteral("KTRV31"), QStringLiteral("DS"), QStringLiteral("DEMO"),
                                            QStringLiteral("DEMO"), true, false})})
                           .toInt();
    if (answer != 0)
        throw Exception(QStringLiteral("Connect answered %1").arg(answer));
}

Document MakeDocument(const Schema& schema, const QString& year, const QString& period, const QString& number,
                      const QString& kind, int lines)
{
    // A fixed creation stamp keeps every generated row the same from run to run.
    const QString created = QStringLiteral("20261212093000000");
    Document d;
    d.head =
        RowOf(schema.GetTable(kHead), {{QStringLiteral("TC001"), year},
                                       {QStringLiteral("TC002"), period},
                                       {QStringLiteral("TC003"), number},
                                       {QStringLiteral("TC004"), kind},
                                       {QStringLiteral("TC005"), QStringLiteral("RMB")},
                                       {QStringLiteral("TC007"), QStringLiteral("1")},
                                       {QStringLiteral("TC008"), QString::fromUtf8("基准测试合并报表 %1").arg(number)},
                                       {QStringLiteral("TC009"), QStringLiteral("1")},
                                       {QStringLiteral("CREATOR"), QStringLiteral("DS")},
                                       {QStringLiteral("USR_GROUP"), QStringLiteral("FIN")},
                                       {QStringLiteral("CREATE_DATE"), created},
                                       {QStringLiteral("FLAG"), 1.0}});
    const Table& line = schema.GetTable(kLine);
    d.lines.reserve(std::size_t(lines));
    // TD005 is the line number padded to four digits ("0001"), TD006 cycles through 1001 to 1200
    // and TD007 rises by 12.25 per line.
    for (int i = 0; i < lines; ++i)
        d.lines.push_back(
            RowOf(line, {{QStringLiteral("TD001"), year},
                         {QStringLiteral("TD002"), period},
                         {QStringLiteral("TD003"), number},
                         {QStringLiteral("TD004"), kind},
                         {QStringLiteral("TD005"), QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                         {QStringLiteral("TD006"), QString::number(1001 + i % 200)},
                         {QStringLiteral("TD007"), 1000.0 + i * 12.25},
                         {QStringLiteral("TD008"), QString::fromUtf8("合并项目%1").arg(i + 1)},
                         {QStringLiteral("TD009"), QStringLiteral("N")},
                         {QStringLiteral("CREATOR"), QStringLiteral("DS")},
                         {QStringLiteral("USR_GROUP"), QStringLiteral("FIN")},
                         {QStringLiteral("CREATE_DATE"), created},
                         {QStringLiteral("FLAG"), 1.0}}));
    return d;
}

std::vector<Document> MakeDocuments(const appserver::Schema& schema, const QString& year, int lines, int perDocument)
{
    std::vector<Document> documents;
    // Rounds up and spreads the lines so document sizes differ by at most one: 10 lines at 4 per
    // document give count 3 and sizes 4, 3, 3, numbered "000001" to "000003".
    const int count = (lines + perDocument - 1) / perDocument;
    for (int i = 0; i < count; ++i)
        documents.push_back(MakeDocument(schema, year, QStringLiteral("12"),
                                         QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), QStringLiteral("1"),
                                         lines / count + (i < lines % count ? 1 : 0)));
    return documents;
}

void InsertDocuments(Database& db, const std::vector<Document>& documents)
{
    const Table& head = db.GetSchema().GetTable(kHead);
    const Table& line = db.GetSchema().GetTable(kLine);
    // Heads and lines go in one transaction; each statement is prepared once, rebound for every
    // row, and finished before the commit.
    Transaction transaction(db);
    QSqlQuery insertHead = db.Prepare(InsertSql(db, head));
    QSqlQuery insertLine = db.Prepare(InsertSql(db, line));
    for (const Document& d : documents) {
        BindAndRun(insertHead, db, head, d.head);
        for (const QVariantList& l : d.lines)
            BindAndRun(insertLine, db, line, l);
    }
    insertHead.finish();
    insertLine.finish();
    transaction.Commit();
}

void DeleteYear(Database& db, const QString& year)
{
    Transaction transaction(db);
    // Lines are deleted before heads, both by year and inside one transaction.
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE TD001 = ?").arg(db.Table(kLine)), {year}).finish();
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE TC001 = ?").arg(db.Table(kHead)), {year}).finish();
    transaction.Commit();
}

dataset::Delta InsertDelta(const std::vector<dataset::FieldDesc>& fields, const Schema& schema,
                           const std::vector<Document>& documents)
{
    const Table& head = schema.GetTable(kHead);
    const Table& line = schema.GetTable(kLine);
    // body counts the dataset fields before qryBody, which is qryBody's index into the nested
    // slots that InsertedRow allocates one per dataset field.
    std::size_t body = 0;
    const std::vector<dataset::FieldDesc>* lineFields = nullptr;
    for (const dataset::FieldDesc& f : fields) {
        if (f.type != dataset::FieldType::DataSet)
            continue;
        if (f.name.compare(QLatin1String("qryBody"), Qt::CaseInsensitive) == 0) {
            lineFields = &f.fields;
            break;
        }
        ++body;
    }
    if (!lineFields)
        throw Exception(QStringLiteral("the provider's fields have no qryBody"));
    dataset::Delta delta;
    delta.fields = fields;
    quint32 rowId = 1;
    for (const Document& d : documents) {
        dataset::DeltaRow row = InsertedRow(fields, head, d.head, rowId);
        for (const QVariantList& l : d.lines)
            row.nested[body].push_back(InsertedRow(*lineFields, line, l, rowId));
        delta.rows.push_back(std::move(row));
    }
    return delta;
}

ServerThread::ServerThread()
{
    // context_ moves to the thread before it starts, so the lambda runs there while the caller
    // waits through BlockingQueuedConnection; port_ is therefore set by the time the constructor
    // returns.
    context_.moveToThread(&thread_);
    thread_.start();
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        &context_,
        [&] {
            try {
                transport::ServerOptions options;
                // The server creates only RemoteDataModule objects for its clients.
                options.allowedProgIds = {RemoteDataModule::ProgId()};
                server_ = std::make_unique<transport::ObjectServer>(options);
                server_->Listen();
                port_ = server_->Port();
            } catch (...) {
                failure = std::current_exception();
                server_.reset();
            }
        },
        Qt::BlockingQueuedConnection);
    // A failure caught on the server thread is rethrown on the caller's thread once that thread
    // has stopped.
    if (failure) {
        thread_.quit();
        thread_.wait();
        std::rethrow_exception(failure);
    }
}

SocketClient ConnectOverSocket(quint16 port)
{
    transport::SocketConnection::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    SocketClient client;
    // Connects over loopback, creates the remote data module and logs it in to DEMO; the returned
    // client holds both the connection and the object.
    client.connection = transport::SocketConnection::Open(options);
    client.server = client.connection->CreateObject(appserver::RemoteDataModule::ProgId());
    ConnectDemo(client.server);
    return client;
}

int RunMain(int argc, char** argv, const char* name, int (*run)(int argc, char** argv))
{
    // The application object lives for the whole run; only Exception is caught and reported under
    // the given name, giving exit code 1, and other exceptions pass through.
    QCoreApplication app(argc, argv);
    try {
        return run(argc, argv);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.Message().toUtf8().constData());
    }
    return 1;
}

ServerThread::~ServerThread()
{
    // Sessions release their modules, and with them their connections, before the storage goes.
    QMetaObject::invokeMethod(
        &context_, [&] { server_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Works on a sorted copy; an even count averages the middle two, so {1, 2, 3, 4} gives 2.5,
    // and an empty list gives 0.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: share 0.9 over 10 values gives rank 9, the ninth smallest; the clamp makes
    // share 0 give the smallest and a share above 1 give the largest.
    const auto rank = std::size_t(std::ceil(share * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::vector<int> Sizes(int argc, char** argv, std::vector<int> fallback)
{
    std::vector<int> sizes;
    // Arguments after the program name that parse as positive integers become sizes, the rest are
    // skipped: "abc 50 -3 200" gives {50, 200}; with none, the fallback is returned.
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int n = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (ok && n > 0)
            sizes.push_back(n);
    }
    return sizes.empty() ? fallback : sizes;
}

} // namespace qrv::bench
