/*
 * Keeps each distinct text once, inside one block of bytes. Add first builds a text's stored form
 * in probe_: a 2-byte length, an options byte, then the characters. It hashes those bytes and
 * probes an open-addressed table whose slots hold id + 1. A match returns the existing id. A miss
 * appends probe_ to bytes_, records its offset and fills the free slot. A text ends where the next
 * one starts, or at the end of the block for the last text.
 */
#include "platform/office/XlsStrings.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace qrv::office {

namespace {

constexpr std::size_t kHeader = 3;

std::size_t hashOf(const std::string& bytes)
{
    return qHashBits(bytes.data(), bytes.size());
}

} // namespace

// Fills probe_, which every call reuses. For example, "ab" becomes the bytes 02 00 00 61 62. If
// any character lies above 0xFF, every character takes two bytes, low byte first.
void XlsStrings::encode(const QString& text)
{
    const bool wide = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
    const qsizetype n = text.size();
    probe_.resize(kHeader + std::size_t(n) * (wide ? 2 : 1));
    char* at = probe_.data();
    at[0] = char(n & 0xFF);
    at[1] = char((n >> 8) & 0xFF);
    at[2] = wide ? 1 : 0;
    at += kHeader;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *at++ = char(u & 0xFF);
        if (wide)
            *at++ = char(u >> 8);
    }
}

// Probes linearly from hash & mask; the mask works because grow keeps the slot count a power of
// two. Returns the matching id, or the free slot's index with the top bit set when the text is
// absent.
quint32 XlsStrings::find(std::size_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint32 slot = slots_[i];
        if (slot == 0)
            return quint32(i) | 0x80000000u;
        const quint32 id = slot - 1;
        const quint32 begin = offsets_[id];
        const quint32 end = id + 1 < offsets_.size() ? offsets_[id + 1] : quint32(bytes_.size());
        if (end - begin == probe_.size() && std::memcmp(bytes_.data() + begin, probe_.data(), probe_.size()) == 0)
            return id;
    }
}

// Doubles the table, starting at 1024 slots, and rehashes every stored text, because a slot's
// place depends on the mask.
void XlsStrings::grow()
{
    const std::size_t size = std::max<std::size_t>(1024, slots_.size() * 2);
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (quint32 id = 0; id < offsets_.size(); ++id) {
        const quint32 begin = offsets_[id];
        const quint32 end = id + 1 < offsets_.size() ? offsets_[id + 1] : quint32(bytes_.size());
        std::size_t i = qHashBits(bytes_.data() + begin, end - begin) & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = id + 1;
    }
}

quint32 XlsStrings::Add(const QString& text)
{
    // At most half the slots are taken, so a probe always meets a free one.
    if ((offsets_.size() + 1) * 2 > slots_.size())
        grow();
    encode(text);
    const std::size_t hash = hashOf(probe_);
    const quint32 found = find(hash);
    if (!(found & 0x80000000u))
        return found;
    const quint32 id = quint32(offsets_.size());
    offsets_.push_back(quint32(bytes_.size()));
    bytes_.append(probe_);
    slots_[found & 0x7FFFFFFFu] = id + 1;
    return id;
}

// Reads the 2-byte little-endian character count at the text's start, for example 02 00 gives 2.
int XlsStrings::Length(quint32 id) const
{
    const auto* at = reinterpret_cast<const quint8*>(bytes_.data() + offsets_[id]);
    return at[0] | (at[1] << 8);
}

bool XlsStrings::Wide(quint32 id) const
{
    return bytes_[offsets_[id] + 2] != 0;
}

const char* XlsStrings::Chars(quint32 id) const
{
    return bytes_.data() + offsets_[id] + kHeader;
}

QString XlsStrings::At(quint32 id) const
{
    const int n = Length(id);
    const auto* chars = reinterpret_cast<const quint8*>(Chars(id));
    QString text(n, Qt::Uninitialized);
    QChar* out = text.data();
    const bool wide = Wide(id);
    for (int i = 0; i < n; ++i)
        out[i] = wide ? QChar(char16_t(chars[2 * i] | (chars[2 * i + 1] << 8))) : QChar(char16_t(chars[i]));
    return text;
}

} // namespace qrv::office
