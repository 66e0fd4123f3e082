/*
 * Returns the first required field of dataSet that is still blank, from a list such as
 * "cdsMain:NAME,DATE;cdsBody:QTY", where sections are split on ';' and the dataset is matched by
 * object name, ignoring case.
 */
#include "datamodules/KnlBase.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace qrv {

dataset::Field* FindFirstEmptyRequired(const dataset::ClientDataSet& dataSet, const QString& requiredFields)
{
    for (const QString& section : requiredFields.split(QLatin1Char(';'))) {
        const qsizetype colon = section.indexOf(QLatin1Char(':'));
        if (colon < 0 || section.left(colon).trimmed().compare(dataSet.objectName(), Qt::CaseInsensitive) != 0)
            continue;
        for (const QString& name : section.mid(colon + 1).split(QLatin1Char(','))) {
            dataset::Field* field = dataSet.FindField(name.trimmed());
            // What the user cannot type into cannot be asked of him.
            if (!field || field->ReadOnly() || !field->Visible() || field->FieldKind() != dataset::FieldKind::Data)
                continue;
            // Text of spaces only counts as empty.
            if (field->AsString().trimmed().isEmpty())
                return field;
        }
        // Only the first section naming this dataset is checked; later ones are ignored.
        return nullptr;
    }
    return nullptr;
}

} // namespace qrv
