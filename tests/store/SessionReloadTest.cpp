#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <functional>

#include "RecordDiff.h"
#include "ReloadTestSupport.h"
#include "SnapshotTestSupport.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"
#include "store/BlockCodec.h"
#include "store/SnapshotStream.h"
#include "model/Lookups.h"
#include "model/SessionReset.h"

using namespace reloadtest;

namespace {

// The stored facts of the live model, one line each, for comparing a recorded and a reloaded session.
QString ModelFacts() {
  QString text;
  QTextStream out(&text);
  const TSessionInfo& s = CurrentSession().LiveSessionInfo;
  out << "session " << s.SessionCode << '|' << s.EventName << '|' << s.RunName << '|' << s.RunType << '|' << s.Series
      << '|' << s.StartTime << '|' << s.StartDateTime << '\n';
  out << "track " << CurrentSession().TrackData.TrackName << '|' << CurrentSession().TrackData.Venue << '|'
      << CurrentSession().TrackData.TrackLength << '\n';
  for (const TSectionData& section : CurrentSession().TrackData.Sections)
    out << "section " << section.Name << '|' << section.StartLine << '|' << section.EndLine << '\n';
  for (int32_t k = 1; k < CurrentSession().RankOrder.Length(); ++k)
    out << "rank " << k << '|'
        << CurrentSession().LiveCompetitors.at(CurrentSession().RankOrder[k].CompetitorIndex).RegNr << '|'
        << CurrentSession().RankOrder[k].Laps << '\n';
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    // The reload splits the full name after its blank, which it keeps with the first name.
    out << "car " << car.RegNr << '|' << car.FirstName.trimmed() << '|' << car.LastName << '|' << car.ClassName << '|'
        << car.TeamName << '|' << car.Make << '|' << car.StartPosition << '|' << car.Rank << '|' << car.Laps << '|'
        << car.ElapsedTime << '|' << car.LapTime << '|' << car.FastTime << '|' << car.FastLap << '|' << car.Status
        << '|' << car.TrackStatus << '|' << car.BestLap.Lap << '|' << car.BestLap.LapTime << '\n';
    for (const TStint& stint : car.Stints)
      out << " stint " << stint.DriverName << '|' << stint.StartLap << '|' << stint.EndLap << '|' << stint.StartTime
          << '|' << stint.EndTime << '\n';
    for (int32_t k = 1; k < car.LapTimes.Length(); ++k) {
      const TLapTimes& lap = car.LapTimes[k];
      out << " lap " << lap.Lap << '|' << lap.LapTime << '|' << lap.ElapsedTime << '|' << lap.TOD << '|'
          << lap.LapStatus << '|' << lap.TrackStatus << '|' << lap.Driver << '|' << lap.Rank << '|' << lap.GapOnTrack
          << '|' << lap.LeaderLap << '\n';
      for (const TSectionTimes& st : lap.SectionTimes)
        out << "  sec " << st.Section << '|' << st.SectionTime << '|' << st.ElapsedTime << '|' << st.TOD << '|'
            << st.TrackStatus << '\n';
      // Crossings by line name: the reloaded layout may order its timing lines differently.
      QStringList crossings;
      for (const TCrossingInfo& x : lap.Crossings) {
        QString line;
        QTextStream(&line) << "  x " << x.TimeLine << '|' << x.ElapsedTime << '|' << x.TOD << '|' << x.CrossingStatus
                           << '|' << x.GapOnTrack << '\n';
        crossings << line;
      }
      crossings.sort();
      out << crossings.join(QString());
    }
  }
  return text;
}

// Records what the reload shows.
class RecordingProgress : public ReloadProgress {
 public:
  Kind kind = Kind::Label;
  bool onForm = false;
  QStringList texts, messages;
  int hidden = 0;
  std::function<void(int)> onShow;  // with the number of texts shown so far
  Kind ProgressKind() const override { return kind; }
  void ShowText(const QString& text) override {
    texts << text;
    if (onShow) onShow(int(texts.size()));
  }
  bool OnForm() const override { return onForm; }
  void HideForm() override { ++hidden; }
  void ShowMessage(const QString& text) override { messages << text; }
};

class SessionReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folders_.Path("db/");
    DataFolder = folders_.Path("data/");
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("race.abs"), true));
  }
  // A fresh program run with the same database file open.
  void Restart() {
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folders_.Path("db/");
    DataFolder = folders_.Path("data/");
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("race.abs"), false));
  }

  snapshottest::ScopedProgramFolders folders_;
};

TEST_F(SessionReloadTest, RecordedSessionReloadsToTheSameModel) {
  RaceShape shape;
  RecordRace(shape);
  const QString recorded = ModelFacts();

  Restart();
  RecordingProgress progress;
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), progress, true, 0));
  EXPECT_EQ(ModelFacts().toStdString(), recorded.toStdString());

  // Derived on the way: overall best, second best, average and the optimal lap of the sectors.
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "1", -1, false));
  EXPECT_EQ(car.OverallBestTime, car.FastTime);
  EXPECT_GT(car.SecondBestTime, 0);
  EXPECT_GT(car.AverageLapTime, 0);
  EXPECT_EQ(car.BestPosition, 1);
  ASSERT_FALSE(progress.texts.isEmpty());
  EXPECT_TRUE(progress.texts.last().startsWith("Loaded Session \r\nrace\r\n Load Time: "))
      << progress.texts.last().toStdString();
  EXPECT_TRUE(progress.texts.contains("Loading Session \r\nrace\r\n0%"));
}

// Without the stint lines: the stints table keys its rows by car and first lap only, so the later
// session's stints replace the earlier one's.
QString WithoutStints(const QString& facts) {
  QStringList lines = facts.split(u'\n');
  lines.removeIf([](const QString& line) { return line.startsWith(" stint "); });
  return lines.join(u'\n');
}

TEST_F(SessionReloadTest, TwoSessionsInOneFileStayApart) {
  RaceShape practice;
  practice.sessionCode = "P1";
  practice.runType = "P";
  practice.cars = 2;
  practice.laps = 3;
  practice.startDateTime = 45000.25;
  RecordRace(practice);
  const QString practiceFacts = ModelFacts();

  // The race, later the same day in the same file, with the same car numbers and more laps.
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders_.Path("db/");
  RaceShape race;
  race.laps = 5;
  race.lapTimeBase = 100000;
  RecordRace(race);
  const QString raceFacts = ModelFacts();

  Restart();
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));  // the latest session
  EXPECT_EQ(ModelFacts().toStdString(), raceFacts.toStdString());

  Restart();
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, practice.startDateTime));
  EXPECT_EQ(WithoutStints(ModelFacts()).toStdString(), WithoutStints(practiceFacts).toStdString());

  Restart();
  ASSERT_TRUE(
      LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 12345.0));  // no such start: the latest
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "R1");
}

// The reload groups each log table's rows by car in memory: the order the rows were written in
// (car by car, or lap by lap across the field as live) may not change what it builds, nor may rows
// that match no lap. Each case adds its odd rows to both recordings of one race and compares the
// two reloads field by field.
struct OddRows {
  const char* name;
  std::function<void(const QString& session)> insert;
  std::function<void()> check;  // on the reloaded model; may be empty
};

void SectionRow(const QString& session, const char* number, const SqliteValue& lap, const SqliteValue& name, int time) {
  SessionDb().SectionLogTable->Insert({{"SessionCode", session},
                                       {"Number", number},
                                       {"Lap", lap},
                                       {"Section", name},
                                       {"SectionTime", time},
                                       {"ElapsedTime", 7},
                                       {"Status", ""}});
}

int32_t SectionTimeOf(const char* number, int32_t lap, const char* section) {
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), number, -1, false));
  return car.LapTimes.at(lap).SectionTimes.at(FindSection(CurrentSession(), section)).SectionTime;
}

