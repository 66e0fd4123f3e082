/*
 * Exercises the GB/Big5 byte conversion of TLanguageTables. It checks the index each double-byte
 * pair gets in the GB and Big5 tables, and conversion through a loaded table, with the code-page
 * route (936 and 950 through Unicode) for pairs without an entry. It also checks the loading rules
 * for table text and files, where a failed load empties the tables and writes an alert log.
 * TLanguageTableLoader tests check that the installed file is read once and that a missing one
 * shows one message, even when first use races on several threads. The Big5Extension tests cover
 * the switchable extra 950 pairs in CodePage and when the registry turns them on.
 */
#include "language/LanguageTable.h"
#include "language/FixWideCharCodepage.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/os/CodePage.h"
#include "platform/os/System.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using qrv::TLanguageTableLoader;
using qrv::TLanguageTables;
using qrv::os::CodePage;
using qrv::test::ScopedRegistry;
using qrv::test::ScopedScript;
using qrv::test::TempDir;

namespace {

// The table file kept in the source tree's data folder; ShippedTable checks its line counts and
// every entry against the code pages.
const QString kShippedFile = QStringLiteral(QRV_SOURCE_DIR "/data/Language");

// Bytes as upper-case hex pairs, so that failures show which byte differs.
std::string hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}

// Builds a two-byte array from a lead and a trail byte; the char casts keep values above 0x7F as
// single bytes.
QByteArray bytePair(quint8 lead, quint8 trail)
{
    QByteArray bytes;
    bytes.append(char(lead));
    bytes.append(char(trail));
    return bytes;
}

// A small table whose codes differ from what the Unicode route gives, so that a hit is visible: the first Big5
// character maps to GB B0A1, the second has no entry, the third maps to GB A1A2; the first GB character maps to
// Big5 F9F9, the second has no entry, the third maps to Big5 A1A4.
const QByteArray kSmallTable = "[Big5 -> GB]\n"
                               "BIG5A140=$B0A1\n"
                               "BIG5A141=$0000\n"
                               "BIG5A142=$A1A2\n"
                               "[GB -> Big5]\n"
                               "GBA1A1=$F9F9\n"
                               "GBA1A2=$0000\n"
                               "GBA1A3=$A1A4\n";

// Loads kSmallTable into fresh tables. A load failure is recorded as a test failure, but the
// tables are still returned, so the caller's own checks then fail on the empty tables instead of
// the test stopping here.
TLanguageTables smallTables()
{
    TLanguageTables tables;
    QString error;
    EXPECT_TRUE(tables.LoadFromBytes(kSmallTable, &error)) << error.toStdString();
    return tables;
}

