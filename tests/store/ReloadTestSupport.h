/*
 * Fills the global CurrentSession() with an invented race whose times and names follow from a
 * RaceShape, then writes that model out through SessionDb(). The track comes first, since its
 * numbers of sections and timing lines size the arrays of each lap; the session comes next, since
 * its start time goes into every time of day; the cars follow, and the lap rows are read back from
 * the filled model. The session database has to be open before any row is written. Cars are
 * appended to those already in the model, which nothing here clears, so a caller who wants one
 * race alone starts from an empty field.
 */
#pragma once

// A session as the live program records it, for the reload tests and benchmark: the live model
// filled car by car, then every table written the way the decoders and writers write them. No test
// framework in here, so the benchmark can use it too.

#include <QString>
#include <algorithm>
#include <QStringList>
#include <cstdint>

#include "model/DefaultLap.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "model/Stints.h"
#include "model/TrackLayout.h"
#include "platform/DateTime.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/RowWriters.h"

namespace reloadtest {

// The same shape gives the same model each time, because no random value goes in. Two shapes
// recorded into one model need car numbers that do not overlap: with cars = 3, carOffset 0 gives 1
// to 3 and carOffset 3 gives 4 to 6.
struct RaceShape {
  QString sessionCode = QStringLiteral("R1");
  QString runType = QStringLiteral("R");
  int32_t cars = 3;
  int32_t laps = 4;
  int32_t sections = 3;   // sectors S01.. between timing lines T1, T2 ...; the last ends at T1
  int32_t carOffset = 0;  // car numbers start at 1 + carOffset
  // Lap times only add to this value, so no lap is shorter than it.
  int64_t lapTimeBase = 90000;
  double startDateTime = 45000.5;
};

// The track: sector i from line T<i+1> to line T<i+2>, the last one back to T1 (the lap line).
inline void BuildTrack(const RaceShape& shape) {
  // Starts from an empty track, because the loop below appends: without this, a second race would
  // keep the sections of the first.
  CurrentSession().TrackData = TTrackData{};
  CurrentSession().TrackData.TrackName = QStringLiteral("Test Raceway");
  CurrentSession().TrackData.Venue = QStringLiteral("TR");
  CurrentSession().TrackData.TrackLength = 3.7;
  for (int32_t s = 0; s < shape.sections; ++s) {
    TSectionData section;
    section.Name = QStringLiteral("S%1").arg(s + 1, 2, 10, QLatin1Char('0'));
    section.StartLine = QStringLiteral("T%1").arg(s + 1);
    // Three sections give T1-T2, T2-T3 and T3-T1; a single one runs from T1 to T1.
    section.EndLine = s + 1 == shape.sections ? QStringLiteral("T1") : QStringLiteral("T%1").arg(s + 2);
    section.Length = CurrentSession().TrackData.TrackLength / shape.sections;
    section.Active = true;
    CurrentSession().TrackData.Sections.Append(section);
  }
  CurrentSession().TrackData.SectionCount = shape.sections;
  // Has to come after the sections are in place, since the layout is worked out from them.
  // BuildCars counts sections and timing lines only after this call.
  LoadTrackLayout(CurrentSession());
}

// Sets single fields and does not reset LiveSessionInfo, so a field not named here keeps what an
// earlier race left in it. A run type other than "R" is named Practice.
inline void BuildSession(const RaceShape& shape) {
  CurrentSession().LiveSessionInfo.SessionCode = shape.sessionCode;
  CurrentSession().LiveSessionInfo.EventName = QStringLiteral("Endurance ") + shape.sessionCode;
  CurrentSession().LiveSessionInfo.RunName =
      shape.runType == QLatin1String("R") ? QStringLiteral("Race") : QStringLiteral("Practice");
  CurrentSession().LiveSessionInfo.RunType = shape.runType;
  CurrentSession().LiveSessionInfo.Series = QStringLiteral("Series");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.StartTime = 36000000;
  CurrentSession().LiveSessionInfo.StartDateTime = shape.startDateTime;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
}

// Cars with laps 1..laps, each lap with its section times and crossings, one stint per car, a pit
// stop in lap 2 of every other car; ranks by car order.
inline void BuildCars(const RaceShape& shape) {
  // Counted in the loaded layout and not taken from shape.sections, as the layout may hold more
  // sections than the shape asked for.
  const int32_t sections = CurrentSession().TrackData.Sections.Length();
  const int32_t lines = CurrentSession().TrackData.TimeLines.Length();
  // Index of the first car added by this call; the rank table at the end relies on the new cars
  // standing from here on without a gap.
  const int32_t first = CurrentSession().LiveCompetitors.Length();
  for (int32_t c = 0; c < shape.cars; ++c) {
    const int32_t index = GetCompetitorIndex(CurrentSession(), QString::number(c + 1 + shape.carOffset), -1, true);
    // Taken only after the call above, which may lengthen the array, and taken anew for each car.
    // RegNr and Number are read further down but not set here: they are what that call left in the
    // entry.
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
    car.FirstName = QStringLiteral("Ann");
    car.LastName = QStringLiteral("Driver%1").arg(c);
    car.TeamName = QStringLiteral("Team %1").arg(c);
    car.Engine = QStringLiteral("V8");
    car.Chassis = QStringLiteral("C7");
    // The odd cars are also the ones that stop in lap 2, so with this field every GTD car has a
    // pit lap and no GTP car has one.
    car.ClassName = c % 2 ? QStringLiteral("GTD") : QStringLiteral("GTP");
    car.ClassNr = GetClassIndex(CurrentSession(), car.ClassName, true);
    car.StartPosition = c + 1;
    car.Laps = shape.laps;
    car.CurrentLap = shape.laps + 1;
    car.Rank = c + 1;
    car.Status = QStringLiteral("Active");
    car.TrackStatus = QStringLiteral("G");
    // One entry more than there are laps, so that the index is the lap number; entry 0 stays as it
    // was made.
    car.LapTimes.SetLength(shape.laps + 1);
    int64_t elapsed = 0;
    int64_t fastTime = 0;
    int32_t fastLap = 0;
    for (int32_t k = 1; k <= shape.laps; ++k) {
      TLapTimes& lap = car.LapTimes[k];
      lap.Lap = k;
      // The middle term varies the laps without chance: 7919 % 13 is 2, so laps 1 to 4 add 200,
      // 400, 600 and 800. With the default base car 0 starts with 90200 and 90400; car 1 has 90450
      // and then 150650, its stop adding 60000.
      lap.LapTime = shape.lapTimeBase + c * 250 + (k * 7919 % 13) * 100 + (k == 2 && c % 2 ? 60000 : 0);
      elapsed += lap.LapTime;
      lap.ElapsedTime = elapsed;
      lap.TOD = elapsed + CurrentSession().LiveSessionInfo.StartTime;
      lap.Rank = c + 1;
      // The same condition as in the lap time, so the lap marked "P" is the one made longer.
      lap.LapStatus = k == 2 && c % 2 ? QStringLiteral("P") : QStringLiteral("T");
      lap.TrackStatus = QStringLiteral("G");
      lap.Driver = QStringLiteral("Ann Driver%1").arg(c);
      lap.GapOnTrack = 1500 + k;
      lap.MinGapOnStraights = 1200 + k;
      lap.LeaderLap = k;
      lap.SectionTimes.SetLength(sections);
      lap.Crossings.SetLength(lines);
      // Race time at which the lap began, so the elapsed times of sections count from the start of
      // the race: for car 0, lap 2 begins at 90200.
      int64_t sectionStart = elapsed - lap.LapTime;
      for (int32_t s = 0; s < sections; ++s) {
        // Only the track's own sectors are timed; the sections the layout adds stay empty.
        if (CurrentSession().TrackData.Sections[s].StartLine.isEmpty()) continue;
        TSectionTimes& st = lap.SectionTimes[s];
        st.Lap = k;
        st.Section = CurrentSession().TrackData.Sections[s].Name;
        st.SectionTime = int32_t(s + 1 == sections ? elapsed - sectionStart : lap.LapTime / shape.sections);
        st.ElapsedTime = int32_t(sectionStart + st.SectionTime);
        st.TOD = st.ElapsedTime + CurrentSession().LiveSessionInfo.StartTime;
        st.TrackStatus = QStringLiteral("G");
        st.Status = QStringLiteral("T");
        sectionStart += st.SectionTime;
      }
      for (int32_t t = 0; t < lines; ++t) {
        TCrossingInfo& x = lap.Crossings[t];
        x.Number = car.RegNr;
        x.Lap = k;
        x.TimeLine = CurrentSession().TrackData.TimeLines[t].Name;
        x.ElapsedTime = elapsed - lap.LapTime + (lap.LapTime * t) / std::max(lines, 1);
        x.TOD = x.ElapsedTime + CurrentSession().LiveSessionInfo.StartTime;
        x.TrackStatus = QStringLiteral("G");
        x.CrossingStatus = QStringLiteral("T");
        x.GapOnTrack = 900 + t;
      }
      // Zero means no lap seen yet. Of equal laps the earlier one stays the fastest, because only
      // a shorter time replaces it.
      if (fastTime == 0 || lap.LapTime < fastTime) {
        fastTime = lap.LapTime;
        fastLap = k;
      }
    }
    car.ElapsedTime = elapsed;
    car.TOD = elapsed + CurrentSession().LiveSessionInfo.StartTime;
    car.LapTime = car.LapTimes[shape.laps].LapTime;
    car.LapStatus = car.LapTimes[shape.laps].LapStatus;
    car.FastTime = fastTime;
    car.FastLap = fastLap;
    car.BestLap = car.LapTimes[fastLap];
    car.Make = car.Engine + QLatin1Char(' ') + car.Chassis;
    // Fixed texts, not worked out from the lap times: car 2 shows "2.250" whatever its laps add up
    // to.
    car.BehindLeader = c == 0 ? QString() : QStringLiteral("%1.250").arg(c);
    car.BehindPrev = c == 0 ? QString() : QStringLiteral("0.250");
    TStint stint;
    stint.SessionCode = shape.sessionCode;
    stint.Number = car.Number;
    stint.DriverName = QStringLiteral("Ann Driver%1").arg(c);
    stint.StartLap = 1;
    stint.EndLap = shape.laps;
    stint.StartTime = 0;
    stint.EndTime = int32_t(elapsed);
    stint.DriveTime = stint.EndTime;
    // Replaces the list, leaving one stint that covers all laps and ends at the car's elapsed
    // time.
    car.Stints = {stint};
  }
  // Ranks count from 1, hence the extra slot; the table is never shortened.
  CurrentSession().RankOrder.SetLength(std::max(CurrentSession().RankOrder.Length(), first + shape.cars + 1));
  for (int32_t c = 0; c < shape.cars; ++c) {
    // Slots are filled from 1 even when the model held cars before, so the cars added last take
    // the leading ranks.
    CurrentSession().RankOrder[c + 1].CompetitorIndex = first + c;
    CurrentSession().RankOrder[c + 1].Laps = shape.laps;
  }
}

// The SessionLog and SectionLog rows of one lap of a car, as the decoders write them.
inline void WriteLapRow(const TCompetitorInfo& car, int32_t k) {
  const TLapTimes& lap = car.LapTimes[k];
  // The table must be open and k a valid index of LapTimes. TimeStamp is the time of writing, so
  // two recordings of the same shape differ in that column.
  SessionDb().SessionLogTable->Insert({{QStringLiteral("SessionCode"), CurrentSession().LiveSessionInfo.SessionCode},
                                       {QStringLiteral("Number"), car.RegNr},
                                       {QStringLiteral("TransponderID"), car.TransponderID},
                                       {QStringLiteral("Class"), car.ClassName},
                                       {QStringLiteral("Driver"), lap.Driver},
                                       {QStringLiteral("Rank"), lap.Rank},
                                       {QStringLiteral("Laps"), lap.Lap},
                                       {QStringLiteral("ElapsedTime"), lap.ElapsedTime},
                                       {QStringLiteral("TOD"), lap.TOD},
                                       {QStringLiteral("LapTime"), lap.LapTime},
                                       {QStringLiteral("LapStatus"), lap.LapStatus},
                                       {QStringLiteral("TrackStatus"), lap.TrackStatus},
                                       {QStringLiteral("GapOnTrack"), lap.GapOnTrack},
                                       {QStringLiteral("MinGapOnStraights"), lap.MinGapOnStraights},
                                       {QStringLiteral("LeaderLap"), lap.LeaderLap},
                                       {QStringLiteral("TimeStamp"), Now()}});
  for (int32_t s = 0; s < lap.SectionTimes.Length(); ++s) {
    const TSectionTimes& st = lap.SectionTimes[s];
    // A zero time marks a section that was not timed, such as those the layout adds; it gets no
    // row.
    if (st.SectionTime == 0) continue;
    SessionDb().SectionLogTable->Insert({{QStringLiteral("SessionCode"), CurrentSession().LiveSessionInfo.SessionCode},
                                         {QStringLiteral("Number"), car.RegNr},
                                         {QStringLiteral("Driver"), lap.Driver},
                                         {QStringLiteral("Section"), st.Section},
                                         {QStringLiteral("ElapsedTime"), st.ElapsedTime},
                                         {QStringLiteral("TOD"), st.TOD},
                                         {QStringLiteral("SectionTime"), st.SectionTime},
                                         {QStringLiteral("Lap"), k},
                                         {QStringLiteral("TrackStatus"), st.TrackStatus},
                                         {QStringLiteral("Status"), st.Status},
                                         {QStringLiteral("LapStatus"), lap.LapStatus}});
  }
}

// The lap rows of one car, lap by lap.
inline void WriteLapRows(const TCompetitorInfo& car) {
  // Starts at 1 because entry 0 is no lap. A car with no entries writes nothing.
  for (int32_t k = 1; k < car.LapTimes.Length(); ++k) WriteLapRow(car, k);
}

// Every table of the live session, one committed transaction per car for the lap logs; or, as
// a live race writes them, lap by lap across the field.
inline void WriteSessionTables(bool lapByLap = false) {
  SaveSessionTrackInfo(CurrentSession());
  SaveSessionRows(CurrentSession());
  if (lapByLap) {
    int32_t laps = 0;
    // The longest array, entry 0 included, so the loop below reaches the last lap of the car with
    // the most laps.
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) laps = std::max(laps, car.LapTimes.Length());
    // Here a single transaction holds the laps of the whole field, and cars with fewer laps drop
    // out of the later rounds.
    SqliteTransaction transaction(*SessionDb().TnSDatabase);
    for (int32_t k = 1; k < laps; ++k)
      for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
        if (k < car.LapTimes.Length()) WriteLapRow(car, k);
    transaction.Commit();
  }
  // The flag in the condition keeps the loop from running after the branch above, which would
  // insert each lap a second time.
  for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length() && !lapByLap; ++i) {
    if (CurrentSession().LiveCompetitors[i].LapTimes.IsEmpty()) continue;
    SqliteTransaction transaction(*SessionDb().TnSDatabase);
    WriteLapRows(CurrentSession().LiveCompetitors[i]);
    transaction.Commit();
  }
  SaveLineCrossings(CurrentSession());
  SaveAllStints(CurrentSession(), false);
}

// The whole race: track, session, cars and all their rows.
inline void RecordRace(const RaceShape& shape, bool lapByLap = false) {
  // BuildCars depends on both calls before it. All cars in the model are written under the current
  // session code, including any left from an earlier race.
  BuildTrack(shape);
  BuildSession(shape);
  BuildCars(shape);
  WriteSessionTables(lapByLap);
}

}  // namespace reloadtest
