/*
 * Splits comma-separated text into rows of fields in one pass, one character at a time. It tracks
 * whether it is inside quotes and whether the current field has begun, and counts lines so that an
 * unclosed quote can be reported by the line where it opened.
 */
#include "platform/appserver/CsvReader.h"

#include "platform/automation/Exceptions.h"

namespace qrv::appserver {

QList<QStringList> CsvReader::Parse(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    int quoteLine = 0;
    // A leading byte order mark U+FEFF is skipped, so it never becomes part of the first field.
    qsizetype i = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    auto endField = [&] {
        row.append(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
        // A line with nothing on it separates nothing; skip it.
        if (!(row.size() == 1 && row.first().isEmpty()))
            rows.append(row);
        row.clear();
    };
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes yields one quote, e.g. "a""b" becomes a"b.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens quoted mode only at the start of a field; ab"c stays as text. Characters
        // after a closing quote are added to the same field, so "a"b gives ab.
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r')) {
            // Line ends are LF or CR LF.
        } else if (c == QLatin1Char('\n')) {
            endRow();
            ++line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        throw Exception(QStringLiteral("CSV: the quote opened on line %1 is never closed").arg(quoteLine));
    // Emits a last line that has no final LF. For "a," the comma already started the row, so the
    // result is ["a", ""]. Text ending in LF leaves nothing pending and adds no extra row.
    if (fieldStarted || !field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

} // namespace qrv::appserver
