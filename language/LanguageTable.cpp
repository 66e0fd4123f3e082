#include "language/LanguageTable.h"

#include "config/CadrelleINI.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/os/CodePage.h"
#include "platform/os/System.h"
#include "runtime/LogFile.h"

#include <QFile>
#include <QFileInfo>

namespace qrv {

namespace {

const QString kFileName = QStringLiteral("Language");

// Parses characters 2 to 5 of a value; -1 unless they are four upper-case hex digits.
int codeOf(const QByteArray& value)
{
    if (value.size() < 5)
        return -1;
    int code = 0;
    for (int i = 1; i <= 4; ++i) {
        const char c = value.at(i);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

bool isDoubleByteCode(int code)
{
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE;
}

bool isBig5Trail(quint8 trail)
{
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
}

// One pair through Unicode: decoded in one code page, encoded in the other.
QByteArray throughUnicode(const char* pair, int from, int to)
{
    return os::CodePage::FromUnicode(os::CodePage::ToUnicode(QByteArray(pair, 2), from), to);
}

// The pairs of one text that go through Unicode, converted together: a code-page conversion costs far more to set
// up than to run. Each pair is followed by a NUL, which neither 936 nor 950 takes as a trail byte, so every pair is
// decoded on its own exactly as if it were converted alone, and the NULs mark where each result ends.
class UnicodeRoute {
public:
    UnicodeRoute(int from, int to) : from_(from), to_(to) {}

    // Leaves a place in `out` for the converted pair.
    void Add(QByteArray& out, const char* pair)
    {
        // A NUL trail would read as the end of the pair's result, so such a pair is converted on its own.
        if (pair[1] == '\0') {
            out += throughUnicode(pair, from_, to_);
            return;
        }
        places_.append(out.size());
        pairs_.append(pair, 2);
        pairs_.append('\0');
    }

    // `out` with the converted pairs in their places.
    QByteArray Fill(const QByteArray& out) const
    {
        if (places_.isEmpty())
            return out;
        QList<QByteArray> converted =
            os::CodePage::FromUnicode(os::CodePage::ToUnicode(pairs_, from_), to_).split('\0');
        if (converted.size() != places_.size() + 1) {
            // Not expected; converting pair by pair gives the same result, only slower.
            converted.clear();
            for (qsizetype i = 0; i < places_.size(); ++i)
                converted.append(throughUnicode(pairs_.constData() + 3 * i, from_, to_));
        }
        QByteArray filled;
        filled.reserve(out.size() + pairs_.size());
        qsizetype done = 0;
        for (qsizetype i = 0; i < places_.size(); ++i) {
            filled.append(out.constData() + done, places_.at(i) - done);
            filled.append(converted.at(i));
            done = places_.at(i);
        }
        filled.append(out.constData() + done, out.size() - done);
        return filled;
    }

private:
    int from_;
    int to_;
    QList<qsizetype> places_;
    QByteArray pairs_;
};

// The table's code for the index, or 0 when the table has no entry there.
quint16 entryAt(const QList<quint16>& table, int index)
{
    return index >= 0 && index < table.size() ? table.at(index) : 0;
}

void appendCode(QByteArray& out, quint16 code)
{
    out.append(char(code >> 8));
    out.append(char(code & 0xFF));
}

} // namespace

int TLanguageTables::Big5Index(quint8 lead, quint8 trail)
{
    if (!(lead & 0x80))
        return -1;
    int index = -1;
    if (trail >= 0x40 && trail <= 0x7E)
        index = 157 * lead + trail - 25341;
    else if (trail >= 0xA1 && trail <= 0xFE)
        index = 157 * lead + trail - 25375;
    return index >= 0 ? index : -1;
}

int TLanguageTables::GbIndex(quint8 lead, quint8 trail)
{
    // 0x7F is never a trail byte, although it lies inside the column ranges below.
    if (lead < 0x81 || trail == 0x7F)
        return -1;
    if (((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7)) && trail >= 0xA1 && trail <= 0xFE)
        return 94 * lead + trail - 15295;
    if (lead >= 0x81 && lead <= 0xA0 && trail >= 0x40 && trail <= 0xFE)
        return 191 * lead + (trail - 0x40) - 16461;
    if (lead >= 0xAA && lead <= 0xFE && trail >= 0x40 && trail <= 0xA0)
        return 97 * lead + (trail - 0x40) - 2200;
    if (lead >= 0xA8 && lead <= 0xA9 && trail >= 0x40 && trail <= 0xA0)
        return 97 * lead + (trail - 0x40) + 6239;
    return -1;
}

bool TLanguageTables::LoadFromBytes(const QByteArray& content, QString* error)
{
    big5ToGb_.clear();
    gbToBig5_.clear();
    QList<quint16> big5;
    QList<quint16> gb;
    const auto fail = [&](int lineNumber, const QString& reason) {
        if (error)
            *error = QStringLiteral("line %1: ").arg(lineNumber) + reason;
        return false;
    };
    int lineNumber = 0;
    for (const QByteArray& raw : content.split('\n')) {
        ++lineNumber;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('['))
            continue;
        const bool isBig5 = line.startsWith("BIG5");
        if (!isBig5 && !line.startsWith("GB"))
            return fail(lineNumber, QStringLiteral("neither a BIG5 nor a GB line"));
        if (isBig5 && !gb.isEmpty())
            return fail(lineNumber, QStringLiteral("a BIG5 line after the GB lines"));
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return fail(lineNumber, QStringLiteral("no \"=\""));
        const int code = codeOf(line.mid(equals + 1));
        if (code < 0)
            return fail(lineNumber, QStringLiteral("the value does not hold four upper-case hex digits at 2 to 5"));
        if (code != 0 && !isDoubleByteCode(code))
            return fail(lineNumber, QStringLiteral("the code is not a double-byte character"));
        (isBig5 ? big5 : gb).append(quint16(code));
    }
    big5ToGb_ = std::move(big5);
    gbToBig5_ = std::move(gb);
    return true;
}

bool TLanguageTables::LoadFromFile(const QString& path)
{
    big5ToGb_.clear();
    gbToBig5_.clear();
    QFile file(path);
    QString reason;
    if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (LoadFromBytes(file.readAll(), &reason))
        return true;
    WriteLog(
        QStringLiteral("LanguageTable"),
        QStringLiteral("The code table %1 is not used, all GB/Big5 pairs go through Unicode: %2").arg(path, reason),
        QStringLiteral("D"));
    return false;
}

QByteArray TLanguageTables::GbToBig5Text(const QByteArray& gb) const
{
    QByteArray out;
    out.reserve(gb.size() + 8);
    UnicodeRoute route(936, 950);
    const char* p = gb.constData();
    const qsizetype n = gb.size();
    qsizetype i = 0;
    while (i < n) {
        const quint8 lead = quint8(p[i]);
        if (lead == 0x80) {
            out.append("\xA3\xE1", 2);
            ++i;
            continue;
        }
        if (lead >= 0x81 && i + 1 < n && quint8(p[i + 1]) != 0x7F) {
            const quint16 code = entryAt(gbToBig5_, GbIndex(lead, quint8(p[i + 1])));
            if (code != 0)
                appendCode(out, code);
            else
                route.Add(out, p + i);
            i += 2;
            continue;
        }
        out.append(char(lead));
        ++i;
    }
    return route.Fill(out);
}

QByteArray TLanguageTables::Big5ToGbText(const QByteArray& big5) const
{
    QByteArray out;
    out.reserve(big5.size() + 8);
    UnicodeRoute route(950, 936);
    const char* p = big5.constData();
    const qsizetype n = big5.size();
    qsizetype i = 0;
    while (i < n) {
        const quint8 lead = quint8(p[i]);
        if (i + 1 < n && lead == 0xA3 && quint8(p[i + 1]) == 0xE1) {
            out.append(char(0x80));
            i += 2;
            continue;
        }
        if ((lead & 0x80) && i + 1 < n && isBig5Trail(quint8(p[i + 1]))) {
            const quint16 code = entryAt(big5ToGb_, Big5Index(lead, quint8(p[i + 1])));
            if (code != 0)
                appendCode(out, code);
            else
                route.Add(out, p + i);
            i += 2;
            continue;
        }
        out.append(char(lead));
        ++i;
    }
    return route.Fill(out);
}

QString TLanguageTables::GbToBig5(const QString& text) const
{
    return os::CodePage::ToUnicode(GbToBig5Text(os::CodePage::FromUnicode(text, 936)), 950);
}

QString TLanguageTables::Big5ToGb(const QString& text) const
{
    return os::CodePage::ToUnicode(Big5ToGbText(os::CodePage::FromUnicode(text, 950)), 936);
}

QString TLanguageTables::InstalledFile()
{
    const QString clientPath = TCadrelleIniC().ClientPath();
    if (!clientPath.isEmpty() && QFileInfo(clientPath + kFileName).isFile())
        return clientPath + kFileName;
    const QString beside = os::ExecutableFolder() + kFileName;
    return QFileInfo(beside).isFile() ? beside : QString();
}

const TLanguageTables& TLanguageTables::Instance()
{
    static TLanguageTableLoader loader;
    return loader.Tables();
}

const TLanguageTables& TLanguageTableLoader::Tables()
{
    std::call_once(once_, [this] {
        const QString path = TLanguageTables::InstalledFile();
        if (path.isEmpty())
            missing_ = true;
        else
            tables_.LoadFromFile(path);
    });
    // Shown outside the one-time load, so that a conversion made while the message is up finds the (empty)
    // tables instead of waiting for the load it is part of.
    if (missing_ && !warned_.exchange(true))
        dialogs::ShowMessage(QStringLiteral("Can't find file Language !!"));
    return tables_;
}

QByteArray GbToBig5Text(const QByteArray& gb)
{
    return TLanguageTables::Instance().GbToBig5Text(gb);
}

QByteArray Big5ToGbText(const QByteArray& big5)
{
    return TLanguageTables::Instance().Big5ToGbText(big5);
}

QString GbToBig5(const QString& text)
{
    return TLanguageTables::Instance().GbToBig5(text);
}

QString Big5ToGb(const QString& text)
{
    return TLanguageTables::Instance().Big5ToGb(text);
}

} // namespace qrv
