// Pit windows and the pit stop analysis over a small race written by hand
// (tests/data/csv/imported-field.csv: four cars in three classes, back-to-back stops of car 22, an
// in-lap of car 91 over an hour) and imported at time scale 2. The file gives no track length and no
// race length.

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "model/GridSettings.h"
#include "model/ModelSettings.h"
#include "pits/PitsFixture.h"
#include "pits/TfrmPitWindows.h"
#include "pits/core/PitStopAnalysis.h"
#include "store/CsvImport.h"
#include "store/CsvTestSupport.h"

namespace {

class ImportedRacePits : public testing::Test {
 protected:
  void SetUp() override {
    csvtest::ImportHandWrittenField();
    ShowSecondsWithThreeDigits();
  }

  static void ShowSecondsWithThreeDigits() {
    CurrentSettings().PitStopDigits = 3;
    CurrentSettings().MainOptions.ShowMinutes = false;
  }

  // The pit windows of the session, shown and filled.
  static TfrmPitWindows& ShownPitWindows(testsupport::PitsShell& shell) {
    TfrmPitWindows& pits = *static_cast<TfrmPitWindows*>(shell.windows.Form(QStringLiteral("TfrmPitWindows")));
    pits.resize(900, 300);
    pits.show();
    pits.UpdatePitStops();
    return pits;
  }

