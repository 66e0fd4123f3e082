#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv::dataset {

// Number texts the way the suite's display and edit formats write them.
class QRV_EXPORT NumberFormat {
public:
    // Shortest text with up to 15 significant digits: "12.5", "1234567", "1E20", "1E-5".
    static QString FloatToStr(double value);
    // A format of up to three sections "positive;negative;zero" with the placeholders 0 (digit),
    // # (optional digit), "." (decimal point), "," (thousands separators), E+ / E- (exponent)
    // and literal text, quoted or not. An empty format gives FloatToStr.
    static QString FormatFloat(const QString& format, double value);
    // Reads a number written with "." as decimal point; blanks around it are allowed.
    static bool TryParseFloat(const QString& text, double* value);
};

} // namespace qrv::dataset
