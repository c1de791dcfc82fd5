/*
 * Feeds session CSV text to a CsvImporter and checks the result in two places: the
 * CurrentSession() model and the log tables of SessionDb(). An import has two stages. ProcessLines
 * or ProcessUnicode turns the header into a track layout and the rows into cars, laps and log
 * rows; ApplyImport then works out what needs the whole field, such as ranks, gaps and best
 * sections. Some tests export the session and import that file again, comparing bytes. Model and
 * database are reached through global functions, so a CleanSession must stand before the importer
 * that is to start from nothing.
 */
#include <gtest/gtest.h>

#include <QStringEncoder>
#include <random>

#include "CsvTestSupport.h"
#include "common/TestSupport.h"
#include "model/Session.h"
#include "model/BestLaps.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SessionReset.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/TextEncoding.h"
#include "store/CsvExport.h"
#include "store/CsvImport.h"
#include "store/SnapshotStream.h"
#include "utils/CsvText.h"
#include "utils/TimeText.h"

using namespace csvtest;

namespace {

// The eight fixed columns, in the order the importer expects them. Tests append section columns to
// this text, so it must end without a comma and each addition starts with one.
const char* const kHeader = "\"Car\",\"Class\",\"Driver\",\"Lap\",\"Lap Time\",\"Session Time\",\"Flag\",\"Location\"";

// Runs a counting query and returns its first column. The code is bound only when the SQL has a
// placeholder, so plain queries pass one argument. Binding also lets a test look for text full of
// quotes without escaping it. The result of Step is not looked at, which holds for count(*)
// because it gives one row even over an empty table.
int64_t Count(const QString& sql, const QString& code = QString()) {
  SqliteStatement st(*SessionDb().TnSDatabase, sql);
  if (st.ParameterCount() > 0) st.BindText(1, code);
  st.Step();
  return st.Int64(0);
}

// Gives each test an empty session and an importer bound to it. The members are built in the order
// they are declared, so the session is reset and the decimal separator set before the importer
// takes hold of CurrentSession().
class CsvImportTest : public ::testing::Test {
 protected:
  // The importer asks its host to open a database file again; the answer goes through session_, so
  // the fixture's own session object is the one that opens it.
  void SetUp() override {
    importer_.Host.ReopenDatabase = [this](const QString& f) { return session_.Open(f); };
  }

  // Process File on text lines (header first).
  bool Process(const QStringList& lines) { return importer_.ProcessLines(lines); }
  // Hands out a reference into the live list, so a test reads it after the import that fills the
  // list. For an unknown number the failure is already recorded when the index -1 reaches at().
  TCompetitorInfo& Car(const QString& number) {
    return CurrentSession().LiveCompetitors.at(GetCompetitorIndexOrFail(number));
  }
  // Searches by RegNr from the front, so the first match wins. ADD_FAILURE is used because the
  // fatal gtest macros need a function returning void; the caller therefore runs on with -1.
  static int32_t GetCompetitorIndexOrFail(const QString& number) {
    for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i)
      if (CurrentSession().LiveCompetitors[i].RegNr == number) return i;
    ADD_FAILURE() << "no car " << number.toStdString();
    return -1;
  }

  CleanSession session_;
  // Times and section values in the test rows are written with a point, so the separator is fixed
  // here and does not follow the locale of the machine.
  ScopedDecimalSeparator point_{u'.'};
  CsvImporter importer_{CurrentSession()};
};

TEST_F(CsvImportTest, HeaderColumnsBecomeChainedSections) {
  ASSERT_TRUE(importer_.ProcessHeader(QString(kHeader) +
                                      ",\"S1\",\"SP1\",\"S2\",\"TrackTemp\",\"AmbTemp\","
                                      "\"Humidity\",\"AtmPressure\",\"WindSpeed\",\"WindDirection\""));
  struct Want {
    const char* name;
    const char* type;
    const char* start;
    const char* end;
  };
  // Each section column takes the next stretch between two timing lines, in header order: S1 ends
  // at T2, where SP1 starts, and SP1 ends at T3, where S2 starts. The speed trap thus uses a link
  // of the chain like a sector does, and moving a column in the header renames the lines around
  // it.
  const Want wants[] = {{"S1", "S", "T1", "T2"}, {"SP1", "LT", "T2", "T3"}, {"S2", "S", "T3", "T4"}};
  for (const Want& w : wants) {
    const int32_t k = FindSection(CurrentSession(), w.name);
    ASSERT_GE(k, 0) << w.name;
    EXPECT_EQ(CurrentSession().TrackData.Sections[k].SectionType, w.type) << w.name;
    EXPECT_EQ(CurrentSession().TrackData.Sections[k].StartLine, w.start) << w.name;
    EXPECT_EQ(CurrentSession().TrackData.Sections[k].EndLine, w.end) << w.name;
  }
  // Weather columns are no sections; the layout adds its pit lane, in-lap, out-lap and acceleration.
  EXPECT_LT(FindSection(CurrentSession(), "TrackTemp"), 0);
  // The count covers the file's three columns, the trap among them. PIT can be found in the
  // section list below although it is not part of this count, so code must not take SectionCount
  // for the length of the list.
  EXPECT_EQ(CurrentSession().TrackData.SectionCount, 3);
  EXPECT_EQ(CurrentSession().TrackData.SpeedTrapCount, 1);
  EXPECT_GE(FindSection(CurrentSession(), "PIT"), 0);
  EXPECT_EQ(CurrentSession().TrackData.SpeedTraps.Length(), 1);

  // A header of the fixed columns alone: laps without sections.
  CleanSession bare;
  // A second importer on the session that was just emptied; the sections of the first header must
  // not show through.
  CsvImporter importer{CurrentSession()};
  ASSERT_TRUE(importer.ProcessLines({kHeader, "\"1\",\"A\",\"D\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\""}));
  EXPECT_EQ(CurrentSession().TrackData.SectionCount, 0);
  // LapTimes is indexed by lap number, so lap 1 is entry 1 and entry 0 belongs to no lap of the
  // file. Times are held in milliseconds: 1:00.000 gives 60000.
  EXPECT_EQ(CurrentSession().LiveCompetitors.at(0).LapTimes.at(1).LapTime, 60000);
}

