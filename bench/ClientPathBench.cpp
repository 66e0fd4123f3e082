// The whole client path of a save: documents typed into the head and body datasets (append, fields, post for
// every line), then ApplyUpdates through pvdMain in this process, as the program does with a local server. Beside
// it, in the same run, the provider alone applying the same rows, so that what the client adds can be read off, and
// the engine's own C API saving them (sqlite3 prepared statements in one transaction on the same file).
// Sizes are numbers of lines, given as arguments (500 5000 50000 by default), in documents of at most 500 lines;
// --runs=N sets how many runs each side takes (the best counts; 5 by default, fewer for the large sizes).
// The cost per line must stay flat: a RESULT line compares the whole path's CPU per line at the largest size with
// the smallest's, each in units of raw sqlite3's CPU per line at the same size, since the speed of these shared
// machines drifts between sizes by more than the limit; the last line is the whole path's CPU against raw sqlite3
// at the smallest size.

#include "bench/AppServerRig.h"
#include "bench/RawSqlite.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ModuleProviders.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Schema.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DispatchProvider.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

using namespace qrv;
using namespace qrv::appserver;

namespace {

constexpr int kLinesPerDocument = 500;
constexpr double kFlatLimit = 1.25;
constexpr double kRawLimit = 2.5;
const QString kYear = QStringLiteral("2102");

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

Cost measure(const std::function<void()>& work)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = bench::ThreadCpuMs();
    work();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count(),
            bench::ThreadCpuMs() - cpu};
}

Cost best(const std::vector<Cost>& costs)
{
    Cost b = costs.front();
    for (const Cost& c : costs) {
        b.wallMs = std::min(b.wallMs, c.wallMs);
        b.cpuMs = std::min(b.cpuMs, c.cpuMs);
    }
    return b;
}

// Sets every field the dataset has from the table's row.
void fill(dataset::ClientDataSet& ds, const Table& table, const QVariantList& values)
{
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        if (dataset::Field* f = ds.FindField(table.columns[i].name))
            f->SetAsVariant(values[i]);
}

struct Figures {
    int lines = 0;
    Cost typing;   // append and post of every head and line
    Cost applying; // ApplyUpdates: delta, the provider's save, the merge
    Cost provider; // the provider alone saving the same rows
    Cost raw;      // sqlite3's C API saving the same rows
};

