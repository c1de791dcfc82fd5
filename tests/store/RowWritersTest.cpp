#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdlib>

#include "ReloadTestSupport.h"
#include "SnapshotTestSupport.h"
#include "model/ModelSettings.h"
#include "platform/RawLogClaim.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/RowWriters.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"

namespace {

class RowWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folders_.Path("db/");
    DataFolder = folders_.Path("data/");
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("race.abs"), true));
    CurrentSession().LiveSessionInfo.SessionCode = "R1";
    CurrentSession().LiveSessionInfo.RunType = "R";
    CurrentSession().LiveSessionInfo.FlagStatus = "Y";
  }
  static TCompetitorInfo& AddCar(const QString& number, int32_t rank, int32_t laps) {
    TCompetitorInfo car;
    car.RegNr = car.Number = number;
    car.ClassNr = -1;
    car.Rank = rank;
    car.Laps = laps;
    return CurrentSession().LiveCompetitors.Append(car);
  }
  // One column of the row of table whose keys match, as text ("" for null, "-" for no row).
  static QString Cell(SqliteTable* table, const SqliteRow& keys, const QString& column) {
    const auto rowId = table->Locate(keys);
    if (!rowId) return "-";
    SqliteStatement st(table->Database(),
                       "SELECT " + SqliteQuote(column) + " FROM " + table->QualifiedName() + " WHERE rowid = ?");
    st.BindInt64(1, *rowId);
    if (!st.Step()) return "-";
    return st.IsNull(0) ? QString() : st.Text(0);
  }

  snapshottest::ScopedProgramFolders folders_;
};

TEST_F(RowWritersTest, NoCarsWritesNothing) {
  SaveSessionRows(CurrentSession());
  EXPECT_EQ(SessionDb().SessionInfoTable->RecordCount(), 0);
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 0);
}

TEST_F(RowWritersTest, SessionRowsCarryStandingsAndRewriteInPlace) {
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].ClassName = "GTP";
  TCompetitorInfo& leader = AddCar("7", 1, 10);
  leader.ClassNr = 0;
  leader.FirstName = "Ann";
  leader.LastName = "Lee";
  leader.PrevBestTime = 3599999;
  leader.FastTime = 95000;
  leader.LapTimes.SetLength(11);
  leader.LapTimes[10].LeaderLap = 10;
  TCompetitorInfo& second = AddCar("8", 2, 8);
  second.BehindLeader = "2 L";  // the laps come from the order, not from the text
  second.BehindPrev = "12.345";
  second.TrackStatus = "GREEN";
  AddCar("9", 0, 0);  // not classified yet: no standing
  CurrentSession().RankOrder.SetLength(3);
  CurrentSession().RankOrder[1] = {0, 10};
  CurrentSession().RankOrder[2] = {1, 8};
  CurrentSession().LiveSessionInfo.EventName = "Twelve Hours";

  SaveSessionRows(CurrentSession());
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 3);
  EXPECT_EQ(SessionDb().SessionTable->RecordCount(), 2);
  const SqliteRow k7{{"SessionCode", "R1"}, {"Number", "7"}}, k8{{"SessionCode", "R1"}, {"Number", "8"}};
  EXPECT_EQ(Cell(SessionDb().CompetitorsTable, k7, "ShortName"), "Ann Lee");
  EXPECT_EQ(Cell(SessionDb().CompetitorsTable, k7, "Class"), "GTP");
  EXPECT_EQ(Cell(SessionDb().CompetitorsTable, k8, "Class"), "-1");
  EXPECT_EQ(Cell(SessionDb().CompetitorsTable, k8, "ClassNr"), "-1");
  EXPECT_EQ(Cell(SessionDb().SessionTable, k7, "OverallBestTime"), "95000");
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].OverallBestTime, 95000);
  EXPECT_EQ(Cell(SessionDb().SessionTable, k7, "LeaderLap"), "10");
  EXPECT_EQ(Cell(SessionDb().SessionTable, k7, "TrackStatus"), "Y");  // the session's flag fills an empty status
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].TrackStatus, "Y");
  EXPECT_EQ(Cell(SessionDb().SessionTable, k8, "TrackStatus"), "G");
  EXPECT_EQ(Cell(SessionDb().SessionTable, k8, "TimeBLeader"), "0");
  EXPECT_EQ(Cell(SessionDb().SessionTable, k8, "LapsBLeader"), "2");
  EXPECT_EQ(Cell(SessionDb().SessionTable, k8, "TimeBPrec"), "12345");
  EXPECT_EQ(Cell(SessionDb().SessionTable, k8, "LapsBPrec"), "0");
  // A lap list shorter than Laps: leader lap 0 instead of a failed save.
  EXPECT_EQ(Cell(SessionDb().SessionTable, k8, "LeaderLap"), "0");
  EXPECT_EQ(Cell(SessionDb().SessionInfoTable, {{"SessionCode", "R1"}}, "EventShortName"), "Twelve Hours");

  CurrentSession().LiveCompetitors[0].Laps = 11;
  CurrentSession().LiveCompetitors[1].FastTime = 0;
  CurrentSession().LiveCompetitors[1].PrevBestTime = 0;
  SaveSessionRows(CurrentSession());
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 3);
  EXPECT_EQ(SessionDb().SessionTable->RecordCount(), 2);
  EXPECT_EQ(SessionDb().SessionInfoTable->RecordCount(), 1);
  EXPECT_EQ(Cell(SessionDb().SessionTable, k7, "Laps"), "11");
  EXPECT_EQ(Cell(SessionDb().SessionTable, k8, "OverallBestTime"), "0");
}