const OddRows kOddRows[] = {
    {"no odd rows", [](const QString&) {}, [] { EXPECT_EQ(SectionTimeOf("2", 2, "S02"), 37662); }},
    {"a lap stored as a fraction counts for its whole lap, after the whole-numbered rows",
     [](const QString& s) { SectionRow(s, "2", 2.5, "S02", 15000); },
     [] { EXPECT_EQ(SectionTimeOf("2", 2, "S02"), 15000); }},
    {"a whole lap stored as a real", [](const QString& s) { SectionRow(s, "2", 2.0, "S03", 14000); },
     [] { EXPECT_EQ(SectionTimeOf("2", 2, "S03"), 14000); }},
    {"a lap stored as text", [](const QString& s) { SectionRow(s, "2", "abc", "S03", 13000); }, nullptr},
    {"a lap stored as null", [](const QString& s) { SectionRow(s, "2", SqliteValue(), "S03", 12000); }, nullptr},
    {"a lap past the car's count", [](const QString& s) { SectionRow(s, "3", 9999, "S01", 12000); }, nullptr},
    {"a section stored as null", [](const QString& s) { SectionRow(s, "3", 3, SqliteValue(), 12000); }, nullptr},
    {"an unknown section", [](const QString& s) { SectionRow(s, "3", 3, "S99", 12000); }, nullptr},
    {"lap 0", [](const QString& s) { SectionRow(s, "3", 0, "S03", 20001); }, nullptr},
    {"a sector time that is a new session best", [](const QString& s) { SectionRow(s, "4", 4, "S01", 1); },
     [] { EXPECT_EQ(SectionTimeOf("4", 4, "S01"), 1); }},
    {"a car not in the session", [](const QString& s) { SectionRow(s, "77", 4, "S01", 1); }, nullptr},
    {"another session's row",
     [](const QString&) {
       SessionDb().SectionLogTable->Insert(
           {{"SessionCode", "Q9"}, {"Number", "4"}, {"Lap", 4}, {"Section", "S01"}, {"SectionTime", 1}});
     },
     [] { EXPECT_EQ(SectionTimeOf("4", 4, "S01"), 22887); }},
    {"session rows: a later row of a lap, a null lap, a lap past the count",
     [](const QString& s) {
       SessionDb().SessionLogTable->Insert(
           {{"SessionCode", s}, {"Number", "2"}, {"Laps", 3}, {"LapTime", 1}, {"Rank", 9}});
       SessionDb().SessionLogTable->Insert(
           {{"SessionCode", s}, {"Number", "2"}, {"Laps", SqliteValue()}, {"LapTime", 2}});
       SessionDb().SessionLogTable->Insert({{"SessionCode", s}, {"Number", "2"}, {"Laps", 200000}, {"LapTime", 3}});
     },
     [] {
       const TCompetitorInfo& car =
           CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "2", -1, false));
       EXPECT_EQ(car.LapTimes.at(3).LapTime, 1);  // the later row of a lap wins
     }},
    {"crossings of a null, an unknown and a known line on a fractional lap",
     [](const QString& s) {
       for (const SqliteValue& line : {SqliteValue(), SqliteValue("X9"), SqliteValue("T2")})
         SessionDb().LineCrossingLogTable->Insert(
             {{"SessionCode", s}, {"Number", "2"}, {"TimeLine", line}, {"Lap", 3.7}, {"ElapsedTime", 55}});
     },
     nullptr},
};

// The race every case starts from, recorded once in each row order.
const RaceShape& OddRowsRace() {
  static const RaceShape shape = [] {
    RaceShape race;
    race.cars = 5;
    race.laps = 12;
    race.sections = 4;
    return race;
  }();
  return shape;
}

void RecordOddRowsRace(const QString& file, bool lapByLap) {
  const QString folder = CurrentSettings().DatabaseFolder;  // the reset clears it; the files stay in the test's folder
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folder;
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), file, true));
  RecordRace(OddRowsRace(), lapByLap);
  CloseSessionDatabase(CurrentSession());
}

// What the reload of `file` after the case's rows builds: the snapshot and the values beside it.
struct Reloaded {
  QByteArray bytes;
  SessionSnapshot snapshot;
  TLapTimes sessionBestLap;
  ArrayOfLeaders classLeaders;
  TCompetitorInfo teamCar;
};

