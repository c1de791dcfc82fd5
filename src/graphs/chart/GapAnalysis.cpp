// The race trace: every chosen car's gap to a reference lap by lap (the lap leader, the current
// leader, one car, or a virtual car lapping at an average lap time), with the projected laps.

#include <algorithm>
#include <cmath>

#include "graphs/chart/GapAnalysis.h"
#include "graphs/chart/GraphAnalysis.h"
#include "model/ModelSettings.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace chart {

// A true result also guarantees that the team car's class number is a valid index into
// ClassLeaders. ComputeGapReference and GapCarSeries index that list on the strength of this call
// alone, so the range test has to stay.
bool ClassFilter(const Session& session) {
  // Without a team car there is no class to keep: its record's class number is only the default 0,
  // which would put the first class's leader in the whole field's place.
  const TCompetitorInfo& team = session.TeamCarInfo;
  return CurrentSettings().MainOptions.ExcludeOtherClasses && !team.RegNr.isEmpty() && !team.ClassName.isEmpty() &&
         team.ClassNr >= 0 && team.ClassNr <= session.ClassLeaders.High();
}

// Also turns away the -1 with which FirstOfTeamClass, LapLeader and OverallLeader report that
// there is no car.
bool ValidCar(const Session& session, int32_t index) {
  return index >= 0 && index <= session.DisplayCompetitors.High();
}

// Walks the lap's places from the front and returns the first car whose class name equals the team
// car's. Places count from 1, so entry 0 is skipped. Returns -1 for a lap outside the lists or a
// lap without such a car.
int32_t FirstOfTeamClass(const Session& session, int32_t lap) {
  if (lap < 0 || lap > session.LapPositionLists.High()) return -1;
  const LapPositionList& list = session.LapPositionLists[lap];
  for (int32_t p = 1; p <= list.High(); ++p) {
    const int32_t car = GraphAnalysis::FindCar(session, list[p].Number);
    if (ValidCar(session, car) && session.DisplayCompetitors[car].ClassName == session.TeamCarInfo.ClassName)
      return car;
  }
  return -1;
}

// Converts stored times, which are milliseconds multiplied by the session's time scale, and adds
// one point. The colour is taken from g.PointColor, so the caller sets that first.
void AddGapPoint(GraphAnalysis& g, ChartSeries& s, int32_t n, int64_t gap, int64_t todAt, int64_t elapsedAt) {
  const double scale = TimeScaleOf(g.BoundSession().LiveSessionInfo);
  // A gap is the reference's elapsed time minus the car's, so a car behind has a negative gap. At
  // scale 1, -12500 is drawn at -12.5 with the leader on top and at 12.5 otherwise.
  const double y = (g.Menu.Options().LeaderOnTop ? double(gap) : -double(gap)) / 1000.0 / scale;
  double x = n;
  QString label = QString::number(n);
  if (g.XIsTimeOfDay()) {
    // Time axes count in days: at scale 1, 43200000 gives 0.5, which is noon.
    x = double(todAt) / 86400000.0 / scale;
    label = SecondsToTimeText(true, 0, double(todAt) / 1000.0 / scale);
  } else if (g.XIsElapsed()) {
    x = double(elapsedAt) / 1000.0 / scale / 86400.0;
    label = SecondsToTimeText(true, 0, double(elapsedAt) / 1000.0 / scale);
  }
  s.Add(x, y, label, g.PointColor);
}

namespace {

// The leader of a lap: under the class filter the first car of the team car's class, else the car
// of position 1 (never a new car).
int32_t LapLeader(const Session& session, int32_t lap) {
  if (ClassFilter(session)) return FirstOfTeamClass(session, lap);
  // The leader is entry 1, so a list needs at least two entries.
  if (lap < 0 || lap > session.LapPositionLists.High() || session.LapPositionLists[lap].Length() < 2) return -1;
  return GraphAnalysis::FindCar(session, session.LapPositionLists[lap][1].Number);
}

// The overall leader: entry 1 of the display order, else the car at position 1 of the last lap
// completed (by its number: the lap lists outlive an order not yet built); -1 when there is none.
// Never the first car of the table, which may run anywhere in the field.
int32_t OverallLeader(const Session& session) {
  if (session.DisplayOrder.Length() > 1 && ValidCar(session, session.DisplayOrder[1].CompetitorIndex))
    return session.DisplayOrder[1].CompetitorIndex;
  // Goes back from the newest lap, because its list may still lack a first place or name a car
  // that is not in the table.
  for (int32_t lap = session.LapPositionLists.High(); lap >= 1; --lap) {
    const LapPositionList& list = session.LapPositionLists[lap];
    if (list.Length() < 2 || list[1].Number.isEmpty()) continue;
    const int32_t car = GraphAnalysis::FindCar(session, list[1].Number);
    if (ValidCar(session, car)) return car;
  }
  return -1;
}

// F(v, p): a stored time as seconds with the session's time digits and p significant digits.
QString Seconds(const Session& session, double stored, int precision) {
  const double scale = TimeScaleOf(session.LiveSessionInfo);
  const double v = stored / 1000.0 / scale;
  const int digits = std::clamp(session.LiveSessionInfo.TimeDigits, 0, 9);
  // Counts the digits before the decimal point: 1234.5 has 4. If they exceed the precision, the
  // general format takes over. Zero is excluded because it has no logarithm.
  if (v != 0 && std::floor(std::log10(std::abs(v))) + 1 > precision)
    return FormatGeneral(v, precision, DecimalSeparator());
  return FormatFixed(v, digits, DecimalSeparator());
}

}  // namespace

