#include "feeds/MainOptions.h"

#include "feeds/InputDrain.h"
#include "feeds/RmonDecoder.h"
#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "utils/FormerItemNames.h"

void ApplyMainOptions(const DisplayOptions& options, Session& session, TRMON* decoder, InputDrain* drain) {
  ProgramSettings& settings = CurrentSettings();
  session.LiveSessionInfo.CombineQSessions = options.CombineQ;
  session.LiveSessionInfo.Metric = options.Metric;
  settings.UseAlternateSectionNames = options.UseAlternateSectionNames;
  settings.UpdateLineChart = options.UpdateLineChart;
  settings.SectionRankByPercent = options.SectionRankByPercent;
  settings.ExcludeOtherClasses = options.ExcludeOtherClasses;
  settings.UseIndividualMaxLaps = options.UseIndividualMaxLaps;
  settings.ShowMinutes = options.ShowMinutes;
  settings.TowFilter = options.TowFilter;
  settings.HideInactive = options.HideInactive;
  // Comparing elapsed times wins over laps; calculated lap times are taken whenever both are off.
  settings.Gap2UsLaps = options.Gap2UsLaps;
  settings.Gap2UsCompareElapsedTime = options.Gap2UsCompareElapsedTime;
  settings.Gap2UsCalculateLaptimes =
      options.Gap2UsCalculateLaptimes || (!settings.Gap2UsLaps && !settings.Gap2UsCompareElapsedTime);
  if (drain) {
    drain->MergePitLane = options.MergePitLane;
    drain->SortByQRank = options.SortByQRank;
    drain->CalculateQRollingLapAverage = options.CalculateQRollingLapAverage;
  }
  if (decoder) {
    decoder->MergePitLane = options.MergePitLane;
    decoder->ResetFlagsOnFirstFlag = options.ResetFlagTimes;
  }
}

void ReadMainOptionMarks(const IniFile& ini, DisplayOptions& options) {
  const QString section = QStringLiteral("frmMain");
  for (const DisplayOptionItem& row : DisplayOptionItems()) {
    // Files of an earlier version keep some items under another name.
    const QString name = MenuStateKey(ini, section, QString::fromLatin1(row.Item));
    if (ini.ValueExists(section, name)) options.*row.Member = ini.ReadBool(section, name, options.*row.Member);
  }
}
