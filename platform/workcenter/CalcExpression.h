#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv::workcenter {

// The calculator's arithmetic: numbers (with "," thousands separators and a decimal point), + − × ÷,
// unary minus and parentheses, in ASCII or the full-width forms a Chinese input method produces.
// Nothing else is evaluated, so a user's text can never run anything.
class QRV_EXPORT CalcExpression {
public:
    // How deep parentheses and signs may nest before the text is refused.
    static constexpr int kMaxDepth = 100;

    // The value of the text; malformed text, division by zero, nesting past kMaxDepth and results
    // out of range raise ConvertError with a message for the user.
    static double Evaluate(const QString& text);

    // The value as a plain number text: no thousands separators, at most 10 decimals, trailing zeros
    // dropped ("1234.5", "-0.3333333333", "0").
    static QString Format(double value);
};

} // namespace qrv::workcenter
