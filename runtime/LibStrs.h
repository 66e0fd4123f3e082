#pragma once

#include "platform/automation/Variant.h"

#include <QByteArray>
#include <QChar>
#include <QString>

namespace qrv {

// The text with fill characters put in front until it is width long; a longer text unchanged.
QString PadLeft(const QString& text, int width, QChar fill = QLatin1Char(' '));
// The text with fill characters appended until it is width long; a longer text unchanged.
QString PadRight(const QString& text, int width, QChar fill = QLatin1Char(' '));

// The n-th item (counted from 1) of a separator-delimited text; empty when there is no such item.
QString PieceOf(const QString& text, const QString& separator, int n);
// Number of items of a separator-delimited text (separators + 1); 0 for an empty text.
int CountPieces(const QString& text, const QString& separator);
// Removes the first item and its separator from text and returns the item; without a separator
// the item is the whole text and text becomes empty.
QString SplitFirst(QString& text, const QString& separator);

// The number with at least width digits, zero-filled after the sign.
QString ZeroPad(int width, qint64 number);
// Every occurrence of oldText, compared without case, replaced by newText (nothing happens when
// the two are equal or oldText is empty); the result trimmed when trim is set.
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText, bool trim);

// whenTrue or whenFalse by the condition.
Variant IfThen(bool condition, const Variant& whenTrue, const Variant& whenFalse);
// True for an Empty or a Null variant.
bool IsEmptyOrNull(const Variant& value);

// The number rounded to the given decimals, halves away from zero, judged on its decimal digits.
double RoundTo(int decimals, double number);
// -1, 0 or 1 as a is smaller than, equal to (within 1e-10) or greater than b.
int CompareFloat(double a, double b);

// Seconds as "hhhh:mm:ss" (at least four hour digits), with "-" in front when negative.
QString SecondsToDuration(qint64 seconds);

struct TDurationSum {
    qint64 seconds = 0;
    QString text;
    bool operator==(const TDurationSum&) const = default;
};
// first + second (sign 1) or first - second (sign -1) of two "hh:mm:ss" texts; any bad input or
// sign gives {0, "000:00:00"}.
TDurationSum AddDuration(const QString& first, const QString& second, int sign);

// True only for the exact address text "127.0.0.1".
bool IsLoopback(const QString& address);

// Unicode text in the code page; falls back to the system code page, then UTF-8, when the code
// page gives nothing.
QByteArray WideToAnsi(const QString& text, int codePage);
// Code-page text in Unicode, with the same fallback.
QString AnsiToWide(const QByteArray& text, int codePage);
// Every QString of the value (itself, or inside nested lists or a VarArray2D) as QByteArray in
// the code page; other elements unchanged.
Variant VariantToAnsi(const Variant& value, int codePage);
// Every QByteArray of the value as QString from the code page; other elements unchanged.
Variant VariantToWide(const Variant& value, int codePage);
// The same for answers of the server: a failing conversion is written to the log (tag
// "libstrs") and the value is handed back unconverted rather than lost.
Variant SafeVariantToAnsi(const Variant& value, int codePage);
Variant SafeVariantToWide(const Variant& value, int codePage);

} // namespace qrv
