// Saving N new lines (one document, or several of 5,000 lines) through pvdMain against the engine's own C API saving
// the same rows into the same file: sqlite3 prepared statements in one transaction, with the pragmas the server's
// connection has (foreign keys on, the system database attached, WAL, the default synchronous). On the
// provider's side: the provider alone, the client's way to it in this process (a local RAZIZ01A.Class1
// through its AS_ methods) and over a loopback socket to an ObjectServer on its own thread. The QtSql
// hand-written insert the bench used to compare with is printed for reference.
//
// On PostgreSQL (a private cluster, as the tests start one) the provider against libpq sending the same
// rows as prepared statements in pipeline mode, in one transaction.
//
// provider_apply_bench [lines ...=500 5000 50000] [--runs=N] [--no-pg]
// A line number has four digits, so more than 5,000 lines are saved as documents of 5,000 lines in one apply.
// Every side is timed in turn, N times (fewer for large sizes); the best run of each counts. Thread CPU
// time excludes disk waits; the socket side is timed in process CPU (client and server thread together).
// The last line is the CPU ratio of the provider to raw sqlite3 at the first size.

#include "bench/AppServerRig.h"
#include "bench/RawSqlite.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ModuleProviders.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Schema.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/DispatchProvider.h"
#include "platform/transport/SocketConnection.h"
#ifdef QRV_BENCH_PG
#include "tests/support/PgCluster.h"
#endif

#include <QCoreApplication>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace qrv;
using namespace qrv::appserver;
using qrv::bench::InsertSql;
using qrv::bench::RawOf;
using qrv::bench::RawRow;
using qrv::bench::RawSqlite;

namespace {

constexpr double kLimit = 1.5;
constexpr int kLinesPerDocument = 5000;
const QString kYear = QStringLiteral("2101");

using Clock = std::chrono::steady_clock;

struct Figure {
    double wall = 1e300;
    double cpu = 1e300;     // thread
    double process = 1e300; // all threads of the process

    void Take(double w, double c, double p)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
        process = std::min(process, p);
    }
};

// One side of the comparison: saves the documents once; the check and the clean-up are not timed.
struct Side {
    const char* name;
    std::function<void()> save;
    Figure figure;
};

[[noreturn]] void Fail(const QString& why)
{
    throw Exception(why);
}

// The limit on PostgreSQL: libpq, the rows as prepared statements in pipeline mode, one transaction.
class RawLibpq {
public:
    RawLibpq(const std::string& conninfo, const QString& schemaName, const Schema& schema)
    {
        conn_ = PQconnectdb(conninfo.c_str());
        if (PQstatus(conn_) != CONNECTION_OK)
            Fail(QStringLiteral("libpq: %1").arg(QString::fromUtf8(PQerrorMessage(conn_))));
        command(("SET search_path = " + schemaName.toStdString() + ", qrv_sys").c_str());
        prepare("head", InsertSql(schema.GetTable(QStringLiteral("FCSTC")), true));
        prepare("line", InsertSql(schema.GetTable(QStringLiteral("FCSTD")), true));
    }
    ~RawLibpq() { PQfinish(conn_); }