TEST_F(CsvImportTest, SpeedTrapValueIsReadAsMph) {
  TSectionData trap;
  trap.Name = "SP1";
  trap.Length = 0.1;  // a length from an earlier layout stays
  CurrentSession().TrackData.Sections = {trap};
  ASSERT_TRUE(Process(
      {QString(kHeader) + ",\"SP1\"", "\"5\",\"A\",\"D\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\",150"}));
  // The column holds a speed and the model a time, so the section length converts one to the
  // other: 0.1 mile at 150 mph takes 0.1 / 150 * 3600 = 2.4 seconds, stored as 2400. This works
  // only because the header pass kept the length of the section already called SP1.
  EXPECT_EQ(Car("5").LapTimes[1].SectionTimes[FindSection(CurrentSession(), "SP1")].SectionTime, 2400);
}

TEST_F(CsvImportTest, SessionTypeAnswersAndSessionCode) {
  struct Case {
    const char* prevType;
    const char* prevName;
    const char* code;
    const char* answer;
    const char* type;
    const char* name;
    const char* newCode;
  };
  // The answer's letter takes the place of the old type letter at the end of the code, so AR with
  // Q gives AQ. An answer that is not understood counts as T: "r" turns a race into a test, while
  // "x" on a session already of type T changes nothing, so the name Shakedown stays.
  const Case cases[] = {
      {"R", "Race", "AR", "r", "T", "Test", "AT"},      // letters compare case-sensitively
      {"R", "Sprint", "AR", "R", "R", "Sprint", "AR"},  // the same answer keeps the run name
      {"R", "Race", "AR", "Q", "Q", "Qualifying", "AQ"},
      {"T", "Shakedown", "X", "x", "T", "Shakedown", "X"},  // a one-letter code stays
      // a session no feed has named gets the feed's placeholder code, so its rows can be found
      {"", "", "", "P", "P", "Practice", "QPor"},
  };
  for (const Case& c : cases) {
    // One importer serves every case, so type, name and code are set again before each import;
    // otherwise a case would start from the result of the one before.
    CurrentSession().LiveSessionInfo.RunType = c.prevType;
    CurrentSession().LiveSessionInfo.RunName = c.prevName;
    CurrentSession().LiveSessionInfo.SessionCode = c.code;
    // The handler is given the session's current type and holds the loop variable by reference,
    // which is sound because Process calls it within the same turn of the loop.
    importer_.Host.AskSessionType = [&c](const QString& current) {
      EXPECT_EQ(current, c.prevType);
      return QString(c.answer);
    };
    // The header alone is enough for the question to be asked and the session to be renamed; no
    // row is needed.
    ASSERT_TRUE(Process({kHeader}));
    EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, c.type) << c.answer;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, c.name) << c.answer;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, c.newCode) << c.answer;
    // Ranking as a race follows from the type that was settled on and not from the raw answer, so
    // "r", read as a test, leaves it off.
    EXPECT_EQ(importer_.Options.RaceRank, QString(c.type) == "R");
  }
}

TEST_F(CsvImportTest, LapsPitStopsAndGaps) {
  ASSERT_TRUE(Process({QString(kHeader) + ",\"S1\",\"S2\"",
                       "\"9\",\"GT\",\"Ann\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\",25.000,35.000",
                       "",  // a blank line ends nothing
                       "\"9\",\"GT\",\"Ann\",3,\"1:10.000\",\"3:10.000\",\"Green\",\"Pit In\",30.000,40.000",
                       "\"9\",\"GT\",\"Bob\",4,\"1:20.000\",\"4:30.000\",\"Yellow\",\"Track\",45.000,35.000"}));
  EXPECT_TRUE(importer_.Problems.isEmpty()) << importer_.Problems.join("\n").toStdString();
  const TCompetitorInfo& car = Car("9");
  // Laps 0 to 4 make five entries. The list grows to the highest lap number, not to the number of
  // rows, so a missing lap leaves an empty entry whose Lap is 0.
  ASSERT_EQ(car.LapTimes.Length(), 5);
  EXPECT_EQ(car.LapTimes[2].Lap, 0);  // lap 2 missing from the file
  EXPECT_EQ(car.LapTimes[3].LapStatus, "P");
  EXPECT_EQ(car.LapTimes[4].LapStatus, "T");
  EXPECT_EQ(car.LapTimes[4].TrackStatus, "Y");  // the model's letter, as the feed gives it
  // The car's name joins its drivers with a slash in the order they appear; Ann drove two of the
  // rows and is listed once.
  EXPECT_EQ(car.LastName, "Ann/Bob");
  EXPECT_EQ(car.Drivers.Length(), 2);
  EXPECT_EQ(car.FastTime, 60000);
  EXPECT_EQ(car.FastLap, 1);

  // Pit in at the start of the last sector of lap 3, out at the end of the first sector of lap 4.
  const int32_t s1 = FindSection(CurrentSession(), "S1");
  const int32_t s2 = FindSection(CurrentSession(), "S2");
  // The start of a lap is its session time less its lap time: lap 3 ends at 190000 and took 70000,
  // so it began at 120000. S1 took 30000 of it, which puts the start of S2 at 150000.
  EXPECT_EQ(car.LapTimes[3].SectionTimes[s2].StartTOD, 120000 + 30000);
  // Lap 4 begins where lap 3 ended, at 190000, and its S1 of 45000 ends at 235000.
  EXPECT_EQ(car.LapTimes[4].SectionTimes[s1].ElapsedTime, 190000 + 45000);
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 3);
  EXPECT_EQ(car.PitStopTimes[0].StartTOD, 150000);
  EXPECT_EQ(car.PitStopTimes[0].EndTOD, 235000);
  // The stop runs from the start of the last sector on the pit lap to the end of the first sector
  // on the next lap: 235000 - 150000 = 85000. It needs both laps, so the stop is filed under lap 3
  // but its end comes from the row of lap 4.
  EXPECT_EQ(car.PitStopTimes[0].SectionTime, 85000);
  EXPECT_EQ(car.PitStops, 1);
  // The session's elapsed time is in seconds, unlike the lap and section times around it: 4:30.000
  // on the last row gives 270.0.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 270.0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionStatus, "Finished");

  // Crossings at the end of each sector, in the model and the log; the flag cut to its letter.
  const int32_t line = GetTimeLineIndex(CurrentSession(), CurrentSession().TrackData.Sections[s2].EndLine, false);
  ASSERT_GE(line, 0);
  EXPECT_EQ(car.LapTimes[1].Crossings[line].ElapsedTime, 60000);
  // One row for each lap in the file. The gap at lap 2 exists in the model only and must not reach
  // the log.
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog"), 3);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE TrackStatus = 'G'"), 2);
  // Three laps with two sectors each give six crossings.
  EXPECT_EQ(Count("SELECT count(*) FROM LineCrossingLog"), 6);
  // The stop is logged as a section of its own, with the time of leaving the lane as its elapsed
  // time.
  EXPECT_EQ(Count("SELECT count(*) FROM SectionLog WHERE Section = 'PIT' AND ElapsedTime = 235000"), 1);
}

