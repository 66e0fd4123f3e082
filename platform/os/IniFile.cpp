/*
 * Parses an INI file into a list of sections, each an ordered list of key/value entries, and
 * answers reads from that list with names compared without case. The constructor loads once, so
 * later changes on disk are not seen. Each write changes the list and then rewrites the whole file
 * through save(). If save throws InOutError, the list is restored from a copy taken before the
 * change.
 */
#include "platform/os/IniFile.h"

#include "platform/automation/Exceptions.h"
#include "platform/os/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace qrv::os {

namespace {

// A leading UTF-8 byte order mark is dropped. Bytes that are not valid UTF-8 are decoded again in
// the system ANSI code page, so a file in code page 936, say, still reads.
QString decode(const QByteArray& raw)
{
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return CodePage::ToUnicode(bytes, CodePage::SystemAnsi());
}

// Strips one pair of matching quotes, so 'a' becomes a while 'a" stays as it is. A lone quote
// character is kept because the size must be at least 2.
QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName))
{
    load();
}

void IniFile::load()
{
    sections_.clear();
    QFile file(fileName_);
    exists_ = !fileName_.isEmpty() && QFileInfo(fileName_).isFile();
    if (!exists_)
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return;
    }
    const QString text = decode(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        error_ = file.errorString();
        sections_.clear();
        return;
    }
    Section* current = nullptr;
    // Splitting on "\n" alone also serves CRLF files, because trimmed() drops the trailing "\r".
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // "[Main] x" gives Main. With no "]", the rest of the line is the name, so "[Main"
            // also names Main.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A section header repeated later in the file merges into the first section of that
            // name and keeps that section's place.
            current = findSection(name);
            if (!current) {
                sections_.append(Section{name, {}});
                current = &sections_.last();
            }
            continue;
        }
        // Lines before the first section header are ignored.
        if (!current)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // A line with no "=" is a key with an empty value.
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : unquote(line.mid(eq + 1).trimmed());
        if (key.isEmpty())
            continue;
        // The first occurrence of a key wins: "a=1" followed by "A=2" keeps a=1.
        bool known = false;
        for (const Entry& e : current->entries)
            known = known || same(e.key, key);
        if (!known)
            current->entries.append(Entry{key, value});
    }
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const Section& s : sections_)
        if (same(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    // Delegates to the const lookup. The pointer stays valid only until sections_ next changes.
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

bool IniFile::SectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (same(e.key, key))
                return true;
    return false;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (same(e.key, key))
                return e.value;
    return defaultValue;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = ReadString(section, key).trimmed();
    bool ok = false;
    // "0x1F" reads as 31 and "42" as 42. Anything toInt rejects, a missing key included, answers
    // defaultValue.
    const int value =
        text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok);
    return ok ? value : defaultValue;
}

QStringList IniFile::ReadSections() const
{
    QStringList names;
    for (const Section& s : sections_)
        names << s.name;
    return names;
}

QStringList IniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            keys << e.key;
    return keys;
}

QStringList IniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            lines << e.key + QLatin1Char('=') + e.value;
    return lines;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // The copy lets a failed save put the list back as it was.
    const QList<Section> before = sections_;
    Section* s = findSection(section);
    if (!s) {
        sections_.append(Section{section, {}});
        s = &sections_.last();
    }
    bool found = false;
    for (Entry& e : s->entries)
        if (same(e.key, key)) {
            e.value = value;
            found = true;
            break;
        }
    // A new key goes to the end of its section. An existing key keeps its place and its first
    // spelling.
    if (!found)
        s->entries.append(Entry{key, value});
    try {
        save();
    } catch (...) {
        sections_ = before;
        throw;
    }
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    // With no such section nothing is written, so the file is not touched.
    if (!s)
        return;
    const QList<Section> before = sections_;
    s->entries.removeIf([&](const Entry& e) { return same(e.key, key); });
    try {
        save();
    } catch (...) {
        sections_ = before;
        throw;
    }
}

void IniFile::EraseSection(const QString& section)
{
    if (!findSection(section))
        return;
    const QList<Section> before = sections_;
    sections_.removeIf([&](const Section& s) { return same(s.name, section); });
    try {
        save();
    } catch (...) {
        sections_ = before;
        throw;
    }
}

void IniFile::ReplaceSection(const QString& section, const QList<std::pair<QString, QString>>& entries)
{
    const QList<Section> before = sections_;
    // The section is removed wherever it stood and re-added at the end. Keys repeated in entries
    // collapse to one entry holding the last value, so (a,1),(A,2) gives a=2.
    sections_.removeIf([&](const Section& s) { return same(s.name, section); });
    Section replaced{section, {}};
    for (const auto& [key, value] : entries) {
        const auto known = std::find_if(replaced.entries.begin(), replaced.entries.end(),
                                        [&](const Entry& e) { return same(e.key, key); });
        if (known != replaced.entries.end())
            known->value = value;
        else
            replaced.entries.append(Entry{key, value});
    }
    sections_.append(replaced);
    try {
        save();
    } catch (...) {
        sections_ = before;
        throw;
    }
}

// The file is rebuilt from sections_ in UTF-8, so comments, blank lines and the original encoding
// are lost. QSaveFile writes a temporary file and renames it on commit, so a failed write leaves
// the old file in place.
void IniFile::save() const
{
    QString text;
    for (const Section& s : sections_) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const Entry& e : s.entries)
            text += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw InOutError(QStringLiteral("Unable to write to %1: %2").arg(fileName_, file.errorString()),
                         int(file.error()));
}

} // namespace qrv::os
