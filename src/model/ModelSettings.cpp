#include "model/ModelSettings.h"

#include "model/PassAround.h"

#include "model/GridSettings.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"

// Made on first use, so that a reset during another file's start-up finds it made.
ProgramSettings& CurrentSettings() {
  static ProgramSettings settings;
  return settings;
}

void ResetModelGlobals() {
  ResetGridSettings();
  // A new session starts with nothing derived: no number index, orders or ranks kept.
  ResetSession(CurrentSession());
  CurrentSettings().PassAroundColor = kDefaultPassAroundColor;
  ResetModelSettings();
}

// The start values live in the struct only, so that program start and a test reset cannot drift apart.
void ResetModelSettings() {
  static_cast<ModelSettings&>(CurrentSettings()) = ModelSettings{};
  CurrentSettings().DebugLogFile.Close();
}

void ReadLapTimeLimits(Session& session, IniFile& ini) {
  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  CurrentSettings().MaxLapTime =
      ini.ReadInteger(QStringLiteral("SessionResults"), QStringLiteral("MaxLapTime"), 120000 * scale);
  CurrentSettings().MaxTrackTime =
      ini.ReadInteger(QStringLiteral("SessionResults"), QStringLiteral("MaxTrackTime"), 180000 * scale);
}
