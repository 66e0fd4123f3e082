// Twenty clients, each on its own socket connection and remote data module, saving new documents
// (a head and 20 lines) through AS_ApplyUpdates at the same time; afterwards the database must hold
// exactly the documents the clients were told were saved, each with all its lines.
//
// Beside the figure: the same save with one client (what the concurrency adds or costs) and the CPU
// ceiling, the same twenty clients in a child process where every disk sync returns at once (fsync and
// fdatasync are replaced in this program and do nothing there), so the figure is not only the disk's.
//
// concurrent_save_bench [--seconds N] [--clients N] [--edits]
//
// With --edits the twenty clients instead read one line of one document, add 1 to its amount and
// save, over and over, through client datasets that never touch FLAG; afterwards the amount must
// have grown by exactly the number of saves the clients were told succeeded.

#include "bench/AppServerRig.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DispatchProvider.h"
#include "platform/transport/SocketConnection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>

using namespace qrv;
using namespace qrv::appserver;

namespace {

// Set from --clients and read by RunEdits and Run; Save takes its own count instead, so the
// one-writer run can use 1 while this stays at 20.
int gClients = 20;
// Lines per document; after the run Save counts every stored head's lines and flags any head with
// a different count as incomplete.
constexpr int kLines = 20;
// A busy save is tried at most kBusyRetries + 1 times: attempts 0 to 20, then the document is
// given up.
constexpr int kBusyRetries = 20;
// Distinct years keep each client's document numbers apart, so the check can tell whose each
// stored head is; client 3 writes year 3003.
constexpr int kFirstYear = 3000; // client c saves in year 3000 + c

using Clock = std::chrono::steady_clock;

// Set in the child that measures the CPU ceiling only.
bool gSyncIsNoop = false;

// One per client thread; each thread writes only its own element, and the main thread reads them
// only after every thread has been waited for.
struct ClientResult {
    QSet<QString> saved; // TC003 of every document the server said it stored
    // Milliseconds from the first attempt to the acknowledged answer, so time spent on busy
    // retries is included.
    std::vector<double> latencyMs;
    int busyRetries = 0;
    int busyGivenUp = 0;
    // Answers that came back uncommitted or with errors; Save fails the run on any.
    int refused = 0;
    QString failure; // anything that stopped the client
};

// Decided by the message text alone: "locked" or "busy" anywhere, in any case.
bool IsBusy(const Exception& e)
{
    const QString m = e.Message();
    return m.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
           m.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

// A client's own connection with its remote data module, connected to the demo company.
std::pair<std::shared_ptr<transport::SocketConnection>, Variant> OpenModule(quint16 port)
{
    // A new socket connection per call; the connection is returned with the module so the caller
    // holds both for as long as it uses the module.
    transport::SocketConnection::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    std::shared_ptr<transport::SocketConnection> connection = transport::SocketConnection::Open(options);
    const Variant server = connection->CreateObject(RemoteDataModule::ProgId());
    bench::ConnectDemo(server);
    return {connection, server};
}

void RunClient(int client, quint16 port, const std::vector<dataset::FieldDesc>& fields, const Schema& schema,
               Clock::time_point until, ClientResult& result)
{
    try {
        const auto [connection, server] = OpenModule(port);
        const QString year = QString::number(kFirstYear + client);
        // The deadline is checked only before a new document, so a save under way finishes after
        // `until`.
        for (int n = 1; Clock::now() < until; ++n) {
            // Six digits, zero-padded: n = 7 gives "000007"; n only grows, so no client reuses a
            // number.
            const QString number = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
            // One document per delta, encoded once and resent unchanged on every busy retry.
            const QByteArray delta = bench::InsertDelta(fields, schema,
                                                        {bench::MakeDocument(schema, year, QStringLiteral("01"), number,
                                                                             QStringLiteral("1"), kLines)})
                                         .toCbor();
            const auto start = Clock::now();
            for (int attempt = 0;; ++attempt) {
                try {
                    const dataset::ApplyResult r = dataset::ApplyResult::fromCbor(
                        OleCall(server, QStringLiteral("AS_ApplyUpdates"), {QStringLiteral("pvdMain"), delta, 0})
                            .toByteArray());
                    // Only this case counts as told saved; it is the set the database is checked
                    // against.
                    if (r.committed && r.errors.empty()) {
                        result.saved.insert(number);
                        result.latencyMs.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    } else {
                        ++result.refused;
                    }
                    break;
                } catch (const Exception& e) {
                    // Any other error leaves the retry loop and the client, and ends up in
                    // `failure`.
                    if (!IsBusy(e))
                        throw;
                    // Reached on the 21st busy failure; the number is skipped, not recorded as
                    // saved, and the client goes on with n + 1.
                    if (attempt == kBusyRetries) {
                        ++result.busyGivenUp;
                        break;
                    }
                    ++result.busyRetries;
                }
            }
        }
    } catch (const Exception& e) {
        // A failure stops only this client; the others run on, and Save marks the run wrong.
        result.failure = e.Message();
    } catch (const std::exception& e) {
        result.failure = QString::fromLocal8Bit(e.what());
    }
}

// Key of the single document all edit clients change; amountSql in RunEdits selects its lines by
// the same four values.
const char* kEditedDocument =
    "FCSTC.TC001 = '2023' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01' and FCSTC.TC004 = '1'";

struct EditResult {
    int acknowledged = 0;
    int refused = 0;
    QString failure;
};

// Read, add one, save; a refused save is read again and redone, as a user would.
void RunEditClient(quint16 port, Clock::time_point until, EditResult& result)
{
    try {
        const auto [connection, server] = OpenModule(port);
        dataset::AppServerProviders providers(server);
        QObject owner;
        // Both datasets are children of `owner`, so they are destroyed with it when the try block
        // is left, normally or by an exception.
        auto* head = new dataset::ClientDataSet(&owner);
        head->SetRemoteServer(&providers);
        head->SetProviderName(QStringLiteral("pvdMain"));
        auto* body = new dataset::ClientDataSet(&owner);
        // Each pass closes and reopens the head, so every edit starts from what is stored now,
        // including other clients' saves.
        while (Clock::now() < until) {
            head->Close();
            head->DataRequest(VarArrayOf({QString::fromLatin1(kEditedDocument), QString()}));
            head->Open();
            body->SetDataSetField(qobject_cast<dataset::DataSetField*>(head->FieldByName(QStringLiteral("qryBody"))));
            body->Open();
            body->First();
            body->Edit();
            dataset::Field* amount = body->FieldByName(QStringLiteral("TD007"));
            // Every acknowledged save is meant to raise TD007 by exactly 1; RunEdits checks the
            // total afterwards.
            amount->SetAsFloat(amount->AsFloat() + 1);
            body->Post();
            // ApplyUpdates(0) answers the number of errors: 0 counts as acknowledged, anything
            // else as refused, and the next pass reads again.
            if (head->ApplyUpdates(0) == 0)
                ++result.acknowledged;
            else
                ++result.refused;
        }
    } catch (const Exception& e) {
        result.failure = e.Message();
    } catch (const std::exception& e) {
        result.failure = QString::fromLocal8Bit(e.what());
    }
}

int RunEdits(int seconds)
{
    bench::DemoAppServer demo;
    std::unique_ptr<Database> db = demo.OpenDemo();
    const QString amountSql =
        QStringLiteral("SELECT TD007 FROM %1 WHERE TD001 = '2023' AND TD002 = '12' AND TD003 = '01' AND TD004 = '1' "
                       "ORDER BY TD005")
            .arg(db->Table(QStringLiteral("FCSTD")));
    // Read through the rig's own database before the server thread exists, so no client has saved
    // yet.
    const double before = db->SelectValue(amountSql).toDouble();

    bench::ServerThread server;
    std::vector<EditResult> results(gClients);
    std::vector<std::unique_ptr<QThread>> threads;
    const auto start = Clock::now();
    const auto until = start + std::chrono::seconds(seconds);
    for (int c = 0; c < gClients; ++c) {
        // Each thread gets its index by value and writes only results[c]; the references it
        // captures stay valid because every thread is waited for below.
        threads.emplace_back(QThread::create([&, c] { RunEditClient(server.Port(), until, results[std::size_t(c)]); }));
        threads.back()->start();
    }
    for (auto& t : threads)
        t->wait();
    // Measured after the joins, so it includes saves that finished past the deadline.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    int acknowledged = 0;
    int refused = 0;
    bool wrong = false;
    for (int c = 0; c < gClients; ++c) {
        const EditResult& r = results[std::size_t(c)];
        acknowledged += r.acknowledged;
        refused += r.refused;
        if (!r.failure.isEmpty()) {
            std::fprintf(stderr, "concurrent edits: client %d failed: %s\n", c, r.failure.toUtf8().constData());
            wrong = true;
        }
    }
    const double after = db->SelectValue(amountSql).toDouble();
    // Amounts are doubles, hence the rounding; before 100, 340 acknowledged and after 440 gives 0,
    // while a save applied but not acknowledged gives a negative number.
    const long lost = std::lround(before + acknowledged - after);
    // A run where no save was acknowledged fails too, so it cannot pass without checking anything.
    wrong = wrong || lost != 0 || acknowledged == 0;
    std::printf("concurrent edits: %.1f saves/s [%d clients editing one line without touching FLAG, %d saves told "
                "stored and %d refused in %.1f s; lost %ld]\n",
                acknowledged / elapsed, gClients, acknowledged, refused, elapsed, lost);
    return wrong ? 1 : 0;
}

struct Throughput {
    double perSecond = 0;
    bool wrong = false;
};

// Declared ahead because Run calls it before its definition.
Throughput Save(int seconds, int clients);

// The child: the same run with the disk syncs made no-ops; answers its documents/s, 0 when it failed.
double CpuCeiling(const char* self, int seconds, int clients)
{
    // Runs this same executable with --no-sync; the child's stderr passes through, its stdout is
    // captured, printed again and searched for its figure.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self),
                {QStringLiteral("--no-sync"), QStringLiteral("--seconds"), QString::number(seconds),
                 QStringLiteral("--clients"), QString::number(clients)});
    // Waits with no timeout; a crash or non-zero exit gives 0, which Run reports as not measured.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return 0;
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    std::printf("%s", out.toLocal8Bit().constData());
    // Takes the first "N documents/s" in the child's output, the figure Save prints.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("([0-9.]+) documents/s")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

int Run(const char* self, int seconds, bool noSync)
{
    if (noSync) {
        gSyncIsNoop = true;
        // The child measures only the many-clients save, so it never starts another child.
        return Save(seconds, gClients).wrong ? 1 : 0;
    }
    // Each Save builds its own demo company and server, so the one-writer run starts on an empty
    // year range too.
    const Throughput many = Save(seconds, gClients);
    const Throughput one = Save(seconds, 1);
    const double ceiling = CpuCeiling(self, seconds, gClients);
    if (ceiling <= 0)
        std::printf("concurrent save: the CPU ceiling could not be measured\n");
    // For example 150 documents/s with twenty clients against 100 with one gives 1.50x, OK; under
    // 1.00x the concurrency costs throughput.
    const double ratio = many.perSecond / one.perSecond;
    std::printf("concurrent save: %d clients %.1f documents/s, one writer %.1f documents/s, CPU ceiling (syncs "
                "made no-ops) %.1f documents/s: %.0f %% of the ceiling\n",
                gClients, many.perSecond, one.perSecond, ceiling, ceiling > 0 ? 100.0 * many.perSecond / ceiling : 0.0);
    std::printf("RESULT concurrent-save %d clients/one writer %.2fx (limit >= 1.00x) %s\n", gClients, ratio,
                ratio >= 1.0 ? "OK" : "OVER");
    // The ratio only prints OK or OVER; the exit code depends on whether either run stored what it
    // reported.
    return many.wrong || one.wrong ? 1 : 0;
}

Throughput Save(int seconds, int clients)
{
    bench::DemoAppServer demo;
    std::unique_ptr<Database> db = demo.OpenDemo();
    const Schema& schema = db->GetSchema();
    std::vector<dataset::FieldDesc> fields;
    {
        const Variant local = CreateOleObject(RemoteDataModule::ProgId());
        bench::ConnectDemo(local);
        dataset::AppServerProviders providers(local);
        fields = providers.FindProvider(QStringLiteral("pvdMain"))->GetRecords({0, true, true}).fields;
    }

    bench::ServerThread server;
    std::vector<ClientResult> results(static_cast<std::size_t>(clients));
    std::vector<std::unique_ptr<QThread>> threads;
    const auto start = Clock::now();
    const auto until = start + std::chrono::seconds(seconds);
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back(
            QThread::create([&, c] { RunClient(c, server.Port(), fields, schema, until, results[std::size_t(c)]); }));
        threads.back()->start();
    }
    for (auto& t : threads)
        t->wait();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> latencies;
    int saved = 0;
    int retries = 0;
    int givenUp = 0;
    int refused = 0;
    bool wrong = false;
    for (int c = 0; c < clients; ++c) {
        const ClientResult& r = results[std::size_t(c)];
        latencies.insert(latencies.end(), r.latencyMs.begin(), r.latencyMs.end());
        saved += int(r.saved.size());
        retries += r.busyRetries;
        givenUp += r.busyGivenUp;
        refused += r.refused;
        if (!r.failure.isEmpty()) {
            std::fprintf(stderr, "concurrent save: client %d failed: %s\n", c, r.failure.toUtf8().constData());
            wrong = true;
        }
    }

    // What the database holds must be exactly what the clients were told.
    int lost = 0;
    int extra = 0;
    int incomplete = 0;
    for (int c = 0; c < clients; ++c) {
        const QString year = QString::number(kFirstYear + c);
        QSet<QString> stored;
        // One query per client year: each head's TC003 with a correlated count of the lines
        // sharing its four key columns.
        const QList<QVariantList> rows = db->Select(
            QStringLiteral("SELECT TC003, (SELECT count(*) FROM %2 WHERE TD001 = TC001 AND TD002 = TC002 AND "
                           "TD003 = TC003 AND TD004 = TC004) FROM %1 WHERE TC001 = ?")
                .arg(db->Table(QStringLiteral("FCSTC")), db->Table(QStringLiteral("FCSTD"))),
            {year});
        for (const QVariantList& row : rows) {
            stored.insert(row[0].toString());
            if (row[1].toInt() != kLines)
                ++incomplete;
        }
        const QSet<QString>& told = results[std::size_t(c)].saved;
        lost += int((told - stored).size());
        // rows.size() minus the set's size counts heads whose TC003 occurs more than once in the
        // year.
        extra += int((stored - told).size()) + int(rows.size() - stored.size());
    }
    // Lines in this run's years whose head does not exist; a head-less line is counted here, not
    // per client.
    const int strayLines =
        db->SelectValue(QStringLiteral("SELECT count(*) FROM %1 WHERE TD001 >= ? AND TD001 <= ? AND NOT EXISTS "
                                       "(SELECT 1 FROM %2 WHERE TC001 = TD001 AND TC002 = TD002 AND TC003 = TD003 AND "
                                       "TC004 = TD004)")
                            .arg(db->Table(QStringLiteral("FCSTD")), db->Table(QStringLiteral("FCSTC"))),
                        {QString::number(kFirstYear), QString::number(kFirstYear + clients - 1)})
            .toInt();
    // Refused saves fail the run, but documents given up after busy retries do not.
    if (lost || extra || incomplete || strayLines || refused)
        wrong = true;

    std::printf(
        "concurrent save: %.1f documents/s [%d clients, 1 head + %d lines each, %d saved in %.1f s; latency p50 "
        "%.1f ms, p99 %.1f ms; busy retries %d, given up %d, refused %d; lost %d, unreported %d, "
        "incomplete %d, stray lines %d]%s\n",
        saved / elapsed, clients, kLines, saved, elapsed, bench::Median(latencies), bench::Percentile(latencies, 0.99),
        retries, givenUp, refused, lost, extra, incomplete, strayLines,
        gSyncIsNoop ? " with disk syncs made no-ops" : "");
    // Only acknowledged documents count toward the rate.
    return {saved / elapsed, wrong};
}

} // namespace

