// The pit stop analysis reads the stints the stint builder keeps, the stint report's list: every
// stop's StintTime is the duration of the stint its pit entry ended, no two stops name one stint,
// and the row at the flag is the car's last stint with its driver. Over the captures and a
// generated race with red flags (pit visits under red that count as no stop).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "common/FedSession.h"
#include "common/TestSupport.h"
#include "feeds/RaceGenerator.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "pits/core/PitStopAnalysis.h"

namespace {

void Replay(const QByteArray& log) { ASSERT_GT(ReplayIntoCurrentSession(log), 0); }

struct StopRow {
  QString car, driver;
  int lap = 0, stop = 0, lsp = 0;
  double stintTime = 0;
};

std::vector<StopRow> AnalysisRows() {
  PitStopAnalysis analysis{CurrentSession()};
  analysis.options.showAll = true;
  analysis.RefreshPitStops();
  std::vector<StopRow> rows;
  if (!analysis.HasTable()) return rows;
  EXPECT_TRUE(analysis.FailedCars().isEmpty()) << analysis.FailedCars().join('|').toStdString();
  SqliteStatement st(analysis.Table()->Database(),
                     QStringLiteral("SELECT Car, Lap, Stop, StintTime, Driver, LSP FROM ") +
                         analysis.Table()->QualifiedName() + QStringLiteral(" WHERE StintTime IS NOT NULL"));
  while (st.Step()) rows.push_back({st.Text(0), st.Text(4), st.Int32(1), st.Int32(2), st.Int32(5), st.Double(3)});
  return rows;
}

// Each row's stint is one stint of its car, on its lap or beside it, each stint named once.
void ExpectRowsAreTheCarsStints(const std::vector<StopRow>& rows, const char* source) {
  const Session& session = CurrentSession();
  const double perSecond = 1000.0 * TimeScaleOf(session.LiveSessionInfo);
  std::map<QString, std::set<int32_t>> named;
  for (const StopRow& row : rows) {
    const int32_t index = GetCompetitorIndex(CurrentSession(), row.car, -1, false);
    ASSERT_GE(index, 0) << source << " car " << row.car.toStdString();
    const TCompetitorInfo& car = session.LiveCompetitors[index];
    const bool atFlag = row.stop == car.PitStopTimes.Length();
    int32_t found = -1;
    for (int32_t k = 0; k < car.Stints.Length() && found < 0; ++k) {
      const TStint& s = car.Stints[k];
      const int64_t end = s.EndTime > 0 ? s.EndTime : car.ElapsedTime;
      const bool onLap = std::abs(s.EndLap - row.lap) <= 1 || (atFlag && k == car.Stints.High());
      if (!named[row.car].count(k) && onLap &&
          std::fabs(double(end - s.StartTime) / perSecond - row.stintTime) < 0.0015)
        found = k;
    }
    EXPECT_GE(found, 0) << source << " car " << row.car.toStdString() << " lap " << row.lap << " StintTime "
                        << row.stintTime;
    if (found < 0) continue;
    named[row.car].insert(found);
    if (atFlag && !car.Stints[found].DriverName.isEmpty()) {
      EXPECT_EQ(row.driver, car.Stints[found].DriverName) << source << " car " << row.car.toStdString();
    }
  }
}

TEST(PitStopStints, EveryCapturesStopsReadTheCarsStints) {
  for (const char* file :
       {"2009_Sebring_ALMS_Session_4.txt", "2009_Sebring_ALMS_Session_4_run32.txt", "2025_7hour_start_reconnects.txt",
        "2025_8hour_finish_reset.txt", "2025_8hour_reset.txt", "2025_RoadAmerica_day_cut.txt",
        "orbits_mock_session.txt", "pit-patterns.txt", "first-seen-in-lane.txt", "out-lap-to-the-flag.txt"}) {
    Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/") + QString::fromLatin1(file))));
    ExpectRowsAreTheCarsStints(AnalysisRows(), file);
  }
  ResetModelGlobals();
}

// Car 13 of this race went into the lane under red on lap 32 (its stint ended there, 1,378.393 s
// long) and stopped on lap 33: that stop's stint is the one from the red visit's exit, 144.343 s
// and one lap, not the 1,726.416 s and 13 laps back to the stop before the red.
TEST(PitStopStints, AStopAfterARedVisitCountsFromTheVisit) {
  Replay(RedFlagRaceLog());
  const std::vector<StopRow> rows = AnalysisRows();
  ExpectRowsAreTheCarsStints(rows, "generated race");
  std::map<int, std::pair<double, int>> car13;
  for (const StopRow& row : rows)
    if (row.car == u"13") car13[row.lap] = {row.stintTime, row.lsp};
  EXPECT_NEAR(car13[32].first, 1378.393, 0.0005);
  EXPECT_EQ(car13[32].second, 12);
  EXPECT_NEAR(car13[33].first, 144.343, 0.0005);
  EXPECT_EQ(car13[33].second, 1);
  ResetModelGlobals();
}

// Car 11 is first seen at its pit entry before its first lap and named after it: that stop's stint
// (317.6 s) is the named driver's and drove no lap; the stop on lap 3 counts the laps 1 to 3 of the
// stint from the first visit's exit (370 s), the first lap with it.
TEST(PitStopStints, AStopBeforeTheFirstLapDroveNoLapAndNamesItsDriver) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/first-seen-in-lane.txt"))));
  std::map<int, StopRow> car11;
  for (const StopRow& row : AnalysisRows())
    if (row.car == u"11") car11[row.lap] = row;
  ASSERT_EQ(car11.size(), 2u);
  EXPECT_EQ(car11[1].driver, "Ann Arlt");
  EXPECT_NEAR(car11[1].stintTime, 317.6, 0.0005);
  EXPECT_EQ(car11[1].lsp, 0);
  EXPECT_EQ(car11[3].driver, "Ann Arlt");
  EXPECT_NEAR(car11[3].stintTime, 370.0, 0.0005);
  EXPECT_EQ(car11[3].lsp, 3);
  ResetModelGlobals();
}

