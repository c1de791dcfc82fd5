/*
 * Fills the current session with a fixed, fully deterministic race, so that view benchmarks run on
 * the same data each time. BuildDayOldField resets the model, creates the cars and their orders in
 * the live structures, then assigns those to the display side. DayOfLapLists starts from that
 * field and adds the lap position lists and lap records. Both write to the global session and
 * replace what a benchmark had set there before, so they have to run ahead of any further setup.
 */
#pragma once

// A 60-car race at hour 24 under a caution for the view benchmarks: three classes, 700 laps each
// with their lap records, a safety car leading, cars in the pit lane with 25 stops each.

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"

namespace viewbench {
constexpr int kCars = 60;
constexpr int kLaps = 700;

inline void BuildDayOldField() {
  ResetModelGlobals();
  ResetGridSettings();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.ElapsedTime = 86000.0;
  CurrentSession().LiveSessionInfo.StartDateTime = 46000.5;
  CurrentSettings().PitInLine = QStringLiteral("PI");
  CurrentSettings().PitOutLine = QStringLiteral("PO");
  GetTimeLineIndex(CurrentSession(), CurrentSettings().PitInLine, true);
  GetTimeLineIndex(CurrentSession(), CurrentSettings().PitOutLine, true);
  const char* classes[] = {"P2", "GTE", "GTD"};
  CurrentSession().ClassLeaders.SetLength(3);
  for (int k = 0; k < 3; ++k) CurrentSession().ClassLeaders[k].ClassName = QString::fromLatin1(classes[k]);
  // Slot 0 of each order is a placeholder, so entries start at 1 and the index in the combined
  // order equals the position: car 0 lands in slot 1.
  CurrentSession().TrackAndPitOrder.SetLength(1);
  CurrentSession().OnTrackOrder.SetLength(1);
  CurrentSession().PitLaneOrder.SetLength(1);
  for (int i = 0; i < kCars; ++i) {
    TCompetitorInfo car;
    car.RegNr = car.Number = i == 0 ? QStringLiteral("SC") : QString::number(i);
    car.FirstName = QStringLiteral("First");
    car.LastName = QStringLiteral("Last %1").arg(i);
    // Cars 3, 10, 17 and so on up to 59 are in the pit lane, nine in all.
    car.Status = i % 7 == 3 ? QStringLiteral("In Pit") : QStringLiteral("Active");
    car.ClassNr = i % 3;
    car.ClassName = CurrentSession().ClassLeaders[car.ClassNr].ClassName;
    // One lap fewer for every ten cars: cars 0 to 9 have 700 laps, car 59 has 695.
    car.Laps = kLaps - i / 10;
    car.CurrentLap = car.Laps + 1;
    car.LapTime = 120000 + i * 37;
    car.GapOnTrack = 900 + 13 * i;
    car.Rank = car.TrackPosition = i + 1;
    car.ClassRank = car.TrackClassPosition = i / 3 + 1;
    car.LastPitLap = car.Laps - 12;
    car.Telemetry.LineName = car.Status == u"Active" ? QStringLiteral("T3") : QStringLiteral("PI");
    car.Telemetry.ElapsedTime = 85990000 - i * 900;
    car.Telemetry.CrossingTrackStatus = QStringLiteral("Y");
    // One element more than the laps, so that a lap number can index its own record.
    car.LapTimes.SetLength(car.Laps + 1);
    for (int s = 0; s < 25; ++s) {
      TSectionTimes stop;
      // Milliseconds: stops begin 50 minutes apart and last 62 seconds, shifted by one second per
      // car. Car 0 starts its first stop at 3,600,000 and its last, s = 24, at 75,600,000.
      stop.StartTOD = 3600000 + s * 3000000 + i * 1000;
      stop.EndTOD = stop.StartTOD + 62000;
      // Date-times count in days, hence the division by 86,400,000. Time of day 3,600,000
      // corresponds to the session's start, so car 0's first stop begins exactly there.
      stop.StartDateTime = CurrentSession().LiveSessionInfo.StartDateTime + (stop.StartTOD - 3600000) / 86400000.0;
      stop.EndDateTime = stop.StartDateTime + 62000 / 86400000.0;
      stop.TrackStatus = s % 4 == 0 ? QStringLiteral("Y") : QStringLiteral("G");
      car.PitStopTimes.Append(stop);
    }
    CurrentSession().LiveCompetitors.Append(car);
    CurrentSession().TrackAndPitOrder.Append(TScoreboard{i, car.Laps});
    // Set on the element in the list, since the local car has already been appended.
    CurrentSession().LiveCompetitors[i].TrackAndPitPosition = i + 1;
    (car.Status == u"Active" ? CurrentSession().OnTrackOrder : CurrentSession().PitLaneOrder)
        .Append(TScoreboard{i, car.Laps});
  }
  for (int k = 0; k < 3; ++k) CurrentSession().ClassLeaders[k].LeaderIndex = k + 1;
  // These assignments come after the loop because they take over the finished field; RankOrder has
  // to be filled before DisplayOrder takes it.
  CurrentSession().TrackClassLeaders = CurrentSession().ClassLeaders;
  CurrentSession().RankOrder = CurrentSession().TrackAndPitOrder;
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  CurrentSession().TeamCarIndex = 7;
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[7];
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7,12");
}

// The day-old field with the lap position lists of its 700 laps: every lap the order turns by one
// place, a yellow every 40 laps, each car's lap records timed, a pit lap every 30 laps.
inline void DayOfLapLists() {
  // Must come first: it resets the model, and the loops below need its competitors with their
  // LapTimes already sized.
  BuildDayOldField();
  CurrentSession().LapPositionLists.SetLength(kLaps + 1);
  for (int lap = 1; lap <= kLaps; ++lap) {
    CurrentSession().LapPositionLists[lap].SetLength(1);
    for (int i = 1; i < kCars; ++i) {
      TLapInfo info;
      // Gives numbers 1 to 59, each once per lap, so the safety car is in no list. Position 1 is
      // car 3 on lap 1 and car 4 on lap 2.
      info.Number = QString::number((i + lap) % (kCars - 1) + 1);
      info.TrackStatus = lap % 40 < 3 ? QStringLiteral("Y") : QStringLiteral("G");
      info.ElapsedTime = lap * 120000 + i * 900;
      CurrentSession().LapPositionLists[lap].Append(info);
    }
  }
  for (int i = 0; i < kCars; ++i) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[i];
    for (int lap = 0; lap < car.LapTimes.Length(); ++lap) {
      TLapTimes& record = car.LapTimes[lap];
      record.Lap = lap;
      record.LapTime = 120000 + i * 37;
      record.ElapsedTime = int64_t(lap) * 120000 + i * 900;
      // Adding the car's index staggers the pit laps: car 0 has them on laps 0, 30, 60, car 1 on
      // 29, 59, 89.
      record.LapStatus = (lap + i) % 30 == 0 ? QStringLiteral("P") : QStringLiteral("T");
      // Cars 50 and later are recorded one lap behind their class leader.
      record.ClassLeaderLap = lap + (i >= 50 ? 1 : 0);
    }
  }
}

}  // namespace viewbench