TEST_F(RowWritersTest, LineCrossingsShowProgressAndKeepOtherSessions) {
  const char* numbers[] = {"5", "7", "8", "9"};
  for (const char* number : numbers) AddCar(number, 1, 1);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[1];
  car.CurrentLap = 3;
  car.LapTimes.SetLength(3);
  car.LapTimes[1].Lap = 1;
  car.LapTimes[1].Driver = "Ann";
  car.LapTimes[1].Crossings.SetLength(2);
  car.LapTimes[1].Crossings[0].TimeLine = "T1";
  car.LapTimes[1].Crossings[0].ElapsedTime = 1000;
  car.LapTimes[1].Crossings[1].TimeLine = "T2";
  car.LapTimes[1].Crossings[1].ElapsedTime = 2000;
  car.LapTimes[2].Crossings.SetLength(1);  // the lap still being driven: Lap 0 in the last entry
  car.LapTimes[2].Crossings[0].TimeLine = "T1";
  car.LapTimes[2].Crossings[0].ElapsedTime = 3000;

  // The same crossing of another session in the file.
  SessionDb().LineCrossingLogTable->Insert(
      {{"SessionCode", "Q1"}, {"Number", "7"}, {"TimeLine", "T1"}, {"ElapsedTime", 1000}, {"Lap", 9}});

  snapshottest::ScriptedUi ui;
  SaveLineCrossings(CurrentSession(), ui);
  SaveLineCrossings(CurrentSession(), ui);
  ASSERT_EQ(ui.captions.size(), 8);
  EXPECT_EQ(ui.captions[1], "Saving Line Crossings for Car #7 (25.0%)");
  EXPECT_EQ(SessionDb().LineCrossingLogTable->RecordCount(), 4);
  auto key = [](const char* code, const char* line, int elapsed) {
    return SqliteRow{{"SessionCode", code}, {"Number", "7"}, {"TimeLine", line}, {"ElapsedTime", elapsed}};
  };
  EXPECT_EQ(Cell(SessionDb().LineCrossingLogTable, key("R1", "T1", 1000), "Lap"), "1");
  EXPECT_EQ(Cell(SessionDb().LineCrossingLogTable, key("R1", "T1", 1000), "Driver"), "Ann");
  EXPECT_EQ(Cell(SessionDb().LineCrossingLogTable, key("R1", "T1", 3000), "Lap"), "3");
  EXPECT_EQ(Cell(SessionDb().LineCrossingLogTable, key("Q1", "T1", 1000), "Lap"), "9");
}

