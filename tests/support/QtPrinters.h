#pragma once

#include <QString>

#include <ostream>

// Readable texts in GoogleTest failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