int Run(const std::vector<int>& sizes, int runs)
{
    bench::DemoAppServer demo;
    std::unique_ptr<Database> db = demo.OpenDemo();
    const Schema& schema = db->GetSchema();
    const Table& head = schema.GetTable(QStringLiteral("FCSTC"));
    const Table& line = schema.GetTable(QStringLiteral("FCSTD"));

    const Variant server = CreateOleObject(RemoteDataModule::ProgId());
    bench::ConnectDemo(server);
    dataset::AppServerProviders providers(server);
    auto module = std::make_shared<RemoteDataModule>(demo.GetStorage());
    bench::ConnectDemo(VarFromDispatch(module));
    std::unique_ptr<dataset::Provider> direct = MakeModuleProvider(*module, QStringLiteral("pvdMain"));
    bench::RawSqlite raw(demo.DemoFile(), demo.GetStorage()->DatabaseFile(QStringLiteral("QRVSYS")), schema);
    const std::vector<dataset::FieldDesc> fields =
        providers.FindProvider(QStringLiteral("pvdMain"))->GetRecords({0, true, true}).fields;

    const auto stored = [&] {
        return db
            ->SelectValue(
                QStringLiteral("SELECT count(*) FROM %1 WHERE TD001 = ?").arg(db->Table(QStringLiteral("FCSTD"))),
                {kYear})
            .toInt();
    };

    std::vector<Figures> figures;
    for (const int lines : sizes) {
        const std::vector<bench::Document> docs = bench::MakeDocuments(schema, kYear, lines, kLinesPerDocument);
        const dataset::Delta delta = bench::InsertDelta(fields, schema, docs);
        std::vector<Cost> typing;
        std::vector<Cost> applying;
        std::vector<Cost> alone;
        std::vector<Cost> engine;
        // Runs alternate so that both sides see the same load on the machine; the best of each counts.
        // A large size takes fewer runs: its own length already averages the machine's noise.
        const int sizeRuns = std::max(2, runs * 5000 / std::max(5000, lines));
        for (int run = 0; run < sizeRuns; ++run) {
            QObject owner;
            auto* cdsMain = new dataset::ClientDataSet(&owner);
            cdsMain->SetRemoteServer(&providers);
            cdsMain->SetProviderName(QStringLiteral("pvdMain"));
            cdsMain->DataRequest(VarArrayOf({QStringLiteral("TC001 = '%1'").arg(kYear), QString()}));
            cdsMain->Open();
            auto* cdsBody = new dataset::ClientDataSet(&owner);
            cdsBody->SetDataSetField(
                qobject_cast<dataset::DataSetField*>(cdsMain->FieldByName(QStringLiteral("qryBody"))));
            cdsBody->Open();
            typing.push_back(measure([&] {
                for (const bench::Document& d : docs) {
                    cdsMain->Append();
                    fill(*cdsMain, head, d.head);
                    for (const QVariantList& l : d.lines) {
                        cdsBody->Append();
                        fill(*cdsBody, line, l);
                        cdsBody->Post();
                    }
                    cdsMain->Post();
                }
            }));
            int errors = 0;
            applying.push_back(measure([&] { errors = cdsMain->ApplyUpdates(0); }));
            if (errors != 0 || cdsMain->ChangeCount() != 0 || stored() != lines) {
                std::fprintf(stderr, "client path: %d lines: %d errors, %d changes left, %d lines stored\n", lines,
                             errors, cdsMain->ChangeCount(), stored());
                return 1;
            }
            bench::DeleteYear(*db, kYear);

            dataset::ApplyResult result;
            alone.push_back(measure([&] { result = direct->ApplyUpdates(delta, 0); }));
            if (!result.committed || !result.errors.empty() || stored() != lines) {
                std::fprintf(stderr, "client path: the provider alone did not store %d lines\n", lines);
                return 1;
            }
            bench::DeleteYear(*db, kYear);

            engine.push_back(measure([&] { raw.Save(docs); }));
            if (stored() != lines) {
                std::fprintf(stderr, "client path: sqlite3 did not store %d lines\n", lines);
                return 1;
            }
            bench::DeleteYear(*db, kYear);
        }
        figures.push_back({lines, best(typing), best(applying), best(alone), best(engine)});
    }

    std::printf("client path in process, best of %d runs (fewer above 5000 lines), per line in microseconds "
                "(wall / thread CPU)\n",
                runs);
    std::printf("%8s %17s %17s %17s %17s %17s %9s %9s\n", "lines", "typing", "ApplyUpdates", "whole path",
                "provider alone", "sqlite3", "path/prov", "path/raw");
    for (const Figures& f : figures) {
        const auto us = [&f](double ms) { return ms * 1000.0 / f.lines; };
        const double pathWall = f.typing.wallMs + f.applying.wallMs;
        const double pathCpu = f.typing.cpuMs + f.applying.cpuMs;
        std::printf("%8d %8.1f/%8.1f %8.1f/%8.1f %8.1f/%8.1f %8.1f/%8.1f %8.1f/%8.1f %8.2fx %8.2fx\n", f.lines,
                    us(f.typing.wallMs), us(f.typing.cpuMs), us(f.applying.wallMs), us(f.applying.cpuMs), us(pathWall),
                    us(pathCpu), us(f.provider.wallMs), us(f.provider.cpuMs), us(f.raw.wallMs), us(f.raw.cpuMs),
                    pathCpu / f.provider.cpuMs, pathCpu / f.raw.cpuMs);
    }
    // What the client adds to the provider's work, per line: flat when every step is linear.
    const auto clientCpuPerLine = [](const Figures& f) {
        return (f.typing.cpuMs + f.applying.cpuMs - f.provider.cpuMs) / f.lines;
    };
    const Figures& small = figures.front();
    const Figures& large = figures.back();
    std::printf("client CPU per line (whole path less the provider): %.1f us at %d lines, %.1f us at %d lines\n",
                clientCpuPerLine(small) * 1000, small.lines, clientCpuPerLine(large) * 1000, large.lines);
    // The whole path in units of what sqlite3 takes per line in the same runs: the machine's drift between sizes
    // cancels out, and no difference of two noisy figures is taken.
    const auto relative = [](const Figures& f) { return (f.typing.cpuMs + f.applying.cpuMs) / f.raw.cpuMs; };
    const double growth = relative(large) / relative(small);
    std::printf("RESULT client-path cpu per line (in sqlite3 lines) %d/%d %.2fx (limit %.2fx) %s\n", large.lines,
                small.lines, growth, kFlatLimit, growth <= kFlatLimit ? "OK" : "OVER");
    const double toRaw = (small.typing.cpuMs + small.applying.cpuMs) / small.raw.cpuMs;
    std::printf("RESULT client-path/sqlite3 cpu %.2fx at %d lines (limit %.1fx) %s\n", toRaw, small.lines, kRawLimit,
                toRaw <= kRawLimit ? "OK" : "OVER");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {500, 5000, 50000};
    if (std::any_of(sizes.begin(), sizes.end(), [](int n) { return n <= 0; })) {
        std::fprintf(stderr, "usage: client_path_bench [lines ...] [--runs=N]\n");
        return 2;
    }
    try {
        return Run(sizes, runs);
    } catch (const Exception& e) {
        std::fprintf(stderr, "client path: %s\n", e.Message().toUtf8().constData());
    }
    return 1;
}
