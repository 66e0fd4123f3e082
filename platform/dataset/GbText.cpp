#include "platform/dataset/GbText.h"

#include "platform/os/CodePage.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qrv::dataset {

namespace {

// GB code of every BMP character, built once by converting the plane in blocks. One conversion of the
// whole plane would be shorter to write, but glibc recovers from each character GB lacks by converting
// again from the start of its buffer, which made the first length check of a session take over half a
// second; blocks keep each recovery short.
class CodeTable {
public:
    CodeTable() : codes_(0x10000, 0)
    {
        constexpr int kBlock = 64;
        std::vector<char16_t> order;
        for (char32_t c = 0x80; c < 0x10000; ++c)
            if (c < 0xD800 || c >= 0xE000)
                order.push_back(char16_t(c));
        for (std::size_t from = 0; from < order.size(); from += kBlock) {
            const std::size_t to = std::min(order.size(), from + kBlock);
            const QString block(reinterpret_cast<const QChar*>(order.data() + from), qsizetype(to - from));
            if (!readBlock(os::CodePage::FromUnicode(block, 936), order.data() + from, order.data() + to)) {
                // The conversion did not walk in step with the characters: ask per character, which is
                // slow but exact.
                for (std::size_t i = from; i < to; ++i)
                    readBlock(os::CodePage::FromUnicode(QString(QChar(order[i])), 936), &order[i], &order[i] + 1);
            }
        }
        for (char16_t c = 0; c < 0x80; ++c)
            codes_[c] = c;
    }

    quint16 at(char32_t c) const { return c < 0x10000 ? codes_[c] : 0; }

private:
    // Reads the codes of the characters first..last from their conversion; false when it does not walk in
    // step with them (then nothing is kept).
    bool readBlock(const QByteArray& bytes, const char16_t* first, const char16_t* last)
    {
        const auto* p = reinterpret_cast<const quint8*>(bytes.constData());
        const qsizetype n = bytes.size();
        std::vector<quint16> read;
        read.reserve(std::size_t(last - first));
        qsizetype at = 0;
        for (const char16_t* c = first; c != last; ++c) {
            if (at >= n)
                return false;
            const quint8 lead = p[at];
            if (lead >= 0x81 && lead <= 0xFE && at + 1 < n) {
                read.push_back(quint16(lead << 8 | p[at + 1]));
                at += 2;
            } else {
                // A single byte: the euro sign, or "?" for a character GB lacks.
                read.push_back(lead == '?' && *c != u'?' ? 0 : lead);
                at += 1;
            }
        }
        if (at != n)
            return false;
        for (std::size_t i = 0; i < read.size(); ++i)
            codes_[first[i]] = read[i];
        return true;
    }

    std::vector<quint16> codes_;
};

const CodeTable& table()
{
    static const CodeTable t;
    return t;
}

// Decodes one UTF-8 character; invalid bytes read as themselves so nothing loops.
char32_t decodeUtf8(const quint8* p, int length, int& at)
{
    const quint8 b0 = p[at];
    if (b0 < 0x80) {
        ++at;
        return b0;
    }
    int extra = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        c = b0 & 0x07;
    } else {
        ++at;
        return 0xFFFD;
    }
    if (at + extra >= length) {
        ++at;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k)
        c = c << 6 | (p[at + k] & 0x3F);
    at += extra + 1;
    return c;
}

int charBytes(char32_t c)
{
    if (c < 0x80)
        return 1;
    const quint16 code = table().at(c);
    return code >= 0x100 ? 2 : 1;
}

} // namespace

quint16 GbText::Code(char32_t c)
{
    return table().at(c);
}

int GbText::ByteLength(QStringView text)
{
    int bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            ++bytes;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            ++bytes; // no GB code: one "?"
        } else {
            bytes += charBytes(u);
        }
    }
    return bytes;
}

int GbText::FitLength(QStringView text, int maxBytes)
{
    int bytes = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t u = text[i].unicode();
        int units = 1;
        int size = 1;
        if (u >= 0x80) {
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
                units = 2;
            else
                size = charBytes(u);
        }
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return int(i);
}

bool GbText::IsAscii(const char* utf8, int length)
{
    for (int i = 0; i < length; ++i)
        if (quint8(utf8[i]) >= 0x80)
            return false;
    return true;
}

void GbText::AppendSortKey(const char* utf8, int length, bool caseInsensitive, std::string& out)
{
    const auto* p = reinterpret_cast<const quint8*>(utf8);
    int at = 0;
    while (at < length) {
        const char32_t c = decodeUtf8(p, length, at);
        if (c < 0x80) {
            char b = char(c);
            if (caseInsensitive && b >= 'a' && b <= 'z')
                b = char(b - 'a' + 'A');
            out.push_back(b);
            continue;
        }
        const quint16 code = table().at(c);
        if (code >= 0x100) {
            out.push_back(char(code >> 8));
            out.push_back(char(code & 0xFF));
        } else if (code != 0) {
            out.push_back(char(code));
        } else {
            // 0xFF never occurs in GB text, so these sort last, by code point among themselves.
            out.push_back(char(0xFF));
            out.push_back(char((c >> 16) & 0xFF));
            out.push_back(char((c >> 8) & 0xFF));
            out.push_back(char(c & 0xFF));
        }
    }
}

int GbText::Compare(const char* a, int aLength, const char* b, int bLength, bool caseInsensitive)
{
    if (!caseInsensitive && IsAscii(a, aLength) && IsAscii(b, bLength)) {
        const int common = qMin(aLength, bLength);
        const int c = common > 0 ? std::memcmp(a, b, size_t(common)) : 0;
        if (c != 0)
            return c < 0 ? -1 : 1;
        return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
    }
    std::string ka;
    std::string kb;
    AppendSortKey(a, aLength, caseInsensitive, ka);
    AppendSortKey(b, bLength, caseInsensitive, kb);
    const int c = ka.compare(kb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace qrv::dataset
