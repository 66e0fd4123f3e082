/*
 * Tests how language resources are found and read: LanguageFolder and LanguagePackagePath pick a
 * folder under the client or server installation from the configured UI code page, GetResText
 * reads an element's Msg attribute from the package file there, and LoadLanguageDocument parses
 * package bytes into a pugixml document. Each test builds a throwaway installation in a temporary
 * folder, with registry entries and ini files, and then calls these functions with no further
 * setup, so they find the installation only through that registry scope. Table-driven tests wrap
 * each case in SCOPED_TRACE so a failure names its case.
 */
#include "language/LanguageResources.h"
#include "language/CodeConverter.h"
#include "platform/os/CodePage.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>

using qrv::GetResText;
using qrv::TDesignType;
using qrv::test::ScopedRegistry;
using qrv::test::TempDir;

namespace {

// Default text for lookups that pass none; it differs from every package text the tests expect, so
// getting it back marks a miss.
const QString kMessage = QStringLiteral("没有找到数据");

// A client (and server) installation in a temporary folder, registered with system code page 936, whose
// configuration names the given UI code page; with the shipped language packages unless told otherwise.
struct Installation {
    // Member order matters here: dir is declared before client and server, so the temporary folder
    // exists when FilePath is called. registry is an optional so it can be filled in the body once
    // both paths are known, and being declared last it is destroyed before dir.
    explicit Installation(const QString& uiCodePage, bool withPackages = true)
        : client(dir.FilePath(QStringLiteral("client/"))), server(dir.FilePath(QStringLiteral("server/")))
    {
        // The system code page stays 936 in every case, yet the 1252 cases below get no folder, so
        // the choice follows UICodePage in the ini files rather than this value.
        registry.emplace(dir, "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=936\n" +
                                  qrv::test::InstallationKey(client, server));
        const QByteArray codePages = "[CodePage]\nUICodePage=" + uiCodePage.toUtf8() + "\n";
        dir.Write(QStringLiteral("client/CadrelleC.ini"), codePages);
        dir.Write(QStringLiteral("server/CadrelleS.ini"), codePages);
        // Packages are copied only under client, which is why the server case in the folder table
        // expects no folder.
        if (withPackages)
            qrv::test::CopyTree(QStringLiteral(QRV_SOURCE_DIR "/data/MultiLanguage/"),
                                client + QStringLiteral("MultiLanguage/"));
    }

