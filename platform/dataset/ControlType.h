#pragma once

#include "platform/Export.h"

#include <QString>
#include <QStringList>

namespace qrv::dataset {

// How the grids and the query editors show one field of a dataset, as its control-type list
// says: "FIELD;CustomEdit;component" (edited by the named component of the owner form) or
// "FIELD;CheckBox;checked;unchecked" (a check box storing those two values).
struct QRV_EXPORT ControlTypeEntry {
    enum class Kind {
        None,       // not an entry: a blank line, no field name, or a kind lacking its parts
        CheckBox,   // checked, unchecked hold the stored values
        CustomEdit, // control names the editing component
        Other       // a kind these programs do not handle (kindText tells which)
    };
    Kind kind = Kind::None;
    QString field;
    QString kindText;
    QString control;
    QString checked;
    QString unchecked;

    bool IsValid() const { return kind != Kind::None; }
    bool operator==(const ControlTypeEntry&) const = default;
};

// Parts are separated by ";" and trimmed; parts after those the kind needs are ignored; the
// kind is read without regard to case.
QRV_EXPORT ControlTypeEntry ParseControlType(const QString& line);

// The first valid entry of the list for the field (names compare without regard to case); an
// entry of kind None when the list has none.
QRV_EXPORT ControlTypeEntry FindControlType(const QStringList& list, const QString& fieldName);

} // namespace qrv::dataset
