#pragma once

// A stretch of track a post-pit projection marks, apart from how it is computed so a frame's plan
// can hold one.

#include "utils/Colours.h"

// A stretch of track from Start over Length metres (a negative Length crosses the lap line backwards).
struct TrackStretch {
  TColor Colour = clFuchsia;
  double Start = 0.0;
  double Length = 0.0;
  bool operator==(const TrackStretch&) const = default;
};
