/*
 * Checks the Variant helpers: Empty versus Null, one- and two-dimensional arrays with their bounds
 * and errors, and conversions to text and integer. Errors are thrown as VariantError or
 * ConvertError.
 */
#include "platform/automation/Variant.h"
#include "platform/automation/Exceptions.h"

#include <gtest/gtest.h>

using namespace qrv;

TEST(Variant, EmptyAndNullAreDistinct)
{
    const Variant empty = VarEmpty();
    const Variant null = VarNull();
    EXPECT_TRUE(VarIsEmpty(empty));
    EXPECT_FALSE(VarIsNull(empty));
    EXPECT_TRUE(VarIsNull(null));
    EXPECT_FALSE(VarIsEmpty(null));
    EXPECT_TRUE(VarIsEmptyOrNull(empty));
    EXPECT_TRUE(VarIsEmptyOrNull(null));
    // An empty text is a value, neither Empty nor Null.
    EXPECT_FALSE(VarIsEmptyOrNull(Variant(QString())));
    EXPECT_FALSE(VarIsEmptyOrNull(Variant(0)));
}

TEST(Variant, OneDimensionalArrays)
{
    // VarArrayOf numbers from 0, so three items give bounds 0 to 2.
    Variant a = VarArrayOf({QStringLiteral("u"), 3, VarNull()});
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 0);
    EXPECT_EQ(VarArrayHighBound(a, 1), 2);
    EXPECT_EQ(VarArrayGet(a, 1).toInt(), 3);
    VarArrayPut(a, QStringLiteral("x"), 2);
    EXPECT_EQ(VarToStr(VarArrayGet(a, 2)), QStringLiteral("x"));
    EXPECT_THROW(VarArrayGet(a, 3), VariantError);
    EXPECT_THROW(VarArrayHighBound(a, 2), VariantError);

    // The argument is the high bound, not the count: 3 gives elements 0 to 3, each Empty, and -1
    // gives no elements.
    const Variant created = VarArrayCreate(3);
    EXPECT_EQ(VarArrayHighBound(created, 1), 3);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(created, 0)));
    EXPECT_EQ(VarArrayHighBound(VarArrayCreate(-1), 1), -1);
}

TEST(Variant, TwoDimensionalArrays)
{
    Variant a = VarArrayCreate(1, 2); // rows 0..1, columns 0..2
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayHighBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 2), 2);
    VarArrayPut(a, QStringLiteral("host"), 0, 2);
    VarArrayPut(a, 211, 1, 2);
    EXPECT_EQ(VarToStr(VarArrayGet(a, 0, 2)), QStringLiteral("host"));
    EXPECT_EQ(VarArrayGet(a, 1, 2).toInt(), 211);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, 1, 0)));
    // Row 2 is past the high bound 1, and a single index for a two-dimensional array is refused as
    // well.
    EXPECT_THROW(VarArrayGet(a, 2, 0), VariantError);
    EXPECT_THROW(VarArrayGet(a, 0), VariantError);
    EXPECT_THROW(VarArrayHighBound(Variant(5), 1), VariantError);
    // Copies are values: changing one leaves the other.
    Variant b = a;
    VarArrayPut(b, 1, 0, 0);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, 0, 0)));
    EXPECT_FALSE(a == b);
}

TEST(Variant, TextAndIntegerOfValues)
{
    EXPECT_EQ(VarToStr(VarNull()), QString());
    EXPECT_EQ(VarToStr(VarEmpty()), QString());
    // Booleans print as True and numbers in their plain form, while Null and Empty both give an
    // empty string.
    EXPECT_EQ(VarToStr(true), QStringLiteral("True"));
    EXPECT_EQ(VarToStr(12), QStringLiteral("12"));
    EXPECT_EQ(VarToStr(1.5), QStringLiteral("1.5"));
    // Surrounding spaces are ignored and Null reads as 0, but trailing non-digits such as "80x"
    // throw.
    EXPECT_EQ(VarToInt(QStringLiteral(" 8000 ")), 8000);
    EXPECT_EQ(VarToInt(VarNull()), 0);
    EXPECT_THROW(VarToInt(QStringLiteral("80x")), ConvertError);
    EXPECT_THROW(VarToStr(VarArrayOf({1})), VariantError);
}
