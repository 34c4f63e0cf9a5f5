/*
 * Checks that countof gives the element count of an array, here three.
 */
#include <gtest/gtest.h>
#include "core/defs.h"
TEST(Smoke, Countof) { int a[3]; EXPECT_EQ(countof(a), 3); }
