// Opening the document list: a data request and the first packet of 40 heads with their lines through
// pvdMain in process, in a company of few documents against one of many. The first packet should not
// cost more because the table is larger.
//
// first_rows_bench [small documents=100] [large documents=100000] [lines each=3] [runs=15]

#include "bench/AppServerRig.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ModuleProviders.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace qrv;
using namespace qrv::appserver;

namespace {

constexpr int kPacket = 40;
constexpr double kLimit = 1.5;

using Clock = std::chrono::steady_clock;

int Arg(int argc, char** argv, int i, int fallback)
{
    return argc > i ? std::atoi(argv[i]) : fallback;
}

// A demo company with `documents` more documents of year 2102, and pvdMain over it in this process.
struct Company {
    bench::DemoAppServer demo;
    std::shared_ptr<RemoteDataModule> module;
    std::unique_ptr<dataset::Provider> provider;
    int heads = 0;

    Company(int documents, int lines)
    {
        std::unique_ptr<Database> db = demo.OpenDemo();
        constexpr int kBatch = 5000;
        for (int from = 0; from < documents; from += kBatch) {
            std::vector<bench::Document> batch;
            for (int i = from; i < std::min(documents, from + kBatch); ++i)
                batch.push_back(bench::MakeDocument(db->GetSchema(), QStringLiteral("2102"),
                                                    QStringLiteral("%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')),
                                                    QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                                                    QStringLiteral("1"), lines));
            bench::InsertDocuments(*db, batch);
        }
        heads =
            db->SelectValue(QStringLiteral("SELECT count(*) FROM %1").arg(db->Table(QStringLiteral("FCSTC")))).toInt();
        module = std::make_shared<RemoteDataModule>(demo.GetStorage());
        bench::ConnectDemo(VarFromDispatch(module));
        provider = MakeModuleProvider(*module, QStringLiteral("pvdMain"));
    }

    // Answers the number of heads in the first packet.
    int Open()
    {
        provider->DataRequest(VarArrayOf({QString(), QString()}));
        return int(provider->GetRecords({kPacket, true, true}).rows.size());
    }
};

struct Best {
    double wall = 1e300;
    double cpu = 1e300;
};

int Run(int argc, char** argv)
{
    const int small = Arg(argc, argv, 1, 100);
    const int large = Arg(argc, argv, 2, 100000);
    const int lines = Arg(argc, argv, 3, 3);
    const int runs = Arg(argc, argv, 4, 15);
    Company few(small, lines);
    Company many(large, lines);
    for (Company* c : {&few, &many})
        if (c->Open() != std::min(kPacket, c->heads)) {
            std::fprintf(stderr, "first rows: the first packet of %d heads is short\n", c->heads);
            return 1;
        }
    Best bestFew;
    Best bestMany;
    // Runs alternate so that both companies see the same load on the machine; the best run counts.
    for (int run = 0; run < runs; ++run) {
        for (auto [c, best] : {std::pair{&few, &bestFew}, std::pair{&many, &bestMany}}) {
            const double cpu = bench::ThreadCpuMs();
            const auto start = Clock::now();
            c->Open();
            best->wall = std::min(best->wall, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            best->cpu = std::min(best->cpu, bench::ThreadCpuMs() - cpu);
        }
    }
    std::printf("first rows: %d heads: %.3f ms wall, %.3f ms cpu\n", few.heads, bestFew.wall, bestFew.cpu);
    std::printf("first rows: %d heads: %.3f ms wall, %.3f ms cpu\n", many.heads, bestMany.wall, bestMany.cpu);
    std::printf("first rows: wall %.2fx\n", bestMany.wall / bestFew.wall);
    const double ratio = bestMany.cpu / bestFew.cpu;
    std::printf("RESULT first-rows %d/%d heads cpu %.2fx (limit %.1fx) %s\n", many.heads, few.heads, ratio, kLimit,
                ratio <= kLimit ? "OK" : "OVER");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return qrv::bench::RunMain(argc, argv, "first rows", Run);
}
