#pragma once

#include "platform/automation/Variant.h"

#include <QString>
#include <QVariantList>

namespace qrv {

// Fills a pattern with arguments the way the suite's message texts expect: "%" [index ":"] ["-"]
// [width] ["." precision] type, the types being d, u (integers), e, f, g, n, m (numbers), s (text),
// x (hexadecimal), and "%%" a percent sign; "*" takes a width or precision from the arguments.
// A specifier without an argument, or with one of the wrong kind, raises ConvertError
// "Format '<pattern>' invalid or incompatible with argument".
QString Format(const QString& pattern, const QVariantList& args);

} // namespace qrv