TEST_F(CsvImportTest, FlagWordsBecomeTheLettersTheReadersCompare) {
  struct Case {
    const char* flag;
    const char* letter;
  };
  // The writer's words in any case; other texts (a letter already, a word of another site) stay.
  const Case cases[] = {{"Green", "G"},  {"Yellow", "Y"}, {"Red", "R"}, {"Finish", "K"}, {"Unflagged", "U"},
                        {"Unknown", ""}, {"YELLOW", "Y"}, {"Y", "Y"},   {"FCY", "FCY"}};
  QStringList lines{kHeader};
  int lap = 0;
  for (const Case& c : cases) {
    ++lap;
    // The lap number also serves as the minutes of the session time, so nine one-minute laps run
    // from 1:00.000 to 9:00.000 without a gap. The fourth row, the one with the Finish flag, is
    // the pit lap.
    lines << QString("\"5\",\"GT\",\"Di\",%1,\"1:00.000\",\"%2:00.000\",\"%3\",\"%4\"")
                 .arg(lap)
                 .arg(lap)
                 .arg(c.flag, lap == 4 ? "Pit" : "Track");
  }
  ASSERT_TRUE(Process(lines));
  ASSERT_TRUE(importer_.Problems.isEmpty()) << importer_.Problems.join("\n").toStdString();
  const TCompetitorInfo& car = Car("5");
  for (int k = 1; k <= lap; ++k) EXPECT_EQ(car.LapTimes[k].TrackStatus, cases[k - 1].letter) << cases[k - 1].flag;
  // Car and session take the flag of the last row read, here lap 9, and not that of the fastest or
  // the longest lap.
  EXPECT_EQ(car.TrackStatus, "FCY");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "FCY");
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  // A stop carries the flag of the lap it was made on: lap 4 was flagged Finish, which is K.
  EXPECT_EQ(car.PitStopTimes[0].TrackStatus, "K");
  // The location is the lap's letter too.
  EXPECT_EQ(car.LapStatus, "T");
  EXPECT_EQ(car.LapTimes[4].LapStatus, "P");
}

TEST_F(CsvImportTest, ColumnsOfUnknownLengthAreNeverJudgedBySpeed) {
  // With this scale a time is stored as its milliseconds multiplied by 4, which is why the
  // expected values below carry the factor.
  CurrentSession().LiveSessionInfo.TimeScale = 4;
  ASSERT_TRUE(Process({QString(kHeader) + ",\"S1\",\"I1\",\"S2\"",
                       "\"3\",\"GT\",\"Di\",1,\"3:00.000\",\"3:00.000\",\"Yellow\",\"Track\",150.000,10.000,30.000",
                       "\"3\",\"GT\",\"Di\",2,\"1:05.000\",\"4:05.000\",\"Green\",\"Track\",32.895,9.000,32.105",
                       "\"3\",\"GT\",\"Di\",3,\"1:06.000\",\"5:11.000\",\"Green\",\"Track\",33.000,8.500,33.000"}));
  const int32_t s1 = FindSection(CurrentSession(), "S1"), i1 = FindSection(CurrentSession(), "I1"),
                s2 = FindSection(CurrentSession(), "S2");
  ASSERT_GE(s1, 0);
  ASSERT_GE(i1, 0);
  ASSERT_GE(s2, 0);
  // The intermediate splits a sector: it adds to no theoretical lap.
  EXPECT_EQ(CurrentSession().TrackData.Sections[i1].SectionType, "I");
  // A minimum time would be worked out from a section's length. These columns bring no length, so
  // the minimum must stay 0, or real sector times could be thrown out as too fast.
  for (const int32_t k : {s1, i1, s2}) EXPECT_EQ(CurrentSession().MinimumSectionTimes.at(k).SectionTime, 0) << k;
  importer_.ApplyImport();
  // The window judges the laps again, as it does before every refresh: the real sectors stay.
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // RecalculateBestLaps is checked on the display list, so the live cars are copied there first.
  // The copy keeps their order, which lets an index found in the live list be used on it.
  RecalculateBestLaps(CurrentSession());
  const TCompetitorInfo& car = CurrentSession().DisplayCompetitors.at(GetCompetitorIndexOrFail("3"));
  EXPECT_EQ(car.BestSections.SectionTimes.at(s1).SectionTime, 32895 * 4);
  EXPECT_EQ(car.BestSections.SectionTimes.at(i1).SectionTime, 8500 * 4);
  EXPECT_EQ(car.BestSections.SectionTimes.at(s2).SectionTime, 30000 * 4);
  // The theoretical lap takes the best of each sector from different laps: S1 from lap 2 (32.895)
  // and S2 from lap 1 (30.000), even though lap 1 was slow and under yellow. The 8.500 of I1 lies
  // inside a sector and would be counted twice if it were added.
  EXPECT_EQ(car.BestSections.LapTime, (32895 + 30000) * 4);
}

TEST_F(CsvImportTest, BadRowsAreReportedAndSoundRowsImported) {
  ASSERT_TRUE(importer_.ProcessUnicode(testsupport::DataFile("csv/bad-rows.csv")));
  const QStringList& problems = importer_.Problems;
  // This one ends the test when it fails, because the lines below index into the list.
  ASSERT_EQ(problems.size(), 4) << problems.join("\n").toStdString();
  EXPECT_EQ(problems[0], "Line 3: the lap \"x\" is not a whole number");
  EXPECT_EQ(problems[1], "Line 4: only 4 of the 8 fixed fields");
  // A section value that is no time refuses its row as a bad fixed field does ("nan" was reported
  // and the row imported all the same).
  EXPECT_EQ(problems[2], "Line 7: the time \"abc\" in S2 is not a time");
  EXPECT_EQ(problems[3], "Line 9: the time \"nan\" in S1 is not a time");
  EXPECT_EQ(importer_.RowsImported, 3);
  // Entry 0 and lap 1. A refused row must leave no trace, so a third entry here would mean that a
  // lap was added before its row had been checked in full.
  EXPECT_EQ(Car("3").LapTimes.Length(), 2);
  EXPECT_EQ(Car("3").Laps, 1);
  EXPECT_EQ(Car("4").Laps, 1);
  EXPECT_EQ(Car("4").LapTimes.Length(), 2);
  // A car the feed never entered has no class, live and in the file: it is one of the field all the
  // same ("car 5 has no class" refused it).
  EXPECT_EQ(Car("5").Laps, 1);
  EXPECT_TRUE(Car("5").ClassName.isEmpty());
  EXPECT_EQ(Car("5").ClassNr, -1);

  CleanSession other;
  CsvImporter missing{CurrentSession()};
  QStringList shown;
  missing.Host.ShowMessage = [&shown](const QString& text) { shown << text; };
  EXPECT_FALSE(missing.ProcessUnicode(testsupport::DataFile("csv/missing-column.csv")));
  EXPECT_EQ(shown, QStringList{"Could not identify Report Type"});
  // The user gets one general message, while Problems names the column. Both must be kept, as only
  // the second tells how to mend the file.
  EXPECT_EQ(missing.Problems, QStringList{"Line 1: the column \"Lap Time\" is missing or out of place"});
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());

  // A file that cannot be opened is answered with false and a message naming it, and no exception
  // reaches the caller.
  EXPECT_FALSE(missing.ProcessUnicode(session_.Path("no-such.csv")));
  EXPECT_TRUE(shown.last().contains("no-such.csv")) << shown.last().toStdString();
}

