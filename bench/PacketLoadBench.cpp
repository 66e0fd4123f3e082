// Loading a packet of 30 fields (10,000 rows unless an argument says otherwise) into a client dataset, against the
// least any reader must do with the same bytes: a lean decoder that keeps the texts as UTF-8.

#include "bench/CpuClock.h"
#include "bench/HeadRows.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"

#include <QCoreApplication>
#include <QFloat16>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qrv;
using namespace qrv::dataset;

namespace {

// Answers with the packet read from its wire bytes, as a provider behind a socket does: the rows
// stay in their wire form for the dataset to load.
class WireProvider : public Provider, public RemoteServer {
public:
    // Keeps the encoded packet and parses it again on every GetRecords, asking for the rows in
    // encoded form.
    explicit WireProvider(QByteArray bytes) : bytes_(std::move(bytes)) {}
    Packet GetRecords(const RecordsRequest&) override { return Packet::fromCbor(bytes_, Packet::RowForm::Encoded); }
    ApplyResult ApplyUpdates(const Delta&, int) override { return {}; }
    QVariant DataRequest(const QVariant&) override { return {}; }
    int RowCount() override { return 0; }
    Provider* FindProvider(const QString&) override { return this; }

private:
    QByteArray bytes_;
};

// The least any reader must do with the packet's bytes: walk the CBOR once, checking every length against the end,
// and keep each value in a small tagged cell, the texts as the UTF-8 they already are, copied into one block.
struct LeanCell {
    // kind tells which union member holds the value; a Null cell uses none.
    enum Kind : quint8 { Null, Integer, Double, Text, Boolean };
    Kind kind = Null;
    union {
        qint64 integer;
        double number;
        bool boolean;
        // Offset and length of the text inside LeanPacket::texts, both held in 32 bits.
        struct {
            quint32 at;
            quint32 length;
        } text;
    };
    // Starts with integer as the active member, so a default cell is a Null with zeroed storage.
    LeanCell() : integer(0) {}
};

// cells holds every row's cells one row after another, and rows counts the rows; fieldNames comes
// from the packet's field list.
struct LeanPacket {
    std::vector<std::string> fieldNames;
    std::vector<LeanCell> cells;
    std::string texts;
    std::size_t rows = 0;
};

class LeanDecoder {
public:
    // Reads straight from the array's bytes, which must outlive the decoder; nothing is copied
    // until values are taken out.
    explicit LeanDecoder(const QByteArray& bytes)
        : p_(reinterpret_cast<const quint8*>(bytes.constData())), end_(p_ + bytes.size())
    {
    }