// The reloaded model, read back into values of their own (the live ones share arrays with it).
Reloaded TakeReloaded() {
  Reloaded out;
  EXPECT_TRUE(WriteSessionSnapshot(CurrentSession(), out.bytes));
  {
    ByteWriter writer(out.bytes);
    EXPECT_TRUE(WriteBlockOf(writer, CurrentSession().SessionBestLap));
    EXPECT_TRUE(WriteBlockOf(writer, CurrentSession().ClassLeaders));
    EXPECT_TRUE(WriteBlockOf(writer, CurrentSession().TeamCarInfo));
  }
  qsizetype position = 0;
  EXPECT_TRUE(DecodeSessionSnapshot(out.bytes, position, out.snapshot));
  ByteReader reader(out.bytes, position);
  EXPECT_TRUE(ReadBlockOf(reader, out.sessionBestLap));
  EXPECT_TRUE(ReadBlockOf(reader, out.classLeaders));
  EXPECT_TRUE(ReadBlockOf(reader, out.teamCar));
  return out;
}

Reloaded ReloadWithOddRows(const QString& file, const OddRows& odd) {
  const QString folder = CurrentSettings().DatabaseFolder;
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folder;
  EXPECT_TRUE(OpenSessionDatabase(CurrentSession(), file, false));
  odd.insert(OddRowsRace().sessionCode);
  CloseSessionDatabase(CurrentSession());

  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folder;
  EXPECT_TRUE(OpenSessionDatabase(CurrentSession(), file, false));
  CurrentSettings().PitLaneSection = "S03";  // every S03 passage a stop, to see the stops' order
  EXPECT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0, QStringLiteral("3")));
  return TakeReloaded();
}

// The first field in which the two reloads differ, or an empty text.
QString FirstDifference(const Reloaded& a, const Reloaded& b) {
  using recorddiff::FirstDifferenceOf;
  for (const auto& found : {FirstDifferenceOf(a.snapshot.TrackData, b.snapshot.TrackData, "TrackData"),
                            FirstDifferenceOf(a.snapshot.SessionInfo, b.snapshot.SessionInfo, "SessionInfo"),
                            FirstDifferenceOf(a.snapshot.Competitors, b.snapshot.Competitors, "Competitors"),
                            FirstDifferenceOf(a.snapshot.FlagPeriods, b.snapshot.FlagPeriods, "FlagPeriods"),
                            FirstDifferenceOf(a.sessionBestLap, b.sessionBestLap, "SessionBestLap"),
                            FirstDifferenceOf(a.classLeaders, b.classLeaders, "ClassLeaders"),
                            FirstDifferenceOf(a.teamCar, b.teamCar, "TeamCarInfo")})
    if (found) return *found;
  return a.bytes == b.bytes ? QString() : QStringLiteral("the same values, other bytes");
}

TEST_F(SessionReloadTest, RowOrderOfTheLogsDoesNotChangeTheReload) {
  CloseSessionDatabase(CurrentSession());
  const QString byCar = folders_.Path("db/bycar.abs"), byLap = folders_.Path("db/bylap.abs");
  RecordOddRowsRace(folders_.Path("db/bycar-recorded.abs"), false);
  RecordOddRowsRace(folders_.Path("db/bylap-recorded.abs"), true);
  for (const OddRows& odd : kOddRows) {
    SCOPED_TRACE(odd.name);
    for (const QString& file : {byCar, byLap}) QFile::remove(file);
    ASSERT_TRUE(QFile::copy(folders_.Path("db/bycar-recorded.abs"), byCar));
    ASSERT_TRUE(QFile::copy(folders_.Path("db/bylap-recorded.abs"), byLap));
    const Reloaded fromCars = ReloadWithOddRows(byCar, odd);
    const Reloaded fromLaps = ReloadWithOddRows(byLap, odd);
    ASSERT_GT(fromCars.bytes.size(), 0);
    EXPECT_EQ(FirstDifference(fromCars, fromLaps).toStdString(), "") << "(car by car / lap by lap)";
    if (odd.check) odd.check();
    CloseSessionDatabase(CurrentSession());
  }
}