TEST_F(CsvImportTest, LapsNoCarCouldRunAreRefused) {
  // A 77 KB file of cars at lap 9,999 a minute into the session took 9.49 GB.
  QStringList lines{kHeader};
  // Every one of these cars claims lap 9999 after a single minute. As the lap list is as long as
  // its highest lap number, accepting them would make about 200 * 10000 = 2,000,000 entries.
  for (int car = 1; car <= 200; ++car)
    lines << QString("\"%1\",\"GT\",\"Al\",9999,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\"").arg(car);
  lines << "\"7\",\"GT\",\"Al\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\"";
  lines << "\"7\",\"GT\",\"Al\",700,\"1:00.000\",\"20:00:00.000\",\"Green\",\"Track\"";
  ASSERT_TRUE(Process(lines));
  // The 200 rows above are refused, the one of car 7 included. Its two later rows are judged on
  // their own and pass, so one bad row does not bar a car.
  ASSERT_EQ(importer_.Problems.size(), 200);
  EXPECT_TRUE(importer_.Problems[0].startsWith("Line 2: car 1 claims lap 9999")) << importer_.Problems[0].toStdString();
  int64_t entries = 0;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) entries += car.LapTimes.Length();
  EXPECT_EQ(Car("7").Laps, 700) << "twenty hours vouch for the laps of a file that holds only some";
  // Car 7 may hold entries 0 to 700, which is 701, and each of the 200 refused rows may leave one
  // entry at most.
  EXPECT_LE(entries, 701 + 200);
}

// The session times of a race of two days as the export writes them, whole days in front.
TEST_F(CsvImportTest, SessionTimesPastADayReadBackWithTheirDays) {
  ASSERT_TRUE(Process({kHeader, "\"7\",\"GT\",\"Al\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\"",
                       "\"7\",\"GT\",\"Al\",1439,\"1:00.000\",\"23:59:00.000\",\"Green\",\"Track\"",
                       "\"7\",\"GT\",\"Al\",1500,\"1:00.500\",\"1d01:00:00.500\",\"Green\",\"Track\"",
                       "\"7\",\"GT\",\"Al\",2940,\"1:00.000\",\"2d01:00:00.000\",\"Green\",\"Track\"",
                       "\"7\",\"GT\",\"Al\",2941,\"1:00.000\",\"d01:01:00.000\",\"Green\",\"Track\""}));
  // Only the last row fails: a "d" with no count of days before it is no time.
  ASSERT_EQ(importer_.Problems.size(), 1);
  EXPECT_TRUE(importer_.Problems[0].startsWith("Line 6: the session time \"d01:01:00.000\" is not a time"))
      << importer_.Problems[0].toStdString();
  const TCompetitorInfo& car = Car("7");
  ASSERT_GE(car.LapTimes.Length(), 2941);
  EXPECT_EQ(car.LapTimes[1439].ElapsedTime, 86340000);
  // One day is 86400000 and one hour 3600000, so 1d01:00:00.500 gives 86400000 + 3600000 + 500 =
  // 90000500.
  EXPECT_EQ(car.LapTimes[1500].ElapsedTime, 90000500);
  EXPECT_EQ(car.LapTimes[2940].ElapsedTime, 176400000);
  // The refused row claimed lap 2941, so the car stays at 2940.
  EXPECT_EQ(car.Laps, 2940);
  importer_.ApplyImport();
  const QByteArray exported = SessionCsvBytes(CurrentSession());
  EXPECT_TRUE(exported.contains("2940,\"1:00.000\",\"2d01:00:00.000\"")) << exported.toStdString();
}

TEST_F(CsvImportTest, NamesFromTheFileAreData) {
  // Text that would close a string literal and start a statement of its own if it were pasted into
  // SQL. It is used as class and as driver, and the section name brings a quote too.
  const QString evil = "x'); DROP TABLE SessionLog; --";
  ASSERT_TRUE(
      Process({QString(kHeader) + ",\"S'1\"",
               QString("\"1'\",\"%1\",\"%1\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\",60.000").arg(evil)}));
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE Driver = ?1", evil), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM SectionLog WHERE Section = ?1", "S'1"), 1);
  // Both passes are switched on so that ApplyImport also handles the section and the names with
  // quotes in them, not just the first stage.
  importer_.Options.Sections = true;
  importer_.Options.Crossings = true;
  importer_.ApplyImport();
  EXPECT_TRUE(SessionDb().TnSDatabase->TableExists("SessionLog"));
}

TEST_F(CsvImportTest, EarlierImportOfTheSameSessionOnlyIsReplaced) {
  CurrentSession().LiveSessionInfo.SessionCode = "AR";
  importer_.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
  // Rows of another session in the same tables. They show that clearing the earlier import goes by
  // session code and does not empty the table.
  SessionDb().SessionLogTable->Insert({{"SessionCode", "ZZ"}, {"Number", "1"}});
  SessionDb().SectionLogTable->Insert({{"SessionCode", "ZZ"}, {"Number", "1"}});
  const QStringList lines{QString(kHeader) + ",\"S1\"",
                          "\"1\",\"A\",\"D\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\",60.000"};
  ASSERT_TRUE(Process(lines));
  // The same lines a second time: the rows of the first run must be gone before the new ones go
  // in, so the counts below stay at those of a single import.
  ASSERT_TRUE(Process(lines));
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE SessionCode = 'AR'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM SectionLog WHERE SessionCode = 'AR'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE SessionCode = 'ZZ'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM SectionLog WHERE SessionCode = 'ZZ'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM LineCrossingLog WHERE SessionCode = 'AR'"), 2);
}