    // Expects a top-level map: "fields" yields the name of each field map, "rows" an array of
    // arrays of cells, and any other key is skipped whole.
    LeanPacket Decode()
    {
        LeanPacket out;
        const quint64 entries = header(5);
        for (quint64 e = 0; e < entries; ++e) {
            const std::string key = text();
            if (key == "fields") {
                const quint64 n = header(4);
                for (quint64 i = 0; i < n; ++i) {
                    const quint64 m = header(5);
                    for (quint64 k = 0; k < m; ++k) {
                        if (text() == "name")
                            out.fieldNames.push_back(text());
                        else
                            skip();
                    }
                }
            } else if (key == "rows") {
                const quint64 n = header(4);
                // The reservation uses the field names seen so far; if "rows" came before "fields"
                // it reserves nothing, and decoding is still correct.
                out.cells.reserve(std::size_t(n) * out.fieldNames.size());
                for (quint64 r = 0; r < n; ++r) {
                    const quint64 m = header(4);
                    for (quint64 c = 0; c < m; ++c)
                        out.cells.push_back(cell(out.texts));
                }
                // rows is the array count, while cells grows by each row's own length; the caller
                // checks that the two agree with the field count.
                out.rows = std::size_t(n);
            } else {
                skip();
            }
        }
        return out;
    }

private:
    [[noreturn]] static void fail() { throw std::runtime_error("malformed packet"); }
    void need(quint64 n) const
    {
        // Compares against the bytes left instead of advancing the pointer first, so a huge length
        // fails instead of overflowing.
        if (quint64(end_ - p_) < n)
            fail();
    }
    // CBOR additional info: below 24 it is the value itself; 24 to 27 read 1, 2, 4 or 8 big-endian
    // bytes, so 0x19 0x01 0x00 gives 256; 28 to 31 fail.
    quint64 argument(quint8 info)
    {
        if (info < 24)
            return info;
        const int size = info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : info == 27 ? 8 : 0;
        if (size == 0)
            fail();
        need(quint64(size));
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | *p_++;
        return v;
    }
    // The top three bits are the CBOR major type: 3 text, 4 array, 5 map; 0x78 is major 3 with
    // info 24, a text whose length takes one byte.
    quint64 header(int major)
    {
        need(1);
        const quint8 b = *p_++;
        if (b >> 5 != major)
            fail();
        return argument(b & 31);
    }
    std::string text()
    {
        const quint64 n = header(3);
        need(n);
        std::string s(reinterpret_cast<const char*>(p_), std::size_t(n));
        p_ += n;
        return s;
    }
    // Major 0 is an unsigned integer and major 1 a negative one, -1 - n, so 0x20 is -1; texts are
    // appended to the shared block and only referenced by the cell.
    LeanCell cell(std::string& texts)
    {
        need(1);
        const quint8 b = *p_++;
        LeanCell c;
        switch (b >> 5) {
        case 0:
            c.kind = LeanCell::Integer;
            c.integer = qint64(argument(b & 31));
            break;
        case 1:
            c.kind = LeanCell::Integer;
            c.integer = -1 - qint64(argument(b & 31));
            break;
        case 3: {
            const quint64 n = argument(b & 31);
            need(n);
            c.kind = LeanCell::Text;
            c.text.at = quint32(texts.size());
            c.text.length = quint32(n);
            texts.append(reinterpret_cast<const char*>(p_), std::size_t(n));
            p_ += n;
            break;
        }
        case 7:
            // 0xF4 and 0xF5 are false and true; 0xFB, 0xFA and 0xF9 carry an 8-, 4- or 2-byte
            // float whose big-endian bits are read as a number.
            if (b == 0xF4 || b == 0xF5) {
                c.kind = LeanCell::Boolean;
                c.boolean = b == 0xF5;
            } else if (b == 0xFB) {
                const quint64 bits = argument(27);
                c.kind = LeanCell::Double;
                std::memcpy(&c.number, &bits, sizeof bits);
            } else if (b == 0xFA) {
                const quint32 bits = quint32(argument(26));
                float f;
                std::memcpy(&f, &bits, sizeof f);
                c.kind = LeanCell::Double;
                c.number = f;
            } else if (b == 0xF9) {
                const quint16 bits = quint16(argument(25));
                qfloat16 h;
                std::memcpy(static_cast<void*>(&h), &bits, sizeof h);
                c.kind = LeanCell::Double;
                c.number = double(h);
            } else if (b != 0xF6) {
                fail();
            }
            break;
        default:
            // Steps back so skip() reads the initial byte again; byte strings, arrays, maps and
            // tags become Null cells.
            --p_;
            skip();
            break;
        }
        return c;
    }
    // Skips one complete item, recursing into arrays, map pairs (2n items) and a tag's single
    // item; floats and other major-7 values with info 24 or above consume their payload through
    // argument().
    void skip()
    {
        need(1);
        const quint8 b = *p_++;
        const int major = b >> 5;
        if (major == 7 && (b & 31) >= 24) {
            argument(b & 31);
            return;
        }
        const quint64 n = major == 7 ? 0 : argument(b & 31);
        switch (major) {
        case 2:
        case 3:
            need(n);
            p_ += n;
            break;
        case 4:
            for (quint64 i = 0; i < n; ++i)
                skip();
            break;
        case 5:
            for (quint64 i = 0; i < 2 * n; ++i)
                skip();
            break;
        case 6: skip(); break;
        default: break;
        }
    }

