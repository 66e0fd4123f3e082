/*
 * Tests how the client and server configuration readers TCadrelleIniC and TCadrelleIniS find their
 * files through a registry file and fill their settings, falling back to defaults. Each case makes
 * a temporary folder, writes ini files into it and installs a registry text built by registryText
 * through ScopedRegistry, and only then constructs a reader and checks its getters. columnsOf
 * turns the server list, a variant array with hosts in row 0 and ports in row 1, into comparable
 * pairs. ErrorCode and Loaded show whether the reader found its installation and servers.
 */
#include "config/CadrelleINI.h"
#include "platform/automation/Variant.h"
#include "platform/os/System.h"
#include "runtime/PasswordCodec.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

using qrv::TCadrelleIniC;
using qrv::TCadrelleIniS;
using qrv::test::ScopedRegistry;
using qrv::test::TempDir;

namespace {

// A registry file with the system code page and, when given, the installation key and its values.
QByteArray registryText(int systemCodePage, std::optional<QString> clientPath, const QString& extra = QString())
{
    // The code page key is always written, but the Cadrelle key only when clientPath is given; an
    // empty clientPath still writes the key with an empty ClientPath. extra lines go under that
    // key, so without clientPath they are dropped.
    QByteArray text = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=" +
                      QByteArray::number(systemCodePage) + "\n";
    if (clientPath)
        text += "[HKEY_LOCAL_MACHINE\\Software\\QRV\\Cadrelle]\nClientPath=" + clientPath->toUtf8() + "\n" +
                extra.toUtf8() + "\n";
    return text;
}

// One host and port; defaulted equality and the PrintTo below let gtest compare vectors of them
// and print them on failure.
struct ServerColumn {
    QString host;
    int port;
    bool operator==(const ServerColumn&) const = default;
};

void PrintTo(const ServerColumn& c, std::ostream* os)
{
    *os << c.host.toStdString() << ':' << c.port;
}

// The server list as (host, port) columns; also checks its shape.
std::vector<ServerColumn> columnsOf(const qrv::Variant& list)
{
    std::vector<ServerColumn> columns;
    // A list that is not an array gives no columns, which is how the tests expect "no servers".
    if (!qrv::VarIsArray(list))
        return columns;
    // Row 0 holds hosts and row 1 ports, so the first dimension's high bound is 1; two hosts, for
    // example, give a high bound of 1 in the second dimension as well.
    EXPECT_EQ(qrv::VarArrayDimCount(list), 2);
    EXPECT_EQ(qrv::VarArrayHighBound(list, 1), 1);
    for (int j = 0; j <= qrv::VarArrayHighBound(list, 2); ++j) {
        const qrv::Variant port = qrv::VarArrayGet(list, 1, j);
        // The port must be stored as an int, not as the text from the file.
        EXPECT_EQ(port.metaType().id(), QMetaType::Int);
        columns.push_back({qrv::VarArrayGet(list, 0, j).toString(), port.toInt()});
    }
    return columns;
}

} // namespace

