/*
 * Reads the texts typed into the pit settings' edits and writes them to the current settings or,
 * for the lap time override, to the team car's live record. Times pass through ScaledSeconds,
 * which turns seconds into the scaled milliseconds the model stores.
 */
#include "pits/core/PitStopSettings.h"

#include <cmath>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/TeamCar.h"
#include "pits/core/FuelUnits.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {

// Seconds as ms x the time scale, rounded; false when no number or out of range.
bool ScaledSeconds(const Session& session, const QString& text, int32_t& out) {
  // The target is written last, so a refused text leaves it as it was. The negated comparison also
  // refuses NaN. With a scale of 1, 105.25 becomes 105250.
  double seconds = 0;
  if (!ReadEditNumber(text, seconds)) return false;
  const double scaled = std::nearbyint(seconds * 1000.0 * TimeScaleOf(session.LiveSessionInfo));
  if (!(std::abs(scaled) <= 2147483647.0)) return false;
  out = static_cast<int32_t>(scaled);
  return true;
}

}  // namespace

PitTimeEdit ApplyPitTimes(const Session& session, const QString& pitTime, const QString& range,
                          const QString& fuelRate) {
  if (!ScaledSeconds(session, pitTime, CurrentSettings().PitStopTime)) return PitTimeEdit::PitTime;
  if (!ScaledSeconds(session, range, CurrentSettings().PitStopRange)) return PitTimeEdit::Range;
  double rate = 0;
  if (!ReadEditNumber(fuelRate, rate)) return PitTimeEdit::FuelRate;
  // The stored rate is in gallons whatever the display units, so a metric entry is converted
  // first.
  CurrentSettings().FuelFlowRate = session.LiveSessionInfo.Metric ? LitresToGallons(rate) : rate;
  return PitTimeEdit::None;
}

bool SetMinimumPitStopTimeText(const Session& session, const QString& seconds) {
  return ScaledSeconds(session, seconds, CurrentSettings().MinimumPitStopTime);
}

bool ApplyThreshold(const QString& text, int32_t& threshold, QString& message) {
  if (ReadEditInteger(text, threshold)) return true;
  message = QStringLiteral("Error setting Threshold :") + text + QStringLiteral(" not a valid lap count.");
  return false;
}

// The live car is looked up before the text is read, so without a team car nothing is parsed or
// written. Unchecked, value stays 0 and overwrites the earlier override.
bool ApplyOverrideLapTime(Session& session, bool checked, const QString& text) {
  const QString number = session.TeamCarInfo.RegNr;
  const int32_t index = number.isEmpty() ? -1 : GetCompetitorIndex(session, number, -1, false);
  if (!session.LiveCompetitors.InRange(index)) return false;
  int32_t value = 0;
  if (checked) {
    if (text.contains(u':')) {
      // The product is formed in 64 bits so that it cannot wrap before CheckedInt32 sees it.
      value = CheckedInt32(static_cast<int64_t>(TimeTextToMSecs(text)) * TimeScaleOf(session.LiveSessionInfo));
    } else if (!ScaledSeconds(session, text, value)) {
      return false;
    }
  }
  session.LiveCompetitors[index].OverrideAverageLapTime = value;
  // Called after the assignment, since it is handed the record with the new value in it.
  TeamCarRecordWritten(session, index, session.LiveCompetitors[index]);
  return true;
}
