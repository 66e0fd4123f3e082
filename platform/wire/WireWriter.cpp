/*
 * Encodes Variants as CBOR with the tags of WireFormat.h, the form WireReader decodes. Empty and
 * Null become undefined and null, integers keep only their sign and value, lists nest recursively,
 * and dates, times, date-times and two-dimensional arrays carry their tag. A WireWriter either
 * owns a stream over a QByteArray or borrows one, and the static WriteValue serves both and other
 * writers holding a stream. A value with no wire form raises AutomationError.
 */
#include "platform/wire/WireWriter.h"

#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/wire/WireFormat.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

namespace qrv::wire {

namespace {

// Always a definite-length array, its count taken from the list before the elements are written
// through WriteValue.
void writeList(QCborStreamWriter& w, const QVariantList& values)
{
    w.startArray(quint64(values.size()));
    for (const Variant& v : values)
        WireWriter::WriteValue(w, v);
    w.endArray();
}

} // namespace

void WireWriter::Write(const Variant& value)
{
    WriteValue(Stream(), value);
}

void WireWriter::WriteList(const QVariantList& values)
{
    writeList(Stream(), values);
}

void WireWriter::WriteValue(QCborStreamWriter& w, const Variant& value)
{
    // Tested before the type, so these two states never reach the switch below.
    if (VarIsEmpty(value)) {
        w.append(QCborSimpleType::Undefined);
        return;
    }
    if (VarIsNull(value)) {
        w.appendNull();
        return;
    }
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Bool: w.append(value.toBool()); return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::Long:
    // Every signed type widens to qint64, so only the value travels; WireReader gives back int or
    // qint64 by size, not the original type.
    case QMetaType::LongLong: w.append(qint64(value.toLongLong())); return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: w.append(quint64(value.toULongLong())); return;
    case QMetaType::Double:
    case QMetaType::Float: w.append(value.toDouble()); return;
    case QMetaType::QString:
    // A QChar goes out as a one-character text string.
    case QMetaType::QChar: w.append(value.toString()); return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        w.appendByteString(bytes.constData(), bytes.size());
        return;
    }
    case QMetaType::QVariantList: writeList(w, value.toList()); return;
    // Read back, this is a QVariantList of strings, not a QStringList.
    case QMetaType::QStringList: {
        const QStringList items = value.toStringList();
        w.startArray(quint64(items.size()));
        for (const QString& s : items)
            w.append(s);
        w.endArray();
        return;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        w.append(QCborTag(kTagDate));
        // Julian day less 2440588 counts days from 1970-01-01, so 1970-01-02 is sent as 1.
        if (d.isValid())
            w.append(d.toJulianDay() - kUnixEpochJulianDay);
        else
            w.appendNull();
        return;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        w.append(QCborTag(kTagTimeOfDay));
        if (t.isValid())
            w.append(qint64(t.msecsSinceStartOfDay()));
        else
            w.appendNull();
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        w.append(QCborTag(kTagDateTime));
        if (!dt.isValid()) {
            w.appendNull();
            return;
        }
        // Years outside 0..9999 have no ISO text; the ERP's dates never go there.
        const QString text = dt.toString(Qt::ISODateWithMs);
        if (text.isEmpty())
            throw AutomationError(
                QStringLiteral("The date %1 cannot be sent to the application server").arg(dt.date().toString()));
        w.append(text);
        return;
    }
    default: break;
    }
    // Written as tag 40 over [[Count(1), Count(2)], [cells]], with j running fastest: a 2×3 array
    // sends At(0,0), At(0,1), At(0,2), At(1,0) and so on, the order WireReader rebuilds it in.
    if (type == QMetaType::fromType<VarArray2D>()) {
        const auto array = value.value<VarArray2D>();
        w.append(QCborTag(kTagArray2D));
        w.startArray(2);
        w.startArray(2);
        w.append(qint64(array.Count(1)));
        w.append(qint64(array.Count(2)));
        w.endArray();
        w.startArray(quint64(array.Count(1)) * quint64(array.Count(2)));
        for (int i = 0; i < array.Count(1); ++i)
            for (int j = 0; j < array.Count(2); ++j)
                WriteValue(w, array.At(i, j));
        w.endArray();
        w.endArray();
        return;
    }
    if (type == QMetaType::fromType<DispatchHolder>())
        throw AutomationError(
            QStringLiteral("An automation object cannot be passed to or from the application server"));
    throw AutomationError(
        QStringLiteral("A value of type %1 cannot be passed to the application server").arg(type.name()));
}

} // namespace qrv::wire
