#pragma once

#include "platform/automation/Variant.h"

#include <QString>
#include <QStringList>

namespace qrv {

namespace os {
class IniFile;
}

// What the client and the server configuration records share: where the installation lies, which profile and
// configuration file are used, the code pages and the conversion kinds derived from them. Paths are POSIX paths
// ending in "/". Creating a record reads everything; nothing here raises.
class TCadrelleIniBase {
public:
    const QString& ClientPath() const { return clientPath_; }
    const QString& ProfileDir() const { return profileDir_; }
    const QString& ProfileType() const { return profileType_; }
    const QString& ProfileName() const { return profileName_; }
    const QString& UICodePage() const { return uiCodePage_; }
    const QString& DBCodePage() const { return dbCodePage_; }
    const QString& SysCodePage() const { return sysCodePage_; }
    quint8 DisplayKind() const { return displayKind_; }
    quint8 DataKind() const { return dataKind_; }
    bool SupportCallBack() const { return supportCallBack_; }
    const QString& ConfigFile() const { return configFile_; }
    // Where the user's own files go (exports, grid layouts), ending in "/": the client folder, or the user's
    // data folder when the program is installed on the system.
    const QString& UserDataPath() const { return userDataPath_; }

    // Empty, "E;000015" (installation not registered) or "E;000016" (no server configured).
    const QString& ErrorCode() const { return errorCode_; }
    const QString& ProductVersion() const { return productVersion_; }
    // "name=path" lines, each path absolute and ending in "/".
    const QStringList& WorkDLLPaths() const { return workDLLPaths_; }

protected:
    TCadrelleIniBase();

    // Finds the installation (registry value `pathValue`) and the configuration file `fileName`; false when
    // nothing more can be read.
    bool Locate(const QString& pathValue, const QString& fileName);
    void ReadCodePages(const os::IniFile& ini);
    void ReadWorkDLLPaths(const os::IniFile& ini, const QString& defaultFolder);
    static bool IsTrue(const QString& text);

    QString clientPath_;
    QString profileDir_;
    QString profileType_ = QStringLiteral("0");
    QString profileName_ = QStringLiteral("Default");
    QString uiCodePage_;
    QString dbCodePage_ = QStringLiteral("936");
    QString sysCodePage_;
    quint8 displayKind_ = 0;
    quint8 dataKind_ = 0;
    bool supportCallBack_ = false;
    QString configFile_;
    QString userDataPath_;
    QString errorCode_;
    QString productVersion_;
    QStringList workDLLPaths_;

    // A configured folder as an absolute path ending in "/": kept when it names a drive, else inside the client folder.
    QString absoluteWorkPath(const QString& raw) const;
    // The same for a folder the user writes to: a relative one lies inside UserDataPath().
    QString userFolder(const QString& raw) const;
    static QString pathInside(const QString& base, const QString& raw);

private:
    void computeKinds();
};

// The client's configuration: registry value "ClientPath" and the file CadrelleC.ini.
class TCadrelleIniC : public TCadrelleIniBase {
public:
    TCadrelleIniC();

    // True when the server list was read and names at least one server.
    bool Loaded() const { return loaded_; }
    // A two-dimensional array (VarArray2D): one column per server, row 0 the host, row 1 the port (integer).
    // Empty (not an array) when no server is configured.
    const Variant& ServerList() const { return serverList_; }
    int ServerCount() const;
    const QString& LangType() const { return langType_; }
    // Where the users' grid layout files lie, ending in "/": key GridViewDataPath of "Client Components", a path
    // without a drive taken inside UserDataPath(); default its "c_Data/". Empty when the installation is not
    // registered.
    const QString& GridViewDataPath() const { return gridViewDataPath_; }
    const QString& CreateGifBeforeSend() const { return createGifBeforeSend_; }
    const QString& AutoCheckNewMsg() const { return autoCheckNewMsg_; }
    const QString& CheckInterval() const { return checkInterval_; }
    const QString& PopupMsg() const { return popupMsg_; }
    const QString& LoginCheck() const { return loginCheck_; }

private:
    void readServerList(const os::IniFile& ini);

    bool loaded_ = false;
    Variant serverList_;
    QString langType_ = QStringLiteral("ENG");
    QString gridViewDataPath_;
    QString createGifBeforeSend_ = QStringLiteral("Y");
    QString autoCheckNewMsg_ = QStringLiteral("1");
    QString checkInterval_ = QStringLiteral("1");
    QString popupMsg_ = QStringLiteral("1");
    QString loginCheck_ = QStringLiteral("0");
};

// The server's configuration: registry value "ServerPath" and the file CadrelleS.ini. ClientPath() holds the
// server's installation folder.
class TCadrelleIniS : public TCadrelleIniBase {
public:
    // The database settings, passwords in plain text.
    struct TDBSettings {
        QString MainUserName = QStringLiteral("sa");
        QString MainPassword;
        QString MainAlias = QStringLiteral("Lumetra");
        QString MainDBType = QStringLiteral("MSSQL");
        QString MainDBName;
        QString MainServerName;
        int MainConnectionTimeOut = 300;
        int MainCommandTimeOut = 3000;
        QString TempAlias = QStringLiteral("LumetraTemp");
        QString TempUserName = QStringLiteral("sa");
        QString TempPassword;
        QString TempDBType = QStringLiteral("PARADOX");
        QString TempDBName;
        QString TempDriverName = QStringLiteral("PostgreSQL");
        int TempConnectionTimeOut = 300;
        int TempCommandTimeOut = 3000;
        QString DataBaseCodeOrder = QStringLiteral("Chinese_Taiwan_Stroke_BIN");
        QString EctAlias = QStringLiteral("EDIDATA");
        QString EctUserName = QStringLiteral("sa");
        QString EctPassword;
        QString PasswordCtrlComputerName;
        int PasswordCtrlServerPort = 211;
        int ClientSocketPort = 1024;
    };
    enum DBKindValue : quint8 { dbkOther = 0, dbkOracle = 1, dbkDB2 = 2 };

    TCadrelleIniS();

    // True when the configuration file was located and read.
    bool Loaded() const { return loaded_; }
    const QString& ServerPath() const { return clientPath_; }
    const TDBSettings& DBSettings() const { return db_; }
    const QString& SystemControlAddress() const { return systemControlAddress_; }
    const QString& OtherSystemControlAddress() const { return otherSystemControlAddress_; }
    quint8 DBKind() const { return dbKind_; }

private:
    bool loaded_ = false;
    TDBSettings db_;
    QString systemControlAddress_;
    QString otherSystemControlAddress_;
    quint8 dbKind_ = dbkOther;
};

} // namespace qrv
