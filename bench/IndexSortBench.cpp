// Ordering 100,000 head rows by two fields through IndexFieldNames, against std::stable_sort of
// the same two keys already extracted into plain strings.

#include "bench/HeadRows.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace qrv;
using namespace qrv::dataset;

namespace {

class RowsProvider : public Provider, public RemoteServer {
public:
    explicit RowsProvider(Packet p) : packet_(std::move(p)) {}
    Packet GetRecords(const RecordsRequest&) override { return packet_; }
    ApplyResult ApplyUpdates(const Delta&, int) override { return {}; }
    QVariant DataRequest(const QVariant&) override { return {}; }
    int RowCount() override { return int(packet_.rows.size()); }
    Provider* FindProvider(const QString&) override { return this; }

private:
    Packet packet_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kRows = 100000;
    Packet packet;
    packet.fields = bench::HeadShape();
    packet.rows = bench::HeadShapeRows(kRows, int(packet.fields.size()));
    // Currency code, then the statement's Chinese name: what a user gets by sorting a grid column
    // within a currency.
    const int first = 7;  // TC005
    const int second = 3; // TC003C
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(kRows);
    for (const PacketRow& r : packet.rows)
        keys.emplace_back(VarToStr(r.values[first]).toStdString(), VarToStr(r.values[second]).toStdString());

    RowsProvider provider(packet);
    ClientDataSet ds;
    ds.SetRemoteServer(&provider);
    ds.SetProviderName(QStringLiteral("pvdMain"));
    ds.Open();

    std::vector<std::pair<std::string, std::string>> work;
    double plain = 1e300;
    for (int run = 0; run < 9; ++run) {
        work = keys;
        plain = std::min(plain, bench::BestOf(1, [&] { std::stable_sort(work.begin(), work.end()); }));
    }
    double indexed = 1e300;
    for (int run = 0; run < 9; ++run) {
        ds.SetIndexFieldNames(QString());
        indexed = std::min(indexed, bench::BestOf(1, [&] { ds.SetIndexFieldNames(QStringLiteral("TC005;TC003C")); }));
    }
    ds.First();
    const QString lowest = ds.FieldByName(QStringLiteral("TC005"))->AsString();
    if (lowest.toStdString() != work.front().first || ds.RecordCount() != kRows) {
        std::fprintf(stderr, "index sort: the order is wrong\n");
        return 1;
    }
    std::printf("index sort: %.2fx of std::stable_sort (limit 2x) [%d rows by 2 fields, %.1f ms vs %.1f ms]\n",
                indexed / plain, kRows, indexed, plain);
    return 0;
}