// In the third case the key exists but its ClientPath is empty; its ServerPath and ProfileType are
// then ignored too, since ProfileType still comes back as 0.
TEST(TCadrelleIniC, WithoutTheInstallationKeyGivesDefaultsAndE000015)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> registry;
    };
    const Case cases[] = {
        {"no registry file", std::nullopt},
        {"no Cadrelle key", registryText(936, std::nullopt)},
        {"key without ClientPath", registryText(936, QString(), "ServerPath=/srv/qrv\nProfileType=1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::optional<ScopedRegistry> registry;
        if (c.registry)
            registry.emplace(dir, *c.registry);
        else
            registry.emplace(dir);
        const TCadrelleIniC ini;
        EXPECT_EQ(ini.ErrorCode(), QStringLiteral("E;000015"));
        EXPECT_FALSE(ini.Loaded());
        EXPECT_FALSE(qrv::VarIsArray(ini.ServerList()));
        EXPECT_EQ(ini.ServerCount(), 0);
        EXPECT_EQ(ini.ClientPath(), QString());
        EXPECT_EQ(ini.ConfigFile(), QString());
        EXPECT_EQ(ini.UserDataPath(), QString());
        EXPECT_EQ(ini.ProfileType(), QStringLiteral("0"));
        EXPECT_EQ(ini.ProfileName(), QStringLiteral("Default"));
        EXPECT_EQ(ini.DBCodePage(), QStringLiteral("936"));
        EXPECT_EQ(ini.LangType(), QStringLiteral("ENG"));
        EXPECT_EQ(ini.CreateGifBeforeSend(), QStringLiteral("Y"));
        EXPECT_FALSE(ini.SupportCallBack());
        EXPECT_TRUE(ini.WorkDLLPaths().isEmpty());
    }
}

TEST(TCadrelleIniC, MissingOrUnreadableIniGivesDefaults)
{
    // Runs once with no CadrelleC.ini and once with a folder of that name, which cannot be read as
    // a file; both must behave like an empty file.
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "CadrelleC.ini is a folder" : "no CadrelleC.ini");
        TempDir dir;
        const QString client = dir.FilePath("client/");
        QDir().mkpath(client);
        if (unreadable)
            QDir().mkpath(client + "CadrelleC.ini");
        ScopedRegistry registry(dir, registryText(950, client));
        // A program run outside the system's folders (as the tests are) reads no user's configuration of an
        // installed one, and writes the user's files into its client folder.
        const qrv::test::ScopedEnv userConfig("XDG_CONFIG_HOME", dir.FilePath("config").toUtf8());
        dir.Write("config/qrv/CadrelleC.ini", "[Server Information]\r\nComputerName=10.1.1.1\r\n");
        const TCadrelleIniC ini;
        // A missing or unreadable ini is not an error: ErrorCode stays empty, Loaded is true and
        // the default server is listed.
        EXPECT_EQ(ini.ErrorCode(), QString());
        EXPECT_TRUE(ini.Loaded());
        EXPECT_EQ(ini.ClientPath(), client);
        EXPECT_EQ(ini.ProfileDir(), client);
        EXPECT_EQ(ini.ConfigFile(), client + "CadrelleC.ini");
        EXPECT_EQ(ini.UserDataPath(), client);
        EXPECT_EQ(ini.GridViewDataPath(), client + "c_Data/");
        EXPECT_EQ(columnsOf(ini.ServerList()), (std::vector<ServerColumn>{{"127.0.0.1", 211}}));
        // UICodePage follows the registry's system code page, 950 here, while DBCodePage keeps its
        // default of 936.
        EXPECT_EQ(ini.UICodePage(), QStringLiteral("950"));
        EXPECT_EQ(ini.DBCodePage(), QStringLiteral("936"));
        EXPECT_EQ(ini.LangType(), QStringLiteral("ENG"));
        EXPECT_EQ(ini.ProductVersion(), QString());
        EXPECT_EQ(ini.CreateGifBeforeSend(), QStringLiteral("Y"));
        EXPECT_EQ(ini.AutoCheckNewMsg(), QStringLiteral("1"));
        EXPECT_EQ(ini.CheckInterval(), QStringLiteral("1"));
        EXPECT_EQ(ini.PopupMsg(), QStringLiteral("1"));
        EXPECT_EQ(ini.LoginCheck(), QStringLiteral("0"));
        EXPECT_FALSE(ini.SupportCallBack());
        // The default work library folder is C_PKG/ under the client path, listed without a key.
        EXPECT_EQ(ini.WorkDLLPaths(), QStringList{client + "C_PKG/"});
    }
}