  csvtest::CleanSession session_;
};

// The analysis of every car's stops, filled once.
struct EveryStop : PitStopAnalysis {
  explicit EveryStop(int tag) : PitStopAnalysis(CurrentSession(), tag) {
    options.showAll = true;
    RefreshPitStops();
  }
};

// A field of the analysis's row of a car's stop: its text, a number with three decimals, "-" when
// unset, "no row" when the stop has none.
QString StopField(PitStopAnalysis& analysis, const char* car, int lap, const char* field) {
  SqliteStatement st(analysis.Table()->Database(), QStringLiteral("SELECT \"") + QString::fromLatin1(field) +
                                                       QStringLiteral("\" FROM ") + analysis.Table()->QualifiedName() +
                                                       QStringLiteral(" WHERE Car=? AND Lap=?"));
  st.BindText(1, QString::fromLatin1(car));
  st.BindInt32(2, lap);
  if (!st.Step()) return QStringLiteral("no row");
  if (st.IsNull(0)) return QStringLiteral("-");
  const SqliteValue v = st.Value(0);
  if (const auto* text = std::get_if<QString>(&v)) return *text;
  return QString::number(st.Double(0), 'f', 3);
}

TEST_F(ImportedRacePits, PitWindowsListEveryCarAndSayWhatTheyLack) {
  testsupport::PitsShell shell;
  TfrmPitWindows& pits = ShownPitWindows(shell);
  StringGrid& grid = pits.Grid();
  // Running order, each car with its stops newest first: lap (laps since the stop before) and lane
  // time; the total lane time; no fuel and no next stop without a track length and a race length.
  // The name is the car's driver at its last lap.
  const QStringList want[] = {
      {"1", "1", "Ben Brod", "1:35.000", "", "", "5(5)", "95.000", "", ""},
      {"2", "22", "Dan Dorn", "1:39.000", "", "", "4(1)", "40.000", "3(3)", "59.000"},
      {"3", "92", "Gus Gray", "1:35.000", "", "", "4(4)", "95.000", "", ""},
      {"4", "91", "Hal Hood", "1:20.000", "", "", "4(4)", "80.000", "", ""},
  };
  ASSERT_GE(grid.RowCount(), 5);
  for (int r = 1; r <= 4; ++r) {
    QStringList cells;
    for (int c = 0; c < 10; ++c) cells << (c < grid.ColCount() ? grid.Cells(c, r) : QString());
    EXPECT_EQ(cells.join(u'|').toStdString(), want[r - 1].join(u'|').toStdString()) << "row " << r;
  }
  EXPECT_EQ(pits.windowTitle(), "Pit Windows - no track length, no race length: Fuel and Next(#Rq) need it");
}

TEST_F(ImportedRacePits, PitStopAnalysisExitsInLapsAndDrivers) {
  EveryStop analysis(4);
  const auto value = [&analysis](const char* car, int lap, const char* field) {
    return StopField(analysis, car, lap, field);
  };
  struct Want {
    const char* car;
    int lap;
    const char* elapsed;  // the exit
    const char* lane;
    const char* out;  // entry + lane
    const char* inLap;
    const char* driver;    // before the stop
    const char* inDriver;  // after it
  };
  const Want wants[] = {
      {"1", 5, "593.500", "95.000", "593.500", "95.000", "Ann Arlt", "Ben Brod"},
      {"22", 3, "358.100", "59.000", "358.100", "96.000", "Bob Bell", "Cid Cole"},
      {"22", 4, "498.100", "40.000", "498.100", "130.000", "Cid Cole", "Dan Dorn"},
      {"91", 4, "4319.500", "80.000", "4319.500", "3910.000", "Hal Hood", "Hal Hood"},
      {"92", 4, "521.500", "95.000", "521.500", "100.000", "Fay Fink", "Gus Gray"},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(testing::Message() << "car " << w.car << " lap " << w.lap);
    EXPECT_EQ(value(w.car, w.lap, "ElapsedTime"), w.elapsed);
    EXPECT_EQ(value(w.car, w.lap, "PitLane"), w.lane);
    EXPECT_EQ(value(w.car, w.lap, "OutElapsedTime"), w.out);
    EXPECT_EQ(value(w.car, w.lap, "InLap"), w.inLap);
    EXPECT_EQ(value(w.car, w.lap, "Driver"), w.driver);
    EXPECT_EQ(value(w.car, w.lap, "InDriver"), w.inDriver);
  }
}

// The same field as the timing website gives it in a file of lap times only: the eight fixed columns
// of tests/data/csv/imported-field.csv, imported as a race at time scale 2.
class LapTimesOnlyRacePits : public ImportedRacePits {
 protected:
  void SetUp() override {
    CurrentSession().LiveSessionInfo.TimeScale = 2;
    QStringList lines;
    for (const QByteArray& line :
         testsupport::ReadFile(testsupport::DataFile(QStringLiteral("csv/imported-field.csv"))).split('\n'))
      if (!line.trimmed().isEmpty()) lines << QString::fromLatin1(line.trimmed()).section(u',', 0, 7);
    CsvImporter importer{CurrentSession()};
    importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
    ASSERT_TRUE(importer.ProcessLines(lines));
    ASSERT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
    importer.ApplyImport();
    ShowSecondsWithThreeDigits();
  }
};

// Each stop runs from its in-lap's crossing to the out-lap's crossing less the car's usual lap (the
// median of its green laps on track before the stop): the analysis has its session time, lane time
// and stint, and the pit windows its lane times.
TEST_F(LapTimesOnlyRacePits, EveryStopHasItsExitLaneAndStint) {
  EveryStop analysis(8);
  const struct {
    const char* car;
    int lap;
    const char* elapsed;  // the exit
    const char* lane;
    const char* stint;
  } wants[] = {
      {"1", 5, "552.900", "19.400", "533.500"},     // 653.5 less 100.6 (laps 1-4); in at 533.5
      {"22", 3, "365.100", "37.000", "328.100"},    // 468.1 less 103 (laps 1-2, the upper)
      {"22", 4, "485.100", "17.000", "103.000"},    // 588.1 less 103 (lap 3 a pit lap); in at 468.1
      {"91", 4, "4310.000", "40.500", "4269.500"},  // 4419.5 less 109.5 (laps 1-3); in on a yellow
      {"92", 4, "508.000", "41.500", "466.500"},    // 616.5 less 108.5 (laps 1-3)
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(testing::Message() << "car " << w.car << " lap " << w.lap);
    EXPECT_EQ(StopField(analysis, w.car, w.lap, "ElapsedTime"), w.elapsed);
    EXPECT_EQ(StopField(analysis, w.car, w.lap, "PitLane"), w.lane);
    EXPECT_EQ(StopField(analysis, w.car, w.lap, "StintTime"), w.stint);
  }

  testsupport::PitsShell shell;
  StringGrid& grid = ShownPitWindows(shell).Grid();
  const QStringList want[] = {
      {"1", "19.400", "5(5)", "19.400", "", ""},
      {"22", "54.000", "4(1)", "17.000", "3(3)", "37.000"},
      {"92", "41.500", "4(4)", "41.500", "", ""},
      {"91", "40.500", "4(4)", "40.500", "", ""},
  };
  ASSERT_GE(grid.RowCount(), 5);
  for (int r = 1; r <= 4; ++r) {
    QStringList cells;
    for (int c : {1, 3, 6, 7, 8, 9}) cells << (c < grid.ColCount() ? grid.Cells(c, r) : QString());
    EXPECT_EQ(cells.join(u'|').toStdString(), want[r - 1].join(u'|').toStdString()) << "row " << r;
  }
}

// The race past 24 hours of tests/data/csv/retired-field.csv at time scale 2: car 8 stops on track
// after lap 6, car 20 goes into the pit lane on lap 14 and never leaves it.
class RetiredRacePits : public ImportedRacePits {
 protected:
  void SetUp() override {
    csvtest::ImportRetiredField();
    ShowSecondsWithThreeDigits();
  }
};

TEST_F(RetiredRacePits, EveryStintHasItsRowAndAStopWithoutExitKeepsItsStintTime) {
  EveryStop analysis(5);
  const auto value = [&analysis](const char* car, int lap, const char* field) {
    return StopField(analysis, car, lap, field);
  };
  struct Want {
    const char* car;
    int lap;
    const char* stintTime;  // from the pit exit before (or the start) to the pit entry, or the last lap
    const char* lane;
    const char* lsp;
  };
  const Want wants[] = {
      {"20", 7, "21368.836", "420.000", "7.000"},
      {"20", 14, "21309.549", "-", "7.000"},    // its pit entry 43098.385 - exit 21788.836; never left the lane
      {"8", 6, "18007.377", "0.000", "6.000"},  // stopped on track: its stint to its last lap
      {"31", 12, "36314.686", "420.000", "12.000"},
      {"31", 30, "54502.519", "0.000", "18.000"},  // the flag: 91237.205 - exit 36734.686
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(testing::Message() << "car " << w.car << " lap " << w.lap);
    EXPECT_EQ(value(w.car, w.lap, "StintTime"), w.stintTime);
    EXPECT_EQ(value(w.car, w.lap, "PitLane"), w.lane);
    EXPECT_EQ(value(w.car, w.lap, "LSP"), w.lsp);
  }
}

TEST_F(RetiredRacePits, PitWindowsLeaveTheLaneTimeOfAStopNeverLeftEmpty) {
  testsupport::PitsShell shell;
  StringGrid& grid = ShownPitWindows(shell).Grid();
  int row = -1;
  for (int r = 1; r < grid.RowCount(); ++r)
    if (grid.Cells(1, r) == u"20") row = r;
  ASSERT_GT(row, 0);
  QStringList stops;
  for (int c = 6; c < 10 && c < grid.ColCount(); ++c) stops << grid.Cells(c, row);
  EXPECT_EQ(stops.join(u'|').toStdString(), "14(7)||7(7)|420.000");
}

// A stop never left has its pit entry's session time; its time of day, like every stop's, is the
// session's start plus the session time, and none while the session has no start.
TEST_F(RetiredRacePits, AStopNeverLeftHappenedAtItsPitEntry) {
  PitStopAnalysis analysis(CurrentSession(), 6);
  analysis.options.showAll = true;
  const auto value = [&analysis](const char* car, int lap, const char* field) {
    return StopField(analysis, car, lap, field);
  };
  analysis.RefreshPitStops();
  EXPECT_EQ(value("20", 14, "ElapsedTime"), "43098.385");
  EXPECT_EQ(value("20", 14, "OutElapsedTime"), "-");
  EXPECT_EQ(value("20", 14, "TOD"), "-");
  EXPECT_EQ(value("31", 12, "TOD"), "-");
  EXPECT_EQ(value("31", 30, "TOD"), "-");

  // Started at 13:00:00 (time scale 2): the stop's lap ended at 10:08:14.686 of the session.
  CurrentSession().LiveSessionInfo.StartTime = 13 * 3600 * 1000 * 2;
  analysis.Drop();
  analysis.RefreshPitStops();
  EXPECT_EQ(value("20", 14, "TOD"), QString::number(13 * 3600 + 43098.385 - 86400, 'f', 3));
  EXPECT_EQ(value("31", 12, "TOD"), QString::number(13 * 3600 + 36494.686, 'f', 3));
  // The flag's row: the car's last lap at 25:20:37.205.
  EXPECT_EQ(value("31", 30, "TOD"), QString::number(13 * 3600 + 91237.205 - 86400, 'f', 3));
}

// Stops are numbered by their place in the car's list from 0; the row of the stint to the flag takes
// the number after the car's last stop.
TEST_F(RetiredRacePits, StopsNumberFromZeroAndTheFlagsRowNextToThem) {
  EveryStop analysis(7);
  const struct {
    const char* car;
    int lap;
    const char* stop;
  } wants[] = {{"7", 9, "0.000"}, {"7", 20, "1.000"}, {"7", 31, "2.000"}, {"20", 7, "0.000"}, {"20", 14, "1.000"}};
  for (const auto& w : wants) EXPECT_EQ(StopField(analysis, w.car, w.lap, "Stop"), w.stop) << w.car << " " << w.lap;
}

}  // namespace