TEST_F(SessionReloadTest, EqualTextsReadFromTheFileShareOneCopy) {
  RecordRace(OddRowsRace());
  Restart();
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "2", -1, false));
  EXPECT_EQ(car.LapTimes.at(5).TrackStatus.constData(), car.LapTimes.at(6).TrackStatus.constData());
}

// Rows typed in by hand, for the cases the recorder does not make.
class HandRowsTest : public SessionReloadTest {
 protected:
  void SetUp() override {
    SessionReloadTest::SetUp();
    SessionDb().SessionInfoTable->Insert(
        {{"SessionCode", "R1"}, {"RunType", "R"}, {"RunName", "Race"}, {"StartDateTime", 45000.0}});
  }
  static void Car(const QString& number, SqliteRow competitor, SqliteRow session) {
    competitor.insert(competitor.begin(), {{"SessionCode", "R1"}, {"Number", number}});
    SessionDb().CompetitorsTable->Insert(competitor);
    if (session.empty()) return;
    session.insert(session.begin(), {{"SessionCode", "R1"}, {"Number", number}});
    SessionDb().SessionTable->Insert(session);
  }
};

TEST_F(HandRowsTest, NamesClassesAndGapTexts) {
  Car("1", {{"FullName", "Ann Marie Lee"}, {"Class", "GTP"}, {"ClassNr", -1}, {"Engine", "V8"}},
      {{"Rank", 1}, {"Laps", 10}, {"ElapsedTime", 900000}, {"TrackStatus", "Y"}});
  Car("2", {{"FirstName", "Bo"}, {"LastName", "Ek"}, {"FullName", "Bob Eke"}, {"Class", "-1"}, {"ClassNr", -1}},
      {{"Rank", 2}, {"Laps", 8}, {"LapsBLeader", 2}, {"TimeBLeader", 0}, {"TimeBPrec", 1234}});
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  Car("3", {{"ShortName", "Solo"}, {"FirstName", ""}, {"LastName", ""}, {"ClassNr", 1}, {"Class", "GTD"}},
      {{"Laps", 4}});  // Rank null: no standing
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 3);
  const TCompetitorInfo& ann = CurrentSession().LiveCompetitors[0];
  EXPECT_EQ(ann.FirstName, "Ann ");
  EXPECT_EQ(ann.LastName, "Marie Lee");
  EXPECT_EQ(ann.Make, "V8");
  EXPECT_EQ(ann.ClassName, "GTP");
  ASSERT_TRUE(CurrentSession().ClassLeaders.InRange(ann.ClassNr));
  EXPECT_EQ(CurrentSession().ClassLeaders[ann.ClassNr].ClassName, "GTP");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.ElapsedTime, 900.0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "Y");

  const TCompetitorInfo& bo = CurrentSession().LiveCompetitors[1];
  EXPECT_EQ(bo.FirstName, "Bo");  // names of their own win over the full name
  EXPECT_EQ(bo.LastName, "Ek");
  EXPECT_EQ(bo.ClassNr, -1);  // "-1" is the writers' text for no class, not a class name
  EXPECT_TRUE(bo.ClassName.isEmpty());
  EXPECT_EQ(bo.BehindLeader, "2 L");
  EXPECT_EQ(bo.BehindPrev, "1.234");

  const TCompetitorInfo& solo = CurrentSession().LiveCompetitors[2];
  EXPECT_EQ(solo.LastName, "Solo");
  EXPECT_EQ(solo.ClassNr, 1);
  EXPECT_EQ(CurrentSession().ClassLeaders.at(1).ClassName, "GTD");
  EXPECT_EQ(solo.Rank, 0);
  EXPECT_EQ(solo.Laps, 0);
  EXPECT_TRUE(solo.BehindLeader.isEmpty());
  ASSERT_EQ(CurrentSession().RankOrder.Length(), 3);
  EXPECT_EQ(CurrentSession().RankOrder[2].CompetitorIndex, 1);
  EXPECT_EQ(CurrentSession().RankOrder[2].Laps, 8);
}

