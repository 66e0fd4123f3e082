#pragma once

#include "platform/Export.h"

#include <QString>

#include <functional>

namespace qrv::dataset {

class Field;

// The events of a field. OnValidate runs on every assignment while the record is edited, with
// the new value readable through the field; throwing (the silent abort included) refuses the
// value. OnGetText and OnSetText replace the field's own text conversions.
struct QRV_EXPORT FieldEvents {
    std::function<void(Field& sender)> OnValidate;
    std::function<void(Field& sender)> OnChange;
    std::function<void(Field& sender, QString& text, bool displayText)> OnGetText;
    std::function<void(Field& sender, const QString& text)> OnSetText;
};

} // namespace qrv::dataset
