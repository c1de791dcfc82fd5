// Two laps compared along the lap: at every timing line (time or average speed since the lap
// start) or per section, each car's compare lap against one base lap.

#include <algorithm>

#include "graphs/chart/GraphAnalysis.h"
#include "model/Session.h"

namespace chart {

namespace {

// The reference car of the "P1" base laps.
int32_t P1(Session& session) {
  if (session.LiveSessionInfo.RunType == QLatin1String("R") && session.BestLapOrder.Length() > 1)
    return session.BestLapOrder[1].CompetitorIndex;
  if (session.DisplayOrder.Length() > 1) return session.DisplayOrder[1].CompetitorIndex;
  return -1;
}

// A lap put together from section times (the best of each section, or those of the best rolling
// lap): its crossings are the times from the lap start line to each line along the chain of track
// sections, with line 0 at the lap's end, as a lap run in one go keeps them. A line the chain does
// not reach stays uncrossed.
TLapTimes LapAlongSections(Session& session, const TLapTimes& record) {
  TLapTimes lap = record;
  const int32_t lines = session.TrackData.TimeLines.Length();
  lap.Crossings = DynArray<TCrossingInfo>();
  lap.Crossings.SetLength(lines);
  std::vector<int64_t> toLine(static_cast<size_t>(std::max(lines, 0)), 0);
  const QString start = session.TrackData.LapStartLine;
  QString at = start;
  int64_t t = 0;
  for (int32_t step = 0; step < session.TrackData.Sections.Length(); ++step) {
    int32_t next = -1;
    for (int32_t k = 0; k < session.TrackData.Sections.Length() && next < 0; ++k) {
      const TSectionData& sec = session.TrackData.Sections[k];
      if (sec.Name.startsWith(QLatin1Char('S')) && !sec.Name.startsWith(QLatin1String("SP")) && sec.StartLine == at)
        next = k;
    }
    if (next < 0 || !record.SectionTimes.InRange(next) || record.SectionTimes[next].SectionTime <= 0) break;
    t += record.SectionTimes[next].SectionTime;
    at = session.TrackData.Sections[next].EndLine;
    for (int32_t i = 0; i < lines; ++i)
      if (session.TrackData.TimeLines[i].Name == at ||
          (at == start && session.TrackData.TimeLines[i].TrackLine == start))
        toLine[static_cast<size_t>(i)] = t;
    if (at == start) break;
  }
  if (lap.LapTime <= 0) lap.LapTime = at == start ? t : 0;
  if (lap.LapTime <= 0 || lines == 0) return lap;
  // Line 0 stands at the lap's end; every other line at its time from the lap start.
  lap.Crossings[0].ElapsedTime = lap.LapTime;
  for (int32_t i = 1; i < lines; ++i) lap.Crossings[i].ElapsedTime = toLine[static_cast<size_t>(i)];
  return lap;
}

TLapTimes ZeroLap(Session& session) {
  TLapTimes lap;
  lap.Crossings.SetLength(session.TrackData.TimeLines.Length());
  lap.SectionTimes.SetLength(session.TrackData.Sections.Length());
  return lap;
}

// A lap as the chart reads it: its record and the session time it began at. A crossing holds the
// session time of the line; the lap began where the car's previous lap ended. A lap laid along the
// sections holds the times to the lines themselves.
struct ChartLap {
  TLapTimes lap;
  int64_t start = -1;  // unknown below 0
  int32_t startLine = 0;
  bool alongSections = false;
};

// The start of lap n of `car`: the end of its lap n - 1, else its own end less its lap time, else
// its crossing of the lap start line.
int64_t LapStart(Session& session, const TCompetitorInfo& car, int32_t n, const TLapTimes& lap) {
  if (n >= 2 && car.LapTimes.InRange(n - 1) && car.LapTimes[n - 1].ElapsedTime > 0)
    return car.LapTimes[n - 1].ElapsedTime;
  if (lap.LapTime > 0 && lap.ElapsedTime >= lap.LapTime) return lap.ElapsedTime - lap.LapTime;
  const int32_t line = session.TrackData.LapStartLineIndex;
  if (lap.Crossings.InRange(line) && lap.Crossings[line].ElapsedTime > 0) return lap.Crossings[line].ElapsedTime;
  return -1;
}

// Lap n of the car's laps (n from the record when it names its lap).
ChartLap RunLap(Session& session, const TCompetitorInfo& car, int32_t n, const TLapTimes& lap) {
  ChartLap out;
  out.lap = lap;
  out.start = LapStart(session, car, lap.Lap > 0 ? lap.Lap : n, lap);
  out.startLine = session.TrackData.TimeLines.InRange(session.TrackData.LapStartLineIndex)
                      ? session.TrackData.LapStartLineIndex
                      : 0;
  return out;
}

ChartLap SectionsLap(Session& session, const TLapTimes& record) {
  ChartLap out;
  out.lap = LapAlongSections(session, record);
  out.alongSections = true;
  return out;
}

// The time from the lap's start to line i; false when the lap has none there (not crossed, or a
// crossing of another lap). A lap run on track begins at its start line whichever lap record holds
// that crossing (feeds send it before or after the passing that ends the lap before).
bool TimeToLine(const ChartLap& l, int32_t i, int64_t& t) {
  if (!l.alongSections && l.start >= 0 && i == l.startLine) {
    t = 0;
    return true;
  }
  if (!l.lap.Crossings.InRange(i) || l.lap.Crossings[i].ElapsedTime <= 0) return false;
  if (l.alongSections) {
    t = i == 0 ? 0 : l.lap.Crossings[i].ElapsedTime;
    return true;
  }
  if (l.start < 0) return false;
  t = l.lap.Crossings[i].ElapsedTime - l.start;
  return t >= 0 && (l.lap.LapTime <= 0 || t <= l.lap.LapTime);
}

}  // namespace

void GraphAnalysis::BuildLapAnalysis(bool sections) {
  Chart.Title = sections ? QStringLiteral("Lap Analysis - Section Details")
                         : QStringLiteral("Lap Analysis -  Lap Diff at line vs. Distance into Lap");
  Chart.SubTitle.clear();
  Chart.Left.Title = sections ? QStringLiteral("Section Time/Speed") : QStringLiteral("Acculative Diff");
  Chart.Bottom.Title =
      sections ? QStringLiteral("Lap Distance (Section)") : QStringLiteral("Lap Distance (Section/TimeLine)");
  Chart.Bottom.Increment = 0;
  Chart.Bottom.DateTimeFormat.clear();
  Chart.Bottom.LabelsAngle = 0;
  Chart.Bottom.LabelsFromPoints = true;
  SeriesUsed = 0;
  const GraphOptions& o = Menu.Options();

  // The base lap.
  ChartLap baseLap;
  TLapTimes& base = baseLap.lap;
  QString description;
  bool zero = false;
  Session& session = BoundSession();
  const int32_t p1 = P1(session);
  const bool team = !session.TeamCarInfo.RegNr.isEmpty() && session.TeamCarIndex >= 0 &&
                    session.TeamCarIndex <= session.DisplayCompetitors.High();
  if (o.BaseLapBestLap) {
    description = QStringLiteral("P1 Best Lap vs. ");
    if (ValidCar(session, p1))
      baseLap = RunLap(session, session.DisplayCompetitors[p1], 0, session.DisplayCompetitors[p1].BestLap);
  } else if (o.BaseLapOptimalLap) {
    description = QStringLiteral("P1 Optimal Lap vs. ");
    if (ValidCar(session, p1)) baseLap = SectionsLap(session, session.DisplayCompetitors[p1].BestSections);
  } else if (o.BaseLapRollingLap) {
    description = QStringLiteral("P1 Best Rolling Lap vs. ");
    if (ValidCar(session, p1)) baseLap = SectionsLap(session, session.DisplayCompetitors[p1].BestLineLap);
  } else if (o.BaseLapSpecificLap) {
    description = QLatin1Char('#') + BaseLapCar + QStringLiteral(" Lap ") + QString::number(BaseLapNumber) +
                  QStringLiteral(" vs. ");
    const int32_t car = BaseLapCar.isEmpty() ? -1 : FindCar(BaseLapCar);
    if (ValidCar(session, car) && BaseLapNumber > 0 &&
        BaseLapNumber < session.DisplayCompetitors[car].LapTimes.Length())
      baseLap = RunLap(session, session.DisplayCompetitors[car], BaseLapNumber,
                       session.DisplayCompetitors[car].LapTimes[BaseLapNumber]);
  } else if (o.BaseLapTeamBestLap) {
    description = QStringLiteral("Team Best Lap vs. ");
    if (team) baseLap = RunLap(session, session.TeamCarInfo, 0, session.TeamCarInfo.BestLap);
  } else if (o.BaseLapTeamOptimalLap) {
    description = QStringLiteral("Team Optimal Lap vs. ");
    if (team) baseLap = SectionsLap(session, session.TeamCarInfo.BestSections);
  } else if (o.BaseLapTeamRollingLap) {
    description = QStringLiteral("Team Best Rolling Lap vs. ");
    if (team) baseLap = SectionsLap(session, session.TeamCarInfo.BestLineLap);
  } else if (o.BaseLapZero) {
    zero = true;
    base = ZeroLap(session);
  } else {
    Chart.SubTitle = QStringLiteral("Base Lap not selected");
    return;
  }

  // The compare lap of a car.
  enum class Compare { None, Best, Optimal, Rolling, Current, Specific } compare = Compare::None;
  if (o.CompareBestLap) {
    compare = Compare::Best;
    description += QStringLiteral(" Best Lap");
  } else if (o.CompareOptimalLap) {
    compare = Compare::Optimal;
    description += QStringLiteral(" Optimal Lap");
  } else if (o.CompareRollingLap) {
    compare = Compare::Rolling;
    description += QStringLiteral(" Best Rolling Lap");
  } else if (o.CompareCurrentLap) {
    compare = Compare::Current;
    description += QStringLiteral(" Current Lap");
  } else if (o.CompareSpecificLap) {
    compare = Compare::Specific;
    description += QStringLiteral(" Lap ") + QString::number(CompareLapNumber);
  } else {
    Chart.SubTitle = QStringLiteral("Compare Lap not selected.");
    return;
  }
  const bool speed = o.GraphAsSpeed;
  const bool metric = BoundSession().LiveSessionInfo.Metric;
  const QString unit = metric ? QStringLiteral("(Kph)") : QStringLiteral("(mph)");
  if (speed) description += QStringLiteral(" (speed)");
  if (sections)
    Chart.Left.Title = speed ? (zero ? QStringLiteral("Section Speed ") : QStringLiteral("Delta Section Speed ")) + unit
                             : (zero ? QStringLiteral("Section Time (s)") : QStringLiteral("Delta Section Time (s)"));
  else
    Chart.Left.Title =
        speed ? (zero ? QStringLiteral("Average Speed up to timeline ")
                      : QStringLiteral("Delta Average Speed to timeline ")) +
                    unit
              : (zero ? QStringLiteral("Time to timeline (s)") : QStringLiteral("Delta Time to timeline (s)"));
  Chart.SubTitle = description;
  if (base.SectionTimes.Length() == 0) {
    Chart.Title = QStringLiteral("Lap Analysis - Base Lap invalid.");
    Chart.SubTitle.clear();
    return;
  }
  PurgeSeries(SeriesKind::Line);

  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const double perMetre = metric ? 1.0 / 1000 : 1.0 / 1609.344;
  const double miles = metric ? 1.609344 : 1.0;
  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[CarIndex];
    ChartSeries& s = PrepareCarSeries(car, CarTitle(car, true));
    s.XDateTime = false;
    ChartLap compared;
    switch (compare) {
      case Compare::Best: compared = RunLap(session, car, 0, car.BestLap); break;
      case Compare::Optimal: compared = SectionsLap(session, car.BestSections); break;
      case Compare::Rolling: compared = SectionsLap(session, car.BestLineLap); break;
      case Compare::Current:
        if (car.CurrentLap >= 0 && car.CurrentLap <= car.LapTimes.High())
          compared = RunLap(session, car, car.CurrentLap, car.LapTimes[car.CurrentLap]);
        break;
      case Compare::Specific:
        if (CompareLapNumber >= 0 && CompareLapNumber <= car.LapTimes.High())
          compared = RunLap(session, car, CompareLapNumber, car.LapTimes[CompareLapNumber]);
        break;
      default: break;
    }
    const TLapTimes& lap = compared.lap;
    // A compare lap a whole lap or more behind the base at a point loses that point.
    auto behind = [&](int64_t cmpT, int64_t baseT) { return lap.LapTime != 0 && cmpT - baseT >= lap.LapTime; };
    auto value = [&](double distance, int64_t cmpT, int64_t baseT, double& y) {
      if (speed && zero) {
        if (cmpT <= 0) return false;
        y = distance * 3600 * 1000 * scale / double(cmpT);
      } else if (speed) {
        if (behind(cmpT, baseT) || cmpT <= 0 || baseT <= 0) return false;
        y = (1.0 / double(baseT) - 1.0 / double(cmpT)) * distance * 3600 * 1000 * scale;
      } else {
        if (!zero && behind(cmpT, baseT)) return false;
        y = double(cmpT - baseT) / 1000.0 / scale;
      }
      return true;
    };
    if (!sections) {
      for (int32_t i = 0; i < BoundSession().TrackData.TimeLines.Length(); ++i) {
        int64_t cmpT = 0, baseT = 0;
        if (!TimeToLine(compared, i, cmpT)) continue;
        if (!zero && !TimeToLine(baseLap, i, baseT)) continue;
        const double d = BoundSession().TrackData.TimeLines[i].Position * perMetre;
        double y = 0;
        if (value(d, cmpT, baseT, y)) s.Add(d, y, BoundSession().TrackData.TimeLines[i].Name);
      }
      if (lap.LapTime > 0 && (zero || base.LapTime > 0)) {
        const double d = BoundSession().LiveSessionInfo.TrackLength * miles;
        const int64_t baseT = zero ? 0 : base.LapTime;
        double y = 0;
        if (speed && zero)
          y = d * 3600 * 1000 * scale / double(lap.LapTime);
        else if (speed)
          y = (1.0 / double(baseT) - 1.0 / double(lap.LapTime)) * d * 3600 * 1000 * scale;
        else
          y = double(lap.LapTime - baseT) / 1000.0 / scale;
        s.Add(d, y,
              BoundSession().TrackData.TimeLines.Length() > 0 ? BoundSession().TrackData.TimeLines[0].Name : QString());
      }
    } else {
      for (int32_t i = 0; i < base.SectionTimes.Length() && i <= BoundSession().TrackData.Sections.High(); ++i) {
        const TSectionData& sec = BoundSession().TrackData.Sections[i];
        if (!sec.Name.startsWith(QLatin1Char('S')) || sec.Name.startsWith(QLatin1String("SP"))) continue;
        // The "no time" markers (an hour) are no section times.
        if (i >= lap.SectionTimes.Length() || !IsShownTime(lap.SectionTimes[i].SectionTime, int32_t(scale))) continue;
        if (!zero && !IsShownTime(base.SectionTimes[i].SectionTime, int32_t(scale))) continue;
        const int64_t cmpT = lap.SectionTimes[i].SectionTime;
        const int64_t baseT = zero ? 0 : base.SectionTimes[i].SectionTime;
        double y = 0;
        if (value(sec.Length * miles, cmpT, baseT, y)) s.Add(sec.EndPosition * perMetre, y, sec.Alias);
      }
    }
    ++SeriesUsed;
  }
}

}  // namespace chart