TEST_F(HandRowsTest, PracticeGapInSecondsWithTheSmallerDigits) {
  SessionDb().SessionInfoTable->Empty();
  SessionDb().SessionInfoTable->Insert({{"SessionCode", "R1"}, {"RunType", "P"}});
  CurrentSettings().ResultsDigits = 2;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  Car("1", {}, {{"Rank", 2}, {"LapsBLeader", 2}, {"TimeBLeader", 1234}});
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  EXPECT_EQ(CurrentSession().LiveCompetitors.at(0).BehindLeader, "1.23");
}

TEST_F(SessionReloadTest, AbortInPhaseTwoStillDerivesWhatWasRead) {
  RaceShape shape;
  shape.cars = 3;
  RecordRace(shape);
  Restart();
  RecordingProgress progress;
  progress.kind = ReloadProgress::Kind::StatusPanel;
  progress.onShow = [&](int) {
    if (progress.texts.last().contains("Phase 2") && progress.texts.last().contains("33.33"))
      CurrentSession().AbortSessionRestore = true;
  };
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), progress, true, 0));
  EXPECT_TRUE(CurrentSession().AbortSessionRestore);
  EXPECT_TRUE(progress.texts.last().startsWith("Loaded Session  - race -  Load Time: "))
      << progress.texts.last().toStdString();
  EXPECT_FALSE(progress.texts.join("|").contains("Phase 3"));
  // Car 1 was read before the abort: its laps are sorted and averaged; car 3 kept its standing only.
  const TCompetitorInfo& first = CurrentSession().LiveCompetitors.at(0);
  EXPECT_EQ(first.LapTimes.Length(), 5);
  EXPECT_EQ(first.BestLaps.Length(), 5);
  EXPECT_GT(first.AverageLapTime, 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors.at(2).Laps, 4);
  EXPECT_TRUE(CurrentSession().LiveCompetitors.at(2).LapTimes.Length() <= 2);
}

TEST_F(SessionReloadTest, ASecondReloadCannotStartWhileOneRuns) {
  RaceShape shape;
  shape.cars = 2;
  RecordRace(shape);
  Restart();
  RecordingProgress progress;
  int nested = -1;
  progress.onShow = [&](int shown) {
    if (shown == 1) {
      RecordingProgress inner;
      nested = LoadSessionFromDatabase(CurrentSession(), inner, true, 0) ? 1 : 0;
    }
  };
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), progress, true, 0));
  EXPECT_EQ(nested, 0);
  EXPECT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));  // free again afterwards
}

TEST_F(SessionReloadTest, ProgressLabelOnAFormIsHiddenAfterTheLapTimes) {
  RaceShape shape;
  shape.cars = 2;
  RecordRace(shape);
  Restart();
  RecordingProgress progress;
  progress.onForm = true;
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), progress, true, 0, " 2 , 1"));
  EXPECT_EQ(progress.hidden, 1);
  EXPECT_EQ(CurrentSession().TeamCarIndex, GetCompetitorIndex(CurrentSession(), "2", -1, false));
  EXPECT_EQ(CurrentSession().TeamCarInfo.RegNr, "2");
  EXPECT_EQ(CurrentSession().TeamCarInfo.LapTimes.Length(), 5);
  const QString all = progress.texts.join("|");
  EXPECT_TRUE(all.contains("Phase 1: Elapsed: ")) << all.toStdString();
  EXPECT_TRUE(all.contains("%\r\nPhase 2 - Restore LapTimes\r\nElapsed: "));
  EXPECT_TRUE(all.contains("% \r\nPhase 3 - section times \r\nElapsed: "));

  // A team car that is not in the session makes no car.
  Restart();
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0, "99"));
  EXPECT_EQ(CurrentSession().TeamCarIndex, -1);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
}