// Settles what the gaps are measured against. The modes with a real car need just an index and a
// title; the average mode also needs an average lap, the caution offsets and a second title line,
// which the code after the early return works out.
GapReference ComputeGapReference(const GraphAnalysis& g, int64_t averageLapTime, int32_t extrapolateLaps) {
  const Session& session = g.BoundSession();
  GapReference ref;
  const ChartMenu& m = g.Menu;
  // The current leader.
  ref.CurrentLeader =
      ClassFilter(session) ? session.ClassLeaders[session.TeamCarInfo.ClassNr].LeaderIndex : OverallLeader(session);
  ref.ReferenceIndex = ref.CurrentLeader;
  // The first option set wins; with none of the three, the average lap is the mode.
  if (m.Options().VsLapLeader) {
    ref.Mode = GapMode::LapLeader;
    ref.Title = QStringLiteral("Gap Analysis vs. Lap Leader");
  } else if (m.Options().VsCurrentLeader) {
    ref.Mode = GapMode::CurrentLeader;
    ref.Title = QStringLiteral("Gap Analysis vs. Current Leader");
  } else if (m.Options().VsSpecificCar) {
    ref.Mode = GapMode::SpecificCar;
    ref.Title = QStringLiteral("Gap Analysis vs. #") + g.CompareCar;
    ref.ReferenceIndex = GraphAnalysis::FindCar(session, g.CompareCar);
    // An unknown car number falls back to the overall leader, and the title changes with it. The
    // mode stays SpecificCar, which GapCarSeries treats as one fixed reference car, just as it
    // does CurrentLeader.
    if (ref.ReferenceIndex < 0) {
      ref.ReferenceIndex = OverallLeader(session);
      ref.Title = QStringLiteral("Gap Analysis vs. Current Leader");
    }
  } else {
    ref.Mode = GapMode::AverageLap;
    ref.Title = QStringLiteral("Gap Analysis vs. Average Lap");
  }
  if (ref.Mode != GapMode::AverageLap) return ref;

  // Green-lap average: laps of the leaders run green and counted as timed laps.
  for (int32_t lap = 1; lap <= session.LapPositionLists.High(); ++lap) {
    if (session.LapPositionLists[lap].Length() < 2) continue;
    const int32_t c = LapLeader(session, lap);
    if (!ValidCar(session, c)) continue;
    const TCompetitorInfo& car = session.DisplayCompetitors[c];
    if (lap > car.LapTimes.High()) continue;
    const TLapTimes& t = car.LapTimes[lap];
    // The lap before must be free of yellow too, as a lap following a caution is not
    // representative: a yellow on lap 10 alone keeps laps 10 and 11 out of the average. Laps start
    // at 1, so lap - 1 is at least entry 0.
    if (t.LapTime > 0 && t.TrackStatus != QLatin1String("Y") &&
        car.LapTimes[lap - 1].TrackStatus != QLatin1String("Y") && t.LapStatus == QLatin1String("T")) {
      ++ref.GreenLapCount;
      ref.GreenLapSum += t.LapTime;  // 64-bit: a day of laps at a time scale above 1 passes 32 bits
    }
  }
  ref.GreenLapAverage = ref.GreenLapCount > 0 ? Round(double(ref.GreenLapSum) / ref.GreenLapCount) : 0;
  // The normal lap against which the time lost under caution is measured; a lap time given by the
  // user comes before the computed one.
  const int64_t base = averageLapTime > 0 ? averageLapTime : ref.GreenLapAverage;

  // Caution offsets, with room for the extrapolated laps.
  if (session.LapPositionLists.Length() > 1)
    ref.CautionOffsets.assign(size_t(session.LapPositionLists.Length()) + size_t(std::max(0, extrapolateLaps)), 0);
  if (m.Options().CautionOffset) {
    for (size_t l = 1; l < ref.CautionOffsets.size(); ++l) {
      const int32_t lap = static_cast<int32_t>(l);
      int64_t& offset = ref.CautionOffsets[l];
      // The offsets are a running total. A lap without a usable leader, and the projected laps at
      // the end, simply carry the last value on.
      offset = ref.CautionOffsets[l - 1];
      if (lap > session.LapPositionLists.High() || session.LapPositionLists[lap].Length() < 2) continue;
      const int32_t c = LapLeader(session, lap);
      if (!ValidCar(session, c) || lap > session.DisplayCompetitors[c].LapTimes.High()) continue;
      const TCompetitorInfo& car = session.DisplayCompetitors[c];
      const TLapTimes& t = car.LapTimes[lap];
      const bool caution =
          t.TrackStatus == QLatin1String("Y") || car.LapTimes[lap - 1].TrackStatus == QLatin1String("Y");
      // A lap touched by caution counts just when it was clearly slow. With a rolling average and
      // base of 90000, a lap of 150000 exceeds 112500 and adds 60000.
      if (t.LapTime > 0 && caution && double(t.LapTime) > 1.25 * car.RollingAverage) {
        // Beyond twice the rolling average, the lap's length is taken from the difference of the
        // elapsed times instead of the lap time. That needs a previous lap, hence lap 2 or later.
        if (lap >= 2 && t.LapTime > 2 * int64_t(car.RollingAverage))
          offset += (t.ElapsedTime - car.LapTimes[lap - 1].ElapsedTime) - base;
        else
          offset += t.LapTime - base;
      }
    }
  }

  // The average lap and the second title line.
  const int32_t r = ref.CurrentLeader;
  // The given value is used as it stands, even 0, when there is no green lap or no leader with a
  // completed lap to compute from. The other branch can therefore divide by Laps and
  // GreenLapCount.
  if (averageLapTime > 0 || ref.GreenLapCount < 1 || !ValidCar(session, r) || session.DisplayCompetitors[r].Laps < 1) {
    ref.AverageLap = averageLapTime;
    ref.SubTitle = QStringLiteral("(User:") + Seconds(session, double(ref.AverageLap), 6) + QStringLiteral(" s)");
  } else {
    const TCompetitorInfo& leader = session.DisplayCompetitors[r];
    const int64_t last = ref.CautionOffsets.empty() ? 0 : ref.CautionOffsets.back();
    // The leader's pace with the caution time taken out: (4620000 - 120000) / 50 laps gives 90000.
    // The last offset is the total, since the projected entries repeat it.
    ref.AverageLap = (leader.ElapsedTime - last) / leader.Laps;
    ref.SubTitle = QStringLiteral("(Car ") + leader.Number + QLatin1Char(':') +
                   Seconds(session, double(ref.AverageLap), 6) + QStringLiteral(" s, Green Lap Average=") +
                   Seconds(session, double(ref.GreenLapSum) / ref.GreenLapCount, 7) + QStringLiteral(" s)");
  }
  return ref;
}

