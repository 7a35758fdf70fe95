#include <gtest/gtest.h>
#include "numeric/numeric.h"
TEST(Numeric, One) { EXPECT_EQ(Real6(1.0L).bytes()[0], 0x81); }