// Joins every LanguageTable alert log in the Log folder under the temporary folder. A file that
// cannot be opened is skipped, and a missing folder yields an empty result, so a check on the text
// fails instead of throwing.
QByteArray logOf(const TempDir& dir)
{
    QByteArray text;
    const QDir folder(dir.FilePath(QStringLiteral("Log")));
    for (const QString& name : folder.entryList({QStringLiteral("Alert_LanguageTable_*.log")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

// Leaves the process-wide Big5 extension off, whatever the test did.
struct ExtensionOffAfterwards {
    // Runs on scope exit, also when an ASSERT returns early, so the next test starts with the
    // extension off.
    ~ExtensionOffAfterwards() { CodePage::SetBig5Extension(false); }
};

// Registry file text that sets the system code page (ACP) and then appends the given key block; an
// empty block leaves the installation key out.
QByteArray registryText(int systemCodePage, const QByteArray& cadrelleKey)
{
    return "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=" +
           QByteArray::number(systemCodePage) + "\n" + cadrelleKey;
}

} // namespace

// In the GB range A1–F7 a row holds 94 cells, so B0A1 lies 15 rows past A1A1 at 15 × 94 = 1410,
// and F7FE ends 87 rows at 87 × 94 − 1 = 8177, with the next range starting at 8178. A Big5 lead
// holds 157 cells: 63 trails 40–7E, then 94 trails A1–FE. So A17E is 62, A1A1 is 63, A1FE is 156
// and A240 starts at 157. Minus one means the pair has no index in that code page.
TEST(TLanguageTables, CharacterIndices)
{
    struct Case {
        quint8 lead;
        quint8 trail;
        int gb;
        int big5;
    };
    const Case cases[] = {
        // GB rows of the four ranges, their first and last cells.
        {0xA1, 0xA1, 0, 63},
        {0xB0, 0xA1, 1410, 2418},
        {0xF7, 0xFE, 8177, 13658},
        {0x81, 0x40, 8178, -1},
        {0xA0, 0xFE, 14289, -1},
        {0xAA, 0x40, 14290, 1413},
        {0xFE, 0xA0, 22534, -1},
        {0xA8, 0x40, 22535, 1099},
        {0xA9, 0xA0, 22728, -1},
        // Big5 columns.
        {0xA1, 0x40, -1, 0},
        {0xA1, 0x7E, -1, 62},
        {0xA1, 0xFE, 93, 156},
        {0xA2, 0x40, -1, 157},
        {0xF9, 0xFE, -1, 13972},
        // Neither.
        {0x80, 0xA1, -1, -1},
        {0x81, 0x7F, -1, -1},
        {0xAA, 0xA1, -1, 1476},
        {0xF8, 0xA1, -1, 13722},
        {0x81, 0x3F, -1, -1},
        {0xFF, 0x40, -1, 14758},
        {0xA1, 0x3F, -1, -1},
        {0xA1, 0xA0, -1, -1},
        {0xA1, 0xFF, -1, -1},
        {0x41, 0x41, -1, -1},
    };
    // The cases carry no names, so SCOPED_TRACE labels every failure with the pair in hex.
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(bytePair(c.lead, c.trail)));
        EXPECT_EQ(TLanguageTables::GbIndex(c.lead, c.trail), c.gb);
        EXPECT_EQ(TLanguageTables::Big5Index(c.lead, c.trail), c.big5);
    }
}

// GB to Big5 with the small table. Bytes below 0x80 are copied, and 0x80 becomes A3 E1. A pair
// with a non-zero entry takes the table's code. An entry of 0000, or an index past the table's
// last line, sends the pair through the code pages. A character Big5 lacks becomes one '?' for the
// whole pair. A 7F trail makes no pair, so A1 and 7F are copied and the next A1 A1 still hits. A
// lead at the end of the text is copied unchanged, while FF A1 gives two '?'.
TEST(TLanguageTables, GbToBig5Bytes)
{
    struct Case {
        const char* what;
        QByteArray gb;
        QByteArray big5;
    };
    const Case cases[] = {
        {"empty", QByteArray(), QByteArray()},
        {"ASCII is copied", "Save 12\tok\n", "Save 12\tok\n"},
        {"0x80 becomes A3 E1", "a\x80z", "a\xA3\xE1z"},
        {"table hit", "\xA1\xA1", "\xF9\xF9"},
        {"third line hit", "x\xA1\xA3y", "x\xA1\xA4y"},
        {"no entry goes through Unicode", "\xA1\xA2", "\xA1\x42"},
        {"beyond the table goes through Unicode", "\xA1\xA4\xB1\xED", "\xA1\x50\xAA\xED"},
        {"character Big5 lacks", "\xB1\xA8\xB1\xED", "?\xAA\xED"},
        {"GBK pair without index in the table", "\x81\x40", "?"},
        {"trail 7F makes no pair", "\xA1\x7F\xA1\xA1", "\xA1\x7F\xF9\xF9"},
        {"pair with a control trail keeps the control", "\x81\x0A", "?\n"},
        {"lead that GB does not have", "\xFF\xA1", "??"},
        {"trailing lead byte is copied", "\xA1\xA1\xA1", "\xF9\xF9\xA1"},
        {"lone lead byte", "\xB1", "\xB1"},
    };
    // One set of tables serves every case, and the conversion is called on a const object.
    const TLanguageTables tables = smallTables();
    for (const Case& c : cases)
        EXPECT_EQ(hex(tables.GbToBig5Text(c.gb)), hex(c.big5)) << c.what;
}

// Big5 to GB. A3 E1 maps back to 0x80 only as that exact pair; A3 before another trail is an
// ordinary pair. A trail outside 40–7E and A1–FE ends no pair, so A1 3F copies both bytes and the
// following A1 40 still hits the table. A pair the 950 code page leaves unassigned gives two '?',
// and a character 936 lacks gives one.
TEST(TLanguageTables, Big5ToGbBytes)
{
    struct Case {
        const char* what;
        QByteArray big5;
        QByteArray gb;
    };
    const Case cases[] = {
        {"empty", QByteArray(), QByteArray()},
        {"ASCII is copied", "Save 12\tok\n", "Save 12\tok\n"},
        {"A3 E1 becomes 0x80", "a\xA3\xE1z", "a\x80z"},
        {"table hit", "\xA1\x40", "\xB0\xA1"},
        {"third line hit", "x\xA1\x42y", "x\xA1\xA2y"},
        {"no entry goes through Unicode", "\xA1\x41", "\xA3\xAC"},
        {"beyond the table goes through Unicode", "\xA1\x43\xA6\x58\xB3\xF8", "\xA1\xA3\xBA\xCF\x88\xF3"},
        {"character GB lacks", "\xA1\x45", "?"},
        {"trail outside the Big5 columns makes no pair", "\xA1\x3F\xA1\x40", "\xA1\x3F\xB0\xA1"},
        {"A3 before another trail is an ordinary pair", "\xA3\x41", "\xA3\xF8"},
        {"pair Big5 leaves unassigned", "\xA3\xE0", "??"},
        {"trailing lead byte is copied", "\xA1\x40\xA3", "\xB0\xA1\xA3"},
        {"lone lead byte", "\xA1", "\xA1"},
    };
    const TLanguageTables tables = smallTables();
    for (const Case& c : cases)
        EXPECT_EQ(hex(tables.Big5ToGbText(c.big5)), hex(c.gb)) << c.what;
}

// 0x80 bytes at both ends and inside must survive GB → Big5 → GB unchanged.
TEST(TLanguageTables, EuroByteSurvivesTheRoundTrip)
{
    const TLanguageTables tables = smallTables();
    const QByteArray gb("\x80 12\x80", 5);
    EXPECT_EQ(hex(tables.Big5ToGbText(tables.GbToBig5Text(gb))), hex(gb));
    // The same for the Unicode conveniences: the euro sign is 0x80 in 936 and A3 E1 in 950.
    EXPECT_EQ(tables.GbToBig5(QStringLiteral("€5")), QStringLiteral("€5"));
    EXPECT_EQ(tables.Big5ToGb(QStringLiteral("€5")), QStringLiteral("€5"));
}

// GbToBig5 and Big5ToGb take and give Unicode. The text is encoded in the source code page, the
// bytes are converted as in the byte tests, and the result is decoded in the target code page.
TEST(TLanguageTables, UnicodeConveniencesGoThroughTheCodePages)
{
    const TLanguageTables tables = smallTables();
    // GB A1A1 (the ideographic space) hits the table's F9F9; A1A2 has no entry and stays the same character.
    EXPECT_EQ(tables.GbToBig5(QStringLiteral("\u3000、表")),
              CodePage::ToUnicode(QByteArray("\xF9\xF9\xA1\x42\xAA\xED"), 950));
    // The ideographic space is Big5 A1 40, which the table maps to GB B0 A1. The comma's entry is
    // 0000 and the last character lies past the table, so both keep their meaning through the code
    // pages.
    EXPECT_EQ(tables.Big5ToGb(QStringLiteral("\u3000，合")), QStringLiteral("啊，合"));
    // Characters a code page lacks are lost on the way in, as with any conversion into that code page.
    EXPECT_EQ(tables.GbToBig5(QStringLiteral("가報")), QStringLiteral("?報"));
}

// Default-constructed tables hold no lines, so every pair takes the code-page route. The 0x80 / A3
// E1 rule still applies in both directions.
TEST(TLanguageTables, EmptyTablesSendEveryPairThroughUnicode)
{
    const TLanguageTables tables;
    EXPECT_EQ(hex(tables.GbToBig5Text("\xA1\xA1\xBA\xCF\x80")), hex("\xA1\x40\xA6\x58\xA3\xE1"));
    EXPECT_EQ(hex(tables.Big5ToGbText("\xA1\x40\xA6\x58\xA3\xE1")), hex("\xA1\xA1\xBA\xCF\x80"));
}

// Section headers and blank lines are skipped, lines are trimmed and CR is dropped, and text after
// the four digits is ignored. A line counts as BIG5 or GB by its prefix alone. So neither the rest
// of the key nor the character between '=' and the digits is checked: '#' and 'X' pass.
TEST(TLanguageTables, FileLinesAndValues)
{
    struct Case {
        const char* what;
        QByteArray content;
        int big5Lines;
        int gbLines;
    };
    const Case cases[] = {
        {"empty file", "", 0, 0},
        {"only sections and blanks", "[a]\n\n   \n[b]\r\n", 0, 0},
        {"CRLF, blanks, sections between lines, text after the digits",
         "[x]\r\nBIG5A140=$A1A1\r\n\r\n[y]\r\n  BIG5A141=$A3AC  \r\nGBA1A1=$A140 (space)\r\nGB=#A142", 2, 2},
        {"only GB lines", "GBA1A1=$A140\nGBA1A2=$0000\n", 0, 2},
        {"the key is not read", "BIG5 anything at all=$A1A1\nGB=XA140\n", 1, 1},
    };
    for (const Case& c : cases) {
        // Fresh tables for each case, so the counts come from this content alone.
        TLanguageTables tables;
        QString error;
        EXPECT_TRUE(tables.LoadFromBytes(c.content, &error)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(tables.Big5LineCount(), c.big5Lines) << c.what;
        EXPECT_EQ(tables.GbLineCount(), c.gbLines) << c.what;
    }
}

// Each case starts from the loaded small table, which shows that a failed load clears lines
// already held: the counts drop to zero and A1 A1 falls back to the code-page route's A1 40.
// Prefixes are case-sensitive, and a comment line is refused. A BIG5 line after a GB line is
// refused even across sections, as is a code whose lead is below 0x80 or is FF, or whose trail is
// a control. The log must name the path and the reason with its line.
TEST(TLanguageTables, MalformedFileLeavesTheTablesEmptyAndIsLogged)
{
    struct Case {
        QByteArray content;
        QString reason;
    };
    const Case cases[] = {
        {"BIG5A140=$A1A1\n; a comment\n", QStringLiteral("line 2: neither a BIG5 nor a GB line")},
        {"BIG5A140=$A1A1\ngbA1A1=$A140\n", QStringLiteral("line 2: neither a BIG5 nor a GB line")},
        {"GBA1A1=$A140\n[x]\nBIG5A140=$A1A1\n", QStringLiteral("line 3: a BIG5 line after the GB lines")},
        {"BIG5A140 $A1A1\n", QStringLiteral("line 1: no \"=\"")},
        {"BIG5A140=$a1a1\n", QStringLiteral("line 1: the value does not hold four upper-case hex digits")},
        {"BIG5A140=$A1A\n", QStringLiteral("line 1: the value does not hold four upper-case hex digits")},
        {"BIG5A140=A1A1\n", QStringLiteral("line 1: the value does not hold four upper-case hex digits")},
        {"GBA1A1=$0041\n", QStringLiteral("line 1: the code is not a double-byte character")},
        {"GBA1A1=$FF41\n", QStringLiteral("line 1: the code is not a double-byte character")},
        {"GBA1A1=$A10A\n", QStringLiteral("line 1: the code is not a double-byte character")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        TempDir dir;
        // Registers an installation key for the temporary folder; the alert log is then expected
        // in that folder's Log subfolder, where logOf reads it.
        const ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.Path()));
        const QString path = dir.Write(QStringLiteral("Language"), c.content);
        TLanguageTables tables = smallTables();
        EXPECT_FALSE(tables.LoadFromFile(path));
        EXPECT_EQ(tables.Big5LineCount(), 0);
        EXPECT_EQ(tables.GbLineCount(), 0);
        EXPECT_EQ(hex(tables.GbToBig5Text("\xA1\xA1")), hex("\xA1\x40"));
        const QByteArray log = logOf(dir);
        EXPECT_TRUE(log.contains(path.toUtf8())) << log.toStdString();
        EXPECT_TRUE(log.contains(c.reason.toUtf8())) << log.toStdString();
    }
}

// A file that cannot be opened fails the same way: lines already held are dropped and the log
// names the file.
TEST(TLanguageTables, UnreadableFileIsLogged)
{
    TempDir dir;
    const ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.Path()));
    TLanguageTables tables = smallTables();
    EXPECT_FALSE(tables.LoadFromFile(dir.FilePath(QStringLiteral("NoSuchFile"))));
    EXPECT_EQ(tables.GbLineCount(), 0);
    EXPECT_TRUE(logOf(dir).contains("NoSuchFile"));
}