// Builds the chart in a fixed order: the reference first, because the car series measure against
// it, then the series and virtual lines, and the bottom range last, because it needs the highest
// lap drawn. Outside a race only a title is set.
void GraphAnalysis::BuildGapAnalysis() {
  if (BoundSession().LiveSessionInfo.RunType != QLatin1String("R")) {
    Chart.Title = QStringLiteral("Gap Analysis - Not available for non-Race sessions");
    return;
  }
  Chart.Left.Title = QStringLiteral("Gap");
  const GapReference ref = ComputeGapReference(*this, AverageLapTime, ExtrapolateLaps);
  Chart.Title = ref.Title;
  Chart.SubTitle = ref.Mode == GapMode::AverageLap ? ref.SubTitle : QString();
  // Brings the menu in line with the mode used, which is the average lap when no other comparison
  // is chosen.
  Menu.Set(&GraphOptions::VsAverageLap, ref.Mode == GapMode::AverageLap);

  ChartAxis& bottom = Chart.Bottom;
  const bool tod = XIsTimeOfDay(), elapsed = !tod && XIsElapsed();
  // One minute in the day fractions that AddGapPoint uses for x.
  SetTimeOrLapAxis(1.0 / 1440);
  bottom.LabelsFromPoints = true;
  PurgeSeries(SeriesKind::Line);

  // Carries the reference into the steps below and brings back what they find, such as the last
  // lap drawn.
  GapPass pass;
  pass.Ref = ref;
  GapCarSeries(pass);
  GapVirtualLines(pass);

  // The bottom axis range.
  const double start = BoundSession().LiveSessionInfo.StartTime / 1000.0 / TimeScaleOf(BoundSession().LiveSessionInfo);
  // Shows a window that ends at the last lap: with lap 50 drawn, 20 laps to graph and 5 projected,
  // it runs from 30 to 55. The lower end does not go below 0.
  if (Menu.Options().MaxLaps && Menu.Options().VsLap) {
    bottom.Automatic = false;
    bottom.AutomaticMinimum = false;
    bottom.AutomaticMaximum = false;
    bottom.Maximum = pass.MaxLapDrawn + (Menu.Options().ExtrapolateLaps ? ExtrapolateLaps : 0);
    bottom.Minimum = std::max(0, pass.MaxLapDrawn - MaxLapsToGraph);
  } else if ((tod || elapsed) && (TimeRangeMin > 0 || TimeRangeMax > 0)) {
    // The range is given in seconds of the day, while an elapsed axis starts at 0, so the start
    // time is taken off. A limit of 50400 with a start at 46800 becomes 3600 seconds, or 1/24 of a
    // day. An end that is not above 0 stays automatic.
    const double shift = tod ? 0.0 : start;
    bottom.Automatic = false;
    bottom.AutomaticMinimum = !(TimeRangeMin > 0);
    bottom.AutomaticMaximum = !(TimeRangeMax > 0);
    if (TimeRangeMin > 0) bottom.Minimum = (TimeRangeMin - shift) / 86400.0;
    if (TimeRangeMax > 0) bottom.Maximum = (TimeRangeMax - shift) / 86400.0;
  }
}