    const quint8* p_;
    const quint8* end_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument reads as 0 and gets the usage message.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    constexpr int kFields = 30;
    // What the product holds against the lean decoder, measured in the same run (7.1x to 7.8x on a loaded
    // machine): besides the walk it checks every value against its field, packs the rows, and makes its fields.
    constexpr double kLimit = 8.0;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: packet_load_bench [rows]\n");
        return 2;
    }
    Packet packet;
    const std::vector<FieldDesc> shape = bench::HeadShape();
    // The first 30 of the 43 fields, with rows cut to the same 30 values, so row and field counts
    // match.
    packet.fields.assign(shape.begin(), shape.begin() + kFields);
    packet.rows = bench::HeadShapeRows(rows, kFields);
    // Encoded once; both sides read these same bytes on every run.
    const QByteArray bytes = packet.toCbor();
    WireProvider provider(bytes);

    // Runs alternate so that both sides see the same load on the machine; the best of each counts.
    // What was built is freed outside the measured time.
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double leanWall = 1e300;
    double leanCpu = 1e300;
    double loadWall = 1e300;
    double loadCpu = 1e300;
    std::size_t decoded = 0;
    int loaded = 0;
    for (int run = 0; run < 15; ++run) {
        auto start = Clock::now();
        double cpu = bench::ThreadCpuMs();
        // The lean side's time covers decoding and moving the result to the heap, but not freeing
        // it.
        auto lean = std::make_unique<LeanPacket>(LeanDecoder(bytes).Decode());
        leanCpu = std::min(leanCpu, bench::ThreadCpuMs() - cpu);
        leanWall = std::min(leanWall, ms(Clock::now() - start));
        // Counts as decoded only when the cells fill exactly rows × 30; otherwise 0, which fails
        // the final check.
        decoded = lean->cells.size() == lean->rows * kFields ? lean->rows : 0;
        lean.reset();

        // A fresh dataset each run, so Open always starts empty; creating and wiring it stays
        // outside the timing.
        auto ds = std::make_unique<ClientDataSet>();
        ds->SetRemoteServer(&provider);
        ds->SetProviderName(QStringLiteral("pvdMain"));
        start = Clock::now();
        cpu = bench::ThreadCpuMs();
        ds->Open();
        loadCpu = std::min(loadCpu, bench::ThreadCpuMs() - cpu);
        loadWall = std::min(loadWall, ms(Clock::now() - start));
        loaded = ds->RecordCount();
        ds.reset();
    }
    // Checked after the loop, with the counts of the last run.
    if (decoded != std::size_t(rows) || loaded != rows) {
        std::fprintf(stderr, "packet load: wrong row counts (%zu, %d)\n", decoded, loaded);
        return 1;
    }
    std::printf("packet load: %d rows x %d fields (%.1f MB of CBOR), best of 15\n", rows, kFields,
                bytes.size() / (1024.0 * 1024.0));
    std::printf("%-36s wall %8.2f ms   thread CPU %8.2f ms   %.2f us per row\n", "lean decoder (texts kept as UTF-8)",
                leanWall, leanCpu, leanCpu * 1000 / rows);
    std::printf("%-36s wall %8.2f ms   thread CPU %8.2f ms   %.2f us per row\n", "ClientDataSet::Open", loadWall,
                loadCpu, loadCpu * 1000 / rows);
    // The best CPU times are compared; OVER is only printed, and the run still returns 0.
    const double ratio = loadCpu / leanCpu;
    std::printf("RESULT packet-load/lean-decoder cpu %.2fx (limit %.2fx) %s\n", ratio, kLimit,
                ratio <= kLimit ? "OK" : "OVER");
    return 0;
}