TEST_F(CsvImportTest, Utf16AndSingleByteFilesImport) {
  const QByteArray single = testsupport::ReadFile(testsupport::DataFile("csv/round-trip.csv"));
  const QString text = DecodeWindows1252(single);
  QStringEncoder le(QStringEncoder::Utf16LE);
  QStringEncoder be(QStringEncoder::Utf16BE);
  // The encoders write no byte order mark by default, so it is put in front by hand. Each UTF-16
  // order comes with and without its mark; without one, the reader has only the bytes to tell the
  // encoding from.
  const QByteArray variants[] = {single,          QByteArray("\xFF\xFE") + le.encode(text),
                                 le.encode(text), QByteArray("\xFE\xFF") + be.encode(text),
                                 be.encode(text), QByteArray("\xEF\xBB\xBF") + text.toUtf8()};
  for (const QByteArray& bytes : variants) {
    const QString file = session_.Path("in.csv");
    PutFile(file, bytes);
    const QStringList lines = LoadSessionCsvLines(file);
    // The header and seven rows. A wrong guess at the encoding would garble the line ends or the
    // accented name checked below.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[0].startsWith(kHeader));
    EXPECT_TRUE(lines[7].contains(QString::fromUtf8("J\u00e9r\u00f4me Roux")));
  }
}

TEST_F(CsvImportTest, ExportImportExportGivesTheSameFile) {
  const QString fixture = testsupport::DataFile("csv/round-trip.csv");
  ASSERT_TRUE(importer_.ProcessUnicode(fixture));
  EXPECT_TRUE(importer_.Problems.isEmpty()) << importer_.Problems.join("\n").toStdString();
  importer_.ApplyImport();
  const QByteArray exported = SessionCsvBytes(CurrentSession());
  // The fixture is an older single-byte file; the program writes every CSV in UTF-8.
  EXPECT_EQ(exported, EncodeCsvText(DecodeWindows1252(testsupport::ReadFile(fixture)))) << exported.toStdString();
}

TEST_F(CsvImportTest, WebsiteFileReachesItsOwnLayoutAfterOneExport) {
  // A file without the layout's own columns gains them once, then stays the same.
  ASSERT_TRUE(Process({QString(kHeader) + ",\"S1\",\"SP1\",\"S2\"",
                       "\"3\",\"A\",\"D\",1,\"1:00.500\",\"1:00.500\",\"Green\",\"Track\",25.250,150.000,35.250",
                       "\"3\",\"A\",\"D\",2,\"1:00.000\",\"2:00.500\",\"Green\",\"Pit\",25.000,151.500,35.000"}));
  importer_.ApplyImport();
  const QByteArray first = SessionCsvBytes(CurrentSession());
  EXPECT_TRUE(first.contains("\"PIT\"")) << first.toStdString();
  const QString file = session_.Path("first.csv");
  PutFile(file, first);

  // The second import starts from an empty session, so the equal bytes at the end can come from
  // the file alone and not from a layout left in memory.
  CleanSession clean;
  CsvImporter again{CurrentSession()};
  ASSERT_TRUE(again.ProcessUnicode(file));
  again.ApplyImport();
  EXPECT_EQ(SessionCsvBytes(CurrentSession()), first);
}

// ---- Apply ----

TEST_F(CsvImportTest, OptimalLapsCountSectorsOnly) {
  // Car 1 has its best S1 on lap 1 and its best S2 on lap 2, and car 2 has the best S1 of the
  // field but an empty S2, so the best laps below have to be put together from several rows.
  ASSERT_TRUE(Process({QString(kHeader) + ",\"S1\",\"SP1\",\"PIT\",\"S2\"",
                       "\"1\",\"A\",\"D\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\",25.000,150.000,5.000,35.000",
                       "\"1\",\"A\",\"D\",2,\"0:59.000\",\"1:59.000\",\"Green\",\"Track\",26.000,160.000,5.000,33.000",
                       "\"2\",\"A\",\"E\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\",24.000,150.000,5.000,",
                       "\"2\",\"A\",\"E\",2,\"1:00.000\",\"2:00.000\",\"Green\",\"Track\",24.500,150.000,5.000,"}));
  EXPECT_EQ(CurrentSession().TrackData.Sections[FindSection(CurrentSession(), "PIT")].SectionType, "LP");
  importer_.Options.Laps = false;
  importer_.ApplyImport();
  EXPECT_EQ(Car("1").BestSections.LapTime, 25000 + 33000);  // no trap, no pit lane
  // A sum over part of the lap would look like a very fast one, so a car with an untimed sector
  // gets 0.
  EXPECT_EQ(Car("2").BestSections.LapTime, 0);              // S2 never timed
  // The session's best lap mixes cars: S1 from car 2 (24000) and S2 from car 1 (33000). Car 2
  // counts here although it has no optimal lap of its own.
  EXPECT_EQ(CurrentSession().SessionBestLap.LapTime, 24000 + 33000);
  // Without the laps pass the best lap is the first timed one of the sorted list.
  EXPECT_EQ(Car("1").FastTime, 59000);
  EXPECT_EQ(Car("1").FastLap, 2);
  EXPECT_EQ(Car("1").SecondBestLap, 1);
}

TEST_F(CsvImportTest, CrossingsWithoutTimeOfDayKeepTheirSessionTime) {
  ASSERT_TRUE(
      Process({QString(kHeader) + ",\"S1\"", "\"1\",\"A\",\"D\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\",60.000",
               "\"1\",\"A\",\"D\",2,\"1:00.000\",\"2:00.000\",\"Green\",\"Track\",60.000"}));
  const int32_t line = GetTimeLineIndex(
      CurrentSession(), CurrentSession().TrackData.Sections[FindSection(CurrentSession(), "S1")].EndLine, false);
  // Only lap 2 is given a time of day. Its session time then becomes the difference from the
  // start, 50000000 - 49000000 = 1000000, whereas lap 1 has none to subtract from and keeps 60000.
  Car("1").LapTimes[2].Crossings[line].TOD = 50000000;
  CurrentSession().LiveSessionInfo.StartTime = 49000000;
  importer_.ApplyImport();
  EXPECT_EQ(Car("1").LapTimes[1].Crossings[line].ElapsedTime, 60000);
  EXPECT_EQ(Car("1").LapTimes[2].Crossings[line].ElapsedTime, 1000000);
}