// A race long enough that the reload reads each log in several runs of rows on worker threads,
// written lap by lap across the field as live, so that every car has rows in every run; corrections
// written after the race (a later row of a lap wins) lie in the last run. The model equals the one
// read on the session database's own connection alone, field by field.
TEST_F(SessionReloadTest, LogsReadInRunsOnWorkerThreadsGiveTheOneConnectionModel) {
  RaceShape shape;
  shape.cars = 12;
  shape.laps = 200;
  shape.sections = 15;
  shape.lapTimeBase = 95000;
  RecordRace(shape, true);
  SectionRow("R1", "2", 3, "S02", 4321);
  SessionDb().SessionLogTable->Insert(
      {{"SessionCode", "R1"}, {"Number", "5"}, {"Laps", 7}, {"LapTime", 91234}, {"Rank", 4}});
  SessionDb().LineCrossingLogTable->Insert(
      {{"SessionCode", "R1"}, {"Number", "11"}, {"TimeLine", "T3"}, {"Lap", 150}, {"ElapsedTime", 555}});
  {
    SqliteStatement count(*SessionDb().TnSDatabase, "SELECT count(*) FROM SectionLog");
    ASSERT_TRUE(count.Step());
    ASSERT_GT(count.Int64(0), 32768) << "too few rows for two runs";
  }
  const auto crossingOf = [](const char* number, int32_t lap, const char* line) {
    const TCompetitorInfo& car =
        CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), number, -1, false));
    return car.LapTimes.at(lap).Crossings.at(GetTimeLineIndex(CurrentSession(), line, false)).ElapsedTime;
  };

  Restart();
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0, "7"));
  const Reloaded onWorkers = TakeReloaded();
  EXPECT_EQ(SectionTimeOf("2", 3, "S02"), 4321);
  EXPECT_EQ(
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "5", -1, false)).LapTimes.at(7).LapTime,
      91234);
  EXPECT_EQ(crossingOf("11", 150, "T3"), 555);
  EXPECT_EQ(
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "12", -1, false)).LapTimes.Length(),
      201);

  // With a transaction open, other connections would not see its rows: the reload reads on the
  // database's own connection, and so sees a row written in it.
  Restart();
  {
    SqliteTransaction open(*SessionDb().TnSDatabase);
    ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0, "7"));
  }
  const Reloaded onOneConnection = TakeReloaded();
  EXPECT_EQ(FirstDifference(onWorkers, onOneConnection).toStdString(), "");

  Restart();
  {
    SqliteTransaction open(*SessionDb().TnSDatabase);
    SectionRow("R1", "9", 120, "S07", 1234);
    ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0, "7"));
  }
  EXPECT_EQ(SectionTimeOf("9", 120, "S07"), 1234);
}

// Every lap of a race the live program recorded lap by lap comes back field by field as the live
// model held it: the lap's own values, its section times and its crossings (by line name: the
// reloaded layout may number its lines otherwise). Only what the reload derives afresh is left out.
TEST_F(SessionReloadTest, ReloadedLapsEqualTheLiveLapsFieldByField) {
  RaceShape shape;
  shape.cars = 7;
  shape.laps = 40;
  shape.sections = 6;
  shape.lapTimeBase = 101000;
  RecordRace(shape, true);
  const ArrayOfCompetitors live = CurrentSession().LiveCompetitors;  // the arrays stay with this copy
  const DynArray<TTimeLine> liveLines = CurrentSession().TrackData.TimeLines;

  Restart();
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), live.Length());
  for (const TCompetitorInfo& was : live) {
    SCOPED_TRACE(was.RegNr.toStdString());
    const TCompetitorInfo& car =
        CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), was.RegNr, -1, false));
    ASSERT_EQ(car.LapTimes.Length(), was.LapTimes.Length());
    for (int32_t k = 1; k < was.LapTimes.Length(); ++k) {
      TLapTimes lap = car.LapTimes[k];
      const TLapTimes& wasLap = was.LapTimes[k];
      // Derived by the reload (class positions, the best-lap judging), not stored with the lap.
      lap.ClassRank = wasLap.ClassRank;
      lap.MinimumGap = wasLap.MinimumGap;
      lap.MinGapOnStraights = wasLap.MinGapOnStraights;
      // Crossings in the live layout's line order.
      DynArray<TCrossingInfo> crossings;
      crossings.SetLength(wasLap.Crossings.Length());
      for (int32_t t = 0; t < liveLines.Length() && t < crossings.Length(); ++t) {
        const int32_t now = GetTimeLineIndex(CurrentSession(), liveLines[t].Name, false);
        if (lap.Crossings.InRange(now)) crossings[t] = lap.Crossings[now];
      }
      lap.Crossings = crossings;
      const std::optional<QString> found =
          recorddiff::FirstDifferenceOf(lap, wasLap, QStringLiteral("LapTimes[%1]").arg(k));
      ASSERT_FALSE(found.has_value()) << found->toStdString();
    }
  }
}

