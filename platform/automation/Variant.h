#pragma once

#include "platform/Export.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <initializer_list>

namespace qrv {

// Empty is an invalid QVariant; Null is a QVariant holding std::nullptr_t. A one-dimensional
// array is a QVariantList with low bound 0; a two-dimensional array is a VarArray2D.
// Text in a code page (an "ANSI" string) travels as QByteArray, Unicode text as QString.
using Variant = QVariant;

class QRV_EXPORT VarArray2D {
public:
    VarArray2D() = default;
    VarArray2D(int count1, int count2);

    int Count(int dim) const { return dim == 1 ? count1_ : dim == 2 ? count2_ : 0; }
    const Variant& At(int i, int j) const;
    void Set(int i, int j, const Variant& value);

    bool operator==(const VarArray2D& other) const;

private:
    int index(int i, int j) const;

    int count1_ = 0;
    int count2_ = 0;
    QVariantList cells_;
};

QRV_EXPORT Variant VarEmpty();
QRV_EXPORT Variant VarNull();
QRV_EXPORT bool VarIsEmpty(const Variant& v);
QRV_EXPORT bool VarIsNull(const Variant& v);
QRV_EXPORT bool VarIsEmptyOrNull(const Variant& v);
QRV_EXPORT bool VarIsStr(const Variant& v);

QRV_EXPORT Variant VarArrayOf(const QVariantList& items);
QRV_EXPORT Variant VarArrayOf(std::initializer_list<Variant> items);
// A one-dimensional array 0..highBound of empty elements.
QRV_EXPORT Variant VarArrayCreate(int highBound);
// A two-dimensional array 0..highBound1 x 0..highBound2 of empty elements.
QRV_EXPORT Variant VarArrayCreate(int highBound1, int highBound2);

QRV_EXPORT bool VarIsArray(const Variant& v);
QRV_EXPORT int VarArrayDimCount(const Variant& v);
QRV_EXPORT int VarArrayLowBound(const Variant& v, int dim);
QRV_EXPORT int VarArrayHighBound(const Variant& v, int dim);
// Bounds-checked element access; a bad index raises VariantError.
QRV_EXPORT Variant VarArrayGet(const Variant& v, int i);
QRV_EXPORT Variant VarArrayGet(const Variant& v, int i, int j);
QRV_EXPORT void VarArrayPut(Variant& v, const Variant& value, int i);
QRV_EXPORT void VarArrayPut(Variant& v, const Variant& value, int i, int j);
// The elements of a one-dimensional array in order; none for anything else.
QRV_EXPORT QVariantList VarArrayElements(const Variant& v);

// Text of a value the way a user would read it; Empty and Null give an empty text.
QRV_EXPORT QString VarToStr(const Variant& v);
// Integer of a value; text that is not a number raises ConvertError.
QRV_EXPORT int VarToInt(const Variant& v);

} // namespace qrv

Q_DECLARE_METATYPE(qrv::VarArray2D)
