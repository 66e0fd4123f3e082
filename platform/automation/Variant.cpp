/*
 * Builds the variant conventions on QVariant: Empty, Null, text and arrays are told apart by
 * metatype. A one-dimensional array is a QVariantList and a two-dimensional one is a VarArray2D.
 * Element access is bounds-checked and raises VariantError. Writes copy the array out, change it
 * and store it back, since the variant holds its own value.
 */
#include "platform/automation/Variant.h"

#include "platform/automation/Exceptions.h"
#include "platform/os/CodePage.h"

namespace qrv {

namespace {
const QString kIndexOutOfBounds = QStringLiteral("Variant or safe array index out of bounds");
const QString kNotAnArray = QStringLiteral("Variant is not an array");
} // namespace

// Negative counts clamp to zero, and the cell count is multiplied in qsizetype rather than int.
VarArray2D::VarArray2D(int count1, int count2) : count1_(qMax(0, count1)), count2_(qMax(0, count2))
{
    cells_.resize(qsizetype(count1_) * count2_);
}

int VarArray2D::index(int i, int j) const
{
    if (i < 0 || i >= count1_ || j < 0 || j >= count2_)
        throw VariantError(kIndexOutOfBounds);
    // Row-major: with count2 3, cell (1, 2) is 1 * 3 + 2 = 5.
    return i * count2_ + j;
}

const Variant& VarArray2D::At(int i, int j) const
{
    return cells_[index(i, j)];
}

void VarArray2D::Set(int i, int j, const Variant& value)
{
    cells_[index(i, j)] = value;
}

bool VarArray2D::operator==(const VarArray2D& other) const
{
    return count1_ == other.count1_ && count2_ == other.count2_ && cells_ == other.cells_;
}

Variant VarEmpty()
{
    return Variant();
}

Variant VarNull()
{
    // Rows are mostly empty cells: a copy of one Null costs less than making one each time. Never destroyed,
    // so that a Null asked for while the program ends is still one.
    static const Variant* const null = new Variant(Variant::fromValue(nullptr));
    return *null;
}

bool VarIsEmpty(const Variant& v)
{
    return !v.isValid();
}

bool VarIsNull(const Variant& v)
{
    // Only a variant holding std::nullptr_t is Null; an empty string or a zero is not.
    return v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

bool VarIsEmptyOrNull(const Variant& v)
{
    return VarIsEmpty(v) || VarIsNull(v);
}

bool VarIsStr(const Variant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

Variant VarArrayOf(const QVariantList& items)
{
    return Variant(items);
}

Variant VarArrayOf(std::initializer_list<Variant> items)
{
    return Variant(QVariantList(items));
}

Variant VarArrayCreate(int highBound)
{
    QVariantList list;
    // Counts are highBound + 1: VarArrayCreate(2) has elements 0..2, and -1 or less gives an empty
    // array.
    list.resize(qMax(0, highBound + 1));
    return list;
}

Variant VarArrayCreate(int highBound1, int highBound2)
{
    return Variant::fromValue(VarArray2D(highBound1 + 1, highBound2 + 1));
}

bool VarIsArray(const Variant& v)
{
    return VarArrayDimCount(v) > 0;
}

int VarArrayDimCount(const Variant& v)
{
    if (v.metaType().id() == QMetaType::QVariantList)
        return 1;
    if (v.metaType() == QMetaType::fromType<VarArray2D>())
        return 2;
    return 0;
}

int VarArrayLowBound(const Variant& v, int dim)
{
    if (dim < 1 || dim > VarArrayDimCount(v))
        throw VariantError(kNotAnArray);
    // Every array here starts at 0; the check only rejects a dimension the value lacks.
    return 0;
}

int VarArrayHighBound(const Variant& v, int dim)
{
    const int dims = VarArrayDimCount(v);
    if (dim < 1 || dim > dims)
        throw VariantError(kNotAnArray);
    if (dims == 1)
        return int(v.toList().size()) - 1;
    return v.value<VarArray2D>().Count(dim) - 1;
}

Variant VarArrayGet(const Variant& v, int i)
{
    if (VarArrayDimCount(v) != 1)
        throw VariantError(kNotAnArray);
    const QVariantList list = v.toList();
    if (i < 0 || i >= list.size())
        throw VariantError(kIndexOutOfBounds);
    return list.at(i);
}

QVariantList VarArrayElements(const Variant& v)
{
    return VarArrayDimCount(v) == 1 ? v.toList() : QVariantList();
}

Variant VarArrayGet(const Variant& v, int i, int j)
{
    if (VarArrayDimCount(v) != 2)
        throw VariantError(kNotAnArray);
    return v.value<VarArray2D>().At(i, j);
}

void VarArrayPut(Variant& v, const Variant& value, int i)
{
    if (VarArrayDimCount(v) != 1)
        throw VariantError(kNotAnArray);
    QVariantList list = v.toList();
    if (i < 0 || i >= list.size())
        throw VariantError(kIndexOutOfBounds);
    // The list is a copy, so the changed list is stored back into v.
    list[i] = value;
    v = list;
}

void VarArrayPut(Variant& v, const Variant& value, int i, int j)
{
    if (VarArrayDimCount(v) != 2)
        throw VariantError(kNotAnArray);
    // Same for two dimensions: copy, set, store back.
    VarArray2D a = v.value<VarArray2D>();
    a.Set(i, j, value);
    v = Variant::fromValue(a);
}

QString VarToStr(const Variant& v)
{
    if (VarIsEmptyOrNull(v))
        return QString();
    switch (v.metaType().id()) {
    // Bool gives "True" or "False" rather than QVariant's lower-case text, and bytes are decoded
    // from the system ANSI code page.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray: return os::CodePage::ToUnicode(v.toByteArray(), os::CodePage::SystemAnsi());
    default: break;
    }
    // Arrays raise here instead of falling through to toString.
    if (VarIsArray(v))
        throw VariantError(QStringLiteral("Invalid variant type conversion"));
    return v.toString();
}

int VarToInt(const Variant& v)
{
    if (VarIsEmptyOrNull(v))
        return 0;
    if (VarIsArray(v))
        throw VariantError(QStringLiteral("Invalid variant type conversion"));
    bool ok = false;
    // Text is trimmed before parsing, so " 42 " gives 42; other types go through QVariant's own
    // conversion.
    const int n = v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray
                      ? VarToStr(v).trimmed().toInt(&ok)
                      : v.toInt(&ok);
    // "abc" fails here and raises ConvertError naming the text.
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(VarToStr(v)));
    return n;
}

} // namespace qrv