// Without pit lines: car 8's lap 5 (400 s) is its stop, and the out lap after it (101.2 s) ends after
// the chequer, which came out at 880 s. The exit its lap times place (903.3 - 100.5 s, the car's usual
// lap) came before the flag: a stint started there took the flag, and the row at the flag is that
// stint, as the stint report lists it.
TEST(PitStopStints, AnOutLapToTheFlagIsTheLastStint) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/out-lap-to-the-flag.txt"))));
  const int32_t index = GetCompetitorIndex(CurrentSession(), QStringLiteral("8"), -1, false);
  ASSERT_GE(index, 0);
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
  ASSERT_EQ(car.Stints.Length(), 2);
  EXPECT_EQ(car.Stints[0].EndTime, 802100);
  EXPECT_EQ(car.Stints[1].StartTime, 802800);
  EXPECT_EQ(car.Stints[1].EndTime, 903300);
  EXPECT_EQ(car.Stints[1].StartLap, 6);
  std::map<int, StopRow> car8;
  for (const StopRow& row : AnalysisRows())
    if (row.car == u"8") car8[row.lap] = row;
  ASSERT_EQ(car8.size(), 2u);
  EXPECT_NEAR(car8[5].stintTime, 802.1, 0.0005);
  EXPECT_NEAR(car8[6].stintTime, 100.5, 0.0005);
  EXPECT_EQ(car8[6].lsp, 1);
  ResetModelGlobals();
}

// The pit-lane visits a car really made (session seconds), whatever lines of them the feed lost.
struct Visit {
  const char* car;
  double entry, exit;
};

// On every capture a car's stints never overlap each other nor its pit-lane time, and none runs
// past the session's clock; each stop's StintTime is the stint that ended there.
void ExpectStintsKeepOutOfTheLane(const std::vector<Visit>& visits, const char* source) {
  const Session& session = CurrentSession();
  const double perSecond = 1000.0 * TimeScaleOf(session.LiveSessionInfo);
  for (const TCompetitorInfo& car : session.LiveCompetitors) {
    for (int32_t k = 0; k < car.Stints.Length(); ++k) {
      const TStint& s = car.Stints[k];
      const int64_t end = s.EndTime > 0 ? s.EndTime : car.ElapsedTime;
      EXPECT_LE(double(end), session.LiveSessionInfo.ElapsedTime * perSecond)
          << source << " car " << car.RegNr.toStdString() << " stint " << k;
      if (k > 0) {
        EXPECT_GE(s.StartTime, car.Stints[k - 1].EndTime)
            << source << " car " << car.RegNr.toStdString() << " stint " << k;
      }
      for (const Visit& v : visits) {
        if (car.RegNr != QLatin1String(v.car)) continue;
        EXPECT_FALSE(double(s.StartTime) < v.exit * perSecond && double(end) > v.entry * perSecond)
            << source << " car " << v.car << " stint " << k << " (" << s.StartTime << " to " << end
            << ") over the visit " << v.entry << " to " << v.exit;
      }
    }
  }
  ExpectRowsAreTheCarsStints(AnalysisRows(), source);
}