TEST_F(CsvImportTest, RaceRankAndLapsPass) {
  importer_.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
  CurrentSession().LiveSessionInfo.SessionCode = "AR";
  ASSERT_TRUE(Process({QString(kHeader), "\"1\",\"A\",\"D\",1,\"1:40.000\",\"1:40.000\",\"Green\",\"Track\"",
                       "\"2\",\"B\",\"E\",1,\"1:35.000\",\"1:35.000\",\"Green\",\"Track\"",
                       "\"1\",\"A\",\"D\",2,\"1:30.000\",\"3:10.000\",\"Green\",\"Pit\"",
                       "\"2\",\"B\",\"E\",2,\"1:36.000\",\"3:11.000\",\"Green\",\"Track\""}));
  ASSERT_TRUE(importer_.Options.RaceRank);
  importer_.ApplyImport();
  SqliteStatement st(*SessionDb().TnSDatabase,
                     "SELECT Number, Laps, Rank, TimeBLeader, LapsLed, PitStops, FastTime FROM SessionLog "
                     "ORDER BY Laps, Rank");
  QStringList rows;
  while (st.Step())
    rows << QStringLiteral("%1 L%2 P%3 +%4 led%5 pit%6 fast%7")
                .arg(st.Text(0))
                .arg(st.Int32(1))
                .arg(st.Int32(2))
                .arg(st.Int32(3))
                .arg(st.Int32(4))
                .arg(st.Int32(5))
                .arg(st.Int32(6));
  // Rank and gap come from the session times at the end of the same lap. On lap 1 car 2 leads with
  // 95000 and car 1 is 5000 behind; on lap 2 car 1 has 190000 against 191000. Laps led, stops and
  // fastest time are running values as of that lap, so car 2 keeps led1 and fast95000 on lap 2.
  EXPECT_EQ(rows, (QStringList{"2 L1 P1 +0 led1 pit0 fast95000", "1 L1 P2 +5000 led0 pit0 fast100000",
                               "1 L2 P1 +0 led1 pit1 fast90000", "2 L2 P2 +1000 led1 pit0 fast95000"}));
  EXPECT_EQ(Car("1").LapTimes[2].Rank, 1);
  EXPECT_EQ(Car("1").LapsLed, 1);
  EXPECT_EQ(Car("1").FastTime, 90000);
  // The slower 1:36.000 that follows the 1:35.000 of car 2 leaves this at 0.
  EXPECT_EQ(Car("2").SecondBestTime, 0);
}

TEST_F(CsvImportTest, PitLaneSectionMarksPitLaps) {
  ASSERT_TRUE(Process({QString(kHeader) + ",\"S1\",\"PIT\"",
                       "\"1\",\"A\",\"D\",7,\"1:00.000\",\"7:00.000\",\"Green\",\"Track\",60.000,",
                       "\"1\",\"A\",\"D\",8,\"1:00.000\",\"8:00.000\",\"Green\",\"Track\",50.000,10.000",
                       "\"1\",\"A\",\"D\",9,\"1:00.000\",\"9:00.000\",\"Finish\",\"Track\",50.000,10.000"}));
  // With the lane running across the start line, a lane time shown on one lap belongs to a stop
  // begun on the lap before. It is set before ApplyImport, whose sections pass does the marking
  // checked below.
  CurrentSession().TrackData.PitLaneSpansStart = true;
  importer_.Options.Sections = true;
  importer_.ApplyImport();
  const TCompetitorInfo& car = Car("1");
  // The row of lap 7 says Track and has no lane time; the 10.000 on lap 8 is what makes it the pit
  // lap.
  EXPECT_EQ(car.LapTimes[7].LapStatus, "P");
  EXPECT_EQ(car.LapTimes[8].LapStatus, "T");  // the checkered lap 9 gives no stop
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 7);
  EXPECT_EQ(car.PitStopTimes[0].SectionTime, 10000);
  // The stop is filed under lap 7 but ends on lap 8, whose session time is 8:00.000, or 480000.
  EXPECT_EQ(car.PitStopTimes[0].EndTOD, 480000);
}

TEST_F(CsvImportTest, DefaultDatabaseIsRenamedAfterTheSession) {
  ASSERT_TRUE(session_.Open("database.abs"));
  CurrentSession().LiveSessionInfo.EventName = "Sebring";
  CurrentSession().LiveSessionInfo.SessionCode = "AQ";
  importer_.Host.AskSessionType = [](const QString&) { return QStringLiteral("Q"); };
  // A file that already has the target name. The rename must move it aside under a _bak name and
  // not write over it.
  PutFile(session_.Path("Sebring_Qualifying_AQ.abs"), "older");
  ASSERT_TRUE(Process({kHeader, "\"1\",\"A\",\"D\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\""}));
  importer_.ApplyImport();
  // The name is made of event, run name and session code, joined by underscores.
  EXPECT_EQ(SessionDatabaseFileName(), session_.Path("Sebring_Qualifying_AQ.abs"));
  EXPECT_EQ(FileBytes(session_.Path("Sebring_Qualifying_AQ_bak.abs")), "older");
  EXPECT_FALSE(QFile::exists(session_.Path("database.abs")));
  // The log row written before the rename is still found, so the database in use afterwards is the
  // same one under its new name.
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog"), 1);

  // A database the user named keeps its name.
  importer_.ApplyImport();
  EXPECT_EQ(SessionDatabaseFileName(), session_.Path("Sebring_Qualifying_AQ.abs"));
}

