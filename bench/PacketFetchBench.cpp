// Fetching every head of the demo company with its lines in packets of 40, as the client's grid does,
// over a loopback socket to an ObjectServer in this process, against the same provider called in process.

#include "bench/AppServerRig.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ModuleProviders.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/DispatchProvider.h"
#include "platform/transport/SocketConnection.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

using namespace qrv;
using namespace qrv::appserver;

namespace {

// Documents and lines added on top of the demo company; the expected totals are counted from the
// tables afterwards, so heads the demo already holds are included.
constexpr int kHeads = 400;
constexpr int kLinesEach = 30;
constexpr int kPacket = 40;
// Runs of each side that are made but left out of the median.
constexpr int kWarmUps = 2;
constexpr int kRuns = 15;

using Clock = std::chrono::steady_clock;

// Totals of one full fetch; heads and lines stay zero unless FetchAll is asked to count.
struct Fetched {
    int packets = 0;
    int heads = 0;
    int lines = 0;
};

// The rows are counted only when asked, so the timed runs leave them in the form the dataset loads.
Fetched FetchAll(dataset::Provider& p, bool count)
{
    Fetched f;
    // A data request with two empty strings comes before the first packet, as the grid sends it.
    p.DataRequest(VarArrayOf({QString(), QString()}));
    // Only the first GetRecords asks for a reset, so a fetch starts from the first head and every
    // later call continues where the last packet ended.
    bool reset = true;
    for (;;) {
        const dataset::Packet packet = p.GetRecords({kPacket, reset, reset});
        reset = false;
        ++f.packets;
        if (count) {
            // Rows may arrive still encoded; they are decoded only here, when counting, and each
            // head's lines are summed over all its nested lists.
            for (const dataset::PacketRow& r : packet.encodedRows.isEmpty() ? packet.rows : packet.DecodedRows()) {
                ++f.heads;
                for (const auto& nested : r.nested)
                    f.lines += int(nested.size());
            }
        }
        // The packet that reports no more rows is still counted, so packets includes the last one.
        if (!packet.more)
            break;
    }
    return f;
}

int Run()
{
    bench::DemoAppServer demo;
    std::unique_ptr<Database> db = demo.OpenDemo();
    {
        std::vector<bench::Document> documents;
        for (int i = 0; i < kHeads; ++i)
            documents.push_back(bench::MakeDocument(
                db->GetSchema(), QStringLiteral("2102"), QStringLiteral("%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')), QStringLiteral("1"), kLinesEach));
        bench::InsertDocuments(*db, documents);
    }
    const int heads =
        db->SelectValue(QStringLiteral("SELECT count(*) FROM %1").arg(db->Table(QStringLiteral("FCSTC")))).toInt();
    const int lines =
        db->SelectValue(QStringLiteral("SELECT count(*) FROM %1").arg(db->Table(QStringLiteral("FCSTD")))).toInt();

    bench::ServerThread server;
    const bench::SocketClient client = bench::ConnectOverSocket(server.Port());
    dataset::AppServerProviders providers(client.server);
    dataset::Provider& overSocket = *providers.FindProvider(QStringLiteral("pvdMain"));

    auto module = std::make_shared<RemoteDataModule>(demo.GetStorage());
    bench::ConnectDemo(VarFromDispatch(module));
    std::unique_ptr<dataset::Provider> inProcess = MakeModuleProvider(*module, QStringLiteral("pvdMain"));

    // Each side is checked once against the table counts before any timing; a mismatch ends the
    // run with 1.
    for (auto [p, what] : {std::pair{&overSocket, "over the socket"}, std::pair{inProcess.get(), "in process"}}) {
        const Fetched f = FetchAll(*p, true);
        if (f.heads != heads || f.lines != lines) {
            std::fprintf(stderr, "packet fetch: %s got %d heads and %d lines of %d and %d\n", what, f.heads, f.lines,
                         heads, lines);
            return 1;
        }
    }

    std::vector<double> socket_ms;
    std::vector<double> local_ms;
    int packets = 0;
    // Overwrites packets on every call, so the figure printed is that of the last timed fetch.
    const auto timed = [](dataset::Provider& p, int& packets) {
        const auto start = Clock::now();
        packets = FetchAll(p, false).packets;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // Runs alternate so that both sides see the same load on the machine.
    for (int run = 0; run < kWarmUps + kRuns; ++run) {
        const double s = timed(overSocket, packets);
        const double l = timed(*inProcess, packets);
        if (run >= kWarmUps) {
            socket_ms.push_back(s);
            local_ms.push_back(l);
        }
    }
    // The median of the kept runs, not the best, is what gets compared.
    const double s = bench::Median(socket_ms);
    const double l = bench::Median(local_ms);
    // The 1.50 limit is only printed; the run returns 0 whatever the ratio.
    std::printf("packet fetch: ratio %.2f (limit 1.50) [%d heads + %d lines in %d packets of %d: loopback socket "
                "%.1f ms vs in process %.1f ms, median of %d]\n",
                s / l, heads, lines, packets, kPacket, s, l, kRuns);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Only the platform's Exception is caught and reported with exit code 1; other exceptions are
    // not caught here.
    try {
        return Run();
    } catch (const Exception& e) {
        std::fprintf(stderr, "packet fetch: %s\n", e.Message().toUtf8().constData());
    }
    return 1;
}
