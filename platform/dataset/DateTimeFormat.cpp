/*
 * Formats a QDateTime by scanning the format left to right. Quoted text is copied, "am/pm" becomes
 * AM or PM, and each run of one letter, in any case, yields one component. Any other character is
 * copied as is. The parsers match fixed regular expressions and let QDate and QTime reject
 * impossible values; TryParseDateTime splits at the first blank or T.
 */
#include "platform/dataset/DateTimeFormat.h"

#include <QRegularExpression>

namespace qrv::dataset {

namespace {

// Pads with leading zeros but never cuts, so pad(7, 2) is "07".
QString pad(int value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

// ch must already be lowercase; the run compares each character lowercased.
int countRun(const QString& f, qsizetype i, QChar ch)
{
    int n = 0;
    while (i + n < f.size() && f[i + n].toLower() == ch)
        ++n;
    return n;
}

} // namespace

QString DateTimeFormat::Format(const QString& format, const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool lastWasHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format[i];
        const QChar lower = ch.toLower();
        // A quote that is never closed copies the rest of the format.
        if (ch == u'"' || ch == u'\'') {
            const qsizetype end = format.indexOf(ch, i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        // Checked before counting runs, so the "m" of "am/pm" is not read as a month.
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
            continue;
        }
        const int run = countRun(format, i, lower);
        if (lower == u'y') {
            // "y" and "yy" both give two digits; three or more give four.
            out += run <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
        } else if (lower == u'm') {
            // An "m" or "mm" after an hour, with only ':' or blanks between, is minutes: "hh:mm"
            // gives hour then minute, while "mm/dd" gives month then day.
            if (lastWasHour && run <= 2)
                out += run == 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            else if (run >= 4)
                out += QLocale::c().monthName(d.month(), QLocale::LongFormat);
            else if (run == 3)
                out += QLocale::c().monthName(d.month(), QLocale::ShortFormat);
            else
                out += run == 2 ? pad(d.month(), 2) : QString::number(d.month());
        } else if (lower == u'd') {
            out += run >= 2 ? pad(d.day(), 2) : QString::number(d.day());
        } else if (lower == u'h') {
            // The clock is twelve-hour when "am/pm" appears anywhere from here on, so hour 0
            // prints 12 and hour 13 prints 1.
            const bool twelve = format.indexOf(QLatin1String("am/pm"), i, Qt::CaseInsensitive) >= 0;
            int h = t.hour();
            if (twelve) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += run >= 2 ? pad(h, 2) : QString::number(h);
        } else if (lower == u'n') {
            out += run >= 2 ? pad(t.minute(), 2) : QString::number(t.minute());
        } else if (lower == u's') {
            out += run >= 2 ? pad(t.second(), 2) : QString::number(t.second());
        } else if (lower == u'z') {
            out += run >= 3 ? pad(t.msec(), 3) : QString::number(t.msec());
        } else {
            out += ch;
            i += 1;
            if (ch != u':' && ch != u' ')
                lastWasHour = false;
            continue;
        }
        // Every letter token other than an hour clears the hour link, so "h" followed by "d" then
        // "m" reads the "m" as a month.
        lastWasHour = lower == u'h';
        i += run;
    }
    return out;
}

bool DateTimeFormat::TryParseDate(const QString& text, QDate* date)
{
    static const QRegularExpression separated(QStringLiteral("^\\s*(\\d{1,4})[-/.](\\d{1,2})[-/.](\\d{1,2})\\s*$"));
    static const QRegularExpression compact(QStringLiteral("^\\s*(\\d{4})(\\d{2})(\\d{2})\\s*$"));
    QRegularExpressionMatch m = separated.match(text);
    if (!m.hasMatch())
        m = compact.match(text);
    if (!m.hasMatch())
        return false;
    // QDate rejects impossible dates, so "2023-02-30" fails; "20240315" matches only the compact
    // form.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return false;
    if (date)
        *date = d;
    return true;
}

bool DateTimeFormat::TryParseTime(const QString& text, QTime* time)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.:](\\d{1,3}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    // Missing seconds read as 0, and the fraction is padded on the right, so ".5" is 500 ms.
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                  m.captured(4).leftJustified(3, u'0').toInt());
    if (!t.isValid())
        return false;
    if (time)
        *time = t;
    return true;
}

bool DateTimeFormat::TryParseDateTime(const QString& text, QDateTime* value)
{
    const QString trimmed = text.trimmed();
    // Splits at the first blank or T; a date with no time part gives midnight.
    const qsizetype blank = trimmed.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    QDate d;
    QTime t(0, 0);
    if (blank < 0) {
        if (!TryParseDate(trimmed, &d))
            return false;
    } else if (!TryParseDate(trimmed.left(blank), &d) || !TryParseTime(trimmed.mid(blank + 1), &t)) {
        return false;
    }
    if (value)
        *value = QDateTime(d, t);
    return true;
}

} // namespace qrv::dataset