// Car 5 loses the pit exit of its first stop (in at 300 s, out at 358 s, back at the line at 475 s
// after laps of 115 s and 110 s): that visit still ends one stint, and the next starts where its out
// lap's time places the exit (360 s) and ends at the next stop (660 s). Car 3 loses the pit entry of
// its second stop (last seen on track at 390 s, in at about 500 s, out at 618 s): its stint ends where
// it was last seen on track and the next starts at the exit. Car 8's stop has all its lines.
TEST(PitStopStints, AVisitWithALostPitLineKeepsTheStintsOutOfTheLane) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/lost-pit-lines.txt"))));
  ExpectStintsKeepOutOfTheLane({{"3", 221, 268}, {"3", 500, 618}, {"5", 300, 358}, {"5", 660, 718}, {"8", 300, 360}},
                               "lost-pit-lines");
  const std::map<QString, int32_t> stints{{"3", 3}, {"5", 3}, {"8", 2}};
  for (const auto& [number, count] : stints) {
    const int32_t index = GetCompetitorIndex(CurrentSession(), number, -1, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(CurrentSession().LiveCompetitors[index].Stints.Length(), count) << number.toStdString();
  }
  const int32_t five = GetCompetitorIndex(CurrentSession(), QStringLiteral("5"), -1, false);
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[five];
  EXPECT_EQ(car.Stints[1].StartTime, 360000);
  EXPECT_EQ(car.Stints[1].EndTime, 660000);
  const TCompetitorInfo& three =
      CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), QStringLiteral("3"), -1, false)];
  EXPECT_EQ(three.Stints[1].EndTime, 390000);
  EXPECT_EQ(three.Stints[2].StartTime, 618000);
  ResetModelGlobals();
}

// The feed's clock is set back an hour at 300 s while its session clock runs on: the stops after it
// (car 3 in at 470 s and 830 s, car 5 across the change at 290 s and at 650 s) are counted as the
// crossings show them, each ending its stint. The second feed's crossings come 0.757 s later: its
// session starts at 09:59:59.757 by them, where its clock records, in whole seconds, say 09:59:59;
// the start moves by the hour and keeps its fraction, so the stop across the change is as long.
TEST(PitStopStints, StopsFollowTheCrossingsWhenTheFeedClockGoesBack) {
  for (const char* file : {"pit-clock-set-back.txt", "clock-set-back-fraction.txt"}) {
    Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/") + QString::fromLatin1(file))));
    const std::vector<Visit> visits{
        {"3", 221, 268}, {"3", 470, 518}, {"3", 830, 878}, {"5", 290, 353}, {"5", 650, 708}};
    ExpectStintsKeepOutOfTheLane(visits, file);
    const double perSecond = 1000.0 * TimeScaleOf(CurrentSession().LiveSessionInfo);
    for (const QString& number : {QStringLiteral("3"), QStringLiteral("5")}) {
      const int32_t index = GetCompetitorIndex(CurrentSession(), number, -1, false);
      ASSERT_GE(index, 0) << file;
      const TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
      std::vector<const Visit*> own;
      for (const Visit& v : visits)
        if (number == QLatin1String(v.car)) own.push_back(&v);
      ASSERT_EQ(car.PitStopTimes.Length(), int32_t(own.size())) << file << " car " << number.toStdString();
      ASSERT_EQ(car.Stints.Length(), int32_t(own.size()) + 1) << file << " car " << number.toStdString();
      for (size_t k = 0; k < own.size(); ++k) {
        const TSectionTimes& stop = car.PitStopTimes[int32_t(k)];
        EXPECT_NEAR(stop.SectionTime / perSecond, own[k]->exit - own[k]->entry, 0.0005)
            << file << " car " << number.toStdString() << " stop " << k;
        EXPECT_NEAR(stop.ElapsedTime / perSecond, own[k]->exit, 0.0005) << file << " car " << number.toStdString();
        EXPECT_NEAR(car.Stints[int32_t(k)].EndTime / perSecond, own[k]->entry, 0.0005) << file;
      }
    }
  }
  ResetModelGlobals();
}