TEST(TCadrelleIniC, CodePagesAndConversionKinds)
{
    struct Case {
        int system;
        QString iniLines;
        QString ui, db, sys;
        int displayKind, dataKind;
    };
    // Columns: system code page, the [CodePage] lines, then the expected UI, DB and system code
    // pages and the display and data kinds. Empty ini values act as missing; for example system
    // 1252 gives 437 for UI and system with both kinds 0, while system 950 with UI 936 and DB 950
    // gives display kind 4 and data kind 1.
    const Case cases[] = {
        {1252, "", "437", "936", "437", 0, 0},
        {1252, "UICodePage=950\nDBCodePage=936", "950", "936", "437", 2, 2},
        {1252, "UICodePage=936", "936", "936", "437", 0, 0},
        {936, "", "936", "936", "936", 0, 0},
        {936, "UICodePage=\nDBCodePage=", "936", "936", "936", 0, 0},
        {950, "", "950", "936", "950", 2, 2},
        {950, "UICodePage=936\nDBCodePage=950", "936", "950", "950", 4, 1},
        {936, "UICodePage=936\nDBCodePage=950", "936", "950", "936", 0, 1},
        {950, "UICodePage=936", "936", "936", "950", 4, 0},
        {950, "UICodePage=950\nDBCodePage=950", "950", "950", "950", 2, 0},
        {950, "UICodePage=437", "437", "936", "950", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + ": " + c.iniLines.toStdString());
        TempDir dir;
        const QString client = dir.FilePath("client/");
        dir.Write("client/CadrelleC.ini", "[CodePage]\n" + c.iniLines.toUtf8() + "\n");
        ScopedRegistry registry(dir, registryText(c.system, client));
        const TCadrelleIniC ini;
        EXPECT_EQ(ini.UICodePage(), c.ui);
        EXPECT_EQ(ini.DBCodePage(), c.db);
        EXPECT_EQ(ini.SysCodePage(), c.sys);
        EXPECT_EQ(ini.DisplayKind(), c.displayKind);
        EXPECT_EQ(ini.DataKind(), c.dataKind);
    }
}

