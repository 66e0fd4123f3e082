#include "platform/os/CodePage.h"

#include "platform/os/Registry.h"

#include <QByteArray>
#include <QList>

#include <cstring>

#include <cerrno>
#include <iconv.h>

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

// Converts in, replacing each input unit that cannot be converted by `replacement`;
// `unit` is the width of one input unit to skip on such an error.
QByteArray convert(const char* to, const char* from, const QByteArray& in, int unit, const QByteArray& replacement)
{
    Iconv cd(to, from);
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

} // namespace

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
    const QByteArray utf16 = convert("UTF-16LE", name, bytes, 1, QByteArray("\xFD\xFF", 2) /* U+FFFD */);
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

QByteArray CodePage::FromUnicode(const QString& text, int codePage)
{
    const char* name = iconvName(codePage);
    if (!name)
        return QByteArray();
    if (codePage == 65001)
        return text.toUtf8();
    // Through UTF-32 so that a surrogate pair is skipped as one character.
    QByteArray utf32;
    const QList<uint> ucs4 = text.toUcs4();
    utf32.resize(ucs4.size() * 4);
    memcpy(utf32.data(), ucs4.constData(), size_t(utf32.size()));
    return convert(name, "UTF-32LE", utf32, 4, QByteArray("?"));
}

int CodePage::ByteLength(const QString& text, int codePage)
{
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
