/*
 * Keeps the user's default print formats in the VoucherFormatDef section of UserDef.ini. The
 * section is read into lines_ at construction and again after every write. GetFormat looks only at
 * these cached lines, while SetFormat and ClearFormat write through a fresh IniFile on the file.
 */
#include "config/UserDefINI.h"

#include "config/CadrelleINI.h"
#include "platform/os/IniFile.h"

namespace qrv {

namespace {

const QString kSection = QStringLiteral("VoucherFormatDef");
const QString kNew = QStringLiteral("<New>");

// An empty folder gives an empty file name rather than a file in the current directory; a folder
// without a trailing "/" gets one.
QString fileIn(const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? folder + QStringLiteral("UserDef.ini")
                                             : folder + QStringLiteral("/UserDef.ini");
}

} // namespace

// Builds a whole client configuration record to take its user data path; an unregistered
// installation leaves that path empty, so no file is named.
TUserDefIni::TUserDefIni() : TUserDefIni(TCadrelleIniC().UserDataPath()) {}

TUserDefIni::TUserDefIni(const QString& clientPath) : fileName_(fileIn(clientPath))
{
    read();
}

void TUserDefIni::read()
{
    lines_ = os::IniFile(fileName_).ReadSectionValues(kSection);
}

QString TUserDefIni::KeyOf(const QString& a, const QString& b)
{
    // "=" would end the key in the file, so the key stores it spelled out.
    QString key = a + QLatin1Char('_') + b;
    // Example: a "P=1" and b "Q" give "P$EQUAL$1_Q".
    return key.replace(QLatin1Char('='), QStringLiteral("$EQUAL$"));
}

QString TUserDefIni::GetFormat(const QString& a, const QString& b) const
{
    const QString key = KeyOf(a, b).trimmed();
    for (const QString& line : lines_) {
        // The first "=" splits key from value, so a stored value may itself contain "=".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return kNew;
}

void TUserDefIni::SetFormat(const QString& a, const QString& b, const QString& value)
{
    os::IniFile ini(fileName_);
    // The sentinel is never written: storing it deletes the key, and GetFormat then returns it
    // again as the default.
    if (value.compare(kNew, Qt::CaseInsensitive) == 0)
        ini.DeleteKey(kSection, KeyOf(a, b).trimmed());
    else
        ini.WriteString(kSection, KeyOf(a, b).trimmed(), value);
    read();
}

void TUserDefIni::ClearFormat(const QString& a, const QString& b)
{
    os::IniFile ini(fileName_);
    ini.DeleteKey(kSection, KeyOf(a, b).trimmed());
    read();
}

} // namespace qrv