    TempDir dir;
    QString client;
    QString server;
    std::optional<ScopedRegistry> registry;
};

// Makes a folder the current directory for the lifetime of the object.
class CurrentDirectory {
public:
    // The destructor restores the old directory even when an ASSERT ends the test early, so one
    // test's directory never leaks into the next.
    explicit CurrentDirectory(const QString& path) : previous_(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentDirectory() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

struct Lookup {
    QString text;
    bool found;
};

// text starts as "untouched" so a lookup that never writes its output would show up; every case
// here expects either the default or a package text instead.
Lookup lookUp(const QString& section, const QString& key, const QString& defaultText = kMessage,
              const qrv::TCodeConverter* converter = nullptr, bool convert = false)
{
    Lookup result{QStringLiteral("untouched"), false};
    result.found = GetResText(section, key, &result.text, convert, defaultText, converter);
    return result;
}

} // namespace

TEST(LanguageFolder, FollowsTheUICodePageAndTheFoldersThatExist)
{
    struct Case {
        const char* uiCodePage;
        bool withPackages;
        TDesignType designType;
        const char* expected; // under the installation; nullptr: no folder
    };
    // Shipped folders exist for 936 (CHS), 950 (CHT) and 437 (ENG) only; 1252, a missing
    // MultiLanguage tree and the server side all give an empty folder.
    const Case cases[] = {
        {"936", true, TDesignType::dtClient, "client/MultiLanguage/CHS/"},
        {"950", true, TDesignType::dtClient, "client/MultiLanguage/CHT/"},
        {"437", true, TDesignType::dtClient, "client/MultiLanguage/ENG/"},
        {"1252", true, TDesignType::dtClient, nullptr},
        {"950", false, TDesignType::dtClient, nullptr},
        {"950", true, TDesignType::dtServer, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uiCodePage) + (c.withPackages ? " with packages" : " without packages") +
                     (c.designType == TDesignType::dtServer ? ", server" : ", client"));
        Installation installation(QString::fromLatin1(c.uiCodePage), c.withPackages);
        // With no folder, the expected package path in the next check is just the bare file name,
        // which the current-directory fallback tested later relies on; an empty form name gives an
        // empty path in all cases.
        const QString expected = c.expected ? installation.dir.FilePath(QString::fromLatin1(c.expected)) : QString();
        EXPECT_EQ(qrv::LanguageFolder(c.designType), expected);
        EXPECT_EQ(qrv::LanguagePackagePath(QStringLiteral("TfrmLangDemo"), c.designType),
                  expected + QStringLiteral("TfrmLangDemo.Lng"));
        EXPECT_EQ(qrv::LanguagePackagePath(QString(), c.designType), QString());
    }
}

TEST(LanguageFolder, ServerDesignTypeReadsTheServerInstallation)
{
    Installation installation(QStringLiteral("936"));
    // The server ini now names 437 while the client keeps 936, and ENG exists only under server,
    // so each design type must read its own ini and folder.
    installation.dir.Write(QStringLiteral("server/CadrelleS.ini"), "[CodePage]\nUICodePage=437\n");
    QDir().mkpath(installation.server + QStringLiteral("MultiLanguage/ENG"));
    EXPECT_EQ(qrv::LanguageFolder(TDesignType::dtServer), installation.server + QStringLiteral("MultiLanguage/ENG/"));
    EXPECT_EQ(qrv::LanguageFolder(TDesignType::dtClient), installation.client + QStringLiteral("MultiLanguage/CHS/"));
}

TEST(GetResText, TheUICodePageChoosesTheShippedPackage)
{
    struct Case {
        const char* uiCodePage;
        QString expected;
        bool found;
    };
    const Case cases[] = {
        {"950", QStringLiteral("沒有符合條件的資料"), true},
        {"437", QStringLiteral("No matching records"), true},
        {"936", QStringLiteral("没有符合条件的数据"), true},
        {"1252", kMessage, false},
    };
    // An empty current directory keeps the 1252 case, which has no folder and falls back to the
    // bare file name, from finding a stray package wherever the tests happen to run.
    TempDir empty;
    const CurrentDirectory cwd(empty.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiCodePage);
        Installation installation(QString::fromLatin1(c.uiCodePage));
        const Lookup result = lookUp(QStringLiteral("TfrmLangDemo"), QStringLiteral("sNoRecord"));
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.found, c.found);
    }
}

