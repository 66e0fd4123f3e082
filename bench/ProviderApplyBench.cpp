// Saving one new document of 500 lines through pvdMain, as a client in the server's process does
// (AppServerProviders over a local RAZIZ01A.Class1), against a hand-written save of the same rows: one
// transaction, one prepared INSERT per table, every value bound.

#include "bench/AppServerRig.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/ModuleProviders.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/DispatchProvider.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace qrv;
using namespace qrv::appserver;

namespace {

constexpr int kLines = 500;
constexpr int kWarmUps = 2;
constexpr int kRuns = 15;
const QString kYear = QStringLiteral("2101");

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int Run()
{
    bench::DemoAppServer demo;
    std::unique_ptr<Database> db = demo.OpenDemo();
    const Schema& schema = db->GetSchema();
    const std::vector<bench::Document> document = {bench::MakeDocument(
        schema, kYear, QStringLiteral("12"), QStringLiteral("000001"), QStringLiteral("1"), kLines)};

    // The client's path: a local automation object reached through its AS_ methods.
    const Variant server = CreateOleObject(RemoteDataModule::ProgId());
    bench::ConnectDemo(server);
    dataset::AppServerProviders providers(server);
    dataset::Provider* viaServer = providers.FindProvider(QStringLiteral("pvdMain"));
    const std::vector<dataset::FieldDesc> fields = viaServer->GetRecords({0, true, true}).fields;
    const dataset::Delta delta = bench::InsertDelta(fields, schema, document);

    // The same provider made on its own, without the client's way to it, for the breakdown.
    auto module = std::make_shared<RemoteDataModule>(demo.GetStorage());
    bench::ConnectDemo(VarFromDispatch(module));
    std::unique_ptr<dataset::Provider> direct = MakeModuleProvider(*module, QStringLiteral("pvdMain"));

    bool wrong = false;
    const auto check = [&](const char* what) {
        const int heads =
            db->SelectValue(
                  QStringLiteral("SELECT count(*) FROM %1 WHERE TC001 = ?").arg(db->Table(QStringLiteral("FCSTC"))),
                  {kYear})
                .toInt();
        const int lines =
            db->SelectValue(
                  QStringLiteral("SELECT count(*) FROM %1 WHERE TD001 = ?").arg(db->Table(QStringLiteral("FCSTD"))),
                  {kYear})
                .toInt();
        if (heads != 1 || lines != kLines) {
            std::fprintf(stderr, "provider apply: %s stored %d heads and %d lines\n", what, heads, lines);
            wrong = true;
        }
        bench::DeleteYear(*db, kYear);
    };
    const auto timed = [&](const std::function<void()>& save, const char* what) {
        const auto start = Clock::now();
        save();
        const double ms = Ms(Clock::now() - start);
        check(what);
        return ms;
    };
    const auto apply = [&](dataset::Provider* p) {
        return [&, p] {
            const dataset::ApplyResult r = p->ApplyUpdates(delta, 0);
            if (!r.committed || !r.errors.empty()) {
                std::fprintf(stderr, "provider apply: refused: %s\n",
                             r.errors.empty() ? "not committed" : r.errors.front().message.toUtf8().constData());
                wrong = true;
            }
        };
    };
    const auto handWritten = [&] { bench::InsertDocuments(*db, document); };

    std::vector<double> server_ms;
    std::vector<double> direct_ms;
    std::vector<double> plain_ms;
    // Runs alternate so that all sides see the same load on the machine.
    for (int run = 0; run < kWarmUps + kRuns && !wrong; ++run) {
        const double s = timed(apply(viaServer), "pvdMain");
        const double d = timed(apply(direct.get()), "the provider");
        const double p = timed(handWritten, "the hand-written insert");
        if (run >= kWarmUps) {
            server_ms.push_back(s);
            direct_ms.push_back(d);
            plain_ms.push_back(p);
        }
    }
    if (wrong)
        return 1;
    const double s = bench::Median(server_ms);
    const double d = bench::Median(direct_ms);
    const double p = bench::Median(plain_ms);
    std::printf("provider apply: ratio %.2f (limit 1.50) [1 head + %d lines: pvdMain %.1f ms (provider alone %.1f ms) "
                "vs hand-written insert %.1f ms, median of %d]\n",
                s / p, kLines, s, d, p, kRuns);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return Run();
    } catch (const Exception& e) {
        std::fprintf(stderr, "provider apply: %s\n", e.Message().toUtf8().constData());
    }
    return 1;
}
