/*
 * Rotates integer points about a centre in double arithmetic, raising an error where a difference
 * or result leaves 32 bits.
 */
#include "utils/Geometry.h"

#include <cmath>

#include "platform/Errors.h"
#include "platform/Numbers.h"

namespace {

int32_t Difference(int32_t a, int32_t b) {
  int32_t result = 0;
  if (__builtin_sub_overflow(a, b, &result)) throw EIntOverflow(QStringLiteral("Integer overflow"));
  return result;
}

}  // namespace

TPoint RotateXY(int32_t x, int32_t y, double angle, int32_t cx, int32_t cy) {
  const double dx = Difference(x, cx);
  const double dy = Difference(y, cy);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // A quarter turn (c = 0, s = 1) of (10, 0) about (0, 0) gives (0, -10), which is upwards on
  // screen.
  return TPoint{CheckedInt32(Round(cx + c * dx + s * dy)), CheckedInt32(Round(cy + c * dy - s * dx))};
}

TPoint RotatePoint(TPoint p, TPoint centre, double angle) { return RotateXY(p.X, p.Y, angle, centre.X, centre.Y); }