// The engine syncs through these; in the ceiling's child they return at once, elsewhere they sync.
extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    // RTLD_NEXT finds the next fsync in lookup order after this one; the static local looks it up
    // once, on the first call.
    static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    // gSyncIsNoop is set only in the --no-sync child, so elsewhere every call reaches the real
    // sync.
    return gSyncIsNoop ? 0 : real(fd);
}

extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    // Same forwarding as fsync, for the engine's data-only syncs.
    static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    return gSyncIsNoop ? 0 : real(fd);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    bool edits = false;
    bool noSync = false;
    for (int i = 1; i < argc; ++i) {
        // --seconds and --clients take the next argument; a non-number parses as 0 and is refused
        // below.
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = QString::fromLocal8Bit(argv[++i]).toInt();
        } else if (std::strcmp(argv[i], "--clients") == 0 && i + 1 < argc) {
            gClients = QString::fromLocal8Bit(argv[++i]).toInt();
        } else if (std::strcmp(argv[i], "--edits") == 0) {
            edits = true;
        } else if (std::strcmp(argv[i], "--no-sync") == 0) {
            noSync = true;
        } else {
            // --no-sync is not listed because CpuCeiling passes it to the child itself.
            std::fprintf(stderr, "usage: concurrent_save_bench [--seconds N] [--clients N] [--edits]\n");
            return 2;
        }
    }
    if (seconds <= 0 || gClients <= 0) {
        std::fprintf(stderr, "concurrent save: --seconds and --clients need a positive number\n");
        return 2;
    }
    try {
        // --edits takes precedence; --no-sync has no effect in that mode.
        return edits ? RunEdits(seconds) : Run(argv[0], seconds, noSync);
    } catch (const Exception& e) {
        std::fprintf(stderr, "concurrent save: %s\n", e.Message().toUtf8().constData());
    }
    return 1;
}