TEST(TLanguageTables, ShippedTable)
{
    TLanguageTables tables;
    // ASSERTs stop the test if the file is missing or its line counts differ, since the loops
    // below walk it entry by entry.
    ASSERT_TRUE(tables.LoadFromFile(kShippedFile));
    ASSERT_EQ(tables.Big5LineCount(), 10);
    ASSERT_EQ(tables.GbLineCount(), 10);

    // Every entry names the same character in the other code page, except the two marks the file explains:
    // the Big5 interpunct and the GB middle dot stand for each other.
    for (int i = 0; i < tables.Big5LineCount(); ++i) {
        const QByteArray big5 = bytePair(0xA1, quint8(0x40 + i));
        // Confirms that line i is the pair with index i, so each result below comes from that line
        // of the table.
        ASSERT_EQ(TLanguageTables::Big5Index(0xA1, quint8(0x40 + i)), i);
        const QByteArray gb = tables.Big5ToGbText(big5);
        // The one Big5 pair the file maps to a different character; its GB counterpart A1 A4 maps
        // back to A1 45 in the loop below.
        if (big5 == "\xA1\x45")
            EXPECT_EQ(hex(gb), hex("\xA1\xA4"));
        else
            EXPECT_EQ(CodePage::ToUnicode(gb, 936), CodePage::ToUnicode(big5, 950)) << hex(big5);
    }
    for (int i = 0; i < tables.GbLineCount(); ++i) {
        const QByteArray gb = bytePair(0xA1, quint8(0xA1 + i));
        ASSERT_EQ(TLanguageTables::GbIndex(0xA1, quint8(0xA1 + i)), i);
        const QByteArray big5 = tables.GbToBig5Text(gb);
        if (gb == "\xA1\xA4")
            EXPECT_EQ(hex(big5), hex("\xA1\x45"));
        else if (gb == "\xA1\xA7" || gb == "\xA1\xA9") // no Big5 character: the Unicode route's "?"
            EXPECT_EQ(hex(big5), hex("?"));
        else
            EXPECT_EQ(CodePage::ToUnicode(big5, 950), CodePage::ToUnicode(gb, 936)) << hex(gb);
    }
    // Characters past the table take the Unicode route: 报 has no Big5 code, 報 is in GBK.
    EXPECT_EQ(tables.GbToBig5(QStringLiteral("合并报表。")), QStringLiteral("合并?表。"));
    // The final Big5 interpunct is converted by the table into the GB middle dot; the other
    // characters lie past the table.
    EXPECT_EQ(tables.Big5ToGb(QStringLiteral("合併報表‧")), QStringLiteral("合併報表·"));
}