// The child half of the kill test: records a race in the folder the parent names, then is killed
// inside the crossing writer, before a row of it is written. It runs in a copy of this program, not as a test.
int RecordRaceAndDieInTheCrossingWriter() {
  const QString folder = qEnvironmentVariable("TESKARO_KILL_CHILD_DB");
  if (folder.isEmpty()) return 2;
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folder;
  DataFolder = folder;
  DataFileBase = folder + QStringLiteral("teskaro");
  if (!OpenSessionDatabase(CurrentSession(), QStringLiteral("killed.abs"), true)) return 3;
  reloadtest::RaceShape shape;
  shape.cars = 4;
  shape.laps = 5;
  reloadtest::BuildTrack(shape);
  reloadtest::BuildSession(shape);
  reloadtest::BuildCars(shape);
  SaveSessionTrackInfo(CurrentSession());
  SaveSessionRows(CurrentSession());
  for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i) {
    SqliteTransaction transaction(*SessionDb().TnSDatabase);
    reloadtest::WriteLapRows(CurrentSession().LiveCompetitors[i]);
    transaction.Commit();
  }
  class DyingUi : public SessionUi {
    // Killed outright: nothing of the process runs after it, and no core file is left behind.
    void ShowProgress(const QString& caption) override {
      if (caption.contains("#3 ")) ::raise(SIGKILL);  // cars 1 and 2 are gathered, none written
    }
  } ui;
  SaveLineCrossings(CurrentSession(), ui);
  return 4;  // the writer should have been killed
}
const bool kKillChildRegistered =
    testsupport::RegisterChildRoutine("RecordRaceAndDieInTheCrossingWriter", &RecordRaceAndDieInTheCrossingWriter);

// A section time held in memory keeps the session time the feed gave its end crossing: the
// session's start moved later (the feed set its clock again), and the section's time of day less
// the start as it stands now is another time, under which the feed never wrote the row.
TEST_F(RowWritersTest, HeldSectionTimesKeepTheSessionTimeOfTheirEnd) {
  CurrentSession().LiveSessionInfo.StartTime = 28798445;
  TCompetitorInfo& car = AddCar("45", 1, 1);
  car.LapTimes.SetLength(2);
  car.LapTimes[1].Lap = 1;
  car.LapTimes[1].SectionTimes.SetLength(2);
  const struct {
    const char* section;
    int32_t elapsed;  // as the crossing gave it; 0: none kept
    int32_t endTOD;
    const char* written;
  } sections[] = {{"OL", 144074, 28943074, "144074"}, {"S2", 0, 28950000, "151555"}};
  for (int32_t i = 0; i < 2; ++i) {
    TSectionTimes& entry = car.LapTimes[1].SectionTimes[i];
    entry.Section = sections[i].section;
    entry.Lap = 1;
    entry.StartTOD = sections[i].endTOD - 90000;
    entry.EndTOD = sections[i].endTOD;
    entry.ElapsedTime = sections[i].elapsed;
    entry.SectionTime = 90000;
  }
  SaveHeldSessionRows(CurrentSession());
  for (const auto& section : sections)
    EXPECT_EQ(Cell(SessionDb().SectionLogTable, {{"SessionCode", "R1"}, {"Number", "45"}, {"Section", section.section}},
                   "ElapsedTime"),
              section.written)
        << section.section;
}

