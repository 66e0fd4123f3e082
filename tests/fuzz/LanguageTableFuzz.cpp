#include "language/LanguageTable.h"
#include "platform/os/CodePage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include <iconv.h>

using qrv::TLanguageTables;
using qrv::os::CodePage;

namespace {

constexpr int kBig5Lines = 14915;
constexpr int kGbLines = 22729;

// The code on line n of the generated file (Big5 lines first): every seventh line has no entry, the others cycle
// through double-byte codes.
quint16 generatedCode(int n)
{
    return n % 7 == 0 ? 0 : quint16((0x81 + n % 0x7E) << 8 | (0x40 + n % 0xBF));
}

// A table with a line for every index of both directions, so that inputs reach table hits as well as the Unicode
// route.
const TLanguageTables& fullTables()
{
    static const TLanguageTables tables = [] {
        QByteArray content = "[generated]\r\n";
        for (int n = 0; n < kBig5Lines + kGbLines; ++n)
            content += QByteArray(n < kBig5Lines ? "BIG5" : "GB") + "=$" +
                       QByteArray::number(generatedCode(n), 16).toUpper().rightJustified(4, '0') + "\n";
        TLanguageTables loaded;
        if (!loaded.LoadFromBytes(content))
            std::abort();
        return loaded;
    }();
    return tables;
}

QByteArray codeBytes(quint16 code)
{
    QByteArray bytes;
    bytes.append(char(code >> 8));
    bytes.append(char(code & 0xFF));
    return bytes;
}

QByteArray pairThroughUnicode(const char* pair, int from, int to)
{
    return CodePage::FromUnicode(CodePage::ToUnicode(QByteArray(pair, 2), from), to);
}

// The conversions written the plain way, a pair at a time, as the oracle for the converter, which sends the pairs
// of a text through Unicode together. `entry` gives the table's code for an index (0 for none).
template <typename Entry> QByteArray plainGbToBig5(const QByteArray& in, Entry entry)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const quint8 a = quint8(in[i]);
        if (a == 0x80) {
            out += "\xA3\xE1";
        } else if (a >= 0x81 && i + 1 < in.size() && quint8(in[i + 1]) != 0x7F) {
            const int index = TLanguageTables::GbIndex(a, quint8(in[i + 1]));
            const quint16 code = index >= 0 ? entry(index) : 0;
            out += code ? codeBytes(code) : pairThroughUnicode(in.constData() + i, 936, 950);
            ++i;
        } else {
            out += char(a);
        }
    }
    return out;
}

template <typename Entry> QByteArray plainBig5ToGb(const QByteArray& in, Entry entry)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const quint8 a = quint8(in[i]);
        const quint8 b = i + 1 < in.size() ? quint8(in[i + 1]) : 0;
        if (i + 1 < in.size() && a == 0xA3 && b == 0xE1) {
            out += char(0x80);
            ++i;
        } else if ((a & 0x80) && i + 1 < in.size() && ((b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE))) {
            const int index = TLanguageTables::Big5Index(a, b);
            const quint16 code = index >= 0 ? entry(index) : 0;
            out += code ? codeBytes(code) : pairThroughUnicode(in.constData() + i, 950, 936);
            ++i;
        } else {
            out += char(a);
        }
    }
    return out;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

// glibc unloads a code-page module when its last conversion closes, and the converters open one per call; holding
// one open keeps the modules loaded, so the run spends its time on the code under test.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static iconv_t held[4];
    int i = 0;
    for (const char* name : {"CP936", "CP950", "UTF-16LE", "UTF-32LE"})
        if ((held[i++] = iconv_open("UTF-8", name)) == reinterpret_cast<iconv_t>(-1))
            std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    CodePage::SetBig5Extension(size % 2 == 1);

    // Any bytes as a table file: either loaded, or refused with a reason and nothing kept.
    TLanguageTables parsed;
    QString error;
    if (!parsed.LoadFromBytes(input, &error))
        check(!error.isEmpty() && parsed.Big5LineCount() == 0 && parsed.GbLineCount() == 0);

    // Any bytes as a text, against tables filled everywhere and against empty ones.
    const TLanguageTables empty;
    const auto none = [](int) -> quint16 { return 0; };
    const auto big5Entry = [](int index) { return index < kBig5Lines ? generatedCode(index) : quint16(0); };
    const auto gbEntry = [](int index) { return index < kGbLines ? generatedCode(kBig5Lines + index) : quint16(0); };
    check(fullTables().GbToBig5Text(input) == plainGbToBig5(input, gbEntry));
    check(fullTables().Big5ToGbText(input) == plainBig5ToGb(input, big5Entry));
    check(empty.GbToBig5Text(input) == plainGbToBig5(input, none));
    check(empty.Big5ToGbText(input) == plainBig5ToGb(input, none));
    // A byte becomes at most two, and so does a pair.
    check(parsed.GbToBig5Text(input).size() <= 2 * input.size());
    check(parsed.Big5ToGbText(input).size() <= 2 * input.size());

    // The Unicode side.
    const QString text = QString::fromUtf8(input);
    fullTables().GbToBig5(text);
    fullTables().Big5ToGb(text);
    CodePage::FromUnicode(CodePage::ToUnicode(input, 950), 950);
    CodePage::SetBig5Extension(false);
    return 0;
}
