// One small race imported from lap files that carry less than sectors: lap times only, a first
// sector only, a first sector with the pit-lane columns. Each pit lap ends a stint and its out lap
// starts the next with the lap's driver, so every driver has his drive time.

#include <gtest/gtest.h>

#include <QSet>

#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/CsvImport.h"
#include "store/CsvTestSupport.h"

namespace {

constexpr int64_t kScale = 3;

// One lap of the field: the S1, IL and OL values only where the file has such columns.
struct Row {
  const char* car;
  const char* cls;
  const char* driver;
  int lap;
  const char* lapTime;
  const char* sessionTime;
  const char* location;
  const char* s1;
  const char* il;  // lap line to the pit entry, on an in-lap
  const char* ol;  // pit exit to the lap line, on an out-lap
};

// Car 7 stops once (Ann, then Ben); car 31 twice, the second stop ending a one-lap stint (Cy, Di,
// Ed).
const Row kField[] = {
    {"7", "HYPER", "Ann", 1, "1:40.000", "1:40.000", "Track", "30.000", "", ""},
    {"31", "LMP2", "Cy", 1, "1:45.000", "1:45.000", "Track", "31.000", "", ""},
    {"31", "LMP2", "Cy", 2, "1:46.000", "3:31.000", "Track", "31.500", "", ""},
    {"7", "HYPER", "Ann", 2, "1:52.000", "3:32.000", "Pit", "30.500", "1:40.000", ""},
    {"31", "LMP2", "Cy", 3, "1:58.000", "5:29.000", "Pit", "31.200", "1:44.000", ""},
    {"7", "HYPER", "Ben", 3, "2:30.000", "6:02.000", "Track", "1:10.000", "", "1:30.000"},
    {"7", "HYPER", "Ben", 4, "1:41.000", "7:43.000", "Track", "30.100", "", ""},
    {"31", "LMP2", "Di", 4, "2:40.000", "8:09.000", "Track", "1:20.000", "", "1:35.000"},
    {"7", "HYPER", "Ben", 5, "1:42.000", "9:25.000", "Track", "30.200", "", ""},
    {"31", "LMP2", "Di", 5, "2:00.000", "10:09.000", "Pit", "31.800", "1:46.000", ""},
    {"31", "LMP2", "Ed", 6, "2:45.000", "12:54.000", "Track", "1:25.000", "", "1:38.000"},
};

enum class Columns { LapTimesOnly, FirstSector, FirstSectorAndPitLane };

QStringList FieldLines(Columns columns) {
  QString header = QStringLiteral(R"("Car","Class","Driver","Lap","Lap Time","Session Time","Flag","Location")");
  if (columns != Columns::LapTimesOnly) header += QStringLiteral(R"(,"S1")");
  if (columns == Columns::FirstSectorAndPitLane) header += QStringLiteral(R"(,"IL","OL")");
  QStringList lines{header};
  for (const Row& r : kField) {
    QString line = QStringLiteral(R"("%1","%2","%3",%4,"%5","%6","Green","%7")")
                       .arg(QLatin1String(r.car), QLatin1String(r.cls), QLatin1String(r.driver))
                       .arg(r.lap)
                       .arg(QLatin1String(r.lapTime), QLatin1String(r.sessionTime), QLatin1String(r.location));
    if (columns != Columns::LapTimesOnly) line += u',' + QLatin1String(r.s1);
    if (columns == Columns::FirstSectorAndPitLane) line += u',' + QLatin1String(r.il) + u',' + QLatin1String(r.ol);
    lines << line;
  }
  return lines;
}

const TCompetitorInfo& Car(const char* number) {
  return CurrentSession().LiveCompetitors.at(
      GetCompetitorIndex(CurrentSession(), QString::fromLatin1(number), -1, false));
}

// The drivers of a car's Stints rows, which the drive times add up.
QSet<QString> DriversDriving(const char* number) {
  SqliteStatement st(*SessionDb().TnSDatabase,
                     QStringLiteral("SELECT DriverName FROM Stints WHERE SessionCode = ?1 AND Number = ?2 AND "
                                    "EndTime > StartTime"));
  st.BindText(1, CurrentSession().LiveSessionInfo.SessionCode);
  st.BindText(2, QString::fromLatin1(number));
  QSet<QString> drivers;
  while (st.Step()) drivers.insert(st.Text(0));
  return drivers;
}

TEST(CsvLapTimesOnly, EveryPitLapEndsAStintAndEveryDriverDrives) {
  struct Case {
    Columns columns;
    const char* name;
  };
  for (const Case& c : {Case{Columns::LapTimesOnly, "lap times only"}, Case{Columns::FirstSector, "S1 only"},
                        Case{Columns::FirstSectorAndPitLane, "S1, IL and OL"}}) {
    SCOPED_TRACE(c.name);
    csvtest::CleanSession session;
    ScopedDecimalSeparator dot{u'.'};
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    CsvImporter importer{CurrentSession()};
    importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
    ASSERT_TRUE(importer.ProcessLines(FieldLines(c.columns)));
    ASSERT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
    importer.ApplyImport();
    // Without IL and OL the stints' times are estimates, and the reports say so.
    EXPECT_EQ(CurrentSession().PitTimesEstimated, c.columns != Columns::FirstSectorAndPitLane);

    const struct {
      const char* car;
      int pitLaps;
      QStringList drivers;  // stint by stint
    } wants[] = {{"7", 1, {"Ann", "Ben"}}, {"31", 2, {"Cy", "Di", "Ed"}}};
    for (const auto& want : wants) {
      SCOPED_TRACE(want.car);
      const TCompetitorInfo& car = Car(want.car);
      EXPECT_EQ(car.PitStops, want.pitLaps);
      ASSERT_EQ(car.Stints.Length(), want.pitLaps + 1);
      QStringList drivers;
      for (const TStint& stint : car.Stints) drivers << stint.DriverName;
      EXPECT_EQ(drivers, want.drivers);
      // Each stop has its pit entry and exit, the exit later.
      for (const TSectionTimes& stop : car.PitStopTimes) {
        EXPECT_GT(stop.StartTOD, 0) << "lap " << stop.Lap;
        EXPECT_GT(stop.SectionTime, 0) << "lap " << stop.Lap;
        EXPECT_EQ(stop.ElapsedTime, stop.StartTOD + stop.SectionTime) << "lap " << stop.Lap;
      }
      EXPECT_EQ(DriversDriving(want.car), QSet<QString>(want.drivers.begin(), want.drivers.end()));
    }
  }
}

// Without sections a stop runs from the in-lap's crossing to the out-lap's crossing less the car's
// usual lap (the median of its green laps on track before the stop, out laps aside); so does a stop
// of a file with a first sector only, whose end is far past the pit exit.
TEST(CsvLapTimesOnly, AStopWithoutSectionsHoldsWhatTheOutLapLost) {
  for (const Columns columns : {Columns::LapTimesOnly, Columns::FirstSector}) {
    SCOPED_TRACE(columns == Columns::LapTimesOnly ? "lap times only" : "S1 only");
    csvtest::CleanSession session;
    ScopedDecimalSeparator dot{u'.'};
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    CsvImporter importer{CurrentSession()};
    importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
    ASSERT_TRUE(importer.ProcessLines(FieldLines(columns)));
    importer.ApplyImport();
    const auto ms = [](int64_t seconds) { return seconds * 1000 * kScale; };
    const struct {
      const char* car;
      int index;
      int64_t entry, exit;
    } wants[] = {
        {"7", 0, 212, 362 - 100},   // usual lap: lap 1
        {"31", 0, 329, 489 - 106},  // laps 1 and 2: the median is the upper one
        {"31", 1, 609, 774 - 106},  // lap 4, an out lap, is no usual lap
    };
    for (const auto& want : wants) {
      SCOPED_TRACE(testing::Message() << want.car << " stop " << want.index);
      const TCompetitorInfo& car = Car(want.car);
      ASSERT_GT(car.PitStopTimes.Length(), want.index);
      const TSectionTimes& stop = car.PitStopTimes[want.index];
      EXPECT_EQ(stop.StartTOD, ms(want.entry));
      EXPECT_EQ(stop.ElapsedTime, ms(want.exit));
    }
  }
}

}  // namespace
