#pragma once

// What one record line of the results feed did, as the decoder tells the drain and the drain its
// hooks: what happened, to which car, at which line. The car travels as the index the decoder
// found, so nobody reads the line again to learn it.

#include <cstdint>
#include <ostream>

enum class RmonEvent : uint8_t {
  NoRecord,      // no complete line was taken, or the line was empty or short
  Nothing,       // a record whose follow-up waits for nothing (a heartbeat, a filtered or failed record)
  Entry,         // $A, $COMP: an entry was taken
  ClassSetting,  // $C
  Start,         // $I
  Ranks,         // a passing ($J, $JQ), a track definition seen before, or a standing that found no car:
                 // the ranks changed
  Standing,      // a car's standing: $G in a race, $H or $Q outside one, $D (Car)
  Crossing,      // a car crossed a timing line: $L (Car, Line)
  TrackRecord,   // a new track definition ($T)
  FeedMessage,   // a message of the ZID feed, whose pass the drain's listeners follow (InputDrain::BeginFeedPass)
  FeedTrack,     // a message of the ZID feed that laid the session's track out
};

struct RmonResult {
  RmonEvent What = RmonEvent::Nothing;
  int32_t Car = -1;   // index into LiveCompetitors; -1 none
  int32_t Line = -1;  // index into TrackData.TimeLines; -1 none

  // Whether the ranks or standings changed: the drain rebuilds what follows them.
  bool RanksChanged() const { return What == RmonEvent::Ranks || What == RmonEvent::Standing; }
  friend bool operator==(const RmonResult&, const RmonResult&) = default;
};

inline RmonResult RmonCarResult(RmonEvent what, int32_t car, int32_t line = -1) { return {what, car, line}; }

// For test messages.
inline std::ostream& operator<<(std::ostream& out, RmonEvent what) {
  static const char* const names[] = {"NoRecord", "Nothing",  "Entry",       "ClassSetting", "Start",    "Ranks",
                                      "Standing", "Crossing", "TrackRecord", "FeedMessage",  "FeedTrack"};
  const auto k = static_cast<unsigned>(what);
  return out << (k < sizeof(names) / sizeof(names[0]) ? names[k] : "?");
}
inline std::ostream& operator<<(std::ostream& out, const RmonResult& result) {
  return out << result.What << '(' << result.Car << ',' << result.Line << ')';
}
