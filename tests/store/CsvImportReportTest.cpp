#include <gtest/gtest.h>

#include "CsvTestSupport.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/CsvImport.h"

// What Process File tells about a file with bad and repeated rows: each refused row with its line
// and cause, every other row imported once.

using namespace csvtest;

namespace {

const QString kHeader = QStringLiteral(
    "\"Car\",\"Class\",\"Driver\",\"Lap\",\"Lap Time\",\"Session Time\",\"Flag\",\"Location\",\"S1\",\"S2\"");

QString Row(const char* car, int lap, const char* lapTime, const char* sessionTime, const char* location = "Track") {
  return QStringLiteral("\"%1\",\"GT\",\"Ann\",%2,\"%3\",\"%4\",\"Green\",\"%5\",25.000,35.000")
      .arg(QLatin1String(car))
      .arg(lap)
      .arg(QLatin1String(lapTime), QLatin1String(sessionTime), QLatin1String(location));
}

int64_t Count(const QString& sql) {
  SqliteStatement st(*SessionDb().TnSDatabase, sql);
  st.Step();
  return st.Int64(0);
}

}  // namespace

TEST(CsvImportReport, BadRowsAreRefusedWithTheirLineRepeatsSkippedTheRestImported) {
  CleanSession session;
  ScopedDecimalSeparator point(u'.');
  struct Case {
    QString row;
    const char* problem;  // nullptr: imported
  };
  const Case cases[] = {
      {Row("9", 1, "1:00.000", "1:00.000"), nullptr},
      {Row("9", 2, "99999:99.999", "2:10.000"), "the lap time \"99999:99.999\" does not fit in 32 bits"},
      {Row("9", 2, "-1:00.000", "2:10.000"), "the lap time \"-1:00.000\" is negative"},
      {Row("9", 2, "1:x", "2:10.000"), "the lap time \"1:x\" is not a time"},
      {Row("9", 2, "::", "2:10.000"), "the lap time \"::\" is not a time"},
      {Row("9", 2, "1:2:3:4", "2:10.000"), "the lap time \"1:2:3:4\" is not a time"},
      {Row("9", 2, "1:10.000", "9999999:00.000"), "the session time \"9999999:00.000\" does not fit in 32 bits"},
      {Row("9", 2, "1:10.000", "2:10.000", "Pit In"), nullptr},
      {Row("8", 1, "1:02.000", "1:02.000"), nullptr},
      {Row("9", 3, "1:20.000", "3:30.000"), nullptr},
  };
  QStringList lines{kHeader};
  QStringList expected;
  for (const Case& c : cases) {
    lines << c.row;
    if (c.problem) expected << QStringLiteral("Line %1: %2").arg(lines.size()).arg(QLatin1String(c.problem));
  }
  // The pit lap and the first lap again, as a file pasted twice has them.
  lines << cases[7].row << cases[0].row;

  CsvImporter importer{CurrentSession()};
  QStringList memo;
  importer.Host.Output = [&memo](const QString& line) { memo << line; };
  ASSERT_TRUE(importer.ProcessLines(lines));
  EXPECT_EQ(importer.Problems, expected);
  EXPECT_EQ(importer.Repeats, QStringList({"Line 12: a repeat of line 9", "Line 13: a repeat of line 2"}));
  EXPECT_EQ(importer.RowsRead, 12);
  EXPECT_EQ(importer.RowsRefused, 6);
  EXPECT_EQ(importer.RowsRepeated, 2);
  EXPECT_EQ(importer.RowsImported, 4);
  EXPECT_TRUE(memo.contains("12 rows read, 6 refused, 2 repeated; 4 laps imported.")) << memo.join('\n').toStdString();
  for (const QString& problem : expected) EXPECT_TRUE(memo.contains(problem)) << problem.toStdString();

  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "9", -1, false));
  EXPECT_EQ(car.Laps, 3);
  EXPECT_EQ(car.LapTimes.at(2).LapTime, 70000);
  EXPECT_EQ(car.PitStops, 1);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog"), 4);

  // Apply counts the pit stop once too.
  importer.ApplyImport();
  EXPECT_EQ(CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "9", -1, false)).PitStops, 1);
}

