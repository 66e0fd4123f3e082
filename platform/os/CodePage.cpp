#include "platform/os/CodePage.h"

#include "platform/os/Registry.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>
#include <string>

namespace qrv::os {

namespace {

const char* iconvName(int codePage)
{
    switch (codePage) {
    case 936: return "CP936";
    case 950: return "CP950";
    case 1252: return "CP1252";
    case 437: return "CP437";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return cd_; }

private:
    iconv_t cd_;
};

// Opening a descriptor loads glibc's conversion modules each time, which costs far more than
// the conversion of a short text; each thread keeps the descriptors it opened.
Iconv& descriptor(const char* to, const char* from)
{
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Iconv>> open;
    auto& slot = open[{to, from}];
    if (!slot)
        slot = std::make_unique<Iconv>(to, from);
    iconv(slot->handle(), nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
    return *slot;
}

// Converts in, replacing each input unit that cannot be converted by `replacement`;
// `unit` is the width of one input unit to skip on such an error.
QByteArray convert(const char* to, const char* from, const QByteArray& in, int unit, const QByteArray& replacement)
{
    Iconv& cd = descriptor(to, from);
    if (!cd.ok())
        return QByteArray();
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd.handle(), &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, int(dst - buffer));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: an unmappable or truncated unit; skip it.
            const size_t skip = qMin(size_t(unit), srcLeft);
            src += skip;
            srcLeft -= skip;
            out.append(replacement);
            iconv(cd.handle(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd.handle(), nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, int(dst - buffer));
    return out;
}

std::atomic<bool> big5Extension{false};

// The character a pair stands for under the Big5 extension; 0 when the pair is not one of its pairs.
char32_t extensionCharacter(quint8 lead, quint8 trail)
{
    if (lead >= 0x81 && trail >= 0x80 && trail <= 0xA0)
        return char32_t((trail + 0x20) << 8 | (lead - 0x80));
    if (lead == 0xA3 && ((trail >= 0xC0 && trail <= 0xDF) || (trail >= 0xE1 && trail <= 0xFE)))
        return char32_t(0xC100 + (trail - 0xBF));
    return 0;
}

// The pair a character takes under the Big5 extension, lead byte high; 0 when it takes none.
quint16 extensionPair(char32_t character)
{
    const char32_t high = character >> 8;
    const char32_t low = character & 0xFF;
    if (high >= 0xA0 && high <= 0xC0 && low >= 0x01 && low <= 0x7E)
        return quint16((low + 0x80) << 8 | (high - 0x20));
    if (high == 0xC1 && ((low >= 0x01 && low <= 0x20) || (low >= 0x22 && low <= 0x3F)))
        return quint16(0xA300 | (low + 0xBF));
    return 0;
}

QString decode(const QByteArray& bytes, const char* name)
{
    if (bytes.isEmpty())
        return QString();
    const QByteArray utf16 = convert("UTF-16LE", name, bytes, 1, QByteArray("\xFD\xFF", 2) /* U+FFFD */);
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

QByteArray encode(const QList<uint>& ucs4, const char* name)
{
    if (ucs4.isEmpty())
        return QByteArray();
    // Through UTF-32 so that a surrogate pair is skipped as one character.
    QByteArray utf32;
    utf32.resize(ucs4.size() * 4);
    memcpy(utf32.data(), ucs4.constData(), size_t(utf32.size()));
    return convert(name, "UTF-32LE", utf32, 4, QByteArray("?"));
}

// Splits the bytes into characters as code page 950 does, so that an extension pair is only recognised where a
// character starts; the runs between extension pairs are decoded as usual.
QString decodeBig5WithExtension(const QByteArray& bytes)
{
    QString out;
    QByteArray plain;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const quint8 lead = quint8(bytes.at(i));
        if (lead < 0x81 || i + 1 >= n) {
            plain.append(char(lead));
            ++i;
            continue;
        }
        if (const char32_t c = extensionCharacter(lead, quint8(bytes.at(i + 1)))) {
            out += decode(plain, "CP950");
            plain.clear();
            out += QChar(char16_t(c));
        } else {
            plain.append(bytes.constData() + i, 2);
        }
        i += 2;
    }
    return out + decode(plain, "CP950");
}

QByteArray encodeBig5WithExtension(const QString& text)
{
    QByteArray out;
    QList<uint> plain;
    for (const uint c : text.toUcs4()) {
        if (const quint16 pair = extensionPair(c)) {
            out += encode(plain, "CP950");
            plain.clear();
            out.append(char(pair >> 8));
            out.append(char(pair & 0xFF));
        } else {
            plain.append(c);
        }
    }
    return out + encode(plain, "CP950");
}

} // namespace

void CodePage::SetBig5Extension(bool on)
{
    big5Extension.store(on);
}

bool CodePage::Big5Extension()
{
    return big5Extension.load();
}

bool CodePage::IsSupported(int codePage)
{
    return iconvName(codePage) != nullptr;
}

QString CodePage::ToUnicode(const QByteArray& bytes, int codePage)
{
    const char* name = iconvName(codePage);
    if (!name)
        return QString();
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    if (codePage == 950 && Big5Extension())
        return decodeBig5WithExtension(bytes);
    return decode(bytes, name);
}

QByteArray CodePage::FromUnicode(const QString& text, int codePage)
{
    const char* name = iconvName(codePage);
    if (!name)
        return QByteArray();
    if (codePage == 65001)
        return text.toUtf8();
    if (codePage == 950 && Big5Extension())
        return encodeBig5WithExtension(text);
    return encode(text.toUcs4(), name);
}

int CodePage::ByteLength(const QString& text, int codePage)
{
    // Every code page here keeps ASCII as one byte a character: such texts need no conversion.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && IsSupported(codePage))
        return int(text.size());
    return int(FromUnicode(text, codePage).size());
}

int CodePage::FromLocaleName(const QString& locale)
{
    const QString l = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (l.compare(QLatin1String("zh_CN"), Qt::CaseInsensitive) == 0 ||
        l.compare(QLatin1String("zh_SG"), Qt::CaseInsensitive) == 0 ||
        l.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0)
        return 936;
    if (l.compare(QLatin1String("zh_TW"), Qt::CaseInsensitive) == 0 ||
        l.compare(QLatin1String("zh_HK"), Qt::CaseInsensitive) == 0 ||
        l.compare(QLatin1String("zh_MO"), Qt::CaseInsensitive) == 0)
        return 950;
    return 1252;
}

int CodePage::SystemAnsi()
{
    Registry reg(Registry::Root::LocalMachine);
    if (reg.OpenKeyReadOnly(QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"))) {
        bool ok = false;
        const int acp = reg.ReadString(QStringLiteral("ACP")).trimmed().toInt(&ok);
        if (ok && acp > 0)
            return acp;
    }
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty())
            return FromLocaleName(QString::fromLocal8Bit(value));
    }
    return 1252;
}

} // namespace qrv::os
