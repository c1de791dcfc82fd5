#include <gtest/gtest.h>

#include <QMap>

#include "ChartFixture.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"

using namespace chart;
using testsupport::ChartFixture;

namespace {

// Three timing lines at 0, 1609.344 and 3218.688 m; sections S1, SP1 and S2. The lap ends at
// start + lapTime; its start line's crossing is the one that began it.
TLapTimes Lap(int64_t lapTime, int64_t start, std::vector<int64_t> atLines, std::vector<int32_t> sections) {
  TLapTimes t;
  t.LapTime = lapTime;
  t.ElapsedTime = start + lapTime;
  t.Crossings.SetLength(3);
  t.Crossings[0].ElapsedTime = start;
  for (size_t i = 0; i < atLines.size(); ++i) t.Crossings[int32_t(i) + 1].ElapsedTime = start + atLines[i];
  t.SectionTimes.SetLength(3);
  for (size_t i = 0; i < sections.size(); ++i) t.SectionTimes[int32_t(i)].SectionTime = sections[i];
  return t;
}

}  // namespace

TEST(LapAnalysis, AccumulativeAndSectionPoints) {
  ChartFixture f(QStringLiteral("P"));
  CurrentSession().TrackData.TimeLines.SetLength(3);
  for (int i = 0; i < 3; ++i) {
    CurrentSession().TrackData.TimeLines[i].Name = QStringLiteral("L%1").arg(i);
    CurrentSession().TrackData.TimeLines[i].Position = 1609.344 * i;
  }
  CurrentSession().TrackData.Sections.SetLength(3);
  const char* names[] = {"S1", "SP1", "S2"};
  for (int i = 0; i < 3; ++i) {
    CurrentSession().TrackData.Sections[i].Name = CurrentSession().TrackData.Sections[i].Alias =
        QLatin1String(names[i]);
    CurrentSession().TrackData.Sections[i].EndPosition = 1609.344 * (i + 1);
    CurrentSession().TrackData.Sections[i].Length = 1;
  }
  CurrentSession().LiveSessionInfo.TrackLength = 3;
  const int32_t a = f.AddCar(QStringLiteral("5"), {90000});
  const int32_t b = f.AddCar(QStringLiteral("7"), {92000});
  f.field[a].BestLap = Lap(90000, 1000000, {30000, 60000}, {30000, 5000, 30000});
  f.field[b].BestLap = Lap(92000, 2000000, {31000, 62000}, {31000, 5000, 31000});
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder.SetLength(3);
  CurrentSession().DisplayOrder[1].CompetitorIndex = a;
  CurrentSession().DisplayOrder[2].CompetitorIndex = b;
  f.Custom({"5", "7"});
  f.graph.Menu.SetChecked(QStringLiteral("mnuLapDiffAnalysis"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapBestLap"), true);  // P1 from the display order outside a race
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.SubTitle, QStringLiteral("P1 Best Lap vs.  Best Lap"));
  EXPECT_EQ(f.graph.Chart.Left.Title, QStringLiteral("Delta Time to timeline (s)"));
  // Line 0 at (0, 0); then the differences in the time into the lap at each line (31 - 30 s and
  // 62 - 60 s); the full lap last.
  EXPECT_EQ(f.Points(1), (QStringList{"0:0.000", "1:1.000", "2:2.000", "3:2.000"}));
  f.graph.Menu.SetChecked(QStringLiteral("mnuLapDiffAnalysis"), false);
  f.graph.Menu.SetChecked(QStringLiteral("mnuLapAnalysis"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(1), (QStringList{"1:1.000", "3:1.000"}));  // SP1 is left out
  // Zero base: the compare laps themselves.
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapZero"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0), (QStringList{"1:30.000", "3:30.000"}));
  // A base lap that cannot be taken.
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapSpecificLap"), true);
  f.graph.BaseLapCar = QStringLiteral("99");
  f.graph.BaseLapNumber = 1;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Lap Analysis - Base Lap invalid."));
  EXPECT_TRUE(f.graph.Chart.Series.empty());
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  // No compare lap item.
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapZero"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuCompareBestLap"), false);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.SubTitle, QStringLiteral("Compare Lap not selected."));
}

namespace {

TLapTimes Sections(int64_t lapTime, std::vector<int32_t> times) {
  TLapTimes t;
  t.LapTime = lapTime;
  t.SectionTimes.SetLength(int32_t(times.size()));
  for (size_t i = 0; i < times.size(); ++i) t.SectionTimes[int32_t(i)].SectionTime = times[i];
  return t;
}

}  // namespace

