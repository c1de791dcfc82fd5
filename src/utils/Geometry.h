#pragma once

#include <cstdint>

// A point of the track drawing and of the screen.
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Turns (x, y) about (cx, cy) by angle radians; with Y growing downwards a positive angle turns
// counter-clockwise on screen. Raises EIntOverflow when x - cx or y - cy leaves the Int32 range and
// ERangeError when the rotated point does.
TPoint RotateXY(int32_t x, int32_t y, double angle, int32_t cx, int32_t cy);
TPoint RotatePoint(TPoint p, TPoint centre, double angle);
