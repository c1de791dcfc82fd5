// A small race written by hand (tests/data/csv/imported-field.csv: four cars in three classes, the
// LMP2 and GT leaders behind the overall leader, back-to-back stops, an in-lap over an hour) imported
// at time scale 2 as a new user imports it: no session type in the file's name, none given.

#include <gtest/gtest.h>

#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/CsvExport.h"
#include "store/CsvImport.h"
#include "store/CsvTestSupport.h"
#include "utils/TextRoutines.h"
#include "common/TestSupport.h"

namespace {

const QString kFile = QStringLiteral("csv/imported-field.csv");

class ImportedRaceFile : public testing::Test {
 protected:
  void Import(CsvImporter& importer) {
    CurrentSession().LiveSessionInfo.TimeScale = 2;
    ASSERT_TRUE(importer.ProcessUnicode(testsupport::DataFile(kFile)));
    ASSERT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
    importer.ApplyImport();
  }
  static const TCompetitorInfo& Car(const QString& number) {
    return CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), number, -1, false));
  }
  static int64_t Ms(double seconds) { return Round(seconds * 1000.0 * 2); }

  csvtest::CleanSession session_;
  ScopedDecimalSeparator dot_{u'.'};
};

TEST_F(ImportedRaceFile, StintsOfACarAddUpToItsLaps) {
  CsvImporter importer{CurrentSession()};
  Import(importer);
  struct Want {
    const char* car;
    int32_t laps;
    // Each stint: driver, first and last lap, start and end in seconds.
    struct Stint {
      const char* driver;
      int32_t startLap, endLap;
      double start, end;
    };
    std::vector<Stint> stints;
  };
  // Stints end at the pit entry (the lap line plus IL) and start at the pit exit (the lap's end less
  // OL); the last one ends at the car's last lap.
  const Want wants[] = {
      {"1", 8, {{"Ann Arlt", 0, 5, 0, 498.5}, {"Ben Brod", 6, 8, 593.5, 855.0}}},
      {"22", 7, {{"Bob Bell", 0, 3, 0, 299.1}, {"Cid Cole", 4, 4, 358.1, 458.1}, {"Dan Dorn", 5, 7, 498.1, 788.6}}},
      {"91", 6, {{"Hal Hood", 0, 4, 0, 4239.5}, {"Hal Hood", 5, 6, 4319.5, 4528.5}}},
      {"92", 7, {{"Fay Fink", 0, 4, 0, 426.5}, {"Gus Gray", 5, 7, 521.5, 832.8}}},
  };
  for (const Want& want : wants) {
    SCOPED_TRACE(want.car);
    const TCompetitorInfo& car = Car(QString::fromLatin1(want.car));
    EXPECT_EQ(car.Laps, want.laps);
    ASSERT_EQ(car.Stints.Length(), int32_t(want.stints.size()));
    int32_t laps = 0;
    for (size_t k = 0; k < want.stints.size(); ++k) {
      const TStint& stint = car.Stints[int32_t(k)];
      EXPECT_EQ(stint.DriverName, QString::fromLatin1(want.stints[k].driver)) << k;
      EXPECT_EQ(stint.StartLap, want.stints[k].startLap) << k;
      EXPECT_EQ(stint.EndLap, want.stints[k].endLap) << k;
      EXPECT_EQ(stint.StartTime, Ms(want.stints[k].start)) << k;
      EXPECT_EQ(stint.EndTime, Ms(want.stints[k].end)) << k;
      // Lap 0, the start, is no lap of the stint.
      laps += stint.EndLap - std::max(stint.StartLap, 1) + 1;
    }
    EXPECT_EQ(laps, want.laps);
  }

  // The stored rows the drive times read end where the model's stints end, the last one included
  // (car 1's ends on track, the others' too; every row closed).
  SqliteStatement rows(*SessionDb().TnSDatabase,
                       QStringLiteral("SELECT Number, EndLap, EndTime FROM Stints WHERE SessionCode = ?1 "
                                      "ORDER BY Number, StartLap"));
  rows.BindText(1, CurrentSession().LiveSessionInfo.SessionCode);
  QStringList stored;
  while (rows.Step()) stored << QStringLiteral("%1:%2@%3").arg(rows.Text(0)).arg(rows.Int32(1)).arg(rows.Int64(2) / 2);
  EXPECT_EQ(stored.join(u' ').toStdString(),
            "1:5@498500 1:8@855000 22:3@299100 22:4@458100 22:7@788600 91:4@4239500 91:6@4528500 92:4@426500 "
            "92:7@832800");
}

