#pragma once

#include "platform/Export.h"

#include <QString>
#include <QStringList>

class QObject;

namespace qrv {

// A grid as the layout document sees it: a name and the fields of its dataset, which are QObjects whose
// properties (Index, Visible, ReadOnly, DisplayLabel, DisplayWidth …) the named-property adapter reaches.
class QRV_EXPORT TLayoutGrid {
public:
    virtual ~TLayoutGrid() = default;
    // Name of the grid component, which names its element in the document.
    virtual QString GridName() const = 0;
    // Names of the dataset's fields in their current order.
    virtual QStringList FieldNames() const = 0;
    // The field of that name, or null.
    virtual QObject* FieldByName(const QString& name) const = 0;
    // Whether the field holds memo text, which keeps its own settings.
    virtual bool IsMemoField(const QObject* field) const = 0;
    // Writes the text into the field even when it is read-only; false when there is no such field.
    virtual bool ForceFieldText(const QString& fieldName, const QString& text) = 0;
};

} // namespace qrv
