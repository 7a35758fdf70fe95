// On Windows the extended sine and cosine are the software ones: correctly rounded also where
// the x87's fsin and fcos are not (near multiples of pi, and far out).
#include <gtest/gtest.h>

#include "numeric/numeric.h"

namespace {

TEST(WindowsSine, CorrectlyRoundedWhereTheX87IsNot) {
  const struct {
    double x;
    ExtendedBits sine, cosine;  // {significand, signExponent}
  } cases[] = {
      {355.0, {0xFCDE8183E8EF14EDULL, 0xBFEF}, {0xFFFFFFFE0C725F3DULL, 0xBFFE}},
      {103993.0, {0xA077EF8F5C6F3414ULL, 0xBFEF}, {0xFFFFFFFF36D3B8B8ULL, 0x3FFE}},
      {1e7 / 3, {0x93A3986F953ECCFEULL, 0x3FFC}, {0xFD5341EF07266A69ULL, 0xBFFE}},
      {123456789.125, {0xFFF7E61773E9B449ULL, 0x3FFE}, {0x80CD98BE16CAF278ULL, 0x3FF9}},
      {1649267441664.25, {0xA3C69235B1C30434ULL, 0x3FFE}, {0xC4C1EE492002039BULL, 0xBFFE}},
      {1e12, {0x9C7A23BCC21A90D4ULL, 0xBFFE}, {0xCA9C398EFF911B7DULL, 0x3FFE}},
  };
  for (const auto& c : cases) {
    const ExtendedBits sine = BitsOf(Sin(Real(c.x))), cosine = BitsOf(Cos(Real(c.x)));
    EXPECT_EQ(sine.significand, c.sine.significand) << "sin " << c.x;
    EXPECT_EQ(sine.signExponent, c.sine.signExponent) << "sin " << c.x;
    EXPECT_EQ(cosine.significand, c.cosine.significand) << "cos " << c.x;
    EXPECT_EQ(cosine.signExponent, c.cosine.signExponent) << "cos " << c.x;
    // The double ones within an ulp of them.
    EXPECT_NEAR(DoubleSin(c.x), static_cast<double>(Sin(Real(c.x))), std::abs(DoubleSin(c.x)) * 0x1p-52) << c.x;
    EXPECT_NEAR(DoubleCos(c.x), static_cast<double>(Cos(Real(c.x))), std::abs(DoubleCos(c.x)) * 0x1p-52) << c.x;
  }
}

}  // namespace