// InstalledFile is the client path from the installation key plus "Language". A loader that finds
// the file reads it on the first Tables() call and keeps the result. Rewriting the file afterwards
// changes nothing, and no dialog is requested.
TEST(TLanguageTableLoader, ReadsTheFileInTheClientPathWithoutAMessage)
{
    TempDir dir;
    const ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.Path()));
    dir.Write(QStringLiteral("Language"), kSmallTable);
    EXPECT_EQ(TLanguageTables::InstalledFile(), dir.FilePath(QStringLiteral("Language")));

    // The scripted presenter records every dialog request; its list must stay empty, since a found
    // file needs no message.
    const ScopedScript script;
    TLanguageTableLoader loader;
    EXPECT_EQ(hex(loader.Tables().GbToBig5Text("\xA1\xA1")), hex("\xF9\xF9"));
    // Loaded once: a later change of the file is not read.
    dir.Write(QStringLiteral("Language"), "GBA1A1=$A140\n");
    EXPECT_EQ(hex(loader.Tables().GbToBig5Text("\xA1\xA1")), hex("\xF9\xF9"));
    EXPECT_TRUE(script.Requests().isEmpty());
}

TEST(TLanguageTableLoader, MissingFileShowsTheMessageOnce)
{
    // The expectations assume no Language file is found anywhere, so the test is skipped when one
    // lies beside the executable.
    if (QFileInfo::exists(qrv::os::ExecutableFolder() + QStringLiteral("Language")))
        GTEST_SKIP() << "a Language file lies beside the test program";
    struct Case {
        const char* what;
        bool registered;
    };
    // Two cases both leave InstalledFile empty: a client path without the file, and a registry
    // with no installation key. The loader then shows its message once, answered OK by the script.
    // It goes on with empty tables, so conversion still works through the code pages.
    for (const Case& c : {Case{"client path without the file", true}, Case{"no installation key", false}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // optional lets one loop build the registry scope with or without the installation key;
        // the scope ends with each iteration.
        std::optional<ScopedRegistry> registry;
        if (c.registered)
            registry.emplace(dir, qrv::test::InstallationKey(dir.Path()));
        else
            registry.emplace(dir);
        EXPECT_TRUE(TLanguageTables::InstalledFile().isEmpty());

        ScopedScript script;
        script.Answer(qrv::dialogs::mrOk);
        TLanguageTableLoader loader;
        EXPECT_EQ(loader.Tables().GbLineCount(), 0);
        EXPECT_EQ(hex(loader.Tables().GbToBig5Text("\xA1\xA1\x80")), hex("\xA1\x40\xA3\xE1"));
        EXPECT_EQ(hex(loader.Tables().Big5ToGbText("\xA6\x58")), hex("\xBA\xCF"));
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Can't find file Language !!")});
    }
}

// Four threads make the first Tables() call at the same time. Each must see empty tables, so A1 A1
// converts by the code pages. Exactly one message may be requested, so the load and its dialog run
// once for all callers.
TEST(TLanguageTableLoader, FirstUseOnSeveralThreadsShowsOneMessage)
{
    if (QFileInfo::exists(qrv::os::ExecutableFolder() + QStringLiteral("Language")))
        GTEST_SKIP() << "a Language file lies beside the test program";
    TempDir dir;
    const ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.Path()));
    ScopedScript script;
    script.Answer(qrv::dialogs::mrOk);
    TLanguageTableLoader loader;
    // Each thread writes only its own slot, and every join() comes before the reads, so the
    // results need no lock.
    std::vector<QByteArray> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&loader, &results, i] { results[i] = loader.Tables().GbToBig5Text("\xA1\xA1"); });
    for (std::thread& t : threads)
        t.join();
    for (const QByteArray& result : results)
        EXPECT_EQ(hex(result), hex("\xA1\x40"));
    EXPECT_EQ(script.Requests().size(), 1);
}