TEST(GetResText, AnythingButAMsgAttributeGivesTheDefault)
{
    Installation installation(QStringLiteral("950"));
    struct Case {
        const char* what;
        QString section;
        QString key;
    };
    // Only a key that is a plain XML name matching an element with a Msg attribute succeeds.
    // Characters that would change a query (blank, bracket, slash, pipe, quote, wildcard, leading
    // digit, prefix) all give the default. With 950 the folder is CHT, so "../CHT/TfrmLangDemo"
    // would reach the same existing package, yet it still fails: the section is judged by its
    // form, not by where it points.
    const Case cases[] = {
        {"element without Msg", QStringLiteral("TfrmLangDemo"), QStringLiteral("sNoMsg")},
        {"component element", QStringLiteral("TfrmLangDemo"), QStringLiteral("lblNote")},
        {"no such key", QStringLiteral("TfrmLangDemo"), QStringLiteral("sNothing")},
        {"no such package", QStringLiteral("TfrmNowhere"), QStringLiteral("sNoRecord")},
        {"empty section", QString(), QStringLiteral("sNoRecord")},
        {"section leaving the folder", QStringLiteral("../CHT/TfrmLangDemo"), QStringLiteral("sNoRecord")},
        {"empty key", QStringLiteral("TfrmLangDemo"), QString()},
        {"key with a blank", QStringLiteral("TfrmLangDemo"), QStringLiteral("sNo Record")},
        {"key closing a predicate", QStringLiteral("TfrmLangDemo"), QStringLiteral("sNoRecord]")},
        {"key with a step", QStringLiteral("TfrmLangDemo"), QStringLiteral("Messages/sNoRecord")},
        {"key with an attribute step", QStringLiteral("TfrmLangDemo"), QStringLiteral("sNoRecord/@Msg|//x")},
        {"key with a quote", QStringLiteral("TfrmLangDemo"), QStringLiteral("s'NoRecord")},
        {"wildcard key", QStringLiteral("TfrmLangDemo"), QStringLiteral("*")},
        {"key starting with a digit", QStringLiteral("TfrmLangDemo"), QStringLiteral("1sNoRecord")},
        {"prefixed key", QStringLiteral("TfrmLangDemo"), QStringLiteral("x:sNoRecord")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Lookup result = lookUp(c.section, c.key);
        EXPECT_EQ(result.text, kMessage);
        EXPECT_FALSE(result.found);
    }
}

TEST(GetResText, FindsTheFirstElementOfAnyXmlNameAnywhere)
{
    Installation installation(QStringLiteral("950"));
    // The search covers the whole document: depth doesn't matter, the first match in document
    // order wins (sTwice gives "first"), names that are also query words such as and, text, node
    // or div are taken as names, and the document element itself counts.
    installation.dir.Write(QStringLiteral("client/MultiLanguage/CHT/TfrmKeys.Lng"), R"(<?xml version="1.0"?>
<TfrmKeys Msg="document element">
  <a><b><c><sDeep Msg="deep"/></c></b></a>
  <sTwice Msg="first"/><sTwice Msg="second"/>
  <and Msg="and"/><text Msg="text"/><node Msg="node"/><div Msg="div"/>
  <金額 Msg="金額文字"/>
  <s.dotted-name_1 Msg="dotted"/>
  <sEmpty Msg=""/>
</TfrmKeys>
)");
    struct Case {
        QString key;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("sDeep"), QStringLiteral("deep")},
        {QStringLiteral("sTwice"), QStringLiteral("first")},
        {QStringLiteral("and"), QStringLiteral("and")},
        {QStringLiteral("text"), QStringLiteral("text")},
        {QStringLiteral("node"), QStringLiteral("node")},
        {QStringLiteral("div"), QStringLiteral("div")},
        {QStringLiteral("金額"), QStringLiteral("金額文字")},
        {QStringLiteral("s.dotted-name_1"), QStringLiteral("dotted")},
        {QStringLiteral("TfrmKeys"), QStringLiteral("document element")},
        {QStringLiteral("sEmpty"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const Lookup result = lookUp(QStringLiteral("TfrmKeys"), c.key);
        EXPECT_EQ(result.text, c.expected);
        EXPECT_TRUE(result.found);
    }
}

TEST(GetResText, UnreadablePackagesGiveTheDefault)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> content; // nullopt: a folder in place of the file
    };
    const Case cases[] = {
        {"unclosed element", QByteArray("<TfrmBroken><sKey Msg=\"x\"/>")},
        {"unquoted attribute", QByteArray("<TfrmBroken><sKey Msg=x/></TfrmBroken>")},
        {"empty file", QByteArray()},
        {"not XML", QByteArray("\x00\x01\x02garbage", 10)},
        {"folder", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh installation per case keeps one case's broken file or folder from affecting the
        // next.
        Installation installation(QStringLiteral("950"));
        const QString path = installation.client + QStringLiteral("MultiLanguage/CHT/TfrmBroken.Lng");
        if (c.content)
            installation.dir.Write(QStringLiteral("client/MultiLanguage/CHT/TfrmBroken.Lng"), *c.content);
        else
            QDir().mkpath(path);
        const Lookup result = lookUp(QStringLiteral("TfrmBroken"), QStringLiteral("sKey"));
        EXPECT_EQ(result.text, kMessage);
        EXPECT_FALSE(result.found);
    }
}

TEST(GetResText, WithoutALanguageFolderPackagesComeFromTheCurrentDirectory)
{
    Installation installation(QStringLiteral("1252"));
    TempDir cwdDir;
    const CurrentDirectory cwd(cwdDir.Path());
    // With 1252 there is no language folder, so both lookups look in the empty current directory
    // and miss.
    EXPECT_EQ(lookUp(QStringLiteral("TfrmLangDemo"), QStringLiteral("sNoRecord")).text, kMessage);
    EXPECT_EQ(lookUp(QStringLiteral("TQBEForm"), QStringLiteral("C_Operators")).text, kMessage);

    // The same lookup that just missed now finds the newly written file, so an earlier miss is not
    // remembered.
    cwdDir.Write(QStringLiteral("TfrmLangDemo.Lng"), "<TfrmLangDemo><sNoRecord Msg=\"here\"/></TfrmLangDemo>");
    const Lookup result = lookUp(QStringLiteral("TfrmLangDemo"), QStringLiteral("sNoRecord"));
    EXPECT_EQ(result.text, QStringLiteral("here"));
    EXPECT_TRUE(result.found);
}

TEST(GetResText, ConvertsOnlyTheDefaultAndOnlyWhenAsked)
{
    Installation installation(QStringLiteral("950"));
    installation.dir.Write(QStringLiteral("client/MultiLanguage/CHT/TfrmSimplified.Lng"),
                           "<TfrmSimplified><sFound Msg=\"简体文字\"/></TfrmSimplified>");
    qrv::TCodeConverter toBig5;
    // The converter only changes the caller's default, and only when convert is true and a
    // converter is given; text read from a package comes back exactly as stored.
    toBig5.Configure(QStringLiteral("936"), QStringLiteral("950"), QStringLiteral("936"), 2, 0);
    struct Case {
        const char* what;
        QString key;
        const qrv::TCodeConverter* converter;
        bool convert;
        QString expected;
    };
    const QString simplified = QStringLiteral("没有数据");
    const Case cases[] = {
        {"default converted", QStringLiteral("sMissing"), &toBig5, true, QStringLiteral("沒有數據")},
        {"conversion not asked", QStringLiteral("sMissing"), &toBig5, false, simplified},
        {"no converter", QStringLiteral("sMissing"), nullptr, true, simplified},
        {"package text is never converted", QStringLiteral("sFound"), &toBig5, true, QStringLiteral("简体文字")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lookUp(QStringLiteral("TfrmSimplified"), c.key, simplified, c.converter, c.convert).text, c.expected);
    }
}

TEST(LoadLanguageDocument, ReadsPackagesDeclaredInTheChineseCodePages)
{
    struct Case {
        const char* encoding;
        int codePage;
    };
    // Each caption is encoded in the code page paired with the declared encoding, so the loader
    // must honour the XML declaration, with the lower-case "gbk" included; the result is read back
    // as UTF-8.
    const Case cases[] = {{"GB2312", 936}, {"gbk", 936}, {"Big5", 950}, {"UTF-8", 65001}};
    const QString caption = QStringLiteral("確定");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const QByteArray content = "<?xml version=\"1.0\" encoding=\"" + QByteArray(c.encoding) +
                                   "\"?>\n<TfrmX><BBOK Caption=\"" +
                                   qrv::os::CodePage::FromUnicode(caption, c.codePage) + "\"/></TfrmX>";
        pugi::xml_document document;
        QString error;
        // ASSERT ends the loop at the first failing encoding and prints the loader's message.
        ASSERT_TRUE(qrv::LoadLanguageDocument(content, &document, &error)) << error.toStdString();
        EXPECT_EQ(QString::fromUtf8(document.select_node("//BBOK/@Caption").attribute().value()), caption);
    }
}

TEST(LoadLanguageDocument, ReportsTheReasonAndWhereAndLeavesNothingBehind)
{
    pugi::xml_document document;
    // The document is loaded first so the failed load below can be seen to clear it; a null error
    // pointer is accepted.
    ASSERT_TRUE(qrv::LoadLanguageDocument("<TfrmOld><BBOK Caption=\"x\"/></TfrmOld>", &document, nullptr));
    QString error;
    EXPECT_FALSE(qrv::LoadLanguageDocument("<TfrmX>\n  <BBOK Caption=\"確定\">\n</TfrmX>", &document, &error));
    EXPECT_EQ(error, QStringLiteral("Start-end tags mismatch (line 3, column 3)"));
    // After a failed load the document is empty rather than keeping TfrmOld.
    EXPECT_FALSE(document.document_element());
}