// A row that fails on the way (here the database refuses its car's stint) is reported with its line
// and the failure's text; the rows before and after it, of that car too, are imported.
TEST(CsvImportReport, RowThatRaisesIsReportedWithItsLineAndTheRestImported) {
  CleanSession session;
  ScopedDecimalSeparator point(u'.');
  SessionDb().TnSDatabase->Exec(
      QStringLiteral("CREATE TEMP TRIGGER refuse_car BEFORE INSERT ON main.Stints "
                     "WHEN NEW.Number = '13' BEGIN SELECT RAISE(ABORT, 'car 13 is barred'); END"));
  const QStringList lines{kHeader, Row("8", 1, "1:02.000", "1:02.000"), Row("13", 1, "1:05.000", "1:05.000"),
                          Row("8", 2, "1:01.000", "2:03.000"), Row("13", 2, "1:04.000", "2:09.000")};
  CsvImporter importer{CurrentSession()};
  QStringList memo;
  importer.Host.Output = [&memo](const QString& line) { memo << line; };
  ASSERT_TRUE(importer.ProcessLines(lines));
  // The car's last stint, closed at the end of the file, is refused as well, and told.
  ASSERT_EQ(importer.Problems.size(), 2) << importer.Problems.join('\n').toStdString();
  EXPECT_EQ(importer.Problems[1], "Car 13: its last stint could not be closed: car 13 is barred");
  EXPECT_TRUE(importer.Problems[0].startsWith("Line 3: ")) << importer.Problems[0].toStdString();
  EXPECT_TRUE(importer.Problems[0].contains("car 13 is barred")) << importer.Problems[0].toStdString();
  EXPECT_TRUE(memo.contains(importer.Problems[0]));
  EXPECT_TRUE(memo.contains("4 rows read, 1 refused, 0 repeated; 3 laps imported.")) << memo.join('\n').toStdString();
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE Number = '13'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE Number = '8'"), 2);
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "13", -1, false));
  EXPECT_EQ(car.Laps, 2);
  EXPECT_EQ(car.LapTimes.at(2).LapTime, 64000);
}

// The file gives no time of day: its cars' stints keep none (no start: the reports leave them
// empty), where the stint routines would take the session time for one. A car the session held
// before keeps the times of day it had.
TEST(CsvImportReport, TheFilesStintsKeepNoTimeOfDayAndAHeldCarKeepsItsOwn) {
  CleanSession session;
  ScopedDecimalSeparator point(u'.');
  const int32_t held = GetCompetitorIndex(CurrentSession(), QStringLiteral("99"), -1, true);
  ASSERT_GE(held, 0);
  CurrentSession().LiveCompetitors[held].Stints.SetLength(1);
  CurrentSession().LiveCompetitors[held].Stints[0].StartTOD = 0.625;
  CurrentSession().LiveCompetitors[held].Stints[0].EndTOD = 0.75;
  CsvImporter importer{CurrentSession()};
  ASSERT_TRUE(
      importer.ProcessLines({kHeader, Row("8", 1, "1:02.000", "1:02.000"), Row("8", 2, "1:01.000", "2:03.000")}));
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "8", -1, false));
  ASSERT_EQ(car.Stints.Length(), 1);
  EXPECT_EQ(car.Stints[0].EndTime, 123000);
  EXPECT_EQ(car.Stints[0].StartTOD, 0.0);
  EXPECT_EQ(car.Stints[0].EndTOD, 0.0);
  const TStint& kept =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "99", -1, false)).Stints[0];
  EXPECT_DOUBLE_EQ(kept.StartTOD, 0.625);
  EXPECT_DOUBLE_EQ(kept.EndTOD, 0.75);
}