// A long file's import builds the log tables' indexes after the rows are in, and Apply builds the
// lap table's after its passes; a file holding many rows of another session keeps them live. Both
// ways give the same rows, indexes and model.
TEST(CsvImportBulk, DeferredIndexesGiveTheSameSessionAsLiveOnes) {
  ScopedDecimalSeparator point(u'.');
  QStringList lines{QString(kHeader) + ",\"S1\",\"SP1\",\"S2\""};
  // A fixed seed repeats the same data on one library. Both imports share the lines made here, so
  // the comparison does not depend on which numbers come out.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> jitter(0, 4000);
  for (int car = 1; car <= 12; ++car) {
    int64_t elapsed = 0;
    for (int lap = 1; lap <= 200; ++lap) {
      const int s1 = 30000 + jitter(random), s2 = 40000 + jitter(random);
      // The lap is exactly the sum of its two sectors and the session time the sum of the laps, so
      // the rows agree with themselves.
      elapsed += s1 + s2;
      // Each call fills the lowest numbers still open, and a call with two texts fills two at
      // once, so the calls must stay in column order. Driver, flag and pit laps change at
      // different intervals, so stops and driver changes fall on different laps.
      lines << QStringLiteral("\"%1\",\"%2\",\"D%3\",%4,\"%5\",\"%6\",\"%7\",\"%8\",%9,%10,%11")
                   .arg(car)
                   .arg(car % 2 ? "GT" : "P")
                   .arg(lap / 60)
                   .arg(lap)
                   .arg(SecondsToTimeText(true, 3, (s1 + s2) / 1000.0), SecondsToTimeText(true, 3, elapsed / 1000.0))
                   .arg(lap % 40 < 3 ? "Yellow" : "Green", lap % 25 == 0 ? "Pit" : "Track")
                   .arg(FormatFixed(s1 / 1000.0, 3, u'.'), FormatFixed(150.0 + jitter(random) / 100.0, 2, u'.'),
                        FormatFixed(s2 / 1000.0, 3, u'.'));
    }
  }

  // Runs one whole import in a session of its own and returns everything it left behind as lines
  // of text, so that two runs can be compared line by line.
  auto import = [&lines](bool otherSession) {
    CleanSession session;
    // 40,000 foreign rows in each log table outweigh the 2,400 laps of the file, which is what
    // keeps the indexes live. They must be in before the import starts, as that is when the choice
    // is made.
    if (otherSession)
      for (const char* table : {"SessionLog", "SectionLog", "LineCrossingLog"})
        SessionDb().TnSDatabase->Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                     "WHERE i < 40000) INSERT INTO %1 (SessionCode, Number) "
                                                     "SELECT 'ZZ', i % 50 FROM n")
                                          .arg(table));
    CurrentSession().LiveSessionInfo.SessionCode = "AR";
    CsvImporter importer{CurrentSession()};
    importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
    importer.Options.Crossings = importer.Options.Sections = true;
    EXPECT_TRUE(importer.ProcessLines(lines));
    importer.ApplyImport();

    QStringList result;
    for (const char* table : {"SessionLog", "SectionLog", "LineCrossingLog", "Session", "Competitors"}) {
      SqliteStatement st(*SessionDb().TnSDatabase,
                         QStringLiteral("SELECT * FROM %1 WHERE SessionCode = 'AR' ORDER BY rowid").arg(table));
      while (st.Step()) {
        QStringList cells{table};
        // IDX and TimeStamp are left out because they may differ between two equal imports, for
        // one because the foreign rows came first.
        for (int c = 0; c < st.ColumnCount(); ++c)
          if (st.ColumnName(c) != "IDX" && st.ColumnName(c) != "TimeStamp")
            cells << (st.IsNull(c) ? QStringLiteral("-") : st.Text(c));
        result << cells.join(u'|');
      }
    }
    // SQLite keeps no SQL text for the indexes it makes itself for UNIQUE and PRIMARY KEY, so only
    // those made by a statement are listed.
    SqliteStatement indexes(*SessionDb().TnSDatabase,
                            "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                            "ORDER BY name");
    while (indexes.Step()) result << indexes.Text(0);
    // The snapshot brings the model in memory into the comparison; base64 turns its bytes into a
    // line like the others.
    QByteArray snapshot;
    EXPECT_TRUE(EncodeSessionSnapshot(LiveSessionSnapshot(CurrentSession()), snapshot));
    result << QString::fromLatin1(snapshot.toBase64());
    return result;
  };
  const QStringList deferred = import(false);
  const QStringList live = import(true);
  // Guards against two equal but nearly empty results: 12 cars with 200 laps make 2,400 laps, and
  // each must have left several rows.
  ASSERT_GT(deferred.size(), 2400 * 7);
  ASSERT_EQ(deferred.size(), live.size());
  // Stops at the first difference and names its row, where comparing the lists as a whole would
  // print thousands of lines.
  for (qsizetype i = 0; i < deferred.size(); ++i) ASSERT_EQ(deferred[i], live[i]) << "row " << i;
}

}  // namespace

// The file's own name tells its session type where it shows one: the writer's default name, or the
// words of a published file's name. The import's question offers it.
TEST(CsvImportSessionType, TheFileNameGivesTheType) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"/tmp/Barber 8 Hour-Race_R_2026-03-01.csv", "R"},
      {"/tmp/Endurance Race-Test_T_2026-03-01.csv", "T"},  // the letter of the writer wins over the words
      {"/tmp/2026_barber_race_results.csv", "R"},
      {"/tmp/Practice-then-Qualifying.csv", "Q"},
      {"/tmp/PRACTICE 2.csv", "P"},
      {"/tmp/session.csv", ""},
  };
  // The whole path goes in, as the import has it. Words count in any case, and a name that shows
  // no type gives an empty text and not a default.
  for (const auto& c : cases) EXPECT_EQ(SessionTypeOfCsvName(QString::fromLatin1(c.name)), c.type) << c.name;
}

namespace {

// A row of the session CSV with its text fields written as the program writes them.
QString WrittenRow(const QString& car, const QString& className, const QString& driver, int lap, const QString& lapTime,
                   const QString& sessionTime) {
  // The texts go through the quoting used for export, while the lap stays a bare number. Flag and
  // location are fixed, as the callers vary only names and times.
  return QStringList{CsvQuotedField(car),     CsvQuotedField(className), CsvQuotedField(driver),
                     QString::number(lap),    CsvQuotedField(lapTime),   CsvQuotedField(sessionTime),
                     CsvQuotedField("Green"), CsvQuotedField("Track")}
      .join(u',');
}

}  // namespace