// Tables kept in memory are no file other connections could read: the reload reads them on the
// session database's own connection.
TEST_F(SessionReloadTest, InMemoryTablesReloadOnTheirOwnConnection) {
  SessionDatabaseSetup setup;
  setup.databaseFolder = CurrentSettings().DatabaseFolder;
  setup.dataFolder = DataFolder;
  setup.programFileName = QStringLiteral("teskaro");
  setup.inMemory = true;
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("race.abs"), true));
  ASSERT_EQ(SessionDb().SectionLogTable->Schema(), "temp");
  RaceShape shape;
  shape.cars = 4;
  shape.laps = 6;
  RecordRace(shape, true);
  const QString recorded = ModelFacts();

  ClearCompetitors(CurrentSession());
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  // Read back over the live layout in the same run, the track keeps one line slot more, unnamed
  // and never crossed.
  QString reloaded = ModelFacts();
  reloaded.remove(QStringLiteral("  x |0|0||0\n"));
  EXPECT_EQ(reloaded.toStdString(), recorded.toStdString());
}

// A session whose code is an empty text reads the rows of that code, not those without one.
TEST_F(SessionReloadTest, EmptySessionCodeIsACodeOfItsOwn) {
  SessionDb().SessionInfoTable->Insert(
      {{"SessionCode", ""}, {"RunType", "R"}, {"RunName", "Race"}, {"StartDateTime", 45000.0}});
  SessionDb().CompetitorsTable->Insert({{"SessionCode", ""}, {"Number", "8"}});
  SessionDb().SessionTable->Insert({{"SessionCode", ""}, {"Number", "8"}, {"Rank", 1}, {"Laps", 2}});
  for (const SqliteValue& code : {SqliteValue(""), SqliteValue()}) {
    const int64_t lapTime = code.IsNull() ? 70000 : 90000;
    for (int lap = 1; lap <= 2; ++lap)
      SessionDb().SessionLogTable->Insert(
          {{"SessionCode", code}, {"Number", "8"}, {"Laps", lap}, {"LapTime", lapTime + lap}});
  }
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "8", -1, false));
  ASSERT_EQ(car.LapTimes.Length(), 3);
  EXPECT_EQ(car.LapTimes[1].LapTime, 90001);
  EXPECT_EQ(car.LapTimes[2].LapTime, 90002);
}

// A long race shows each phase's progress once a whole percent, not at each of its laps; the
// percentages shown still climb to the end.
TEST_F(SessionReloadTest, LapProgressIsShownOnceAWholePercent) {
  RaceShape shape;
  shape.cars = 3;
  shape.laps = 500;
  shape.sections = 2;
  RecordRace(shape);
  Restart();
  RecordingProgress progress;
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), progress, true, 0));
  for (const char* phase : {"Phase 2 - Restore LapTimes", "Phase 3 - section times"}) {
    SCOPED_TRACE(phase);
    std::vector<double> shown;
    static const QRegularExpression percent(QStringLiteral("(\\d+\\.\\d\\d)%"));
    for (const QString& text : progress.texts)
      if (text.contains(QLatin1String(phase))) shown.push_back(percent.match(text).captured(1).toDouble());
    EXPECT_GE(shown.size(), 95u);
    EXPECT_LE(shown.size(), 101u);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.back(), 99.0);
  }
}

}  // namespace
