/*
 * Fills the global current session for the time card tests. SetUpSession must run first, since it
 * resets the model and lays out the track; each AddCar call then appends a car with its laps and
 * announces the changed table.
 */
#pragma once

// Cars with laps and a track of sections for the time card tests.

#include <vector>

#include "model/ModelSettings.h"
#include "model/Registry.h"

namespace timecardfixture {

constexpr int32_t kScale = 10;

inline TSectionData Section(const char* name, const char* type, double length) {
  TSectionData s;
  s.Name = QString::fromLatin1(name);
  s.SectionType = QString::fromLatin1(type);
  s.Length = length;
  return s;
}

// lapMs and elapsedMs are plain milliseconds, which AddCar multiplies by kScale. sections are
// model units already, so callers scale them; entry 0 belongs to LAP, 1 to S1 and 2 to S2.
struct LapSpec {
  int64_t lapMs;
  int64_t elapsedMs;
  const char* status = "";
  const char* flag = "G";
  std::vector<int64_t> sections = {};
};

inline void SetUpSession() {
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.TimeScale = kScale;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.TrackLength = 3.7;
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
  CurrentSession().TrackData.Sections.SetLength(4);
  CurrentSession().TrackData.Sections[0] = Section("LAP", "S", 3.7);
  CurrentSession().TrackData.Sections[1] = Section("S1", "S", 1.5);
  CurrentSession().TrackData.Sections[2] = Section("S2", "S", 2.2);
  CurrentSession().TrackData.Sections[3] = Section("S1", "S", 1.0);  // a second section of the same name
}

// A car with laps 1.. as given (entry 0 holds no lap); model times are ms x kScale.
inline int32_t AddCar(const char* number, const char* className, const std::vector<LapSpec>& laps) {
  // The index stays right when later calls lengthen the list. Laps is not set here, so a test that
  // depends on the completed count sets it.
  const int32_t index = CurrentSession().LiveCompetitors.Length();
  CurrentSession().LiveCompetitors.SetLength(index + 1);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
  car.RegNr = car.Number = QString::fromLatin1(number);
  car.ClassName = QString::fromLatin1(className);
  car.TeamName = QStringLiteral("Team ") + car.RegNr;
  car.LapTimes.SetLength(int32_t(laps.size()) + 1);
  for (size_t i = 0; i < laps.size(); ++i) {
    TLapTimes& lap = car.LapTimes[int32_t(i) + 1];
    lap.Lap = int32_t(i) + 1;
    lap.LapTime = laps[i].lapMs * kScale;
    lap.ElapsedTime = laps[i].elapsedMs * kScale;
    lap.LapStatus = QString::fromLatin1(laps[i].status);
    lap.TrackStatus = QString::fromLatin1(laps[i].flag);
    lap.Driver = QStringLiteral("Driver ") + car.RegNr;
    lap.SectionTimes.SetLength(int32_t(laps[i].sections.size()));
    for (size_t s = 0; s < laps[i].sections.size(); ++s) {
      lap.SectionTimes[int32_t(s)].SectionTime = int32_t(laps[i].sections[s]);
      // Sections are yellow whatever the lap's flag, so a test can tell the section's flag from
      // the lap's.
      lap.SectionTimes[int32_t(s)].TrackStatus = QStringLiteral("Y");
    }
  }
  CompetitorTableChanged(CurrentSession());
  return index;
}

}  // namespace timecardfixture