// Names from the feed reach the file as data: a spreadsheet runs none of them, a comma or a quote
// moves no column, and the file imports back to the same names.
TEST_F(CsvImportTest, NamesWithCommasQuotesAndFormulasSurviveSaveAndImport) {
  // One hazard to a lap: a comma, quotes, a formula, a leading @, a sum behind a sign and a line
  // break inside the field.
  const QString drivers[] = {"Smith, John", "Joe \"Mad\" Lee", "=WEBSERVICE(\"http://x\")", "@cmd",
                             "-2+3",        "two\nlines"};
  QStringList lines{kHeader};
  double session = 0.0;
  for (int lap = 1; lap <= 6; ++lap) {
    session += 61.5;
    lines << WrittenRow("=2+3", "GT, Pro", drivers[lap - 1], lap, "1:01.500", SecondsToTimeText(true, 3, session));
    lines << WrittenRow("-12", "\"LM\"", "'t Hoen", lap, "1:01.500", SecondsToTimeText(true, 3, session));
  }
  ASSERT_TRUE(Process(lines));
  ASSERT_TRUE(importer_.Problems.isEmpty()) << importer_.Problems.join("\n").toStdString();
  // Two cars only: a comma or line break that split a row would show up as more cars or as a
  // problem.
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  EXPECT_EQ(Car("=2+3").ClassName, "GT, Pro");
  EXPECT_EQ(Car("-12").ClassName, "\"LM\"");
  for (int lap = 1; lap <= 6; ++lap) EXPECT_EQ(Car("=2+3").LapTimes[lap].Driver, drivers[lap - 1]);

  const QString file = session_.Path("saved.csv");
  WriteSessionCsv(CurrentSession(), file);
  const QByteArray saved = FileBytes(file);
  // The export puts an apostrophe before text a spreadsheet would run, and the import takes it off
  // again, so the car is still =2+3 in the model.
  EXPECT_TRUE(saved.contains("\"'=2+3\",\"GT, Pro\",\"Smith, John\"")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("\"'=WEBSERVICE(\"\"http://x\"\")\"")) << saved.toStdString();
  // -12 is a plain number and gets no apostrophe. The one in 't Hoen is part of the name, so the
  // import must not strip every leading apostrophe, which is checked after the second import.
  EXPECT_TRUE(saved.contains("\"-12\",\"\"\"LM\"\"\",\"'t Hoen\"")) << saved.toStdString();
  // A sign before a sum is a formula, before a number a number.
  EXPECT_TRUE(saved.contains(",\"'-2+3\",5,")) << saved.toStdString();
  EXPECT_FALSE(saved.contains(",\"=")) << "no field begins as a formula";

  // The cars go before the file is read back, so the names checked below can come only from the
  // file.
  ClearCompetitors(CurrentSession());
  CsvImporter again{CurrentSession()};
  ASSERT_TRUE(again.ProcessUnicode(file));
  EXPECT_TRUE(again.Problems.isEmpty()) << again.Problems.join("\n").toStdString();
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  EXPECT_EQ(Car("=2+3").ClassName, "GT, Pro");
  for (int lap = 1; lap <= 6; ++lap) EXPECT_EQ(Car("=2+3").LapTimes[lap].Driver, drivers[lap - 1]);
  EXPECT_EQ(Car("-12").LapTimes[6].Driver, "'t Hoen");
  EXPECT_EQ(SessionCsvBytes(CurrentSession()), saved);
}

// A byte order mark before every other row and a NUL inside a field made cars of their own ("0
// refused"): the characters are dropped from the rows, the car is what the row says. The NULs are
// told; a byte order mark holds nothing of a row, refuses nothing and is counted in the summary.
TEST_F(CsvImportTest, CharactersThatCannotBePartOfARowAreDroppedAndTold) {
  QByteArray bytes = QByteArray(kHeader) + "\r\n";
  int strays = 0;
  int marks = 0;
  for (int lap = 1; lap <= 4; ++lap)
    for (const char* car : {"5", "40"}) {
      QByteArray row = QByteArray("\"") + car + "\",\"GT\",\"Al\"," + QByteArray::number(lap) + ",\"1:00.000\",\"" +
                       QByteArray::number(lap) + ":00.000\",\"Green\",\"Track\"\r\n";
      // Laps 2 and 4 of both cars start with a mark, four in all. The mark stands before the row's
      // opening quote, where it could be taken for part of the car number.
      if (lap % 2 == 0) {
        row.prepend("\xEF\xBB\xBF");
        ++marks;
      }
      if (lap == 3) {
        // The car number begins at position 1, so the NUL goes in at position 0, in front of the
        // opening quote. Only lap 3 gets one, once for each car.
        row.insert(row.indexOf(car) - 1, '\0');
        ++strays;
      }
      bytes += row;
    }
  const QString file = session_.Path("strays.csv");
  PutFile(file, bytes);
  ASSERT_TRUE(importer_.ProcessUnicode(file));
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  EXPECT_EQ(Car("5").Laps, 4);
  EXPECT_EQ(Car("40").Laps, 4);
  // A row that lost a character still counts as imported; Problems tells of it without a refusal.
  EXPECT_EQ(importer_.RowsRefused, 0);
  EXPECT_EQ(importer_.CharactersDropped, strays);
  EXPECT_EQ(importer_.MarksDropped, marks);
  EXPECT_TRUE(importer_.Summary().endsWith(
      QStringLiteral("%1 characters that cannot be part of a row dropped. %2 byte order marks dropped.")
          .arg(strays)
          .arg(marks)))
      << importer_.Summary().toStdString();
  EXPECT_EQ(importer_.Problems, (QStringList{"Line 6: 1 characters that cannot be part of a row dropped",
                                             "Line 7: 1 characters that cannot be part of a row dropped"}));
}

// A pit lap under a red flag is a visit to the lane and no stop, as the live session counts it.
TEST_F(CsvImportTest, ARedFlagPitLapIsListedAndNotCounted) {
  // The file has no section columns, so the visits to the lane are found from the Location field
  // alone.
  ASSERT_TRUE(Process({QString(kHeader), "\"9\",\"GT\",\"Ann\",1,\"1:00.000\",\"1:00.000\",\"Green\",\"Track\"",
                       "\"9\",\"GT\",\"Ann\",2,\"4:10.000\",\"5:10.000\",\"Red\",\"Pit\"",
                       "\"9\",\"GT\",\"Ann\",3,\"1:02.000\",\"6:12.000\",\"Green\",\"Track\"",
                       "\"9\",\"GT\",\"Bob\",4,\"2:31.000\",\"8:43.000\",\"Green\",\"Pit\"",
                       "\"9\",\"GT\",\"Bob\",5,\"1:03.000\",\"9:46.000\",\"Green\",\"Track\""}));
  EXPECT_TRUE(importer_.Problems.isEmpty()) << importer_.Problems.join("\n").toStdString();
  importer_.ApplyImport();
  const TCompetitorInfo& car = Car("9");
  ASSERT_EQ(car.PitStopTimes.Length(), 2);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 2);
  EXPECT_EQ(car.PitStopTimes[1].Lap, 4);
  // Both visits are in the list, but lap 2 was under red, so only the one on lap 4 counts. The
  // length of the list must not be used as the number of stops.
  EXPECT_EQ(car.PitStops, 1);
}
