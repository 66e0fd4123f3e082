// Ordering head rows (100,000 unless an argument says otherwise) by two fields through IndexFieldNames, against the
// least a sort must do: an index of row numbers sorted over keys extracted once, in the order the product
// promises (Null first, then texts by their code page 936 bytes, which is the GB order Chinese users know; ties in
// arrival order). The keys come from the system's own conversion to code page 936, not from the product's
// collation. Runs alternate; the whole order the product gives is checked against the baseline's, row for row.

#include "bench/CpuClock.h"
#include "bench/HeadRows.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/os/CodePage.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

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

struct Cost {
    double wallMs = 1e300;
    double cpuMs = 1e300;
};

template <class Work> void keepBest(Cost& cost, Work&& work)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = bench::ThreadCpuMs();
    work();
    cost.cpuMs = std::min(cost.cpuMs, bench::ThreadCpuMs() - cpu);
    cost.wallMs = std::min(cost.wallMs,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
}

// One column of a key: Null before every text, a text by its bytes in code page 936 and ended by a zero byte, which no
// GB text holds, so that a shorter text sorts before the longer ones it begins.
void appendKeyColumn(std::string& key, const QVariant& value)
{
    if (VarIsEmptyOrNull(value)) {
        key.push_back('\0');
        return;
    }
    key.push_back('\1');
    key += os::CodePage::FromUnicode(value.toString(), 936).toStdString();
    key.push_back('\0');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    constexpr double kLimit = 2.0;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: index_sort_bench [rows]\n");
        return 2;
    }
    Packet packet;
    packet.fields = bench::HeadShape();
    packet.rows = bench::HeadShapeRows(rows, int(packet.fields.size()));
    // Currency code, then the statement's Chinese name: what a user gets by sorting a grid column
    // within a currency.
    const int first = 7;  // TC005
    const int second = 3; // TC003C
    Cost extraction;
    std::vector<std::string> keys;
    keepBest(extraction, [&] {
        keys.assign(std::size_t(rows), std::string());
        for (int i = 0; i < rows; ++i) {
            appendKeyColumn(keys[std::size_t(i)], packet.rows[std::size_t(i)].values[first]);
            appendKeyColumn(keys[std::size_t(i)], packet.rows[std::size_t(i)].values[second]);
        }
    });

    RowsProvider provider(packet);
    ClientDataSet ds;
    ds.SetRemoteServer(&provider);
    ds.SetProviderName(QStringLiteral("pvdMain"));
    ds.Open();

    std::vector<quint32> index(static_cast<std::size_t>(rows));
    Cost plain;
    Cost indexed;
    // Runs alternate so that both sides see the same load on the machine; the best of each counts.
    for (int run = 0; run < 9; ++run) {
        std::iota(index.begin(), index.end(), 0u);
        keepBest(plain, [&] {
            std::stable_sort(index.begin(), index.end(), [&keys](quint32 a, quint32 b) { return keys[a] < keys[b]; });
        });
        ds.SetIndexFieldNames(QString());
        keepBest(indexed, [&] { ds.SetIndexFieldNames(QStringLiteral("TC005;TC003C")); });
    }

    // The whole order, row for row: the key fields and two more that tell rows with equal keys apart.
    if (ds.RecordCount() != rows) {
        std::fprintf(stderr, "index sort: %d rows shown of %d\n", ds.RecordCount(), rows);
        return 1;
    }
    const int check[] = {first, second, 2, 15}; // TC005, TC003C, TC003, the creation time
    int position = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++position) {
        const PacketRow& expected = packet.rows[index[std::size_t(position)]];
        for (const int column : check) {
            const QString want = VarToStr(expected.values[column]);
            const QString have = ds.FieldByName(packet.fields[std::size_t(column)].name)->AsString();
            if (want != have) {
                std::fprintf(stderr, "index sort: row %d: %s is \"%s\", the GB order puts \"%s\" there\n", position + 1,
                             packet.fields[std::size_t(column)].name.toUtf8().constData(), have.toUtf8().constData(),
                             want.toUtf8().constData());
                return 1;
            }
        }
    }
    std::printf("index sort: %d rows by TC005;TC003C, best of 9 interleaved runs; the whole order matches\n", rows);
    std::printf("%-44s wall %8.2f ms   thread CPU %8.2f ms\n", "keys extracted once (code page 936), not timed",
                extraction.wallMs, extraction.cpuMs);
    std::printf("%-44s wall %8.2f ms   thread CPU %8.2f ms\n", "stable sort of an index over the keys", plain.wallMs,
                plain.cpuMs);
    std::printf("%-44s wall %8.2f ms   thread CPU %8.2f ms\n", "SetIndexFieldNames (extracts and sorts)",
                indexed.wallMs, indexed.cpuMs);
    const double ratio = indexed.cpuMs / plain.cpuMs;
    std::printf("RESULT index-sort/index-over-keys cpu %.2fx (limit %.2fx) %s\n", ratio, kLimit,
                ratio <= kLimit ? "OK" : "OVER");
    return 0;
}
