/*
 * Checks rotation of integer points about a centre, and the errors raised when coordinates leave
 * the 32-bit range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Errors.h"
#include "utils/Geometry.h"

TEST(Geometry, RotateAboutACentre) {
  // acos(0) is pi / 2, a quarter turn in radians.
  const double quarter = std::acos(0.0);
  struct Case {
    TPoint p;
    TPoint centre;
    double angle;
    TPoint want;
  };
  const Case cases[] = {
      {{10, 0}, {0, 0}, 0, {10, 0}},
      // Y grows downwards: a positive quarter turn moves a point right of the centre to above it.
      {{10, 0}, {0, 0}, quarter, {0, -10}},
      {{0, -10}, {0, 0}, quarter, {-10, 0}},
      {{110, 50}, {100, 50}, 2 * quarter, {90, 50}},
      {{3, 4}, {1, 1}, -quarter, {-2, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RotatePoint(c.p, c.centre, c.angle), c.want) << c.p.X << "," << c.p.Y << " by " << c.angle;
    EXPECT_EQ(RotateXY(c.p.X, c.p.Y, c.angle, c.centre.X, c.centre.Y), c.want);
  }
}

TEST(Geometry, OverflowIsRaised) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  // The offset from the centre, big + 1, already overflows, even with angle 0.
  EXPECT_THROW(RotateXY(big, 0, 0, -1, 0), EIntOverflow);
  EXPECT_THROW(RotateXY(big - 10, 0, std::acos(-1.0), -big + 10, 0), EIntOverflow);
  // The offsets fit, but the rotated X is big * (cos 0.5 + sin 0.5), about 1.36 * big.
  EXPECT_THROW(RotateXY(big, big, 0.5, 0, 0), ERangeError);
}
