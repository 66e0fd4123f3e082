/*
 * Converts field values between the forms callers use and the form the dataset stores, and ties a
 * field to its ClientDataSet. Every read goes through StoredValue, which asks the dataset or,
 * during OnValidate, returns the pending value. Every write goes through Store, which checks
 * writability, validates and hands the stored form to the dataset. ToStorage maps an incoming
 * variant onto the field's StorageKind and throws through ConversionError when it cannot; ToText
 * and FormatText turn a stored value back into text. Changes to the name, size or kind are refused
 * while the dataset is active.
 */
#include "platform/dataset/Field.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/DateTimeFormat.h"
#include "platform/dataset/NumberFormat.h"

#include <cmath>

namespace qrv::dataset {

namespace {

// Patterns in DateTimeFormat's own syntax, used by ToStorage and ToText for the text forms of
// dates and times.
const QString kDateFormat = QStringLiteral("yyyy-mm-dd");
const QString kTimeFormat = QStringLiteral("hh:nn:ss");
const QString kDateTimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
// Date paired with a time-only value whenever it must become a QDateTime, for formatting and for
// AsDateTime.
const QDate kTimeBaseDate(1899, 12, 30);

// Integer metatypes that ToStorage and the accessors treat as whole numbers.
bool isIntegral(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

bool isFloating(int id)
{
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Round half to even, as the suite's integer conversions of decimals do.
qint64 roundEven(double d)
{
    // std::nearbyint uses the current rounding mode; under the default round-to-nearest mode 2.5
    // becomes 2 and 3.5 becomes 4.
    return qint64(std::nearbyint(d));
}

} // namespace

Field::Field(dataset::FieldType type, QObject* parent) : QObject(parent), dataType_(type)
{
    // A field created with a dataset as its parent attaches itself to that dataset at once.
    if (auto* ds = qobject_cast<ClientDataSet*>(parent))
        SetDataSet(ds);
}

Field::~Field()
{
    // Detaches so the dataset does not keep a pointer to a destroyed field.
    if (dataSet_)
        dataSet_->removeField(this);
}

void Field::SetDataSet(ClientDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    // Both the old and the new dataset must be closed; moving a field into or out of an open
    // dataset throws.
    if ((dataSet_ && dataSet_->Active()) || (dataSet && dataSet->Active()))
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (dataSet_)
        dataSet_->removeField(this);
    dataSet_ = dataSet;
    if (dataSet_) {
        // The dataset becomes the QObject parent; detaching to null leaves the parent as it was.
        if (parent() != dataSet_)
            setParent(dataSet_);
        dataSet_->addField(this);
    }
}

ClientDataSet* Field::LookupDataSet() const
{
    return qobject_cast<ClientDataSet*>(lookupDataSet_.data());
}

void Field::SetLookupDataSet(ClientDataSet* dataSet)
{
    lookupDataSet_ = dataSet;
}

ClientDataSet* Field::requireDataSet() const
{
    if (!dataSet_)
        throw DatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    return dataSet_;
}

void Field::SetFieldName(const QString& name)
{
    // While the dataset is open, only a change of letter case is allowed: renaming "Name" to
    // "NAME" passes, renaming it to "Title" throws.
    if (dataSet_ && dataSet_->Active() && name.compare(FieldName(), Qt::CaseInsensitive) != 0)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    setObjectName(name);
}

void Field::SetDisplayLabel(const QString& label)
{
    // A label equal to the field name, compared case-sensitively, is stored as empty.
    displayLabel_ = label == FieldName() ? QString() : label;
    if (dataSet_)
        dataSet_->fieldLayoutChanged();
}

void Field::SetDisplayWidth(int width)
{
    displayWidth_ = width;
    if (dataSet_)
        dataSet_->fieldLayoutChanged();
}

void Field::SetVisible(bool visible)
{
    // Unchanged visibility returns early, so no layout notification is sent.
    if (visible_ == visible)
        return;
    visible_ = visible;
    if (dataSet_)
        dataSet_->fieldLayoutChanged();
}

int Field::Index() const
{
    // Gives -1 when the field belongs to no dataset.
    return dataSet_ ? dataSet_->Fields().indexOf(const_cast<Field*>(this)) : -1;
}

void Field::SetIndex(int index)
{
    // Without a dataset the call does nothing.
    if (dataSet_)
        dataSet_->moveField(this, index);
}

void Field::SetDisplayFormat(const QString& format)
{
    displayFormat_ = format;
    if (dataSet_)
        dataSet_->fieldLayoutChanged();
}

void Field::SetSize(int size)
{
    // An open dataset allows a size change only for a dynamic field; setting the same size is
    // always allowed.
    if (dataSet_ && dataSet_->Active() && !dynamic_ && size != size_)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    size_ = size;
}

void Field::SetFieldKind(dataset::FieldKind kind)
{
    if (dataSet_ && dataSet_->Active())
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    kind_ = kind;
}

QVariant Field::StoredValue() const
{
    // While OnValidate runs, readers see the value being stored rather than the one held in the
    // dataset.
    if (validating_)
        return validatingValue_;
    if (!dataSet_)
        return VarNull();
    return dataSet_->fieldValue(*this);
}

bool Field::IsNull() const
{
    return VarIsEmptyOrNull(StoredValue());
}

QVariant Field::AsVariant() const
{
    const QVariant v = StoredValue();
    // Empty and null both come out as VarNull, so callers need only test for null.
    return VarIsEmptyOrNull(v) ? VarNull() : v;
}

void Field::SetAsVariant(const QVariant& value)
{
    // Null and empty skip conversion; any other value is converted to the storage form first,
    // which may throw.
    Store(VarIsEmptyOrNull(value) ? VarNull() : ToStorage(value));
}

QVariant Field::OldValue() const
{
    return dataSet_ ? dataSet_->fieldOldValue(*this) : VarNull();
}

void Field::ConversionError(const QVariant& value, const QString& what) const
{
    throw DatabaseError(
        QStringLiteral("'%1' is not a valid %2 value for field '%3'").arg(VarToStr(value), what, DisplayName()));
}

QVariant Field::ToStorage(const QVariant& value) const
{
    if (VarIsEmptyOrNull(value))
        return VarNull();
    const int id = value.metaType().id();
    switch (Storage()) {
    case StorageKind::Text:
        if (id == QMetaType::QString)
            return value;
        if (isFloating(id))
            return NumberFormat::FloatToStr(value.toDouble());
        if (id == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        if (id == QMetaType::QDate)
            return DateTimeFormat::Format(kDateFormat, QDateTime(value.toDate(), QTime(0, 0)));
        if (id == QMetaType::QTime)
            return DateTimeFormat::Format(kTimeFormat, QDateTime(kTimeBaseDate, value.toTime()));
        if (id == QMetaType::QDateTime)
            return DateTimeFormat::Format(kDateTimeFormat, value.toDateTime());
        return VarToStr(value);
    case StorageKind::Bytes:
        if (id == QMetaType::QByteArray)
            return value;
        // Anything else is taken through its string form and stored as UTF-8 bytes.
        return value.toString().toUtf8();
    case StorageKind::Integer: {
        if (isIntegral(id))
            return QVariant(qlonglong(value.toLongLong()));
        if (isFloating(id)) {
            const double d = value.toDouble();
            // The bound keeps the rounded result within qint64, whose maximum is about 9.22e18;
            // NaN and infinities fail as well.
            if (!std::isfinite(d) || std::abs(d) > 9.2e18)
                ConversionError(value, QStringLiteral("integer"));
            // Rounds half to even, so 2.5 stores 2 and -3.5 stores -4.
            return QVariant(qlonglong(roundEven(d)));
        }
        if (id == QMetaType::Bool)
            return QVariant(qlonglong(value.toBool() ? 1 : 0));
        bool ok = false;
        // Strings are trimmed and must be whole integers: " 42 " gives 42, while "4.5" or "abc"
        // throws.
        const qlonglong v = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            ConversionError(value, QStringLiteral("integer"));
        return QVariant(v);
    }
    case StorageKind::Float: {
        if (isFloating(id) || isIntegral(id))
            return QVariant(value.toDouble());
        if (id == QMetaType::Bool)
            return QVariant(value.toBool() ? 1.0 : 0.0);
        double d = 0;
        if (!NumberFormat::TryParseFloat(value.toString(), &d))
            ConversionError(value, QStringLiteral("floating point"));
        return QVariant(d);
    }
    case StorageKind::Boolean: {
        if (id == QMetaType::Bool)
            return value;
        if (isIntegral(id) || isFloating(id))
            return QVariant(value.toDouble() != 0.0);
        const QString s = value.toString().trimmed();
        // Only "true" and "false" are accepted, in any letter case and with surrounding spaces;
        // "yes" or "1" as text throws.
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        // ConversionError always throws, so no case falls through into the next one.
        ConversionError(value, QStringLiteral("boolean"));
    }
    case StorageKind::Date: {
        // An invalid QDate is not passed through; it falls to the string check and then throws.
        if (id == QMetaType::QDate && value.toDate().isValid())
            return value;
        // A date and time keeps only its date part.
        if (id == QMetaType::QDateTime && value.toDateTime().isValid())
            return QVariant(value.toDateTime().date());
        QDate d;
        if (id == QMetaType::QString && DateTimeFormat::TryParseDate(value.toString(), &d))
            return QVariant(d);
        ConversionError(value, QStringLiteral("date"));
    }
    case StorageKind::Time: {
        if (id == QMetaType::QTime && value.toTime().isValid())
            return value;
        // A date and time keeps only its time part.
        if (id == QMetaType::QDateTime && value.toDateTime().isValid())
            return QVariant(value.toDateTime().time());
        QTime t;
        if (id == QMetaType::QString && DateTimeFormat::TryParseTime(value.toString(), &t))
            return QVariant(t);
        ConversionError(value, QStringLiteral("time"));
    }
    case StorageKind::DateTime: {
        if (id == QMetaType::QDateTime && value.toDateTime().isValid())
            return value;
        // A date alone becomes that date at midnight.
        if (id == QMetaType::QDate && value.toDate().isValid())
            return QVariant(QDateTime(value.toDate(), QTime(0, 0)));
        QDateTime dt;
        if (id == QMetaType::QString && DateTimeFormat::TryParseDateTime(value.toString(), &dt))
            return QVariant(dt);
        ConversionError(value, QStringLiteral("date and time"));
    }
    // Nested storage holds no scalar value, so it reaches the throw below.
    case StorageKind::Nested: break;
    }
    throw DatabaseError(QStringLiteral("Field '%1' cannot hold a value").arg(DisplayName()));
}

QVariant Field::FromText(const QString& text) const
{
    // Text storage keeps the text exactly, blank text included.
    if (Storage() == StorageKind::Text)
        return text;
    // For other storages, blank or whitespace-only text means null; for example, "  " on an
    // integer field clears it.
    if (text.trimmed().isEmpty())
        return VarNull();
    return ToStorage(text);
}

QString Field::ToText(const QVariant& stored) const
{
    if (VarIsEmptyOrNull(stored))
        return QString();
    switch (Storage()) {
    case StorageKind::Text: return stored.toString();
    case StorageKind::Bytes: return QString::fromLatin1(stored.toByteArray());
    case StorageKind::Integer: return QString::number(stored.toLongLong());
    case StorageKind::Float: return NumberFormat::FloatToStr(stored.toDouble());
    case StorageKind::Boolean: return stored.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case StorageKind::Date: return DateTimeFormat::Format(kDateFormat, QDateTime(stored.toDate(), QTime(0, 0)));
    case StorageKind::Time: return DateTimeFormat::Format(kTimeFormat, QDateTime(kTimeBaseDate, stored.toTime()));
    case StorageKind::DateTime: {
        const QDateTime dt = stored.toDateTime();
        // A value at exactly midnight is shown with the date pattern alone, so a date-only value
        // held in a date-time field prints without a time.
        return DateTimeFormat::Format(dt.time() == QTime(0, 0) ? kDateFormat : kDateTimeFormat, dt);
    }
    case StorageKind::Nested: return QString();
    }
    return QString();
}

QString Field::FormatText(const QVariant& stored, bool display) const
{
    if (VarIsEmptyOrNull(stored))
        return QString();
    // The edit format applies only to numbers. Dates and times use only the display format and
    // otherwise fall back to ToText.
    const QString& format = display ? displayFormat_ : editFormat_;
    switch (Storage()) {
    case StorageKind::Integer:
    case StorageKind::Float:
        // Integers are formatted through the double path as well.
        if (!format.isEmpty())
            return NumberFormat::FormatFloat(format, stored.toDouble());
        break;
    case StorageKind::Date:
        if (display && !displayFormat_.isEmpty())
            return DateTimeFormat::Format(displayFormat_, QDateTime(stored.toDate(), QTime(0, 0)));
        break;
    case StorageKind::Time:
        if (display && !displayFormat_.isEmpty())
            return DateTimeFormat::Format(displayFormat_, QDateTime(kTimeBaseDate, stored.toTime()));
        break;
    case StorageKind::DateTime:
        if (display && !displayFormat_.isEmpty())
            return DateTimeFormat::Format(displayFormat_, stored.toDateTime());
        break;
    default: break;
    }
    return ToText(stored);
}

// Hook that Store calls with each non-null value before validation; this base version accepts
// everything.
void Field::CheckValue(const QVariant&) const {}

QString Field::AsString() const
{
    return ToText(StoredValue());
}

void Field::SetAsString(const QString& text)
{
    Store(FromText(text));
}

int Field::AsInteger() const
{
    const qint64 v = AsLargeInt();
    // Values outside the int range, such as 3000000000, throw instead of being truncated.
    if (v < INT_MIN || v > INT_MAX)
        throw DatabaseError(QStringLiteral("Value of field '%1' is out of the integer range").arg(DisplayName()));
    return int(v);
}

void Field::SetAsInteger(int value)
{
    SetAsVariant(QVariant(qlonglong(value)));
}

qint64 Field::AsLargeInt() const
{
    const QVariant v = StoredValue();
    // Null reads as 0 rather than failing; AsFloat, AsBoolean, AsDateTime and AsBytes likewise
    // return their empty value.
    if (VarIsEmptyOrNull(v))
        return 0;
    switch (Storage()) {
    case StorageKind::Integer: return v.toLongLong();
    // Float storage rounds half to even, as ToStorage does.
    case StorageKind::Float: return roundEven(v.toDouble());
    case StorageKind::Boolean: return v.toBool() ? 1 : 0;
    case StorageKind::Text: {
        bool ok = false;
        const qlonglong i = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            ConversionError(v, QStringLiteral("integer"));
        return i;
    }
    // Other storages, such as dates, cannot be read as integers and throw.
    default: ConversionError(v, QStringLiteral("integer"));
    }
}

void Field::SetAsLargeInt(qint64 value)
{
    SetAsVariant(QVariant(qlonglong(value)));
}

double Field::AsFloat() const
{
    const QVariant v = StoredValue();
    if (VarIsEmptyOrNull(v))
        return 0.0;
    switch (Storage()) {
    case StorageKind::Integer:
    case StorageKind::Float: return v.toDouble();
    case StorageKind::Boolean: return v.toBool() ? 1.0 : 0.0;
    case StorageKind::Text: {
        double d = 0;
        if (!NumberFormat::TryParseFloat(v.toString(), &d))
            ConversionError(v, QStringLiteral("floating point"));
        return d;
    }
    default: ConversionError(v, QStringLiteral("floating point"));
    }
}

void Field::SetAsFloat(double value)
{
    SetAsVariant(QVariant(value));
}

bool Field::AsBoolean() const
{
    const QVariant v = StoredValue();
    if (VarIsEmptyOrNull(v))
        return false;
    switch (Storage()) {
    case StorageKind::Boolean: return v.toBool();
    case StorageKind::Integer:
    case StorageKind::Float: return v.toDouble() != 0.0;
    case StorageKind::Text: {
        const QString s = v.toString();
        // Text is true when its first character is Y, y, T, t or 1, so "yes" and "True" are true
        // while "no" and an empty string are false.
        return !s.isEmpty() && QStringLiteral("YyTt1").contains(s[0]);
    }
    default: ConversionError(v, QStringLiteral("boolean"));
    }
}

void Field::SetAsBoolean(bool value)
{
    SetAsVariant(QVariant(value));
}

QDateTime Field::AsDateTime() const
{
    const QVariant v = StoredValue();
    if (VarIsEmptyOrNull(v))
        return QDateTime();
    switch (Storage()) {
    case StorageKind::Date: return QDateTime(v.toDate(), QTime(0, 0));
    case StorageKind::Time: return QDateTime(kTimeBaseDate, v.toTime());
    case StorageKind::DateTime: return v.toDateTime();
    case StorageKind::Text: {
        QDateTime dt;
        if (!DateTimeFormat::TryParseDateTime(v.toString(), &dt))
            ConversionError(v, QStringLiteral("date"));
        return dt;
    }
    default: ConversionError(v, QStringLiteral("date"));
    }
}

void Field::SetAsDateTime(const QDateTime& value)
{
    // An invalid date-time stores null instead of failing conversion.
    SetAsVariant(value.isValid() ? QVariant(value) : VarNull());
}

QByteArray Field::AsBytes() const
{
    const QVariant v = StoredValue();
    if (VarIsEmptyOrNull(v))
        return QByteArray();
    // Non-byte storage gives the UTF-8 encoding of its text form.
    return Storage() == StorageKind::Bytes ? v.toByteArray() : ToText(v).toUtf8();
}

void Field::SetAsBytes(const QByteArray& value)
{
    // For other storages the bytes are read as UTF-8 text and converted like a string.
    SetAsVariant(Storage() == StorageKind::Bytes ? QVariant(value) : QVariant(QString::fromUtf8(value)));
}

QString Field::Text() const
{
    // Text uses the edit format (false), while DisplayText uses the display format (true).
    QString text = FormatText(StoredValue(), false);
    if (OnGetText) {
        // The handler gets the formatted text in place and may replace it; its flag says whether
        // display text is asked for.
        QString custom = text;
        OnGetText(*const_cast<Field*>(this), custom, false);
        return custom;
    }
    return text;
}

QString Field::DisplayText() const
{
    QString text = FormatText(StoredValue(), true);
    if (OnGetText) {
        QString custom = text;
        OnGetText(*const_cast<Field*>(this), custom, true);
        return custom;
    }
    return text;
}

void Field::SetText(const QString& text)
{
    // A set-text handler takes over entirely: SetAsString is not called, so the handler must store
    // the value itself.
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetAsString(text);
}

void Field::Clear()
{
    Store(VarNull());
}

bool Field::CanModify() const
{
    // A field can be modified only if it is not read-only, its dataset allows changes, and its
    // kind is data or lookup.
    return !readOnly_ && dataSet_ && dataSet_->CanModify() &&
           (kind_ == dataset::FieldKind::Data || kind_ == dataset::FieldKind::Lookup);
}

void Field::FocusControl()
{
    if (dataSet_)
        dataSet_->focusControl(*this);
}

void Field::Store(const QVariant& stored)
{
    ClientDataSet* ds = requireDataSet();
    // Lookup fields hand the value to the dataset's lookup assignment and skip the writability
    // check, CheckValue and OnValidate.
    if (kind_ == dataset::FieldKind::Lookup) {
        ds->assignLookup(*this, stored);
        return;
    }
    ds->checkFieldWritable(*this);
    if (!VarIsEmptyOrNull(stored))
        CheckValue(stored);
    // Validation is skipped while the dataset computes calculated fields.
    if (OnValidate && ds->State() != DataSetState::CalcFields) {
        // The guard clears the pending value when the scope ends, even when OnValidate throws; in
        // that case setFieldValue is not reached and the dataset keeps its old value.
        struct Validating {
            Field* f;
            ~Validating()
            {
                f->validating_ = false;
                f->validatingValue_ = QVariant();
            }
        } guard{this};
        // Set before the handler is called, so StoredValue and everything built on it return the
        // new value inside OnValidate.
        validating_ = true;
        validatingValue_ = stored;
        OnValidate(*this);
    }
    ds->setFieldValue(*this, stored);
}

} // namespace qrv::dataset