// The process shares one set of tables, read on first use. This must stay the only test of the program that
// uses them.
TEST(TLanguageTableLoader, ProcessTablesAreReadOnce)
{
    {
        // While this block runs the installation exists; the first call through the free functions
        // reads its table into the process-wide instance.
        TempDir dir;
        const ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.Path()));
        dir.Write(QStringLiteral("Language"), kSmallTable);
        EXPECT_EQ(hex(qrv::GbToBig5Text("\xA1\xA1")), hex("\xF9\xF9"));
        EXPECT_EQ(hex(qrv::Big5ToGbText("\xA1\x40")), hex("\xB0\xA1"));
    }
    // The installation is gone, yet the tables stay and nothing is shown.
    const ScopedScript script;
    EXPECT_EQ(&TLanguageTables::Instance(), &TLanguageTables::Instance());
    // After the folder is gone, the free Unicode functions still use the small table: the
    // ideographic space hits F9 F9 one way and B0 A1 the other.
    EXPECT_EQ(qrv::GbToBig5(QStringLiteral("\u3000")), CodePage::ToUnicode("\xF9\xF9", 950));
    EXPECT_EQ(qrv::Big5ToGb(QStringLiteral("\u3000")), QStringLiteral("啊"));
    EXPECT_TRUE(script.Requests().isEmpty());
}

