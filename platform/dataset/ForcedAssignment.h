#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv::dataset {

class Field;

// How defaults and looked-up values are written: the field's read-only flag is lifted for the
// write and restored afterwards, also on failure. Number fields (small integer, integer, float)
// take the text as typed text when numericAsEditText is set; otherwise the text is cut to the
// field's size (memo fields excepted) without splitting a double-byte character, and assigned as
// a string. This is the one path where an over-long text is cut rather than refused, because
// the text comes from the program, not from what a user typed. Answers whether there was a field.
class QRV_EXPORT ForcedAssignment {
public:
    static bool Assign(Field* field, const QString& text, bool numericAsEditText);
};

} // namespace qrv::dataset
