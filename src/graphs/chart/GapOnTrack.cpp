// Gaps measured on the track: to the car ahead at each lap's end (or at every timing line), and to
// the overall or class leader's last passage of the line.

#include <algorithm>

#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/GraphAnalysis.h"
#include "model/Session.h"
#include "utils/TimeText.h"

namespace chart {

namespace {

// A lap counts as yellow when its TrackStatus begins with Y. The pit stop test comes second, so
// with both options on a lap that is yellow and has status P is drawn red.
TColor LapPointColor(const GraphAnalysis& g, const TLapTimes& lap) {
  TColor colour = kSeriesColor;
  if (g.Menu.Options().YellowLaps && lap.TrackStatus.startsWith(QLatin1Char('Y'))) colour = clYellow;
  if (g.Menu.Options().PitStops && lap.LapStatus == QLatin1String("P")) colour = clRed;
  return colour;
}

}  // namespace

// Set-up shared by both: false when the session is no race (the title says so).
static bool SetUpOnTrack(GraphAnalysis& g, bool toLeader) {
  const bool classMode = g.Menu.Options().GapToClassLeaderAnalysis;
  const QString name = !toLeader   ? QStringLiteral("Gap On Track Analysis")
                       : classMode ? QStringLiteral("Gap To Class Leader Analysis")
                                   : QStringLiteral("Gap To Leader Analysis");
  // Leaves before any series is made, so SeriesUsed is still 0 from RefreshChart and its final
  // trim drops the lines of an earlier chart.
  if (g.BoundSession().LiveSessionInfo.RunType != QLatin1String("R")) {
    g.Chart.Title = name + QStringLiteral(" - Not available for non-Race sessions");
    return false;
  }
  g.Chart.Left.Title = toLeader ? QStringLiteral("Gap To Leader (s)") : QStringLiteral("Gap On Track (s)");
  g.Chart.Title = name;
  g.Chart.SubTitle.clear();
  ChartAxis& bottom = g.Chart.Bottom;
  // The increment is in days, so 1.0 / 1440 is one minute. On the lap axis the labels are slanted
  // for the timing-line option, because they then carry the line's name as well as the lap.
  if (!g.SetTimeOrLapAxis(1.0 / 1440)) {
    const bool eachLine = g.Menu.Options().GapAtEachLine;
    bottom.LabelsAngle = eachLine ? 45 : 0;
    bottom.Increment = eachLine ? 0 : 1;
  }
  bottom.LabelsFromPoints = true;
  g.PurgeSeries(SeriesKind::Line);
  return true;
}

// Draws one line per car from gaps already stored in its laps or crossings; nothing is subtracted
// here. Cars in CarList that FindCar does not know are skipped and use up no series.
void GraphAnalysis::BuildGapOnTrackAnalysis() {
  if (!SetUpOnTrack(*this, false)) return;
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const int32_t lines = BoundSession().TrackData.TimeLines.Length();
  // With three timing lines or fewer the option is ignored and each lap gets one point. This also
  // keeps the divisor lines - 1 below from being zero.
  const bool eachLine = lines > 3 && Menu.Options().GapAtEachLine;
  const bool tod = XIsTimeOfDay(), elapsed = !tod && XIsElapsed();
  int32_t lastLapSeen = 0;
  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& x = BoundSession().DisplayCompetitors[CarIndex];
    ChartSeries& s = PrepareCarSeries(x, CarTitle(x, true));
    s.XDateTime = tod || elapsed;
    // Laps may differ from the length of the lap array, so the smaller of the two bounds the loop.
    const int32_t last = std::min(x.LapTimes.High(), x.Laps);
    for (int32_t i = 1; i <= last; ++i) {
      const TLapTimes& lap = x.LapTimes[i];
      PointColor = LapPointColor(*this, lap);
      lastLapSeen = std::max(lastLapSeen, i);
      // At scale 1 a TOD of 43,200,000 ms becomes 0.5 day, which is noon, and a gap of 1,500 ms
      // becomes 1.5 s.
      auto add = [&](double gap, int64_t todAt, int64_t elapsedAt, double lapX, const QString& lapLabel) {
        if (tod) {
          const double d = double(todAt) / 86400000.0 / scale;
          s.Add(d, gap / 1000.0 / scale, DayTimeText(d), PointColor);
        } else if (elapsed) {
          const double d = double(elapsedAt) / 86400000.0 / scale;
          s.Add(d, gap / 1000.0 / scale, DayTimeText(d), PointColor);
        } else {
          s.Add(lapX, gap / 1000.0 / scale, lapLabel, PointColor);
        }
      };
      if (eachLine) {
        for (int32_t k = 0; k < lines && k <= lap.Crossings.High(); ++k) {
          const TCrossingInfo& c = lap.Crossings[k];
          // Crossings without a positive gap leave no point, so the line runs straight on to the
          // next one.
          if (c.GapOnTrack <= 0) continue;
          // The crossings are spread evenly over the leader's lap. With 5 lines and LeaderLap 12,
          // k = 2 lands at 12.5 and k = 4 at 13.0.
          add(double(c.GapOnTrack), c.TOD, c.ElapsedTime, lap.LeaderLap + double(k) / (lines - 1),
              QString::number(lap.LeaderLap) + QLatin1Char('-') + BoundSession().TrackData.TimeLines[k].Name);
        }
      } else if (lap.LapTime > 0) {
        add(double(lap.GapOnTrack), lap.TOD, lap.ElapsedTime, lap.LeaderLap, QString::number(lap.LeaderLap));
      }
    }
    ++SeriesUsed;
  }
  if (Menu.Options().MaxLaps) Chart.Bottom.SetMinMax(std::max(0, lastLapSeen - MaxLapsToGraph), lastLapSeen);
}