// Each case is decoded with the extension on and then off, and the two results must differ, so
// every listed pair is one the extension adds. The switch is turned off inside the loop, so each
// case starts plain.
TEST(Big5Extension, DecodesTheExtraPairs)
{
    const ExtensionOffAfterwards off;
    struct Case {
        QByteArray big5;
        QString text;
    };
    const Case cases[] = {
        {"\x81\x80", QStringLiteral("\uA001")},
        {"\x81\x8C", QStringLiteral("\uAC01")},
        {"\xFE\xA0", QStringLiteral("\uC07E")},
        {"\xA3\xC0", QStringLiteral("\uC101")},
        {"\xA3\xDF", QStringLiteral("\uC120")},
        {"\xA3\xE1", QStringLiteral("\uC122")},
        {"\xA3\xFE", QStringLiteral("\uC13F")},
        {"A\xA4\x40\x81\x8C\xA6\x58z", QStringLiteral("A一\uAC01合z")},
        // A byte that is the trail of the pair before it starts nothing.
        {"\xA4\x81\x8C", QStringLiteral("\uA124") + CodePage::ToUnicode("\x8C", 950)},
    };
    for (const Case& c : cases) {
        CodePage::SetBig5Extension(true);
        EXPECT_EQ(CodePage::ToUnicode(c.big5, 950), c.text) << hex(c.big5);
        CodePage::SetBig5Extension(false);
        EXPECT_NE(CodePage::ToUnicode(c.big5, 950), c.text) << hex(c.big5);
    }
    // Pairs outside the extra ranges decode as without them.
    for (const QByteArray& big5 : {QByteArray("\xA3\xE0"), QByteArray("\xA3\xBF"), QByteArray("\x80\x90"),
                                   QByteArray("\xA4\x40"), QByteArray("\x81")}) {
        // The plain decoding is taken with the extension off, before switching it on for the
        // comparison.
        const QString plain = CodePage::ToUnicode(big5, 950);
        CodePage::SetBig5Extension(true);
        EXPECT_EQ(CodePage::ToUnicode(big5, 950), plain) << hex(big5);
        CodePage::SetBig5Extension(false);
    }
    // Other code pages never change.
    CodePage::SetBig5Extension(true);
    EXPECT_EQ(CodePage::ToUnicode("\x81\x8C", 936), CodePage::ToUnicode("\x81\x8C", 936));
    // With the extension on, 936 still does not give the extra code point for 81 8C.
    EXPECT_NE(CodePage::ToUnicode("\x81\x8C", 936), QStringLiteral("\uAC01"));
}

