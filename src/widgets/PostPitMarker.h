#pragma once

// The second post-pit marker of the track map: a car ("P1" the overall leader, "CP1" the leader of
// the team car's class, else a car number), where its marker starts and how far it runs (ms x
// TimeScale) and its colour. The post pit car window installs the source; the map asks it while it
// draws. No source, or none given: no second marker.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "utils/Colours.h"

struct PostPitMarker {
  QString car;
  int32_t start = 0;
  int32_t range = 0;
  TColor color = clBlack;
};

using PostPitMarkerSource = std::function<std::optional<PostPitMarker>()>;

inline PostPitMarkerSource& SecondPostPitMarker() {
  static PostPitMarkerSource source;
  return source;
}

// The track map's side of the team car's marker: its colour and size, and its own colour and size
// prompts. The map fills these; the post pit car window keeps values of its own while they are unset.
struct PostPitMapHooks {
  std::function<TColor()> Color;
  std::function<int()> Size;
  std::function<void()> ChooseColor;
  std::function<void()> ChooseSize;
};

inline PostPitMapHooks& PostPitMap() {
  static PostPitMapHooks hooks;
  return hooks;
}
