/*
 * Saves and loads a dataset's grid layout: each field's position, display width and, for number
 * fields, display format. The layout is kept as one INI section per dataset in a .ugs file below
 * the configured layout folder. A user's own file lies in a subfolder named by the user id.
 * Loading falls back to the shared file in the folder itself. User ids and file names become path
 * components only after isPlainName passes them. sectionOf names the section, so body datasets
 * under different indexes stay apart in one file.
 */
#include "datamodules/KnlBase.h"

#include "config/CadrelleINI.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/NumericField.h"
#include "platform/os/IniFile.h"
#include "platform/os/System.h"

#include <QDir>
#include <QFileInfo>

namespace qrv {

namespace {

const QString kExtension = QStringLiteral(".ugs");

// A user id or file name comes from the login and the program's own name; it becomes one path component only,
// so that no value can lead out of the layout folder.
bool isPlainName(const QString& name)
{
    // The NUL character is refused along with separators and the dot names.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString layoutFolder()
{
    return TCadrelleIniC().GridViewDataPath();
}

QString userFolder(const QString& layoutFolder, const QString& userId)
{
    const QString folder = os::IncludeTrailingPathDelimiter(layoutFolder);
    // An empty user id gives the layout folder itself, where the shared file lies.
    return userId.isEmpty() ? folder : folder + userId + QLatin1Char('/');
}

QString sectionOf(const dataset::ClientDataSet& dataSet, int bodyIndex)
{
    const QString name = dataSet.objectName();
    // Example: bodyIndex 2 with "cdsBody1" gives "2_cdsBody1". A dataset whose name lacks CDSBODY
    // keeps its plain name whatever the index.
    if (bodyIndex >= 0 && name.toUpper().contains(QLatin1String("CDSBODY")))
        return QString::number(bodyIndex) + QLatin1Char('_') + name;
    return name;
}

bool isNumeric(const dataset::Field& field)
{
    return qobject_cast<const dataset::NumericField*>(&field) != nullptr;
}

// "position;width" or, for a number field, "position;width;format"; false when the value does not parse.
bool applyLayout(dataset::Field& field, const QString& value)
{
    // "3;120" sets width 120 and position 3. "4;80;#,##0.00;-#,##0.00" on a number field also sets
    // the format "#,##0.00;-#,##0.00". A non-numeric or negative position or width rejects the
    // whole value.
    const qsizetype first = value.indexOf(QLatin1Char(';'));
    if (first < 0)
        return false;
    const qsizetype second = value.indexOf(QLatin1Char(';'), first + 1);
    bool positionOk = false;
    bool widthOk = false;
    const int position = value.left(first).trimmed().toInt(&positionOk);
    const int width = value.mid(first + 1, second < 0 ? -1 : second - first - 1).trimmed().toInt(&widthOk);
    if (!positionOk || !widthOk || position < 0 || width < 0)
        return false;
    // A number format may hold ";" itself (positive and negative sections): the format is all the rest.
    const QString format = second < 0 ? QString() : value.mid(second + 1);
    field.SetDisplayWidth(width);
    if (isNumeric(field) && !format.trimmed().isEmpty())
        field.SetDisplayFormat(format);
    // The position is applied after width and format.
    field.SetIndex(position);
    return true;
}

} // namespace

void SaveGridLayoutIn(const QString& layoutFolder, const QString& userId, const QString& fileName,
                      const dataset::ClientDataSet& dataSet, int bodyIndex)
{
    // All names are checked before any folder is created, so a refused call leaves the disk
    // untouched.
    if (layoutFolder.isEmpty())
        throw Exception(QStringLiteral("No folder for grid layouts is configured"));
    if (!userId.isEmpty() && !isPlainName(userId))
        throw Exception(QStringLiteral("User id \"%1\" cannot name a grid layout folder").arg(userId));
    if (!isPlainName(fileName))
        throw Exception(QStringLiteral("\"%1\" cannot name a grid layout file").arg(fileName));
    const QString folder = userFolder(layoutFolder, userId);
    if (!QDir().mkpath(folder))
        throw InOutError(QStringLiteral("Unable to create the folder %1").arg(folder), 0);

    QList<std::pair<QString, QString>> entries;
    for (const dataset::Field* field : dataSet.Fields()) {
        // Every field is written. Number fields always get a third part, so an empty format is
        // saved as "2;60;", and loading then leaves that field's format alone.
        QString value = QString::number(field->Index()) + QLatin1Char(';') + QString::number(field->DisplayWidth());
        if (isNumeric(*field))
            value += QLatin1Char(';') + field->DisplayFormat();
        entries.append({field->FieldName(), value});
    }
    // The dataset's section is replaced by these entries.
    os::IniFile(folder + fileName + kExtension).ReplaceSection(sectionOf(dataSet, bodyIndex), entries);
}

void LoadGridLayoutIn(const QString& layoutFolder, const QString& userId, const QString& fileName,
                      dataset::ClientDataSet& dataSet, int bodyIndex)
{
    if (layoutFolder.isEmpty() || !isPlainName(fileName))
        return;
    QString path = userFolder(layoutFolder, userId) + fileName + kExtension;
    // A user id that is no plain name has no file of his own; he gets the layout shared by all users.
    if (!isPlainName(userId) || !QFileInfo(path).isFile())
        path = os::IncludeTrailingPathDelimiter(layoutFolder) + fileName + kExtension;
    if (!QFileInfo(path).isFile())
        return;

    const os::IniFile ini(path);
    const QString section = sectionOf(dataSet, bodyIndex);
    for (const QString& key : ini.ReadSection(section)) {
        const QString value = ini.ReadString(section, key);
        dataset::Field* field = dataSet.FindField(key);
        // Entries with an empty value or naming no field of this dataset are skipped. A value
        // applyLayout rejects leaves its field unchanged, and the rest still apply.
        if (value.isEmpty() || !field)
            continue;
        applyLayout(*field, value);
    }
}

void SaveGridLayout(const QString& userId, const QString& fileName, const dataset::ClientDataSet& dataSet,
                    int bodyIndex)
{
    SaveGridLayoutIn(layoutFolder(), userId, fileName, dataSet, bodyIndex);
}

void LoadGridLayout(const QString& userId, const QString& fileName, dataset::ClientDataSet& dataSet, int bodyIndex)
{
    LoadGridLayoutIn(layoutFolder(), userId, fileName, dataSet, bodyIndex);
}

} // namespace qrv