    void Save(const std::vector<bench::Document>& documents)
    {
        if (PQenterPipelineMode(conn_) != 1)
            Fail(QStringLiteral("libpq: no pipeline mode"));
        error_.clear();
        // A sync every so many rows keeps the answers waiting in the socket few, so neither side blocks.
        constexpr int kPerSync = 1000;
        send(nullptr, {});
        for (const bench::Document& d : documents) {
            send("head", d.head);
            for (const QVariantList& l : d.lines) {
                if (pending_ == kPerSync)
                    syncAndRead();
                send("line", l);
            }
        }
        send(nullptr, {});
        syncAndRead();
        PQexitPipelineMode(conn_);
        if (!error_.isEmpty())
            Fail(QStringLiteral("libpq: %1").arg(error_));
    }

private:
    void command(const char* sql)
    {
        PGresult* r = PQexec(conn_, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            Fail(QStringLiteral("libpq: %1").arg(QString::fromUtf8(PQerrorMessage(conn_))));
    }
    void prepare(const char* name, const std::string& sql)
    {
        PGresult* r = PQprepare(conn_, name, sql.c_str(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            Fail(QStringLiteral("libpq: %1").arg(QString::fromUtf8(PQerrorMessage(conn_))));
    }

    // Without a name: BEGIN first, COMMIT after the rows.
    void send(const char* name, const QVariantList& values)
    {
        int sent = 0;
        if (!name) {
            sent = PQsendQueryParams(conn_, began_ ? "COMMIT" : "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
            began_ = !began_;
        } else {
            const RawRow r = RawOf(values);
            std::vector<const char*> params(r.texts.size());
            for (std::size_t i = 0; i < params.size(); ++i)
                params[i] = r.isNull[i] ? nullptr : r.texts[i].c_str();
            sent = PQsendQueryPrepared(conn_, name, int(params.size()), params.data(), nullptr, nullptr, 0);
        }
        if (sent != 1)
            Fail(QStringLiteral("libpq: %1").arg(QString::fromUtf8(PQerrorMessage(conn_))));
        ++pending_;
    }
    void syncAndRead()
    {
        if (PQpipelineSync(conn_) != 1)
            Fail(QStringLiteral("libpq: %1").arg(QString::fromUtf8(PQerrorMessage(conn_))));
        for (; pending_ > 0; --pending_)
            for (PGresult* r = PQgetResult(conn_); r; r = PQgetResult(conn_)) {
                if (PQresultStatus(r) == PGRES_FATAL_ERROR && error_.isEmpty())
                    error_ = QString::fromUtf8(PQresultErrorMessage(r));
                PQclear(r);
            }
        PGresult* sync = PQgetResult(conn_);
        const bool ok = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (!ok)
            Fail(QStringLiteral("libpq: the pipeline lost its step"));
    }

    PGconn* conn_ = nullptr;
    int pending_ = 0;
    bool began_ = false;
    QString error_;
};

// Every side saves the same documents into the same company; after each save the rows are counted and removed.
void Measure(std::vector<Side>& sides, Database& db, int documents, int lines, int runs)
{
    const auto check = [&](const char* what) {
        const int heads =
            db.SelectValue(
                  QStringLiteral("SELECT count(*) FROM %1 WHERE TC001 = ?").arg(db.Table(QStringLiteral("FCSTC"))),
                  {kYear})
                .toInt();
        const int stored =
            db.SelectValue(
                  QStringLiteral("SELECT count(*) FROM %1 WHERE TD001 = ?").arg(db.Table(QStringLiteral("FCSTD"))),
                  {kYear})
                .toInt();
        if (heads != documents || stored != lines)
            Fail(QStringLiteral("%1 stored %2 heads and %3 lines")
                     .arg(QString::fromLatin1(what))
                     .arg(heads)
                     .arg(stored));
        bench::DeleteYear(db, kYear);
    };
    // Runs alternate so that all sides see the same load on the machine.
    for (int run = 0; run < runs + 1; ++run) {
        for (Side& side : sides) {
            const double cpu = bench::ThreadCpuMs();
            const double process = bench::ProcessCpuMs();
            const auto start = Clock::now();
            side.save();
            const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double c = bench::ThreadCpuMs() - cpu;
            const double p = bench::ProcessCpuMs() - process;
            check(side.name);
            if (run > 0) // the first run warms caches and prepares statements
                side.figure.Take(wall, c, p);
        }
    }
}

void Print(const char* engine, const std::vector<Side>& sides, int lines)
{
    const Figure& limit = sides.front().figure;
    for (const Side& s : sides)
        std::printf("provider apply %s %6d lines: %-28s wall %8.2f ms  cpu %8.2f ms (%6.2f us/line, %5.2fx)  "
                    "process cpu %8.2f ms (%5.2fx)\n",
                    engine, lines, s.name, s.figure.wall, s.figure.cpu, 1000.0 * s.figure.cpu / lines,
                    s.figure.cpu / limit.cpu, s.figure.process, s.figure.process / limit.process);
}

dataset::ApplyResult Applied(dataset::Provider& p, const dataset::Delta& delta)
{
    const dataset::ApplyResult r = p.ApplyUpdates(delta, 0);
    if (!r.committed || !r.errors.empty())
        Fail(QStringLiteral("refused: %1")
                 .arg(r.errors.empty() ? QStringLiteral("not committed") : r.errors.front().message));
    return r;
}

int Run(int argc, char** argv)
{
    int runs = 7;
    bool pg = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        if (std::strcmp(argv[i], "--no-pg") == 0)
            pg = false;
    }
    const std::vector<int> sizes = bench::Sizes(argc, argv, {500, 5000, 50000});

    bench::DemoAppServer demo;
    std::unique_ptr<Database> db = demo.OpenDemo();
    const Schema& schema = db->GetSchema();

    // The client's way in this process: a local automation object reached through its AS_ methods.
    const Variant local = CreateOleObject(RemoteDataModule::ProgId());
    bench::ConnectDemo(local);
    dataset::AppServerProviders localProviders(local);
    dataset::Provider& viaLocal = *localProviders.FindProvider(QStringLiteral("pvdMain"));
    // Over the socket, to a server on its own thread.
    bench::ServerThread server;
    const bench::SocketClient client = bench::ConnectOverSocket(server.Port());
    dataset::AppServerProviders remoteProviders(client.server);
    dataset::Provider& viaSocket = *remoteProviders.FindProvider(QStringLiteral("pvdMain"));
    // The provider alone.
    auto module = std::make_shared<RemoteDataModule>(demo.GetStorage());
    bench::ConnectDemo(VarFromDispatch(module));
    std::unique_ptr<dataset::Provider> direct = MakeModuleProvider(*module, QStringLiteral("pvdMain"));
    const std::vector<dataset::FieldDesc> fields = direct->GetRecords({0, true, true}).fields;

    RawSqlite raw(demo.DemoFile(), demo.GetStorage()->DatabaseFile(QStringLiteral("QRVSYS")), schema);

    double firstRatio = 0;
    int firstSize = 0;
    for (int lines : sizes) {
        const std::vector<bench::Document> documents = bench::MakeDocuments(schema, kYear, lines, kLinesPerDocument);
        const dataset::Delta delta = bench::InsertDelta(fields, schema, documents);
        const int n = std::max(2, runs * 500 / std::max(500, lines));
        std::vector<Side> sides = {
            {"raw sqlite3", [&] { raw.Save(documents); }, {}},
            {"provider", [&] { Applied(*direct, delta); }, {}},
            {"pvdMain via AS_ in process", [&] { Applied(viaLocal, delta); }, {}},
            {"pvdMain over the socket", [&] { Applied(viaSocket, delta); }, {}},
            {"QtSql hand-written", [&] { bench::InsertDocuments(*db, documents); }, {}},
        };
        Measure(sides, *db, int(documents.size()), lines, n);
        Print("sqlite", sides, lines);
        if (firstSize == 0) {
            firstSize = lines;
            firstRatio = sides[1].figure.cpu / sides[0].figure.cpu;
        }
    }

    if (!pg) {
        std::printf("provider apply: PostgreSQL not measured (--no-pg)\n");
    } else {
#ifdef QRV_BENCH_PG
        test::PgCluster& cluster = test::PgCluster::Shared();
        if (!cluster.Available() || !cluster.Running()) {
            std::printf("provider apply: PostgreSQL NOT MEASURED: %s\n",
                        (cluster.Available() ? cluster.Error() : cluster.WhyUnavailable()).toUtf8().constData());
        } else {
            StorageSettings settings;
            settings.kind = DbKind::PostgreSQL;
            settings.host = cluster.Host();
            settings.port = cluster.Port();
            settings.userName = cluster.ServerUser();
            settings.databaseName = cluster.NewDatabaseName();
            bench::DemoAppServer pgDemo(settings);
            std::unique_ptr<Database> pgDb = pgDemo.OpenDemo();
            auto pgModule = std::make_shared<RemoteDataModule>(pgDemo.GetStorage());
            bench::ConnectDemo(VarFromDispatch(pgModule));
            std::unique_ptr<dataset::Provider> pgProvider = MakeModuleProvider(*pgModule, QStringLiteral("pvdMain"));
            const std::vector<dataset::FieldDesc> pgFields = pgProvider->GetRecords({0, true, true}).fields;
            RawLibpq rawPg(QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                               .arg(settings.host)
                               .arg(settings.port)
                               .arg(settings.userName, settings.databaseName)
                               .toStdString(),
                           pgDb->Dialect().CompanyQualifier(), schema);
            for (int lines : sizes) {
                const std::vector<bench::Document> documents =
                    bench::MakeDocuments(schema, kYear, lines, kLinesPerDocument);
                const dataset::Delta delta = bench::InsertDelta(pgFields, schema, documents);
                std::vector<Side> sides = {
                    {"raw libpq pipeline", [&] { rawPg.Save(documents); }, {}},
                    {"provider", [&] { Applied(*pgProvider, delta); }, {}},
                };
                Measure(sides, *pgDb, int(documents.size()), lines, std::max(2, runs * 500 / std::max(500, lines)));
                Print("pg    ", sides, lines);
                std::printf("provider apply pg     %6d lines: provider/libpq wall %.2fx (the server's CPU is not "
                            "in these figures)\n",
                            lines, sides[1].figure.wall / sides[0].figure.wall);
            }
        }
#else
        std::printf(
            "provider apply: PostgreSQL NOT MEASURED: built without GoogleTest (the cluster helper needs it)\n");
#endif
    }
    std::printf("RESULT provider/sqlite3 cpu %.2fx at %d lines (limit %.1fx) %s\n", firstRatio, firstSize, kLimit,
                firstRatio <= kLimit ? "OK" : "OVER");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return qrv::bench::RunMain(argc, argv, "provider apply", Run);
}