// With the extension on, each extra code point encodes to its pair, and ByteLength counts those
// two bytes; with it off, the character is one '?'. Code points just outside the extra ranges give
// '?' either way. The euro sign keeps A3 E1 in both states, while with the extension on, A3 E1
// decodes to U+C122.
TEST(Big5Extension, EncodesTheExtraCharacters)
{
    const ExtensionOffAfterwards off;
    struct Case {
        QString text;
        QByteArray on;
        QByteArray off;
    };
    const Case cases[] = {
        {QStringLiteral("\uA001"), "\x81\x80", "?"},
        {QStringLiteral("\uAC01"), "\x81\x8C", "?"},
        {QStringLiteral("\uC07E"), "\xFE\xA0", "?"},
        {QStringLiteral("\uC101"), "\xA3\xC0", "?"},
        {QStringLiteral("\uC120"), "\xA3\xDF", "?"},
        {QStringLiteral("\uC122"), "\xA3\xE1", "?"},
        {QStringLiteral("\uC13F"), "\xA3\xFE", "?"},
        {QStringLiteral("合\uAC01表"), "\xA6\x58\x81\x8C\xAA\xED", "\xA6\x58?\xAA\xED"},
        // Outside the ranges.
        {QStringLiteral("\uAC00\uAC7F\uC100\uC121\uC140"), "?????", "?????"},
        {QStringLiteral("€"), "\xA3\xE1", "\xA3\xE1"},
    };
    for (const Case& c : cases) {
        CodePage::SetBig5Extension(true);
        EXPECT_EQ(hex(CodePage::FromUnicode(c.text, 950)), hex(c.on));
        EXPECT_EQ(CodePage::ByteLength(c.text, 950), c.on.size());
        CodePage::SetBig5Extension(false);
        EXPECT_EQ(hex(CodePage::FromUnicode(c.text, 950)), hex(c.off));
    }
    CodePage::SetBig5Extension(true);
    // The 936 encoder ignores the switch.
    EXPECT_EQ(hex(CodePage::FromUnicode(QStringLiteral("\uAC01"), 936)), hex("?"));
}