// tests/data/csv/retired-field.csv: car 8 stops on track after lap 6, car 20 in the pit lane on lap
// 14, hours before the flag; the others take it.
TEST_F(ImportedRaceFile, CarsThatStoppedRunningAreRetiredAndTheirStintsEndWithTheirLastLap) {
  csvtest::ImportRetiredField();
  struct Want {
    const char* car;
    const char* status;
    int32_t endLap;
    double end;
  };
  const Want wants[] = {{"7", "Active", 31, 88058.452},
                        {"31", "Active", 30, 91237.205},
                        {"92", "Active", 29, 91687.095},
                        {"20", "Retired", 14, 43098.385},  // its pit entry on its last lap, never left
                        {"8", "Retired", 6, 18007.377}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.car);
    const TCompetitorInfo& car = Car(QString::fromLatin1(w.car));
    EXPECT_EQ(car.Status, QString::fromLatin1(w.status));
    EXPECT_EQ(car.Stints.Last().EndLap, w.endLap);
    EXPECT_EQ(car.Stints.Last().EndTime, Ms(w.end));
  }
  // The stored stints carry the places the laps gave, as the drive times read them.
  SqliteStatement rows(*SessionDb().TnSDatabase,
                       QStringLiteral("SELECT Number, StartLap, StartRank, EndRank FROM Stints WHERE SessionCode = ?1 "
                                      "AND Number IN ('31', '92') ORDER BY Number, StartLap"));
  rows.BindText(1, CurrentSession().LiveSessionInfo.SessionCode);
  QStringList stored;
  while (rows.Step())
    stored << QStringLiteral("%1:%2 %3-%4").arg(rows.Text(0)).arg(rows.Int32(1)).arg(rows.Int32(2)).arg(rows.Int32(3));
  EXPECT_EQ(stored.join(u' ').toStdString(), "31:0 3-2 31:13 2-2 92:0 5-4 92:15 3-3");
}

TEST_F(ImportedRaceFile, ARaceIsRankedByLapsWithoutATypeGiven) {
  // The program starts on a session no feed has named yet.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("U");
  CurrentSession().LiveSessionInfo.RunName = QStringLiteral("Unknown");
  // A check run answers every question with its default: the type the rows show.
  QString offered;
  CsvImporter importer{CurrentSession()};
  importer.Host.AskSessionType = [&offered](const QString& current) {
    offered = current;
    return current;
  };
  Import(importer);
  EXPECT_EQ(offered, "R");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Race");
  // By laps: car 1 wins although car 22 ran the best lap; car 92 leads GT on laps, not on time.
  const struct {
    const char* car;
    int32_t rank, classRank;
  } wants[] = {{"1", 1, 1}, {"22", 2, 1}, {"92", 3, 1}, {"91", 4, 2}};
  for (const auto& want : wants) {
    EXPECT_EQ(Car(QString::fromLatin1(want.car)).Rank, want.rank) << want.car;
    EXPECT_EQ(Car(QString::fromLatin1(want.car)).ClassRank, want.classRank) << want.car;
  }
  EXPECT_LT(Car("22").FastTime, Car("1").FastTime);
}

TEST_F(ImportedRaceFile, TheTypeGivenStillDecides) {
  CsvImporter importer{CurrentSession()};
  importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("P"); };
  Import(importer);
  EXPECT_EQ(importer.RowsSessionType, "R");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "P");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice");
}