// The optimal lap (the best of every section) and the best rolling lap have no crossings of a lap
// run in one go: the chart lays their section times along the chain of sections from the lap start.
TEST(LapAnalysis, OptimalAndRollingLapsAlongTheSections) {
  ChartFixture f(QStringLiteral("P"));
  CurrentSession().TrackData.TimeLines.SetLength(3);
  for (int i = 0; i < 3; ++i) {
    CurrentSession().TrackData.TimeLines[i].Name = CurrentSession().TrackData.TimeLines[i].TrackLine =
        QStringLiteral("L%1").arg(i);
    CurrentSession().TrackData.TimeLines[i].Position = 1609.344 * i;
  }
  CurrentSession().TrackData.LapStartLine = QStringLiteral("L0");
  // Listed out of track order, with a speed trap inside the second section.
  struct Sec {
    const char *name, *from, *to;
    double end;
  };
  const Sec secs[] = {{"S3", "L2", "L0", 3}, {"S1", "L0", "L1", 1}, {"SP1", "L1", "L1", 1.5}, {"S2", "L1", "L2", 2}};
  CurrentSession().TrackData.Sections.SetLength(4);
  for (int i = 0; i < 4; ++i) {
    TSectionData& s = CurrentSession().TrackData.Sections[i];
    s.Name = s.Alias = QLatin1String(secs[i].name);
    s.StartLine = QLatin1String(secs[i].from);
    s.EndLine = QLatin1String(secs[i].to);
    s.EndPosition = 1609.344 * secs[i].end;
    s.Length = 1;
  }
  CurrentSession().LiveSessionInfo.TrackLength = 3;
  const int32_t a = f.AddCar(QStringLiteral("5"), {95000});
  const int32_t b = f.AddCar(QStringLiteral("7"), {96000});
  // Section times by section index: S3, S1, SP1, S2.
  f.field[a].BestSections = Sections(90000, {30000, 30000, 5000, 30000});
  f.field[b].BestSections = Sections(92000, {32000, 31000, 5000, 29000});
  f.field[a].BestLineLap = Sections(91000, {29000, 30500, 5000, 31500});
  f.field[b].BestLineLap = Sections(93000, {33000, 30000, 5000, 30000});
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder.SetLength(3);
  CurrentSession().DisplayOrder[1].CompetitorIndex = a;
  CurrentSession().DisplayOrder[2].CompetitorIndex = b;
  f.Custom({"5", "7"});
  struct Case {
    const char *mode, *base, *compare, *subTitle;
    QStringList car5, car7;
  };
  const Case cases[] = {
      {"mnuLapDiffAnalysis",
       "mnuBaseLapZero",
       "mnuCompareOptimalLap",
       " Optimal Lap",
       {"0:0.000", "1:30.000", "2:60.000", "3:90.000"},
       {"0:0.000", "1:31.000", "2:60.000", "3:92.000"}},
      {"mnuLapDiffAnalysis",
       "mnuBaseLapOptimalLap",
       "mnuCompareOptimalLap",
       "P1 Optimal Lap vs.  Optimal Lap",
       {"0:0.000", "1:0.000", "2:0.000", "3:0.000"},
       {"0:0.000", "1:1.000", "2:0.000", "3:2.000"}},
      {"mnuLapDiffAnalysis",
       "mnuBaseLapRollingLap",
       "mnuCompareOptimalLap",
       "P1 Best Rolling Lap vs.  Optimal Lap",
       {"0:0.000", "1:-0.500", "2:-2.000", "3:-1.000"},
       {"0:0.000", "1:0.500", "2:-2.000", "3:1.000"}},
      {"mnuLapAnalysis",
       "mnuBaseLapZero",
       "mnuCompareRollingLap",
       " Best Rolling Lap",
       {"3:29.000", "1:30.500", "2:31.500"},
       {"3:33.000", "1:30.000", "2:30.000"}},  // in section order
      {"mnuLapAnalysis",
       "mnuBaseLapOptimalLap",
       "mnuCompareRollingLap",
       "P1 Optimal Lap vs.  Best Rolling Lap",
       {"3:-1.000", "1:0.500", "2:1.500"},
       {"3:3.000", "1:0.000", "2:0.000"}},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"mnuLapDiffAnalysis", "mnuLapAnalysis"})
      f.graph.Menu.SetChecked(QLatin1String(mode), false);
    f.graph.Menu.SetChecked(QLatin1String(c.mode), true);
    f.graph.Menu.SetChecked(QLatin1String(c.base), true);
    f.graph.Menu.SetChecked(QLatin1String(c.compare), true);
    f.graph.RefreshChart(sender::Timer);
    EXPECT_EQ(f.graph.Chart.SubTitle, QLatin1String(c.subTitle)) << c.mode << ' ' << c.base;
    ASSERT_EQ(f.graph.Chart.Series.size(), 2u) << c.mode << ' ' << c.base;
    EXPECT_EQ(f.Points(0), c.car5) << c.mode << ' ' << c.base << ' ' << c.compare;
    EXPECT_EQ(f.Points(1), c.car7) << c.mode << ' ' << c.base << ' ' << c.compare;
  }
  // The team car's optimal lap as the base.
  CurrentSession().TeamCarInfo = CurrentSession().DisplayCompetitors[b];
  CurrentSession().TeamCarIndex = b;
  f.graph.Menu.SetChecked(QStringLiteral("mnuBaseLapTeamOptimalLap"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuCompareOptimalLap"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0), (QStringList{"3:-2.000", "1:-1.000", "2:1.000"}));
  CurrentSession().TeamCarInfo = TCompetitorInfo{};
  CurrentSession().TeamCarIndex = -1;
}

namespace {

// What the log itself says of one car: the session time at which each lap ended ($J) and, per lap,
// the session time of each of its line crossings ($L, by time of day less the green flag's); the
// crossing at a lap's end is the next lap's start.
struct LoggedLaps {
  std::vector<int64_t> ends{0};                   // index = lap; lap 0 ends at the green flag
  std::vector<QMap<QString, int64_t>> lines{{}};  // index = lap
};

QString Field(const QByteArray& f) { return QString::fromLatin1(f).remove(u'"'); }

int64_t ClockMs(const QString& text) {
  const QStringList hms = text.split(u':');
  return (hms[0].toLongLong() * 3600 + hms[1].toLongLong() * 60) * 1000 + std::llround(hms[2].toDouble() * 1000);
}

LoggedLaps ReadLog(const QByteArray& log, const QString& car, int64_t greenTod) {
  LoggedLaps out;
  std::vector<std::pair<int64_t, QString>> crossings;
  for (const QByteArray& line : log.split('\n')) {
    const QList<QByteArray> f = line.trimmed().split(',');
    // A passing without a lap time (the start's) completes no lap: the first lap begins there.
    if (f.size() >= 4 && f[0] == "$J" && Field(f[1]) == car) {
      if (ClockMs(Field(f[2])) > 0)
        out.ends.push_back(ClockMs(Field(f[3])));
      else if (out.ends.size() == 1)
        out.ends[0] = ClockMs(Field(f[3]));
    }
    if (f.size() >= 6 && f[0] == "$L" && Field(f[1]) == car)
      crossings.emplace_back(ClockMs(Field(f[5])) - greenTod, Field(f[2]));
  }
  out.lines.resize(out.ends.size());
  for (const auto& [t, name] : crossings)
    for (size_t lap = 1; lap < out.ends.size(); ++lap)
      if (t >= out.ends[lap - 1] && t < out.ends[lap] && !out.lines[lap].contains(name)) out.lines[lap][name] = t;
  return out;
}

// "label:seconds" of each point, the full-lap point last.
QStringList Points(const chart::ChartSeries& s) {
  QStringList out;
  for (const chart::ChartPoint& p : s.Points) out << p.Label + u':' + QString::number(p.Y, 'f', 3);
  return out;
}

// The points a lap of the log gives against a base lap of the log (none: the Zero base): the time
// into the lap at each line (in the track's order of lines) that both crossed, then the whole lap.
QStringList Expected(const LoggedLaps& car, int32_t lap, const LoggedLaps* base, int32_t baseLap) {
  QStringList out;
  const int64_t start = car.ends[size_t(lap) - 1];
  const int64_t baseStart = base ? base->ends[size_t(baseLap) - 1] : 0;
  for (int32_t i = 0; i < CurrentSession().TrackData.TimeLines.Length(); ++i) {
    const QString name = CurrentSession().TrackData.TimeLines[i].Name;
    // Every lap begins at the start line.
    const bool startLine = name == CurrentSession().TrackData.LapStartLine;
    if (!startLine && !car.lines[size_t(lap)].contains(name)) continue;
    if (!startLine && base && !base->lines[size_t(baseLap)].contains(name)) continue;
    const int64_t t = startLine ? 0 : car.lines[size_t(lap)][name] - start;
    const int64_t b = startLine || !base ? 0 : base->lines[size_t(baseLap)][name] - baseStart;
    out << name + u':' + QString::number((t - b) / 1000.0, 'f', 3);
  }
  const int64_t lapTime = car.ends[size_t(lap)] - start;
  const int64_t baseTime = base ? base->ends[size_t(baseLap)] - baseStart : 0;
  out << CurrentSession().TrackData.TimeLines[0].Name + u':' + QString::number((lapTime - baseTime) / 1000.0, 'f', 3);
  return out;
}

}  // namespace

// A generated race replayed through the decoder builds its laps as a live feed does: each lap's
// crossings hold session times, and the lap began where the car's previous lap ended. The chart
// plots the time into the lap at every line (never a session time), read against the log itself.
TEST(LapAnalysis, AccumulativeTimesAreTimesIntoTheLapsOfAReplayedRace) {
  rmontest::DecoderFixture f;
  RaceOptions options;
  options.Cars = 6;
  options.Classes = 2;
  options.Hours = 0.5;
  options.Seed = 3;
  const QByteArray log = RaceLog(options);
  { ReplayRawLog(log, f.decoder, f.Drain()); }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  ASSERT_GT(CurrentSession().TrackData.TimeLines.Length(), 3);
  ASSERT_GT(CurrentSession().BestLapOrder.Length(), 2);
  const int32_t p1 = CurrentSession().BestLapOrder[1].CompetitorIndex;
  const int32_t other = CurrentSession().BestLapOrder[2].CompetitorIndex;
  const TCompetitorInfo& fast = CurrentSession().LiveCompetitors[p1];
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[other];
  const LoggedLaps fastLog = ReadLog(log, fast.RegNr, options.StartTimeOfDayMs);
  const LoggedLaps carLog = ReadLog(log, car.RegNr, options.StartTimeOfDayMs);
  ASSERT_GT(fast.BestLap.Lap, 1);
  ASSERT_GT(car.BestLap.Lap, 1);
  ASSERT_LT(size_t(car.BestLap.Lap), carLog.ends.size());

  chart::GraphAnalysis g{CurrentSession()};
  g.Menu.SetChecked(QStringLiteral("mnuCustomCarList"), true);
  g.CarList = QStringList{car.RegNr};
  g.Menu.SetChecked(QStringLiteral("mnuLapDiffAnalysis"), true);
  g.Menu.SetChecked(QStringLiteral("mnuCompareBestLap"), true);
  struct Case {
    const char* base;
    const char* compare;
    int32_t lap;  // the compared lap of the car
    const LoggedLaps* baseLog;
    int32_t baseLap;
  };
  const int32_t someLap = 3;
  const Case cases[] = {
      {"mnuBaseLapZero", "mnuCompareBestLap", car.BestLap.Lap, nullptr, 0},
      {"mnuBaseLapBestLap", "mnuCompareBestLap", car.BestLap.Lap, &fastLog, fast.BestLap.Lap},
      {"mnuBaseLapZero", "mnuCompareSpecificLap", someLap, nullptr, 0},
      {"mnuBaseLapBestLap", "mnuCompareSpecificLap", someLap, &fastLog, fast.BestLap.Lap},
  };
  g.CompareLapNumber = someLap;
  for (const Case& c : cases) {
    g.Menu.SetChecked(QLatin1String(c.base), true);
    g.Menu.SetChecked(QLatin1String(c.compare), true);
    g.RefreshChart(chart::sender::Timer);
    ASSERT_EQ(g.Chart.Series.size(), 1u) << c.base << " " << c.compare << " " << g.Chart.Title.toStdString();
    EXPECT_EQ(Points(g.Chart.Series[0]).join(u' ').toStdString(),
              Expected(carLog, c.lap, c.baseLog, c.baseLap).join(u' ').toStdString())
        << c.base << " " << c.compare;
  }
  // The team car's best lap as the base: the same as P1's when P1 is the team car.
  CurrentSession().TeamCarIndex = p1;
  CurrentSession().TeamCarInfo = fast;
  g.Menu.SetChecked(QStringLiteral("mnuBaseLapTeamBestLap"), true);
  g.Menu.SetChecked(QStringLiteral("mnuCompareBestLap"), true);
  g.RefreshChart(chart::sender::Timer);
  ASSERT_EQ(g.Chart.Series.size(), 1u);
  EXPECT_EQ(Points(g.Chart.Series[0]).join(u' ').toStdString(),
            Expected(carLog, car.BestLap.Lap, &fastLog, fast.BestLap.Lap).join(u' ').toStdString());
}