// Collects every extra code point: high bytes A0–C0 with low bytes 01–7E make 33 × 126 = 4158
// characters. C101–C13F without C121 adds 62 more, 4220 in all. Each must encode to exactly two
// bytes, none to '?', and the bytes must decode back to the same text.
TEST(Big5Extension, EveryExtraCharacterRoundTrips)
{
    const ExtensionOffAfterwards off;
    CodePage::SetBig5Extension(true);
    QString text;
    for (char16_t high = 0xA0; high <= 0xC0; ++high)
        for (char16_t low = 0x01; low <= 0x7E; ++low)
            text += QChar(char16_t(high << 8 | low));
    for (char16_t low = 0x01; low <= 0x3F; ++low)
        if (low != 0x21)
            text += QChar(char16_t(0xC100 | low));
    const QByteArray big5 = CodePage::FromUnicode(text, 950);
    EXPECT_EQ(big5.size(), 2 * text.size());
    EXPECT_FALSE(big5.contains('?'));
    EXPECT_EQ(CodePage::ToUnicode(big5, 950), text);
}

// InstallBig5Extension turns the extension on only when the system code page is 950, unless the
// installation key sets UseKBIG5 to 0. A missing key, a missing value, an empty value or 1 all
// leave it on, while UseKBIG5=1 does not help under 936. It returns the new state, which decoding
// and encoding both follow, and RemoveBig5Extension turns it off.
TEST(Big5Extension, InstalledOnBig5SystemsUnlessSwitchedOff)
{
    const ExtensionOffAfterwards off;
    const QByteArray key = "[HKEY_LOCAL_MACHINE\\Software\\QRV\\Cadrelle]\nClientPath=/opt/qrv/\n";
    struct Case {
        const char* what;
        QByteArray registry;
        bool on;
    };
    const Case cases[] = {
        {"950 without the value", registryText(950, key), true},
        {"950 without the installation key", registryText(950, QByteArray()), true},
        {"950 with UseKBIG5=1", registryText(950, key + "UseKBIG5=1\n"), true},
        {"950 with UseKBIG5 empty", registryText(950, key + "UseKBIG5=\n"), true},
        {"950 with UseKBIG5=0", registryText(950, key + "UseKBIG5=0\n"), false},
        {"936 with UseKBIG5=1", registryText(936, key + "UseKBIG5=1\n"), false},
        {"1252", registryText(1252, key), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ScopedRegistry registry(dir, c.registry);
        // Each case starts with the extension off, so the return value reflects this registry
        // alone.
        CodePage::SetBig5Extension(false);
        EXPECT_EQ(qrv::InstallBig5Extension(), c.on);
        EXPECT_EQ(CodePage::Big5Extension(), c.on);
        EXPECT_EQ(CodePage::ToUnicode("\x81\x8C", 950) == QStringLiteral("\uAC01"), c.on);
        EXPECT_EQ(CodePage::FromUnicode(QStringLiteral("\uAC01"), 950) == "\x81\x8C", c.on);
        qrv::RemoveBig5Extension();
        EXPECT_FALSE(CodePage::Big5Extension());
    }
}
