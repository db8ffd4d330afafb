/*
 * Checks how the array template grows and guards its bounds: inserting past the end fills the gap
 * with zeros, inserting inside shifts later elements up, and an index outside the current size
 * throws instead of growing it.
 */
#include "framework/CArray.h"

#include <gtest/gtest.h>

TEST(CArray, InsertPastTheEndGrowsWithZeros) {
    CArray<int, int&> a;
    int zero = 0, one = 1;
    a.InsertAt(3, one);
    ASSERT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[3], 1);
    a.InsertAt(1, zero);  // inside: later elements move up
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[4], 1);
}

TEST(CArray, AccessOutsideThrows) {
    CArray<int, int&> a;
    EXPECT_THROW(a[0], CArrayIndexError);
    a.SetSize(2);
    EXPECT_THROW(a[2], CArrayIndexError);
    EXPECT_THROW(a[-1], CArrayIndexError);
    int seven = 7;
    EXPECT_THROW(a.SetAt(5, seven), CArrayIndexError);
    EXPECT_NO_THROW(a[1] = seven);
    EXPECT_EQ(a.GetAt(1), 7);
}
