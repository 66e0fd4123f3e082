// Loading a 10,000-row packet of 30 fields into a client dataset, against the least any reader
// must do with the same bytes: decode them into plain vectors of values.

#include "bench/HeadRows.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"

#include <QCborStreamReader>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace qrv;
using namespace qrv::dataset;

namespace {

// Answers with the packet read from its wire bytes, as a provider behind a socket does: the rows
// stay in their wire form for the dataset to load.
class WireProvider : public Provider, public RemoteServer {
public:
    explicit WireProvider(QByteArray bytes) : bytes_(std::move(bytes)) {}
    Packet GetRecords(const RecordsRequest&) override { return Packet::fromCbor(bytes_, Packet::RowForm::Encoded); }
    ApplyResult ApplyUpdates(const Delta&, int) override { return {}; }
    QVariant DataRequest(const QVariant&) override { return {}; }
    int RowCount() override { return 0; }
    Provider* FindProvider(const QString&) override { return this; }

private:
    QByteArray bytes_;
};

struct PlainField {
    QString name;
    QString type;
    qint64 size = 0;
};

struct Plain {
    std::vector<PlainField> fields;
    std::vector<std::vector<QVariant>> rows;
};

QString readText(QCborStreamReader& r)
{
    QString s;
    auto chunk = r.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        s += chunk.data;
        chunk = r.readString();
    }
    return s;
}

QVariant readValue(QCborStreamReader& r)
{
    QVariant v;
    switch (r.type()) {
    case QCborStreamReader::String: return readText(r);
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger: v = qlonglong(r.toInteger()); break;
    case QCborStreamReader::Double: v = r.toDouble(); break;
    case QCborStreamReader::SimpleType: v = r.isBool() ? QVariant(r.toBool()) : VarNull(); break;
    default: break;
    }
    r.next();
    return v;
}

Plain decodePlain(const QByteArray& bytes)
{
    Plain out;
    QCborStreamReader r(bytes);
    r.enterContainer();
    while (r.hasNext()) {
        const QString key = readText(r);
        if (key == QLatin1String("fields")) {
            r.enterContainer();
            while (r.hasNext()) {
                PlainField f;
                r.enterContainer();
                while (r.hasNext()) {
                    const QString k = readText(r);
                    if (k == QLatin1String("name"))
                        f.name = readText(r);
                    else if (k == QLatin1String("type"))
                        f.type = readText(r);
                    else
                        f.size = readValue(r).toLongLong();
                }
                r.leaveContainer();
                out.fields.push_back(f);
            }
            r.leaveContainer();
        } else if (key == QLatin1String("rows")) {
            r.enterContainer();
            while (r.hasNext()) {
                std::vector<QVariant> row;
                row.reserve(out.fields.size());
                r.enterContainer();
                while (r.hasNext())
                    row.push_back(readValue(r));
                r.leaveContainer();
                out.rows.push_back(std::move(row));
            }
            r.leaveContainer();
        } else {
            readValue(r);
        }
    }
    r.leaveContainer();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kRows = 10000;
    constexpr int kFields = 30;
    Packet packet;
    const std::vector<FieldDesc> shape = bench::HeadShape();
    packet.fields.assign(shape.begin(), shape.begin() + kFields);
    packet.rows = bench::HeadShapeRows(kRows, kFields);
    const QByteArray bytes = packet.toCbor();
    WireProvider provider(bytes);

    // Runs alternate so that both sides see the same load on the machine; the best of each counts.
    // What was built is freed outside the measured time.
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double plain = 1e300;
    double load = 1e300;
    std::size_t decoded = 0;
    int loaded = 0;
    for (int run = 0; run < 15; ++run) {
        auto start = Clock::now();
        auto p = std::make_unique<Plain>(decodePlain(bytes));
        plain = std::min(plain, ms(Clock::now() - start));
        decoded = p->rows.size();
        p.reset();

        auto ds = std::make_unique<ClientDataSet>();
        ds->SetRemoteServer(&provider);
        ds->SetProviderName(QStringLiteral("pvdMain"));
        start = Clock::now();
        ds->Open();
        load = std::min(load, ms(Clock::now() - start));
        loaded = ds->RecordCount();
        ds.reset();
    }
    if (decoded != kRows || loaded != kRows) {
        std::fprintf(stderr, "packet load: wrong row counts (%zu, %d)\n", decoded, loaded);
        return 1;
    }
    std::printf("packet load: %.2fx of plain decode (limit 2x) [%d rows x %d fields, %.1f ms vs %.1f ms]\n",
                load / plain, kRows, kFields, load, plain);
    return 0;
}
