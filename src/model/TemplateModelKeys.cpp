/*
 * Copies pit stop times and two results thresholds from an ini file straight into the shared
 * settings.
 */
#include "model/TemplateModelKeys.h"

#include "model/ModelSettings.h"
#include "model/ProgramSettings.h"
#include "platform/IniFile.h"

void ReadTemplateModelKeys(const IniFile& ini) {
  // Has to be a reference: the reads below store through it, and a copy would leave the shared
  // settings unchanged.
  ModelSettings& settings = CurrentSettings();
  const QString pits = QStringLiteral("PitStops");
  // The held value doubles as the fallback, so values carry over between loads: with 30 held and
  // no MinimumTime key, it stays 30.
  settings.MinimumPitStopTime = ini.ReadInteger(pits, QStringLiteral("MinimumTime"), settings.MinimumPitStopTime);
  settings.MinimumRequiredPitTime =
      ini.ReadInteger(pits, QStringLiteral("MinimumRequiredTime"), settings.MinimumRequiredPitTime);
  settings.PitBoxToPitOutTime =
      ini.ReadInteger(pits, QStringLiteral("PitBoxToPitOutTime"), settings.PitBoxToPitOutTime);
  settings.TowThreshold =
      ini.ReadInteger(QStringLiteral("SessionResults"), QStringLiteral("TowThreshold"), settings.TowThreshold);
  // The results grid's lap-time-remaining threshold; a file without it starts from the start value.
  CurrentSettings().MainOptions.LTRThreshold =
      ini.ReadFloat(QStringLiteral("SessionResults"), QStringLiteral("LTRThreshold"), DisplayOptions{}.LTRThreshold);
}