// Subtracts the leader's elapsed time at the end of its lap f from the car's own elapsed time. Lap
// f comes from the car's lap record and serves as index of the position list, as index of the
// leader's laps and as x on the lap axis.
void GraphAnalysis::BuildGapToLeaderAnalysis() {
  if (!SetUpOnTrack(*this, true)) return;
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const bool classMode = Menu.Options().GapToClassLeaderAnalysis;
  const bool tod = XIsTimeOfDay(), elapsed = !tod && XIsElapsed();
  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& x = BoundSession().DisplayCompetitors[CarIndex];
    ChartSeries& s = PrepareCarSeries(x, CarTitle(x, true));
    s.XDateTime = tod || elapsed;
    const int32_t last = std::min(x.LapTimes.High(), x.Laps);
    for (int32_t i = 1; i <= last; ++i) {
      const TLapTimes& lap = x.LapTimes[i];
      const int32_t f = classMode ? lap.ClassLeaderLap : lap.LeaderLap;
      if (f < 0 || f > BoundSession().LapPositionLists.High()) continue;
      const LapPositionList& list = BoundSession().LapPositionLists[f];
      // Position 1 sits at index 1, so a list needs at least two entries to name a leader.
      if (list.Length() < 2 || list[1].Number.isEmpty()) continue;
      int32_t leader = -1;
      if (!classMode) {
        leader = FindCar(list[1].Number);
      } else {
        // Walks down from first place to the first car of the team car's class, whatever the class
        // of the car being drawn. An empty number ends the list.
        for (int32_t p = 1; p <= list.High() && !list[p].Number.isEmpty(); ++p) {
          const int32_t car = FindCar(list[p].Number);
          if (car >= 0 && BoundSession().DisplayCompetitors[car].ClassNr == BoundSession().TeamCarInfo.ClassNr) {
            leader = car;
            break;
          }
        }
      }
      if (leader < 0) continue;
      PointColor = LapPointColor(*this, lap);
      const TCompetitorInfo& l = BoundSession().DisplayCompetitors[leader];
      if (lap.LapTime <= 0 || f > l.LapTimes.High()) continue;
      // A car at 605,000 ms against a leader at 600,000 ms gives 5.0 s at scale 1.
      const double y = double(lap.ElapsedTime - l.LapTimes[f].ElapsedTime) / 1000.0 / scale;
      if (tod) {
        const double d = double(lap.TOD) / 86400000.0 / scale;
        s.Add(d, y, DayTimeText(d), PointColor);
      } else if (elapsed) {
        const double d = double(lap.ElapsedTime) / 86400000.0 / scale;
        s.Add(d, y, DayTimeText(d), PointColor);
      } else {
        s.Add(f, y, QString::number(f), PointColor);
      }
    }
    ++SeriesUsed;
  }
  // With the leader on lap 50 and MaxLapsToGraph 20 the axis shows 30 to 50; on lap 12 it starts
  // at 0.
  if (Menu.Options().MaxLaps)
    Chart.Bottom.SetMinMax(std::max(0, BoundSession().DisplaySessionInfo.LeaderLap - MaxLapsToGraph),
                           BoundSession().DisplaySessionInfo.LeaderLap);
}

}  // namespace chart