TEST(TCadrelleIniC, ServerListHasOneColumnPerHost)
{
    struct Case {
        QString lines;
        std::vector<ServerColumn> servers;
        QString errorCode;
    };
    // Hosts are split on ";" with empty pieces dropped and spaces kept ("hostA " stays as it is);
    // one ServerPort applies to every host, and a non-numeric one falls back to 211. A host list
    // with no names gives E;000016 and no servers.
    const Case cases[] = {
        {"", {{"127.0.0.1", 211}}, ""},
        {"ComputerName=hostA;hostB;\nServerPort=3000", {{"hostA", 3000}, {"hostB", 3000}}, ""},
        {"ComputerName=10.1.1.5\nServerPort=port", {{"10.1.1.5", 211}}, ""},
        {"ComputerName=hostA ;hostB", {{"hostA ", 211}, {"hostB", 211}}, ""},
        {"ComputerName=hostA;;hostB;", {{"hostA", 211}, {"hostB", 211}}, ""},
        {"ComputerName=\nServerPort=3000", {}, "E;000016"},
        {"ComputerName=;", {}, "E;000016"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        TempDir dir;
        const QString client = dir.FilePath("client/");
        dir.Write("client/CadrelleC.ini",
                  "[Server Information]\n" + c.lines.toUtf8() + "\n[Client Components]\nLangType=CHT\n");
        ScopedRegistry registry(dir, registryText(936, client));
        const TCadrelleIniC ini;
        EXPECT_EQ(columnsOf(ini.ServerList()), c.servers);
        EXPECT_EQ(ini.ServerCount(), int(c.servers.size()));
        EXPECT_EQ(ini.ErrorCode(), c.errorCode);
        // Loaded is true exactly when at least one server was read.
        EXPECT_EQ(ini.Loaded(), !c.servers.empty());
        // A missing server does not stop the rest of the file from being read.
        EXPECT_EQ(ini.LangType(), QStringLiteral("CHT"));
    }
}

TEST(TCadrelleIniC, ProfileDirectoryFollowsProfileType)
{
    // The per-user profile folder is named after the current user, so the test needs a non-empty
    // user name.
    const QString user = qrv::os::UserName();
    ASSERT_FALSE(user.isEmpty());
    struct Case {
        std::optional<QString> profileType;
        bool profileFileExists;
        QString type, name, dir;
    };
    const QString perUser = "inst/client/Profile/" + user + "/";
    const Case cases[] = {
        {std::nullopt, true, "0", "Default", "inst/client/"},
        {"0", true, "0", "Default", "inst/client/"},
        {"1", true, "1", user, perUser},
        {"1", false, "1", user, "inst/client/"},
        {"2", true, "2", user, perUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profileType.value_or("<none>").toStdString() + (c.profileFileExists ? " with" : " without"));
        TempDir dir;
        dir.Write("inst/client/CadrelleC.ini", "[Client Components]\nLangType=FROM-CLIENT\n");
        if (c.profileFileExists)
            dir.Write(perUser + "CadrelleC.ini", "[Client Components]\nLangType=FROM-PROFILE\n");
        // Written the Windows way, without the closing separator.
        const QString extra = c.profileType ? "ProfileType=" + *c.profileType : QString();
        // ClientPath is expected back with forward slashes and a closing slash.
        ScopedRegistry registry(dir, registryText(936, dir.Path() + "inst\\client", extra));
        const TCadrelleIniC ini;
        EXPECT_EQ(ini.ClientPath(), dir.Path() + "inst/client/");
        EXPECT_EQ(ini.ProfileType(), c.type);
        EXPECT_EQ(ini.ProfileName(), c.name);
        EXPECT_EQ(ini.ProfileDir(), dir.Path() + c.dir);
        EXPECT_EQ(ini.ConfigFile(), dir.Path() + c.dir + "CadrelleC.ini");
        // LangType shows which file was read: the profile's when the profile folder is used,
        // otherwise the client's.
        EXPECT_EQ(ini.LangType(), c.dir == perUser ? "FROM-PROFILE" : "FROM-CLIENT");
    }
}

TEST(TCadrelleIniC, WorkLibraryPathsAreAbsoluteFolders)
{
    struct Case {
        QString section;
        QStringList paths; // "@" stands for the client path, "~" for the temporary folder
    };
    // A leading backslash is relative to the client path, a drive letter is dropped, C:\Temp maps
    // into the system temporary folder, an unrooted path joins the client path, and each result
    // ends in a slash with its "Key=" prefix kept. With no entries, or no [WorkDLLPath] section,
    // the list is only the default C_PKG/ with no key.
    const Case cases[] = {
        {"[WorkDLLPath]\n"
         "Lib1=\\C_PKG\n"
         "Lib2=D:\\Libs\n"
         "Lib3=/opt/qrv/libs\n"
         "Lib4=mine\\sub\\\n"
         "Lib5=C:\\Temp\\Work\n"
         "Lib6=E:\\Shared\\Libs\\\n",
         {"Lib1=@C_PKG/", "Lib2=/Libs/", "Lib3=/opt/qrv/libs/", "Lib4=@mine/sub/", "Lib5=~Work/",
          "Lib6=/Shared/Libs/"}},
        {"[WorkDLLPath]\n", {"@C_PKG/"}},
        {"[Other]\nLib1=x\n", {"@C_PKG/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.toStdString());
        TempDir dir;
        const QString client = dir.FilePath("client/");
        dir.Write("client/CadrelleC.ini", c.section.toUtf8());
        ScopedRegistry registry(dir, registryText(936, client));
        QStringList expected = c.paths;
        // The placeholders are filled at run time because the client and temporary folders differ
        // from run to run.
        expected.replaceInStrings("@", client).replaceInStrings("~", qrv::os::TempFolder());
        EXPECT_EQ(TCadrelleIniC().WorkDLLPaths(), expected);
    }
}

TEST(TCadrelleIniC, ReadsTheRemainingSettings)
{
    TempDir dir;
    const QString client = dir.FilePath("client/");
    // Each value is set away from its default, so each getter below shows that it was read from
    // its own section.
    dir.Write("client/CadrelleC.ini", "[Client Components]\nLangType=CHT\n"
                                      "[ProductVersion]\nVersion=9.1.2\n"
                                      "[UserDefine]\nCreateGifBeforeSendRovanta=N\n"
                                      "[TaskMessageCenter Setting]\nAutoCheckNewMsg=0\nCheckInterval=15\n"
                                      "PopupMsg=0\nLoginCheck=1\n");
    ScopedRegistry registry(dir, registryText(936, client));
    const TCadrelleIniC ini;
    EXPECT_EQ(ini.LangType(), QStringLiteral("CHT"));
    EXPECT_EQ(ini.ProductVersion(), QStringLiteral("9.1.2"));
    EXPECT_EQ(ini.CreateGifBeforeSend(), QStringLiteral("N"));
    EXPECT_EQ(ini.AutoCheckNewMsg(), QStringLiteral("0"));
    EXPECT_EQ(ini.CheckInterval(), QStringLiteral("15"));
    EXPECT_EQ(ini.PopupMsg(), QStringLiteral("0"));
    EXPECT_EQ(ini.LoginCheck(), QStringLiteral("1"));
}

TEST(TCadrelleIniC, SupportCallBackAcceptsTheUsualWordsForTrue)
{
    // Case-insensitive 1, y, yes and true give true; anything else, including "on", "2" and an
    // empty value, gives false.
    const std::pair<QString, bool> cases[] = {{"1", true},    {"y", true},  {"Yes", true}, {"TRUE", true},
                                              {"true", true}, {"0", false}, {"no", false}, {"2", false},
                                              {"", false},    {"on", false}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.toStdString());
        TempDir dir;
        const QString client = dir.FilePath("client/");
        dir.Write("client/CadrelleC.ini", "[Server Information]\nSupportCallBack=" + value.toUtf8() + "\n");
        ScopedRegistry registry(dir, registryText(936, client));
        EXPECT_EQ(TCadrelleIniC().SupportCallBack(), expected);
    }
}

// The XXXXXX value is written encoded with EncodeSQLSa and must come back decoded as MainPassword,
// space and non-ASCII character included; TempPassword is decoded the same way, while EctPassword
// is taken as written.
TEST(TCadrelleIniS, ReadsTheServerFileWithDecodedPasswords)
{
    TempDir dir;
    const QString server = dir.FilePath("server/");
    const QStringList file = {
        "[ProductVersion]",
        "Version=9.1",
        "[CodePage]",
        "UICodePage=950",
        "DBCodePage=936",
        "[DBE Setting]",
        "MainUserName=admin",
        "XXXXXX=" + qrv::EncodeSQLSa("s3cret 密"),
        "MainAlias=Main",
        "MainDBType=oracle",
        "MainDBName=QRVDB",
        "MainServerName=dbhost",
        "SystemControlAddress=",
        "OtherSystemControlAddress=ctl2",
        "MainConnectionTimeOut=30",
        "MainCommandTimeOut=60",
        "TempAlias=Tmp",
        "TempUserName=tmpuser",
        "TempPassword=" + qrv::EncodeSQLSa(""),
        "TempDBType=SQLITE",
        "TempDBName=tmpdb",
        "TempDriverName=QSQLITE",
        "TempConnectionTimeOut=31",
        "TempCommandTimeOut=61",
        "DataBaseCodeOrder=Chinese_PRC_BIN",
        "EctAlias=EDI",
        "EctUserName=edi",
        "EctPassword=plain",
        "[DBPasswordCtrl]",
        "ComputerName=pwhost",
        "ServerPort=2111",
        "ClientSocketPort=4096",
        "SupportCallBack=yes",
        "[WorkDLLPath]",
        "Srv=\\S_LIB",
    };
    dir.Write("server/CadrelleS.ini", file.join('\n').toUtf8());
    // ServerPath comes from the registry's extra line; the server reader ignores the registry's
    // client path and reports the server path as its ClientPath.
    ScopedRegistry registry(dir, registryText(936, dir.FilePath("client/"), "ServerPath=" + server));
    const TCadrelleIniS ini;
    EXPECT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ErrorCode(), QString());
    EXPECT_EQ(ini.ServerPath(), server);
    EXPECT_EQ(ini.ClientPath(), server);
    EXPECT_EQ(ini.ConfigFile(), server + "CadrelleS.ini");
    EXPECT_EQ(ini.ProductVersion(), QStringLiteral("9.1"));
    // UI 950 over DB 936 gives display and data kind 2, the same as the matching client case.
    EXPECT_EQ(ini.DisplayKind(), 2);
    EXPECT_EQ(ini.DataKind(), 2);
    EXPECT_TRUE(ini.SupportCallBack());
    const TCadrelleIniS::TDBSettings& db = ini.DBSettings();
    EXPECT_EQ(db.MainUserName, QStringLiteral("admin"));
    EXPECT_EQ(db.MainPassword, QStringLiteral("s3cret 密"));
    EXPECT_EQ(db.MainAlias, QStringLiteral("Main"));
    EXPECT_EQ(db.MainDBType, QStringLiteral("oracle"));
    EXPECT_EQ(db.MainDBName, QStringLiteral("QRVDB"));
    EXPECT_EQ(db.MainServerName, QStringLiteral("dbhost"));
    EXPECT_EQ(db.MainConnectionTimeOut, 30);
    EXPECT_EQ(db.MainCommandTimeOut, 60);
    EXPECT_EQ(db.TempAlias, QStringLiteral("Tmp"));
    EXPECT_EQ(db.TempUserName, QStringLiteral("tmpuser"));
    EXPECT_EQ(db.TempPassword, QString());
    EXPECT_EQ(db.TempDBType, QStringLiteral("SQLITE"));
    EXPECT_EQ(db.TempDBName, QStringLiteral("tmpdb"));
    EXPECT_EQ(db.TempDriverName, QStringLiteral("QSQLITE"));
    EXPECT_EQ(db.TempConnectionTimeOut, 31);
    EXPECT_EQ(db.TempCommandTimeOut, 61);
    EXPECT_EQ(db.DataBaseCodeOrder, QStringLiteral("Chinese_PRC_BIN"));
    EXPECT_EQ(db.EctAlias, QStringLiteral("EDI"));
    EXPECT_EQ(db.EctUserName, QStringLiteral("edi"));
    EXPECT_EQ(db.EctPassword, QStringLiteral("plain"));
    EXPECT_EQ(db.PasswordCtrlComputerName, QStringLiteral("pwhost"));
    EXPECT_EQ(db.PasswordCtrlServerPort, 2111);
    EXPECT_EQ(db.ClientSocketPort, 4096);
    // An empty SystemControlAddress falls back to MainServerName.
    EXPECT_EQ(ini.SystemControlAddress(), QStringLiteral("dbhost"));
    EXPECT_EQ(ini.OtherSystemControlAddress(), QStringLiteral("ctl2"));
    // MainDBType "oracle" is matched regardless of case.
    EXPECT_EQ(ini.DBKind(), TCadrelleIniS::dbkOracle);
    // Server libraries resolve against the server path, as the client's resolve against the client
    // path.
    EXPECT_EQ(ini.WorkDLLPaths(), QStringList{"Srv=" + server + "S_LIB/"});
}

TEST(TCadrelleIniS, MissingFileGivesTheDefaults)
{
    TempDir dir;
    const QString server = dir.FilePath("server/");
    // Only the server path is given: a missing CadrelleS.ini is not an error, and every database
    // setting takes its default.
    ScopedRegistry registry(dir, registryText(936, QString(), "ServerPath=" + server));
    const TCadrelleIniS ini;
    EXPECT_TRUE(ini.Loaded());
    const TCadrelleIniS::TDBSettings& db = ini.DBSettings();
    EXPECT_EQ(db.MainUserName, QStringLiteral("sa"));
    EXPECT_EQ(db.MainPassword, QString());
    EXPECT_EQ(db.MainAlias, QStringLiteral("Lumetra"));
    EXPECT_EQ(db.MainDBType, QStringLiteral("MSSQL"));
    EXPECT_EQ(db.MainConnectionTimeOut, 300);
    EXPECT_EQ(db.MainCommandTimeOut, 3000);
    EXPECT_EQ(db.TempAlias, QStringLiteral("LumetraTemp"));
    EXPECT_EQ(db.TempDBType, QStringLiteral("PARADOX"));
    EXPECT_EQ(db.TempDriverName, QStringLiteral("PostgreSQL"));
    EXPECT_EQ(db.TempConnectionTimeOut, 300);
    EXPECT_EQ(db.TempCommandTimeOut, 3000);
    EXPECT_EQ(db.DataBaseCodeOrder, QStringLiteral("Chinese_Taiwan_Stroke_BIN"));
    EXPECT_EQ(db.EctAlias, QStringLiteral("EDIDATA"));
    EXPECT_EQ(db.EctUserName, QStringLiteral("sa"));
    EXPECT_EQ(db.PasswordCtrlComputerName, QString());
    EXPECT_EQ(db.PasswordCtrlServerPort, 211);
    EXPECT_EQ(db.ClientSocketPort, 1024);
    EXPECT_FALSE(ini.SupportCallBack());
    EXPECT_EQ(ini.SystemControlAddress(), QString());
    EXPECT_EQ(ini.DBKind(), TCadrelleIniS::dbkOther);
    // The default server library folder is S_PKG/ under the server path.
    EXPECT_EQ(ini.WorkDLLPaths(), QStringList{server + "S_PKG/"});
}

TEST(TCadrelleIniS, NeedsTheServerPath)
{
    TempDir dir;
    // The registry has a client path but no ServerPath, so the server reader is not loaded and
    // reports E;000015.
    ScopedRegistry registry(dir, registryText(936, dir.FilePath("client/")));
    const TCadrelleIniS ini;
    EXPECT_FALSE(ini.Loaded());
    EXPECT_EQ(ini.ErrorCode(), QStringLiteral("E;000015"));
    EXPECT_EQ(ini.ServerPath(), QString());
}

TEST(TCadrelleIniS, DatabaseKindAndBrokenPassword)
{
    // Only ORACLE and DB2, in any case, select their own kinds; ORACLE8, MSSQL and everything else
    // give dbkOther.
    const std::pair<QString, quint8> kinds[] = {{"ORACLE", TCadrelleIniS::dbkOracle},
                                                {"Oracle", TCadrelleIniS::dbkOracle},
                                                {"db2", TCadrelleIniS::dbkDB2},
                                                {"MSSQL", TCadrelleIniS::dbkOther},
                                                {"ORACLE8", TCadrelleIniS::dbkOther}};
    for (const auto& [type, kind] : kinds) {
        SCOPED_TRACE(type.toStdString());
        TempDir dir;
        const QString server = dir.FilePath("server/");
        // A password value that cannot be decoded does not stop the reader; for every kind the
        // password comes out as the same fixed string checked below.
        dir.Write("server/CadrelleS.ini", "[DBE Setting]\nMainDBType=" + type.toUtf8() + "\nXXXXXX=not hex\n");
        ScopedRegistry registry(dir, registryText(936, QString(), "ServerPath=" + server));
        const TCadrelleIniS ini;
        EXPECT_EQ(ini.DBKind(), kind);
        EXPECT_EQ(ini.DBSettings().MainPassword, QStringLiteral("RT_Lco_Vvabmjqh_Bvyiz"));
    }
}

TEST(TCadrelleIniC, TheGridLayoutFolderIsAnAbsoluteFolder)
{
    struct Case {
        const char* ini;
        QString folder; // "@" stands for the client path, "~" for the temporary folder
    };
    // An empty or missing GridViewDataPath gives c_Data/ under the client path; other values
    // follow the same mapping as the work library paths, and each result ends in a slash.
    const Case cases[] = {
        {"", "@c_Data/"},
        {"[Client Components]\nGridViewDataPath=\n", "@c_Data/"},
        {"[Client Components]\nGridViewDataPath=C:\\Temp\\Views\n", "~Views/"},
        {"[Client Components]\nGridViewDataPath=/srv/views/\n", "/srv/views/"},
        {"[Client Components]\nGridViewDataPath=views\\mine\n", "@views/mine/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempDir dir;
        const QString client = dir.FilePath("client/");
        dir.Write("client/CadrelleC.ini", c.ini);
        ScopedRegistry registry(dir, registryText(936, client));
        QString expected = c.folder;
        expected.replace("@", client).replace("~", qrv::os::TempFolder());
        EXPECT_EQ(TCadrelleIniC().GridViewDataPath(), expected);
    }
    // Without the Cadrelle key there is no client path, so no grid layout folder is derived.
    TempDir dir;
    ScopedRegistry registry(dir, registryText(936, std::nullopt));
    EXPECT_EQ(TCadrelleIniC().GridViewDataPath(), QString()) << "no installation, no folder";
}
