#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>

namespace qrv {

// The byte-level GB↔Big5 converter driven by the code-table file "Language".
//
// The file is read line by line. Lines starting with "[" and blank lines are skipped (so "[...]" lines serve as
// comments). Every other line is "key=value": lines whose key starts with "BIG5" make the Big5→GB table, lines
// starting with "GB" the GB→Big5 table, and all Big5 lines come first. The n-th line of a table holds the target
// code of the source character with index n (see Big5Index and GbIndex): characters 2 to 5 of the value are four
// upper-case hex digits, lead byte first, e.g. "BIG5A140=$A1A1". The code 0000 means the table has no entry for
// that character. Any other code must be a double-byte character (lead 81-FE, trail 40-FE), as writing anything
// else would put control or ASCII bytes into a text. Surrounding blanks and a carriage return are ignored.
//
// A file that breaks these rules is not used at all: the tables stay empty, so every pair takes the Unicode route,
// and the reason with its line number is written to the log (tag "LanguageTable", daily file). Using half of a
// table whose lines may have slipped would give wrong characters without anyone noticing.
class TLanguageTables {
public:
    // Empty tables: every pair is converted through Unicode.
    TLanguageTables() = default;

    // Replaces the tables by the file's; false (tables empty, reason logged) when it cannot be read or is malformed.
    bool LoadFromFile(const QString& path);
    // The same from the file's content, without logging; the reason goes to `error` when given.
    bool LoadFromBytes(const QByteArray& content, QString* error = nullptr);

    // GB bytes to Big5 bytes: the byte 0x80 becomes A3 E1, a GB pair found in the table becomes the table's code,
    // any other GB pair is converted through Unicode (936 to 950), other bytes are copied.
    QByteArray GbToBig5Text(const QByteArray& gb) const;
    // Big5 bytes to GB bytes: the mirror of GbToBig5Text, A3 E1 becoming 0x80.
    QByteArray Big5ToGbText(const QByteArray& big5) const;
    // For callers holding Unicode texts: encoded in 936 (950), converted, decoded from 950 (936).
    QString GbToBig5(const QString& text) const;
    QString Big5ToGb(const QString& text) const;

    int Big5LineCount() const { return int(big5ToGb_.size()); }
    int GbLineCount() const { return int(gbToBig5_.size()); }

    // Index of a Big5 pair in the Big5→GB table, -1 when it has none (lead without the high bit, trail outside
    // 40-7E and A1-FE, or a lead below A1). A140 is 0, A1A1 is 63.
    static int Big5Index(quint8 lead, quint8 trail);
    // Index of a GB pair in the GB→Big5 table, -1 when it has none. A1A1 is 0, B0A1 is 1410, 8140 is 8178,
    // AA40 is 14290 and A840 is 22535.
    static int GbIndex(quint8 lead, quint8 trail);

    // The installed file: "Language" in the client path, else in the running program's folder; empty when neither
    // has one.
    static QString InstalledFile();

    // The installed tables, loaded on the first call of the process (see TLanguageTableLoader).
    static const TLanguageTables& Instance();

private:
    QList<quint16> big5ToGb_;
    QList<quint16> gbToBig5_;
};

// Loads the installed tables once, on first use, from any thread. When no file is installed the message
// "Can't find file Language !!" is shown once and the tables stay empty. The process shares one loader through
// TLanguageTables::Instance(); tests make their own.
class TLanguageTableLoader {
public:
    const TLanguageTables& Tables();

private:
    std::once_flag once_;
    TLanguageTables tables_;
    bool missing_ = false;
    std::atomic<bool> warned_{false};
};

// The conversions of the installed tables, for coded messages and the broker's texts.
QByteArray GbToBig5Text(const QByteArray& gb);
QByteArray Big5ToGbText(const QByteArray& big5);
QString GbToBig5(const QString& text);
QString Big5ToGb(const QString& text);

} // namespace qrv
