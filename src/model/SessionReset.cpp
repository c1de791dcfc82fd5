/*
 * Empties the live session for a new run and supplies the colour scale for time differences. One
 * reset works on the car table and the orders that index into it, the other on the live session
 * record and the round, standings and class state beside it. The second derives the run type from
 * the run name already in the record, so a new name must be set before the call.
 */
#include "model/SessionReset.h"

#include "model/Session.h"
#include "model/Registry.h"

void ClearCompetitors(Session& session) {
  // The table may be shared with DisplayCompetitors: the pictures go for every sharer, the elements
  // stay with the display copy until the next display pass points it anew.
  for (TCompetitorInfo& competitor : session.LiveCompetitors) competitor.NumberBitmap.reset();
  session.LiveCompetitors.Clear();
  CompetitorTableChanged(session);
  session.RankOrder.SetLength(1);
  session.RankOrder[0] = TScoreboard{};
  session.BestLapOrder.SetLength(1);
  session.BestLapOrder[0] = TScoreboard{};
  session.ClassLeaders.Clear();
}

void ResetSessionInfo(Session& s) {
  TSessionInfo& session = s.LiveSessionInfo;
  s.FeedDayOffset.reset();
  s.ClockRecordOffset.reset();
  s.StandingsRound = 0;
  s.StandingRounds.clear();
  s.StandingRoundLaps.clear();
  s.StandingsRoundLapped = false;
  s.SplicedRound = 0;
  s.SplicedFeedBegan = 0;
  s.RoundStartLaps.clear();
  s.EveningBeforeLaps.clear();
  if (session.RunName.isEmpty()) session.RunName = QStringLiteral("Unknown");
  // The match is exact, case included: "Race" gives R, but "race" gives U and is then not ordered
  // as a race.
  if (session.RunName == QLatin1String("Race"))
    session.RunType = QStringLiteral("R");
  else if (session.RunName == QLatin1String("Qualifying") || session.RunName == QLatin1String("Indy Qualifying"))
    session.RunType = QStringLiteral("Q");
  else if (session.RunName == QLatin1String("Practice"))
    session.RunType = QStringLiteral("P");
  else
    session.RunType = QStringLiteral("U");

  session.SessionCode.clear();
  session.TimeToGoText = QStringLiteral("0");
  session.TimeOfDayText = QStringLiteral("0:00:00");
  session.RaceTimeText = QStringLiteral("0:00:00");
  if (session.Series.isEmpty()) session.Series = QStringLiteral("Series");
  // Once the display record carries U, BuildTrackPositionOrder returns without building and
  // LeaderPlace picks the leader by rank.
  session.FlagStatus = QStringLiteral("U");
  session.LastFlagStatus = QStringLiteral("U");
  session.SessionStatus = QStringLiteral("Waiting to Begin");

  session.RunNr = 0;
  session.LeaderLap = 0;
  session.StartTime = 0;
  session.StartDate = 0;
  session.StartDateTime = 0.0;
  session.ElapsedTime = 0.0;
  session.TimeToGo = 0.0;
  session.LeadChanges = 0;
  session.TotalLaps = 0;
  session.LapsToGo = 0;
  session.NumYellows = 0;
  session.Field80 = 0;
  session.RedTime = 0.0;
  session.YellowTime = 0.0;
  session.GreenTime = 0.0;
  // The flag statistics are the session's own: a new run counts its laps from nothing.
  session.GreenLaps = 0;
  session.YellowLaps = 0;
  session.YellowFlagSeen = false;
  session.YellowStartTime = 0;
  s.LeaderLaps.Clear();
  session.SessionDuration = 0.0;
  session.CurrentDateTime = 0.0;
  session.FlagStartTime = 0.0;
  session.LapLeaderCount = 1;
  session.FirstCarToTakeChecker = -1;

  // BuildTimeLimitOrder multiplies elapsed time by this scale, so 0 would hold its clock at 0; a
  // scale already set is kept.
  if (session.TimeScale == 0) session.TimeScale = 1;

  s.MostLapsLed = 0;
  s.ClassLeaders.Clear();
}

ArrayOfHeatMap BuildHeatMap() {
  struct Step {
    double threshold;
    int32_t color;
  };
  // Thresholds ascend as upper bounds. The step just below zero keeps small gains apart from an
  // exact tie: -0.3 falls under -0.0000001, while 0 reaches the step of its own.
  static constexpr Step steps[] = {{-100, 0x0000FF}, {-10, 0x0045FF},  {-5, 0x008CFF},         {-2, 0x00A5FF},
                                   {-1, 0x00D7FF},   {-0.5, 0x00FFFF}, {-0.0000001, 0x800080}, {0, 0x98FB98},
                                   {0.5, 0x32CD32},  {1, 0x00FF00},    {2, 0x7FFF00},          {5, 0x9AFA00},
                                   {10, 0x008000},   {100, 0x006400}};
  ArrayOfHeatMap map;
  // This length and the loop bound must equal the number of rows in steps; with fewer rows the
  // loop would read past the table.
  map.SetLength(14);
  for (int32_t i = 0; i < 14; ++i) {
    map[i].Threshold = steps[i].threshold;
    map[i].Color = steps[i].color;
  }
  return map;
}