// Adds one series per known car in CarList: first the laps driven, then the projected ones. It
// works through the members CarIndex, PointColor, MaxY, MinY and SeriesUsed, so their values
// change with each car.
void GraphAnalysis::GapCarSeries(GapPass& pass) {
  const bool tod = XIsTimeOfDay(), elapsed = !tod && XIsElapsed();
  const bool average = pass.Ref.Mode == GapMode::AverageLap;
  const bool lapLeader = pass.Ref.Mode == GapMode::LapLeader;
  const std::vector<int64_t>& offsets = pass.Ref.CautionOffsets;
  MaxY = 0;  // set before use on every pass
  MinY = 0;
  auto point = [this](ChartSeries& s, int32_t n, int64_t gap, int64_t todAt, int64_t elapsedAt) {
    AddGapPoint(*this, s, n, gap, todAt, elapsedAt);
  };
  for (const QString& number : CarList) {
    CarIndex = FindCar(number);  // an unknown number gets no series and adds no car
    if (CarIndex < 0) continue;
    const TCompetitorInfo& x = BoundSession().DisplayCompetitors[CarIndex];
    ChartSeries& s = PrepareCarSeries(x, CarTitle(x, true));
    s.XDateTime = tod || elapsed;
    const int32_t last = std::min(x.LapTimes.High(), x.Laps);
    // With 50 laps and 20 to graph, drawing starts at lap 30.
    const int32_t first = Menu.Options().MaxLaps && MaxLapsToGraph > 0 ? std::max(1, last - MaxLapsToGraph) : 1;
    // Set anew for each car; in lap leader mode it then changes from lap to lap.
    int32_t r = pass.Ref.ReferenceIndex;
    for (int32_t n = first; n <= last; ++n) {
      const TLapTimes& lap = x.LapTimes[n];
      if (lap.LapTime <= 0) continue;
      // Counts from 1 for a car on the leader's lap: lap 50 completed with the leader on lap 52
      // gives 3.
      pass.MaxLapsDown = std::max(pass.MaxLapsDown, lap.ClassLeaderLap - n + 1);
      PointColor = kSeriesColor;
      if (Menu.Options().YellowLaps && lap.TrackStatus == QLatin1String("Y")) PointColor = clYellow;
      // Tested after yellow, so a pit stop under caution shows as red.
      if (Menu.Options().PitStops && lap.LapStatus == QLatin1String("P")) PointColor = clRed;
      if (lapLeader) {
        if (ClassFilter(BoundSession())) {
          const int32_t c = FirstOfTeamClass(BoundSession(), n);
          // When the class has no car in this lap's list, the previous reference is kept.
          if (c >= 0) r = c;
        } else if (n <= BoundSession().LapPositionLists.High() && BoundSession().LapPositionLists[n].Length() > 1 &&
                   !BoundSession().LapPositionLists[n][1].Number.isEmpty()) {
          r = FindCar(BoundSession().LapPositionLists[n][1].Number);
        }
      }
      pass.MaxLapDrawn = std::max(pass.MaxLapDrawn, n);
      if (average && n <= static_cast<int32_t>(offsets.size()) - 1) {
        // A lapped car has sat through the cautions up to the leader's lap, not just up to its
        // own, so the offset is read at the higher of the two.
        const int32_t index = lap.ClassLeaderLap > n ? lap.ClassLeaderLap : n;
        if (index > static_cast<int32_t>(offsets.size()) - 1) continue;
        // The virtual car needs AverageLap * n for n laps. With 90000, lap 10, an elapsed time of
        // 965000 and an offset of 60000, the gap is -5000: five seconds behind at scale 1.
        point(s, n, pass.Ref.AverageLap * n - lap.ElapsedTime + offsets[size_t(index)], lap.TOD, lap.ElapsedTime);
      } else if (ValidCar(BoundSession(), r) && n <= BoundSession().DisplayCompetitors[r].LapTimes.High() &&
                 BoundSession().DisplayCompetitors[r].LapTimes[n].ElapsedTime > 0) {
        point(s, n, BoundSession().DisplayCompetitors[r].LapTimes[n].ElapsedTime - lap.ElapsedTime, lap.TOD,
              lap.ElapsedTime);
      }
    }
    // The laps still to drive, projected with the rolling average, in a lighter colour.
    if (ExtrapolateLaps > 0 && x.LapTime > 0 && x.Status == QLatin1String("Active") && x.Laps >= 0 &&
        x.Laps <= x.LapTimes.High()) {
      PointColor = AddColorBrightness(s.Color, 50);
      auto projected = [](const TCompetitorInfo& c, int32_t n) {
        // Last elapsed time plus the laps ahead at the rolling average: 4600000 after 50 laps at
        // 91000 gives 4782000 for lap 52. The multiplication is done in 64 bits to avoid overflow.
        return c.LapTimes[c.Laps].ElapsedTime + int64_t(n - c.Laps) * c.RollingAverage;
      };
      for (int32_t n = x.Laps + 1; n <= x.Laps + ExtrapolateLaps; ++n) {
        // A lapped car's coming laps may already have been led by someone, so the lap lists are
        // asked first; for laps not yet driven, the present leader stands in.
        if (lapLeader) {
          if (ClassFilter(BoundSession())) {
            const int32_t c = n < BoundSession().LapPositionLists.High() ? FirstOfTeamClass(BoundSession(), n) : -1;
            r = c >= 0 ? c : BoundSession().ClassLeaders[BoundSession().TeamCarInfo.ClassNr].LeaderIndex;
          } else if (n <= BoundSession().LapPositionLists.High() && BoundSession().LapPositionLists[n].Length() > 1 &&
                     !BoundSession().LapPositionLists[n][1].Number.isEmpty()) {
            r = FindCar(BoundSession().LapPositionLists[n][1].Number);
          } else {
            r = FindCar(BoundSession().LiveSessionInfo.Leader);
          }
        }
        const int64_t px = projected(x, n);
        const int64_t tx = x.LapTimes[x.Laps].TOD + int64_t(n - x.Laps) * x.RollingAverage;
        if (average && n <= static_cast<int32_t>(offsets.size()) - 1) {
          // The offsets table was made longer by the projected laps, so n still finds an entry
          // here.
          point(s, n, pass.Ref.AverageLap * n - px + offsets[size_t(n)], tx, px);
        } else if (ValidCar(BoundSession(), r)) {
          const TCompetitorInfo& ref = BoundSession().DisplayCompetitors[r];
          // The reference is projected from its own last lap as well. If it is already past lap n,
          // the step is negative and counts back from there.
          if (ref.Laps >= 0 && ref.Laps <= ref.LapTimes.High() && ref.LapTimes[ref.Laps].ElapsedTime > 0)
            point(s, n, projected(ref, n) - px, tx, px);
        }
      }
    }
    // Both limits start at 0, so the range includes the zero line even if the car's gaps lie on
    // one side of it.
    for (const ChartPoint& p : s.Points) {
      MaxY = std::max(MaxY, p.Y);
      MinY = std::min(MinY, p.Y);
    }
    ++SeriesUsed;
  }
}

}  // namespace chart
