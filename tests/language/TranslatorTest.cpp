/*
 * Tests TTranslator, which converts text between simplified and traditional Chinese characters in
 * both directions. It reads its conversion data from DataFolder(): QRV_OPENCC_DIR when set and
 * non-empty, otherwise the system folder. Construction loads both s2t.json and t2s.json and raises
 * qrv::Exception, with a message naming the failing stage, when a configuration or its dictionary
 * cannot be used. The tests rebuild such folders in a temporary directory by copying and damaging
 * the system files. A failed construction does not stop a later one from succeeding, and separate
 * translators may be built and used on several threads.
 */
#include "language/TranslatorU.h"
#include "platform/automation/Exceptions.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using qrv::TTranslator;
using qrv::test::TempDir;

using qrv::test::ScopedEnv;

namespace {

// The folder DataFolder() falls back to; the tests also copy their working files from here, so it
// must be installed.
const QString kSystemFolder = QStringLiteral("/usr/share/opencc/");

// Whole content of a file in the system folder, or empty when it cannot be opened; the broken-data
// test asserts non-empty before using any.
QByteArray systemFile(const QString& name)
{
    QFile file(kSystemFolder + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The message of the error creating a translator raises, or "<created>".
QString creationError()
{
    // The translator is built and dropped inside the try, so any exception from construction
    // becomes its message text.
    try {
        const TTranslator translator;
        return QStringLiteral("<created>");
    } catch (const qrv::Exception& error) {
        return error.Message();
    }
}

} // namespace

// Each pair is checked both ways, so converting the traditional text must give back exactly the
// simplified one. ASCII, digits, punctuation, an empty string and characters shared by both sets
// pass unchanged.
TEST(TTranslator, ConvertsBetweenSimplifiedAndTraditionalCharacters)
{
    struct Case {
        QString simplified;
        QString traditional;
    };
    const Case cases[] = {
        {QStringLiteral("合并报表"), QStringLiteral("合併報表")},
        {QStringLiteral("删除资料后面"), QStringLiteral("刪除資料後面")},
        {QStringLiteral("币别: USD 12.50"), QStringLiteral("幣別: USD 12.50")},
        {QStringLiteral("公司"), QStringLiteral("公司")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QString(), QString()},
        // A NUL inside a text must not cut it short.
        {QStringLiteral("报表") + QChar(0) + QStringLiteral("币别") + QChar(0),
         QStringLiteral("報表") + QChar(0) + QStringLiteral("幣別") + QChar(0)},
    };
    // One const translator serves every case in both directions.
    const TTranslator translator;
    for (const Case& c : cases) {
        EXPECT_EQ(translator.GBtoBIG5(c.simplified), c.traditional);
        EXPECT_EQ(translator.BIG5toGB(c.traditional), c.simplified);
    }
}

// std::nullopt and an empty value both fall back to the system folder; any other value ends with
// exactly one slash, added when missing.
TEST(TTranslator, DataFolderComesFromTheEnvironment)
{
    struct Case {
        std::optional<QByteArray> env;
        QString folder;
    };
    const Case cases[] = {
        {std::nullopt, kSystemFolder},
        {QByteArray(), kSystemFolder},
        {QByteArray("/opt/cc"), QStringLiteral("/opt/cc/")},
        {QByteArray("/opt/cc/"), QStringLiteral("/opt/cc/")},
    };
    for (const Case& c : cases) {
        // The variable is set only for this iteration.
        const ScopedEnv env("QRV_OPENCC_DIR", c.env);
        EXPECT_EQ(TTranslator::DataFolder(), c.folder);
    }
}

// Builds folders that fail at each stage. A missing, non-JSON or non-object s2t.json fails at
// loading s2t, and the empty folder shows that s2t is reported first. A missing t2s.json fails at
// loading t2s. A t2s.json that is an empty object, or a dictionary that is missing, truncated or
// not a dictionary, gives the procedure error, which names no file.
TEST(TTranslator, MissingOrBrokenDataRaisesTheLibraryErrors)
{
    const QByteArray s2t = systemFile(QStringLiteral("s2t.json"));
    const QByteArray t2s = systemFile(QStringLiteral("t2s.json"));
    ASSERT_FALSE(s2t.isEmpty());
    ASSERT_FALSE(t2s.isEmpty());
    QByteArray missingDictionary = s2t;
    // Points the configuration at a dictionary name that exists in no folder.
    missingDictionary.replace("STCharacters.ocd2", "QrvNoSuchDictionary.ocd2");
    // Dictionaries are looked for in the configuration's folder first, so a cut copy there is the one read.
    const QByteArray cutDictionary = systemFile(QStringLiteral("STCharacters.ocd2")).left(4000);

    const QString loadS2t = QStringLiteral("Load Library %1s2t.json Error!");
    const QString loadT2s = QStringLiteral("Load Library %1t2s.json Error!");
    const QString procedure = QStringLiteral("Get Library Procedure Address Error!");
    struct Case {
        const char* what;
        QList<QPair<QString, QByteArray>> files;
        QString expected; // %1 is the folder
    };
    const Case cases[] = {
        {"empty folder", {}, loadS2t},
        {"no t2s.json", {{"s2t.json", s2t}}, loadT2s},
        {"s2t.json not JSON", {{"s2t.json", "{ \"name\": "}, {"t2s.json", t2s}}, loadS2t},
        {"s2t.json a JSON array", {{"s2t.json", "[1]"}, {"t2s.json", t2s}}, loadS2t},
        {"t2s.json an empty object", {{"s2t.json", s2t}, {"t2s.json", "{}"}}, procedure},
        {"dictionary missing", {{"s2t.json", missingDictionary}, {"t2s.json", t2s}}, procedure},
        {"dictionary cut short",
         {{"s2t.json", s2t}, {"t2s.json", t2s}, {"STCharacters.ocd2", cutDictionary}},
         procedure},
        {"dictionary not a dictionary",
         {{"s2t.json", s2t}, {"t2s.json", t2s}, {"STCharacters.ocd2", "OPENCC_MARISA_0.2.5 and then nothing"}},
         procedure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, content] : c.files)
            dir.Write(name, content);
        const ScopedEnv env("QRV_OPENCC_DIR", dir.Path().toLocal8Bit());
        // Only messages holding %1 get the folder filled in; the procedure message has no
        // placeholder for arg to replace.
        EXPECT_EQ(creationError(), c.expected.contains(QLatin1String("%1")) ? c.expected.arg(dir.Path()) : c.expected);
    }
}

// A failure is not remembered: once s2t.json is replaced by the real file in the same folder, a
// new translator loads and converts.
TEST(TTranslator, AFolderRepairedAfterAFailureIsLoaded)
{
    TempDir dir;
    dir.Write(QStringLiteral("s2t.json"), "not json");
    dir.Write(QStringLiteral("t2s.json"), systemFile(QStringLiteral("t2s.json")));
    const ScopedEnv env("QRV_OPENCC_DIR", dir.Path().toLocal8Bit());
    EXPECT_EQ(creationError(), QStringLiteral("Load Library %1s2t.json Error!").arg(dir.Path()));

    dir.Write(QStringLiteral("s2t.json"), systemFile(QStringLiteral("s2t.json")));
    const TTranslator translator;
    EXPECT_EQ(translator.GBtoBIG5(QStringLiteral("报表")), QStringLiteral("報表"));
}

// Four threads each build their own translator at once. An exception is stored as its message, so
// a failure shows as a wrong result. Each round trip must give back the original text.
TEST(TTranslator, TranslatorsCreatedOnSeveralThreadsAllConvert)
{
    std::vector<QString> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            try {
                const TTranslator translator;
                results[i] = translator.BIG5toGB(translator.GBtoBIG5(QStringLiteral("合并报表")));
            } catch (const qrv::Exception& error) {
                results[i] = error.Message();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const QString& result : results)
        EXPECT_EQ(result, QStringLiteral("合并报表"));
}
