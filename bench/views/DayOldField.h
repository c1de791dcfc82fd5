#pragma once

// A 60-car race at hour 24 under a caution for the view benchmarks: three classes, 700 laps each
// with their lap records, a safety car leading, cars in the pit lane with 25 stops each.

#include "model/Globals.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"

namespace viewbench {
constexpr int kCars = 60;
constexpr int kLaps = 700;

inline void BuildDayOldField() {
  ResetModelGlobals();
  ResetGridSettings();
  LiveSessionInfo.RunType = QStringLiteral("R");
  LiveSessionInfo.FlagStatus = QStringLiteral("Y");
  LiveSessionInfo.TimeScale = 1;
  LiveSessionInfo.TimeDigits = 3;
  LiveSessionInfo.ElapsedTime = 86000.0;
  LiveSessionInfo.StartDateTime = 46000.5;
  PitInLine = QStringLiteral("PI");
  PitOutLine = QStringLiteral("PO");
  GetTimeLineIndex(PitInLine, true);
  GetTimeLineIndex(PitOutLine, true);
  const char* classes[] = {"P2", "GTE", "GTD"};
  ClassLeaders.SetLength(3);
  for (int k = 0; k < 3; ++k) ClassLeaders[k].ClassName = QString::fromLatin1(classes[k]);
  TrackAndPitOrder.SetLength(1);
  OnTrackOrder.SetLength(1);
  PitLaneOrder.SetLength(1);
  for (int i = 0; i < kCars; ++i) {
    TCompetitorInfo car;
    car.RegNr = car.Number = i == 0 ? QStringLiteral("SC") : QString::number(i);
    car.FirstName = QStringLiteral("First");
    car.LastName = QStringLiteral("Last %1").arg(i);
    car.Status = i % 7 == 3 ? QStringLiteral("In Pit") : QStringLiteral("Active");
    car.ClassNr = i % 3;
    car.ClassName = ClassLeaders[car.ClassNr].ClassName;
    car.Laps = kLaps - i / 10;
    car.CurrentLap = car.Laps + 1;
    car.LapTime = 120000 + i * 37;
    car.GapOnTrack = 900 + 13 * i;
    car.Rank = car.TrackPosition = i + 1;
    car.ClassRank = car.TrackClassPosition = i / 3 + 1;
    car.LastPitLap = car.Laps - 12;
    car.Telemetry.LineName = car.Status == u"Active" ? QStringLiteral("T3") : QStringLiteral("PI");
    car.Telemetry.ElapsedTime = 85990000 - i * 900;
    car.Telemetry.Field369 = QStringLiteral("Y");
    car.LapTimes.SetLength(car.Laps + 1);
    for (int s = 0; s < 25; ++s) {
      TSectionTimes stop;
      stop.StartTOD = 3600000 + s * 3000000 + i * 1000;
      stop.EndTOD = stop.StartTOD + 62000;
      stop.StartDateTime = LiveSessionInfo.StartDateTime + (stop.StartTOD - 3600000) / 86400000.0;
      stop.EndDateTime = stop.StartDateTime + 62000 / 86400000.0;
      stop.TrackStatus = s % 4 == 0 ? QStringLiteral("Y") : QStringLiteral("G");
      car.PitStopTimes.Append(stop);
    }
    LiveCompetitors.Append(car);
    TrackAndPitOrder.Append(TScoreboard{i, car.Laps});
    LiveCompetitors[i].TrackAndPitPosition = i + 1;
    (car.Status == u"Active" ? OnTrackOrder : PitLaneOrder).Append(TScoreboard{i, car.Laps});
  }
  for (int k = 0; k < 3; ++k) ClassLeaders[k].LeaderIndex = k + 1;
  TrackClassLeaders = ClassLeaders;
  RankOrder = TrackAndPitOrder;
  DisplayOrder = RankOrder;
  DisplayCompetitors = LiveCompetitors;
  DisplaySessionInfo = LiveSessionInfo;
  TeamCarIndex = 7;
  TeamCarInfo = LiveCompetitors[7];
  TeamCars = QStringLiteral("7,12");
}

}  // namespace viewbench
