#pragma once

#include "platform/Export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace qrv::os {

// An INI file read the way Windows reads profile files: sections and keys without case,
// the first of duplicate keys wins, blanks around keys and values and one pair of
// enclosing quotes are dropped, ";" starts a comment line. UTF-8 files are read as such,
// other files in the system ANSI code page. A missing or unreadable file reads as empty.
// Writes replace the file atomically (UTF-8); a failed write raises InOutError.
class QRV_EXPORT IniFile {
public:
    explicit IniFile(QString fileName);

    const QString& FileName() const { return fileName_; }
    bool Exists() const { return exists_; }
    // Empty when the file was read (or is missing), else why it could not be read.
    const QString& ErrorString() const { return error_; }

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    QStringList ReadSections() const;
    // Key names of the section, in file order.
    QStringList ReadSection(const QString& section) const;
    // "name=value" lines of the section, in file order.
    QStringList ReadSectionValues(const QString& section) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);
    // Erases the section and writes the given keys into it, in one write of the file.
    void ReplaceSection(const QString& section, const QList<std::pair<QString, QString>>& entries);

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    void load();
    void save() const;
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);

    QString fileName_;
    bool exists_ = false;
    QString error_;
    QList<Section> sections_;
};

} // namespace qrv::os
