// 100,000 rows of the document head's shape held by a client dataset, against the size of the
// same values as raw UTF-8 text.

#include "bench/HeadRows.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"

#include <QCoreApplication>

#include <malloc.h>

#include <cstdio>

using namespace qrv;
using namespace qrv::dataset;

namespace {

// Makes the packet on request and keeps nothing of it, so only the dataset's own memory stays.
class GeneratingProvider : public Provider, public RemoteServer {
public:
    GeneratingProvider(int rows) : rows_(rows) {}
    Packet GetRecords(const RecordsRequest&) override
    {
        Packet p;
        p.fields = Fields();
        p.rows = bench::HeadShapeRows(rows_, int(p.fields.size()) - 1);
        for (PacketRow& r : p.rows) {
            r.values.append(QVariant::fromValue(nullptr));
            r.nested.emplace_back();
        }
        return p;
    }
    ApplyResult ApplyUpdates(const Delta&, int) override { return {}; }
    QVariant DataRequest(const QVariant&) override { return {}; }
    int RowCount() override { return rows_; }
    Provider* FindProvider(const QString&) override { return this; }

    // The head with its lines nested as qryBody, as the module's provider sends it.
    static std::vector<FieldDesc> Fields()
    {
        std::vector<FieldDesc> f = bench::HeadShape();
        FieldDesc body;
        body.name = QStringLiteral("qryBody");
        body.type = FieldType::DataSet;
        FieldDesc amount;
        amount.name = QStringLiteral("TD007");
        amount.type = FieldType::Float;
        body.fields.push_back(amount);
        f.push_back(body);
        return f;
    }

private:
    int rows_;
};

std::size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kRows = 100000;
    const qint64 text = bench::TextBytes(bench::HeadShapeRows(kRows, int(bench::HeadShape().size())));
    GeneratingProvider provider(kRows);
    ClientDataSet ds;
    ds.SetRemoteServer(&provider);
    ds.SetProviderName(QStringLiteral("pvdMain"));
    malloc_trim(0);
    const std::size_t before = heapInUse();
    ds.Open();
    malloc_trim(0);
    const std::size_t after = heapInUse();
    if (ds.RecordCount() != kRows) {
        std::fprintf(stderr, "row memory: %d rows loaded\n", ds.RecordCount());
        return 1;
    }
    const double held = double(after - before);
    std::printf("row memory: %.2fx of raw UTF-8 text (limit 3x) [%d rows of %zu fields, %.1f MB vs %.1f MB]\n",
                held / double(text), kRows, GeneratingProvider::Fields().size(), held / 1048576.0,
                double(text) / 1048576.0);
    return 0;
}
