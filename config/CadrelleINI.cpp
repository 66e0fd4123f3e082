/*
 * Reads the client's and the server's configuration records. The base finds the installation
 * folder and profile through the registry, picks the configuration file, and keeps the code pages
 * and the conversion kinds derived from them. Each derived constructor calls Locate first and
 * reads its file's sections only when Locate succeeds; any field whose key is missing keeps its
 * default. A failure leaves a code in errorCode_ and loaded_ false, and construction still
 * completes. ReadCodePages needs the IniFile opened on the located configFile_, and computeKinds
 * runs again whenever either code page changes.
 */
#include "config/CadrelleINI.h"

#include "platform/os/CodePage.h"
#include "platform/os/IniFile.h"
#include "platform/os/Registry.h"
#include "platform/os/StandardPaths.h"
#include "platform/os/System.h"
#include "runtime/PasswordCodec.h"

#include <QFileInfo>

namespace qrv {

namespace {

// Opened read-only under LocalMachine, so a per-user registration is not seen.
const QString kRegistryKey = QStringLiteral("Software\\QRV\\Cadrelle");
// Set both when the key cannot be opened and when it holds no installation path.
const QString kNotRegistered = QStringLiteral("E;000015");
const QString kNoServer = QStringLiteral("E;000016");

// A blank code page in the file means "not set": an empty one would name no conversion at all.
QString readCodePage(const os::IniFile& ini, const QString& key, const QString& defaultValue)
{
    const QString value = ini.ReadString(QStringLiteral("CodePage"), key).trimmed();
    return value.isEmpty() ? defaultValue : value;
}

} // namespace

// Only the ANSI code pages 936 and 950 are kept as the system code page, and any other system gets
// 437. The UI code page starts equal to it so computeKinds has consistent input before any file is
// read. Example: a system reporting 1252 gives sysCodePage_ "437", displayKind_ 0 and dataKind_ 0.
TCadrelleIniBase::TCadrelleIniBase()
{
    const QString ansi = QString::number(os::CodePage::SystemAnsi());
    sysCodePage_ = ansi == QLatin1String("936") || ansi == QLatin1String("950") ? ansi : QStringLiteral("437");
    uiCodePage_ = sysCodePage_;
    computeKinds();
}

// Both registry values are read and the key closed before any file is checked. A ProfileType other
// than empty or "0" moves the profile into Profile/<user name>/ under the client folder.
bool TCadrelleIniBase::Locate(const QString& pathValue, const QString& fileName)
{
    os::Registry registry(os::Registry::Root::LocalMachine);
    if (!registry.OpenKeyReadOnly(kRegistryKey)) {
        errorCode_ = kNotRegistered;
        return false;
    }
    const QString path = registry.ReadString(pathValue).trimmed();
    const QString type = registry.ReadString(QStringLiteral("ProfileType")).trimmed();
    registry.CloseKey();
    // A key without the installation folder is as unusable as no key; the caller gets the same code to show.
    if (path.isEmpty()) {
        errorCode_ = kNotRegistered;
        return false;
    }
    // The registry path may use backslashes; converting it and adding the trailing "/" lets every
    // later path be built by plain concatenation.
    clientPath_ = os::IncludeTrailingPathDelimiter(os::ToPosixPath(path));
    profileDir_ = clientPath_;
    // An empty ProfileType keeps the default "0".
    if (!type.isEmpty())
        profileType_ = type;
    if (!type.isEmpty() && type != QLatin1String("0")) {
        profileName_ = os::UserName();
        profileDir_ = clientPath_ + QStringLiteral("Profile/") + profileName_ + QLatin1Char('/');
    }
    configFile_ = profileDir_ + fileName;
    // Used when the profile holds no copy of the file; isFile is false both for a missing path and
    // for a directory, and both profileDir_ and configFile_ then fall back to the client folder.
    if (!QFileInfo(configFile_).isFile()) {
        profileDir_ = clientPath_;
        configFile_ = clientPath_ + fileName;
    }
    // Installed, the client folder is the system's and read-only: the configuration is the user's or /etc's,
    // and what the user's work leaves behind goes to the user's data folder.
    userDataPath_ = clientPath_;
    // When installed, a non-empty installed configuration file replaces the one found above, even
    // one found in the profile folder, while profileDir_ stays as chosen.
    if (os::RunsInstalled()) {
        if (const QString installed = os::InstalledConfigFile(fileName); !installed.isEmpty())
            configFile_ = installed;
        userDataPath_ = os::UserDataFolder();
    }
    return true;
}

// A missing or blank key gives the system code page for the UI and 936 for the database, the same
// values the fields start with, so a file without a CodePage section changes nothing.
void TCadrelleIniBase::ReadCodePages(const os::IniFile& ini)
{
    uiCodePage_ = readCodePage(ini, QStringLiteral("UICodePage"), sysCodePage_);
    dbCodePage_ = readCodePage(ini, QStringLiteral("DBCodePage"), QStringLiteral("936"));
    computeKinds();
}

// displayKind_ is 2 for a Big5 UI, 4 only for a GB UI on a Big5 system, and 0 otherwise. dataKind_
// is nonzero only when UI and database use the two different pages: 2 for a Big5 UI over a GB
// database, 1 for the reverse. Example: UI 936, DB 950, system 950 gives displayKind_ 4 and
// dataKind_ 1.
void TCadrelleIniBase::computeKinds()
{
    const QString gb = QStringLiteral("936");
    const QString big5 = QStringLiteral("950");
    if (uiCodePage_ == big5)
        displayKind_ = 2;
    else if (uiCodePage_ != gb)
        displayKind_ = 0;
    else
        displayKind_ = sysCodePage_ == big5 ? 4 : 0;
    if (uiCodePage_ == big5 && dbCodePage_ == gb)
        dataKind_ = 2;
    else if (uiCodePage_ == gb && dbCodePage_ == big5)
        dataKind_ = 1;
    else
        dataKind_ = 0;
}

// The list is cleared first, so a second call replaces rather than appends. With no keys the
// single entry is the default folder under the client path, without any "name=" prefix. Example:
// key "Main" with a driveless value "\pkg" gives "Main=" + clientPath_ + "pkg/".
void TCadrelleIniBase::ReadWorkDLLPaths(const os::IniFile& ini, const QString& defaultFolder)
{
    const QString section = QStringLiteral("WorkDLLPath");
    workDLLPaths_.clear();
    for (const QString& name : ini.ReadSection(section))
        workDLLPaths_ << name + QLatin1Char('=') + absoluteWorkPath(ini.ReadString(section, name));
    if (workDLLPaths_.isEmpty())
        workDLLPaths_ << clientPath_ + defaultFolder;
}

QString TCadrelleIniBase::absoluteWorkPath(const QString& raw) const
{
    return pathInside(clientPath_, raw);
}

QString TCadrelleIniBase::userFolder(const QString& raw) const
{
    return pathInside(userDataPath_, raw);
}

// A value naming a drive is taken as it stands. Otherwise leading backslashes are stripped so the
// base, which already ends in "/", is not doubled by them. An empty value yields the base itself.
QString TCadrelleIniBase::pathInside(const QString& base, const QString& raw)
{
    if (os::HasDrive(raw))
        return os::IncludeTrailingPathDelimiter(os::ToPosixPath(raw));
    QString relative = raw;
    while (relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    return os::IncludeTrailingPathDelimiter(base + os::ToPosixPath(relative));
}

// Accepts 1, Y, YES and TRUE in any case and with surrounding blanks; everything else, including
// an empty text, is false.
bool TCadrelleIniBase::IsTrue(const QString& text)
{
    const QString upper = text.trimmed().toUpper();
    return upper == QLatin1String("1") || upper == QLatin1String("Y") || upper == QLatin1String("YES") ||
           upper == QLatin1String("TRUE");
}

// When Locate fails every field keeps its default and gridViewDataPath_ stays empty. Each setting
// passes its current value as the default, so a missing key leaves it unchanged.
TCadrelleIniC::TCadrelleIniC()
{
    if (!Locate(QStringLiteral("ClientPath"), QStringLiteral("CadrelleC.ini")))
        return;
    const os::IniFile ini(configFile_);
    langType_ = ini.ReadString(QStringLiteral("Client Components"), QStringLiteral("LangType"), langType_);
    const QString gridView =
        ini.ReadString(QStringLiteral("Client Components"), QStringLiteral("GridViewDataPath")).trimmed();
    // A blank GridViewDataPath falls back to c_Data inside the user data path.
    gridViewDataPath_ = userFolder(gridView.isEmpty() ? QStringLiteral("c_Data") : gridView);
    productVersion_ = ini.ReadString(QStringLiteral("ProductVersion"), QStringLiteral("Version"));
    createGifBeforeSend_ = ini.ReadString(QStringLiteral("UserDefine"), QStringLiteral("CreateGifBeforeSendRovanta"),
                                          createGifBeforeSend_);
    ReadCodePages(ini);
    supportCallBack_ = IsTrue(
        ini.ReadString(QStringLiteral("Server Information"), QStringLiteral("SupportCallBack"), QStringLiteral("0")));
    // A failure here sets errorCode_ but the remaining sections are still read; loaded_ then stays
    // false.
    readServerList(ini);
    ReadWorkDLLPaths(ini, QStringLiteral("C_PKG/"));
    const QString tasks = QStringLiteral("TaskMessageCenter Setting");
    autoCheckNewMsg_ = ini.ReadString(tasks, QStringLiteral("AutoCheckNewMsg"), autoCheckNewMsg_);
    checkInterval_ = ini.ReadString(tasks, QStringLiteral("CheckInterval"), checkInterval_);
    popupMsg_ = ini.ReadString(tasks, QStringLiteral("PopupMsg"), popupMsg_);
    loginCheck_ = ini.ReadString(tasks, QStringLiteral("LoginCheck"), loginCheck_);
}

// Every host shares the single port from ServerPort, default 211, and the hosts default to
// 127.0.0.1. Example: ComputerName "a; ;b;" splits into "a", " ", "b", "", keeps "a" and "b", and
// gives two columns, each with port 211.
void TCadrelleIniC::readServerList(const os::IniFile& ini)
{
    const QString section = QStringLiteral("Server Information");
    const QString hosts = ini.ReadString(section, QStringLiteral("ComputerName"), QStringLiteral("127.0.0.1"));
    const int port = ini.ReadInteger(section, QStringLiteral("ServerPort"), 211);
    // Hosts keep their blanks, but a blank piece (after a closing ";" or in "a;;b") names no server and would
    // only fail the connection.
    QStringList pieces = hosts.split(QLatin1Char(';'));
    pieces.removeIf([](const QString& piece) { return piece.trimmed().isEmpty(); });
    // Happens when the key is present but holds only blanks and semicolons; serverList_ then stays
    // an empty Variant.
    if (pieces.isEmpty()) {
        errorCode_ = kNoServer;
        return;
    }
    VarArray2D list(2, int(pieces.size()));
    for (int column = 0; column < pieces.size(); ++column) {
        list.Set(0, column, pieces.at(column));
        list.Set(1, column, port);
    }
    serverList_ = Variant::fromValue(list);
    loaded_ = true;
}

// Anything other than a two-dimensional array, such as the empty Variant left when no server is
// configured, counts as zero.
int TCadrelleIniC::ServerCount() const
{
    return VarArrayDimCount(serverList_) == 2 ? serverList_.value<VarArray2D>().Count(2) : 0;
}

// loaded_ is set only at the end, after Locate succeeded; none of the server's reads sets an error
// code.
TCadrelleIniS::TCadrelleIniS()
{
    if (!Locate(QStringLiteral("ServerPath"), QStringLiteral("CadrelleS.ini")))
        return;
    const os::IniFile ini(configFile_);
    productVersion_ = ini.ReadString(QStringLiteral("ProductVersion"), QStringLiteral("Version"));
    ReadCodePages(ini);

    const QString dbe = QStringLiteral("DBE Setting");
    // Both helpers read only the DBE Setting section.
    auto text = [&](const char* key, const QString& defaultValue) {
        return ini.ReadString(dbe, QString::fromLatin1(key), defaultValue);
    };
    auto number = [&](const char* key, int defaultValue) {
        return ini.ReadInteger(dbe, QString::fromLatin1(key), defaultValue);
    };
    db_.MainUserName = text("MainUserName", db_.MainUserName);
    db_.MainPassword = DecodeSQLSa(text("XXXXXX", QString()));
    db_.MainAlias = text("MainAlias", db_.MainAlias);
    db_.MainDBType = text("MainDBType", db_.MainDBType);
    // Keys read with an empty default clear the field when missing, unlike those passing the
    // field's own default.
    db_.MainDBName = text("MainDBName", QString());
    db_.MainServerName = text("MainServerName", QString());
    db_.MainConnectionTimeOut = number("MainConnectionTimeOut", db_.MainConnectionTimeOut);
    db_.MainCommandTimeOut = number("MainCommandTimeOut", db_.MainCommandTimeOut);
    db_.TempAlias = text("TempAlias", db_.TempAlias);
    db_.TempUserName = text("TempUserName", db_.TempUserName);
    db_.TempPassword = DecodeSQLSa(text("TempPassword", QString()));
    db_.TempDBType = text("TempDBType", db_.TempDBType);
    db_.TempDBName = text("TempDBName", QString());
    db_.TempDriverName = text("TempDriverName", db_.TempDriverName);
    db_.TempConnectionTimeOut = number("TempConnectionTimeOut", db_.TempConnectionTimeOut);
    db_.TempCommandTimeOut = number("TempCommandTimeOut", db_.TempCommandTimeOut);
    db_.DataBaseCodeOrder = text("DataBaseCodeOrder", db_.DataBaseCodeOrder);
    db_.EctAlias = text("EctAlias", db_.EctAlias);
    db_.EctUserName = text("EctUserName", db_.EctUserName);
    db_.EctPassword = text("EctPassword", QString());

    // A blank address, after trimming, falls back to MainServerName, which may itself be empty
    // when that key is missing.
    systemControlAddress_ = text("SystemControlAddress", QString()).trimmed();
    if (systemControlAddress_.isEmpty())
        systemControlAddress_ = db_.MainServerName;
    otherSystemControlAddress_ = text("OtherSystemControlAddress", QString()).trimmed();
    if (otherSystemControlAddress_.isEmpty())
        otherSystemControlAddress_ = db_.MainServerName;
    // Compared case-insensitively; any other type, including the default MSSQL, leaves dbkOther.
    if (db_.MainDBType.compare(QLatin1String("ORACLE"), Qt::CaseInsensitive) == 0)
        dbKind_ = dbkOracle;
    else if (db_.MainDBType.compare(QLatin1String("DB2"), Qt::CaseInsensitive) == 0)
        dbKind_ = dbkDB2;

    const QString control = QStringLiteral("DBPasswordCtrl");
    db_.PasswordCtrlComputerName = ini.ReadString(control, QStringLiteral("ComputerName"));
    db_.PasswordCtrlServerPort = ini.ReadInteger(control, QStringLiteral("ServerPort"), db_.PasswordCtrlServerPort);
    db_.ClientSocketPort = ini.ReadInteger(control, QStringLiteral("ClientSocketPort"), db_.ClientSocketPort);
    // The server reads SupportCallBack from DBPasswordCtrl, while the client reads it from Server
    // Information.
    supportCallBack_ = IsTrue(ini.ReadString(control, QStringLiteral("SupportCallBack"), QStringLiteral("0")));

    ReadWorkDLLPaths(ini, QStringLiteral("S_PKG/"));
    loaded_ = true;
}

} // namespace qrv
