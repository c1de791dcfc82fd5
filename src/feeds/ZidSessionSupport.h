#pragma once

// What the session channel's decoders share in reading values.

#include <cstdint>

#include <QString>

#include "feeds/ZidMessage.h"
#include "platform/DateTime.h"

struct Session;
struct TCompetitorInfo;

class TJson;
class ZidClient;

// A stamp (ms since 1970 UTC) as the session's local date-time (LiveSessionInfo.UtcOffset hours
// added). Raises EConvertError for a stamp far outside any session's years.
TDateTime ZidLocalStamp(Session& session, int64_t msecs);

// Integers read from the raw text: a JSON string (quotes kept) never converts. Raise EConvertError.
int64_t ZidRawInt64(const TJson& value);
int32_t ZidRawInt32(const TJson& value);

// The raw text is the literal true.
bool ZidRawTrue(const TJson& value);

// ---- Lap times ----

// The car's last lap time, and the speed of that lap by the results feed's rule.
void ZidTakeLapTime(Session& session, TCompetitorInfo& car, int64_t lapMs);

// A lap entry of the car took its time: the car's laps by time (second and third fastest) follow it,
// as the results feed keeps them.
void ZidLapTimed(Session& session, TCompetitorInfo& car);

// ---- Sectors and the track layout ----

// The section name of a sector number as written in the message: "S" and the text padded with "0"
// to two characters and cut there (1 -> S01, 12 -> S12, 123 -> S12).
QString ZidSectorName(const TJson& number);

// Appends an empty section named name of the type; its index. Raises ESessionLimit when the track
// holds as many sections as a session may, so no message can grow the layout without bound.
int32_t AppendZidSection(Session& session, const QString& name, const QString& type);

// The local time of day of a stamp in ms: the UTC time of day plus LiveSessionInfo.UtcOffset hours,
// wrapped into one day.
int64_t ZidLocalTimeOfDay(Session& session, int64_t msecs);

// LoadTrackLayout, unless the layout is locked while it has timing lines.
void ZidReloadLayoutUnlessLocked(Session& session);

// The "participantDetails" of the overall standings: each car's state, pit stops, lap in progress,
// last and best lap with their sectors, best sectors and the sectors of the lap in progress.
void ProcessParticipantDetails(ZidClient& client, const TJson& value);

// While one lives, the sector decoders hold back their crossings, and each car's goes into the
// change record once when the outermost one ends: a standings message with the sectors of every car
// tells each car's crossing once instead of twice.
class ZidCrossingBatch {
 public:
  explicit ZidCrossingBatch(ZidClient& client);
  ~ZidCrossingBatch();
  ZidCrossingBatch(const ZidCrossingBatch&) = delete;
  ZidCrossingBatch& operator=(const ZidCrossingBatch&) = delete;

 private:
  ZidClient& client_;
};