TEST_F(RowWritersTest, WriterKilledMidTransactionLeavesCommittedLaps) {
  ASSERT_TRUE(kKillChildRegistered);
  QProcess child;
  testsupport::StartChildRoutine(child, "RecordRaceAndDieInTheCrossingWriter",
                                 {{"TESKARO_KILL_CHILD_DB", folders_.Path("db/")}});
  ASSERT_TRUE(child.waitForFinished(120000));
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was not killed; it ended with " << child.exitCode();

  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders_.Path("db/");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("killed.abs"), false));
  EXPECT_EQ(SessionDb().LineCrossingLogTable->RecordCount(), 0);  // the open transaction is gone whole
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 4);
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    EXPECT_EQ(car.Laps, 5);
    ASSERT_EQ(car.LapTimes.Length(), 6) << car.RegNr.toStdString();
    for (int32_t k = 1; k <= 5; ++k) EXPECT_GT(car.LapTimes[k].LapTime, 0) << car.RegNr.toStdString() << " lap " << k;
  }
}

}  // namespace

// Rows written under the placeholder code that the writer still holds in memory (a raw log waits
// for the disk) are carried to the run's code all the same: the move waits behind them.
TEST_F(RowWritersTest, RowsTheWriterHoldsAreCarriedToTheRunsCode) {
  SqliteTable* log = SessionDb().SessionLogTable;
  ASSERT_TRUE(log->WritesQueued());
  NoteRawLogWaiting(true);
  log->Insert({{"SessionCode", "Quor"}, {"Number", "7"}, {"Laps", 1}});
  log->Insert({{"SessionCode", "Quor"}, {"Number", "12"}, {"Laps", 1}});
  CarrySessionRows("Quor", "R1");
  NoteRawLogWaiting(false);
  FlushSessionWrites(CurrentSession());
  SqliteStatement codes(log->Database(),
                        "SELECT SessionCode, COUNT(*) FROM " + log->QualifiedName() + " GROUP BY SessionCode");
  QStringList found;
  while (codes.Step()) found << codes.Text(0) + ':' + codes.Text(1);
  EXPECT_EQ(found.join(' '), "R1:2");
}

// The whole-session writers go behind the rows the writer holds (a raw log waits for the disk): made
// at once, their keyed writes would run ahead of the held rows, which then never reach the file.
TEST_F(RowWritersTest, WholeSessionWritersGoBehindTheRowsTheWriterHolds) {
  TCompetitorInfo& car = AddCar("7", 1, 1);
  car.FirstName = "Ann";
  car.LapTimes.SetLength(2);
  car.LapTimes[1].Lap = 1;
  car.LapTimes[1].Crossings.SetLength(1);
  car.LapTimes[1].Crossings[0].TimeLine = "T1";
  car.LapTimes[1].Crossings[0].ElapsedTime = 91000;
  ASSERT_TRUE(SessionDb().CompetitorsTable->WritesQueued());
  NoteRawLogWaiting(true);
  // Each held row has a column of its own that the writers leave as it is.
  SessionDb().CompetitorsTable->Insert({{"SessionCode", "R1"}, {"Number", "7"}, {"ShortName", "A."}, {"Group", "GT"}});
  SessionDb().LineCrossingLogTable->Insert({{"SessionCode", "R1"},
                                            {"Number", "7"},
                                            {"TimeLine", "T1"},
                                            {"ElapsedTime", 91000},
                                            {"Lap", 9},
                                            {"Source", "L"}});
  SaveSessionRows(CurrentSession());
  SaveLineCrossings(CurrentSession());
  NoteRawLogWaiting(false);
  FlushSessionWrites(CurrentSession());
  const struct {
    SqliteTable* table;
    const char* saved;
    const char* savedValue;
    const char* held;
    const char* heldValue;
  } cases[] = {{SessionDb().CompetitorsTable, "ShortName", "Ann", "Group", "GT"},
               {SessionDb().LineCrossingLogTable, "Lap", "1", "Source", "L"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table->TableName().toStdString());
    const SqliteRow key{{"SessionCode", "R1"}, {"Number", "7"}};
    EXPECT_EQ(c.table->RecordCount(), 1);
    EXPECT_EQ(Cell(c.table, key, c.saved), QString::fromUtf8(c.savedValue));
    EXPECT_EQ(Cell(c.table, key, c.held), QString::fromUtf8(c.heldValue));
  }
}
