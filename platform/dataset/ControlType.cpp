/*
 * Parses the lines of a control-type list into ControlTypeEntry values and finds the entry for a
 * field by name.
 */
#include "platform/dataset/ControlType.h"

namespace qrv::dataset {

ControlTypeEntry ParseControlType(const QString& line)
{
    QStringList parts = line.split(QLatin1Char(';'));
    for (QString& p : parts)
        p = p.trimmed();
    ControlTypeEntry entry;
    // A line with fewer than two parts or an empty field name or kind gives an entry of kind None,
    // which IsValid rejects.
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return entry;
    entry.field = parts[0];
    entry.kindText = parts[1];
    if (entry.kindText.compare(QLatin1String("CheckBox"), Qt::CaseInsensitive) == 0) {
        // Both stored values are needed: a check box with one of them could not be cleared or set.
        if (parts.size() < 4 || parts[2].isEmpty() || parts[3].isEmpty())
            return entry;
        entry.kind = ControlTypeEntry::Kind::CheckBox;
        entry.checked = parts[2];
        entry.unchecked = parts[3];
    } else if (entry.kindText.compare(QLatin1String("CustomEdit"), Qt::CaseInsensitive) == 0) {
        // A CustomEdit without a component name stays None: "PRICE;CustomEdit;" splits into PRICE,
        // CustomEdit and an empty part.
        if (parts.size() < 3 || parts[2].isEmpty())
            return entry;
        entry.kind = ControlTypeEntry::Kind::CustomEdit;
        entry.control = parts[2];
    } else {
        entry.kind = ControlTypeEntry::Kind::Other;
    }
    return entry;
}

ControlTypeEntry FindControlType(const QStringList& list, const QString& fieldName)
{
    for (const QString& line : list) {
        ControlTypeEntry entry = ParseControlType(line);
        // Invalid lines are skipped, so an earlier malformed line for the same field does not hide
        // a later valid one.
        if (entry.IsValid() && entry.field.compare(fieldName, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return ControlTypeEntry();
}

} // namespace qrv::dataset