// Pit entries the feed lost: car 3's with its lane lap line (out at 660.4 s, last seen on track at
// 361.5 s) and car 8's drive-through (only its exit, at 508.6 s, 20 s after it was due back at its lap
// line, which it passed in the lane). Each visit is a stop on the
// lap the car went from view in, with its exit, the stint that ended where the car was last seen on
// track, and no lane time. Car 9's exit line also reads it on track, 4.3 s after each lap line (once
// with that lap line lost): no stop. Car 12's stop has all its lines.
TEST(PitStopStints, AVisitWhoseEntryWasLostIsAStopWithoutLaneTime) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/lost-pit-entries.txt"))));
  ExpectStintsKeepOutOfTheLane({{"3", 470, 660.4}, {"8", 452, 508.6}, {"12", 330, 365}}, "lost-pit-entries");
  PitStopAnalysis analysis{CurrentSession()};
  analysis.options.showAll = true;
  analysis.RefreshPitStops();
  ASSERT_TRUE(analysis.HasTable());
  SqliteStatement st(analysis.Table()->Database(),
                     QStringLiteral("SELECT Car, Lap, PitLane, InLap, ElapsedTime, StintTime FROM ") +
                         analysis.Table()->QualifiedName() + QStringLiteral(" ORDER BY ElapsedTime"));
  // Car, lap, lane time (-1: an empty cell, the in-lap's too), exit, stint.
  struct Row {
    std::string car;
    int lap;
    double lane, exit, stint;
  };
  std::vector<Row> rows;
  while (st.Step()) {
    EXPECT_EQ(st.IsNull(2), st.IsNull(3)) << st.Text(0).toStdString();
    rows.push_back({st.Text(0).toStdString(), st.Int32(1), st.IsNull(2) ? -1.0 : st.Double(2), st.Double(4),
                    std::round(st.Double(5) * 1000.0) / 1000.0});
  }
  const std::vector<Row> want{{"12", 3, 35.0, 365.0, 330.0}, {"8", 4, -1, 508.6, 366.3}, {"3", 4, -1, 660.4, 361.5}};
  ASSERT_EQ(rows.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(rows[k].car, want[k].car);
    EXPECT_EQ(rows[k].lap, want[k].lap) << want[k].car;
    EXPECT_NEAR(rows[k].lane, want[k].lane, 0.0005) << want[k].car;
    EXPECT_NEAR(rows[k].exit, want[k].exit, 0.0005) << want[k].car;
    EXPECT_NEAR(rows[k].stint, want[k].stint, 0.0005) << want[k].car;
  }
  const int32_t nine = GetCompetitorIndex(CurrentSession(), QStringLiteral("9"), -1, false);
  ASSERT_GE(nine, 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors[nine].PitStops, 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors[nine].Stints.Length(), 1);
  ResetModelGlobals();
}

// The feed's first dated record (car 5's pit exit, 20.5 s in) comes after its clock gave the start
// and car 3's first stint: every stint's time of day is on 27 January 2009 (day 39840), the one taken
// before the date as the one taken with it.
TEST(PitStopStints, StintTimesTakenBeforeTheDateTakeIt) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/date-after-start.txt"))));
  const double start = 39840.0 + (9 * 3600 + 59 * 60 + 59) / 86400.0;
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    ASSERT_EQ(car.Stints.Length(), 1) << car.RegNr.toStdString();
    EXPECT_NEAR(car.Stints[0].StartTOD, start, 1e-8) << car.RegNr.toStdString();
  }
  ResetModelGlobals();
}

// Car 5's entry record is lost: its name comes first in a $COMP, its entry again later. Naming a car
// that has not driven is no driver change: every car drives one stint from the start.
TEST(PitStopStints, ACarNamedBeforeItsEntryDrivesOneStint) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/entry-named-by-comp.txt"))));
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    ASSERT_EQ(car.Stints.Length(), 1) << car.RegNr.toStdString();
    EXPECT_EQ(car.Stints[0].StartTime, 0) << car.RegNr.toStdString();
    EXPECT_EQ(car.Stints[0].DriverName, car.Driver) << car.RegNr.toStdString();
  }
  ResetModelGlobals();
}

}  // namespace