TEST(CsvSessionType, WhatTheRowsShow) {
  ScopedDecimalSeparator dot{u'.'};
  const QString header =
      QStringLiteral("\"Car\",\"Class\",\"Driver\",\"Lap\",\"Lap Time\",\"Session Time\",\"Flag\",\"Location\"");
  auto row = [](const char* car, int lap, const char* lapTime, const char* sessionTime) {
    return QStringLiteral("\"%1\",\"A\",\"D\",%2,\"%3\",\"%4\",\"Green\",\"Track\"")
        .arg(QString::fromLatin1(car))
        .arg(lap)
        .arg(QString::fromLatin1(lapTime), QString::fromLatin1(sessionTime));
  };
  struct Case {
    const char* what;
    QStringList rows;
    const char* want;
  };
  const Case cases[] = {
      {"every car from the one start, 25 minutes",
       {row("1", 1, "2:00.000", "2:00.000"), row("2", 1, "2:04.500", "2:04.500"), row("1", 2, "23:00.000", "25:00.000"),
        row("2", 2, "21:00.000", "23:04.500")},
       "R"},
      {"a field crossing the line over half a minute",
       {row("1", 1, "2:00.000", "2:00.000"), row("2", 1, "2:04.500", "2:34.500"),
        row("1", 2, "23:00.000", "25:00.000")},
       "R"},
      {"a car out of the pits after the first came round",
       {row("1", 1, "2:00.000", "2:00.000"), row("2", 1, "2:04.500", "4:05.000"),
        row("1", 2, "23:00.000", "25:00.000")},
       ""},
      {"a car whose first row is lap 2",
       {row("1", 1, "2:00.000", "2:00.000"), row("2", 2, "2:04.500", "2:04.500"),
        row("1", 2, "23:00.000", "25:00.000")},
       ""},
      {"too short for a race", {row("1", 1, "2:00.000", "2:00.000"), row("2", 1, "2:04.500", "2:04.500")}, ""},
      {"lap numbers counted again",
       {row("1", 1, "2:00.000", "2:00.000"), row("2", 1, "2:04.500", "2:04.500"), row("1", 2, "23:00.000", "1:00.000"),
        row("2", 2, "21:00.000", "23:04.500")},
       ""},
      {"one car alone", {row("1", 1, "2:00.000", "2:00.000"), row("1", 2, "23:00.000", "25:00.000")}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionTypeOfCsvRows(QStringList{header} + c.rows), c.want) << c.what;
}

TEST_F(ImportedRaceFile, TrapSpeedsReadBackAsTheFileGivesThem) {
  CsvImporter importer{CurrentSession()};
  Import(importer);
  const int32_t trap = FindSection(CurrentSession(), QStringLiteral("SP1"));
  ASSERT_GE(trap, 0);
  const TSectionData& section = CurrentSession().TrackData.Sections[trap];
  const QStringList lines = LoadSessionCsvLines(testsupport::DataFile(kFile));
  const qsizetype column = SessionCsvFixedColumns().size() + 2;  // S1, S2, then SP1
  int checked = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList fields = lines[i].split(u',');
    const QString number = fields[0].mid(1, fields[0].size() - 2);
    const TSectionTimes& entry = Car(number).LapTimes.at(fields[3].toInt()).SectionTimes.at(trap);
    const double mph = section.Length / (double(entry.SectionTime) / 2 / 3600000.0);
    EXPECT_EQ(FormatFixed(mph, 3, u'.'), fields[column]) << lines[i].toStdString();
    ++checked;
  }
  EXPECT_EQ(checked, 28);
  // The file's own export writes them as they came.
  const QByteArray exported = SessionCsvBytes(CurrentSession());
  EXPECT_TRUE(exported.contains(",317.800,")) << exported.toStdString();
  EXPECT_TRUE(exported.contains(",315.200,"));
  // A trap is passed at a point of the lap: the crossings after it stay at their session times.
  const TLapTimes& lap = Car("1").LapTimes.at(5);
  EXPECT_EQ(lap.SectionTimes.at(trap).ElapsedTime, Ms(533.5));
  EXPECT_EQ(lap.SectionTimes.at(FindSection(CurrentSession(), QStringLiteral("IL"))).ElapsedTime, Ms(533.5 + 95.0));
}

}  // namespace
