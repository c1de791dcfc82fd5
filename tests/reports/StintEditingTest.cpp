/*
 * Drives the edit, insert and delete commands for a car's stints with scripted answers in place of
 * dialogs, and checks what they do to the neighbouring stints, the stored rows and the change
 * record. Script supplies the answers and notes the prompts, Row names a stint by its present
 * values, and Spans shows the outcome. The tests share the global current session, which SetUp
 * rebuilds, so a test can call SetUp itself to start afresh.
 */
#include <gtest/gtest.h>

#include "model/CrossingScript.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SessionChanges.h"
#include "model/Stints.h"
#include "platform/SqliteDatabase.h"
#include "reports/core/StintEditing.h"

namespace {

// At 10 units to the millisecond an hour is 36000000, so int32_t reaches about 59 hours.
constexpr int32_t kScale = 10;
// Hours in ms x scale.
constexpr int32_t H(double hours) { return int32_t(hours * 3600000.0 * kScale); }

// One car, three stints of unequal length, in a session begun at 23:00 with a time scale of 10.
// Lap 14 has a pit-exit crossing at 1.4 h, lap 11 a pit-entry crossing at 1.05 h.
class StintEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    // The late start puts midnight at session time 1 h, so times of day in the tests cross into
    // the next day. StartTime is the time of day in model units, StartDateTime a day number with
    // 23/24 as its fraction.
    CurrentSession().LiveSessionInfo.StartTime = H(23);
    CurrentSession().LiveSessionInfo.StartDateTime = 46000.0 + 23.0 / 24.0;
    // These index a lap's Crossings, which is why the pit exit of lap 14 sits in entry 1 and the
    // pit entry of lap 11 in entry 0.
    CurrentSession().PitInLineIndex = 0;
    CurrentSession().PitOutLineIndex = 1;
    CurrentSession().LiveCompetitors.SetLength(1);
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
    car.RegNr = QStringLiteral("45");
    car.Stints.SetLength(3);
    // The stints lie 0.1 h apart, so a neighbour whose time was moved to meet an edited stint can
    // be told from one left alone.
    const struct {
      int32_t in, out;
      double start, end;
      const char* driver;
    } stints[] = {{1, 11, 0, 1.2, "Ann"}, {12, 30, 1.3, 3.1, "Bob"}, {31, 40, 3.2, 4.05, "Cy"}};
    for (int32_t i = 0; i < 3; ++i) {
      TStint& s = car.Stints[i];
      s.Number = car.RegNr;
      s.StartLap = stints[i].in;
      s.EndLap = stints[i].out;
      s.StartTime = H(stints[i].start);
      s.EndTime = H(stints[i].end);
      s.DriverName = QString::fromLatin1(stints[i].driver);
    }
    car.LapTimes.SetLength(45);
    car.LapTimes[14].Crossings.SetLength(2);
    car.LapTimes[14].Crossings[1].ElapsedTime = H(1.4);
    car.LapTimes[11].Crossings.SetLength(1);
    car.LapTimes[11].Crossings[0].ElapsedTime = H(1.05);
    CompetitorTableChanged(CurrentSession());
  }
  void TearDown() override { ResetModelGlobals(); }

  // Answers in order; "" cancels (the prompt keeps its default). Records "title: prompt = default".
  StintAsk Script(std::vector<const char*> answers) {
    // The returned function uses this fixture's members, so a further Script call replaces the
    // answers and the record for both; asked_ holds just the prompts since the latest call.
    answers_ = std::move(answers);
    asked_.clear();
    return [this](const QString& title, const QString& prompt, QString& value) {
      // Noted before an answer is taken: value still holds the proposed default, and a cancelled
      // prompt is listed too.
      asked_ << title + QStringLiteral(": ") + prompt + QStringLiteral(" = ") + value;
      if (answers_.empty()) return false;
      const QString answer = QString::fromLatin1(answers_.front());
      answers_.erase(answers_.begin());
      if (answer.isEmpty()) return false;
      value = answer;
      return true;
    };
  }
  static StintRowKey Row(int32_t k) {
    // The key copies the stint's laps and driver as they are now; after an edit of these it must
    // be built again to find the same stint.
    const TStint& s = CurrentSession().LiveCompetitors[0].Stints[k];
    return {QStringLiteral("45"), s.StartLap, s.EndLap, s.DriverName};
  }
  // Each stint as "laps times(h) driver".
  static QStringList Spans() {
    QStringList spans;
    const DynArray<TStint>& stints = CurrentSession().LiveCompetitors[0].Stints;
    // Dividing by H(1) gives hours, and arg prints a double with six significant digits, so a unit
    // lost when H truncates does not show.
    for (int32_t i = 0; i < stints.Length(); ++i)
      spans << QStringLiteral("%1-%2 %3-%4 %5")
                   .arg(stints[i].StartLap)
                   .arg(stints[i].EndLap)
                   .arg(double(stints[i].StartTime) / H(1))
                   .arg(double(stints[i].EndTime) / H(1))
                   .arg(stints[i].DriverName);
    return spans;
  }

  std::vector<const char*> answers_;
  QStringList asked_;
};

TEST_F(StintEditingTest, EditPromptsAndNeighbourRepairTable) {
  // Each case edits Bob, laps 12-30 from 1.3 to 3.1 h. Cy's start moves from 3.2 to Bob's end
  // unless that end lies past it, even if the end was not edited; Ann's end stays at 1.2 when Bob
  // starts later. 00:06:00 is 1.1 h, before Ann's end: with end lap 11 she gets that lap's pit
  // entry, 1.05, but with Bob starting on lap 10 her end lap is 9, which has no crossing, and she
  // ends at 1.1.
  const struct {
    const char* field;
    std::vector<const char*> answers;
    QStringList want;
  } cases[] = {
      // Lap 12 -> 14 proposes lap 14's pit exit; the later start leaves a gap.
      {"Lap_IN", {"14", ""}, {"1-11 0-1.2 Ann", "14-30 1.4-3.1 Bob", "31-40 3.1-4.05 Cy"}},
      // 00:30 in a session begun at 23:00 is 1.5 h into it.
      {"TOD_IN", {"", "00:30:00"}, {"1-11 0-1.2 Ann", "12-30 1.5-3.1 Bob", "31-40 3.1-4.05 Cy"}},
      {"TOD_IN", {"", "00:06:00"}, {"1-11 0-1.05 Ann", "12-30 1.1-3.1 Bob", "31-40 3.1-4.05 Cy"}},
      // An earlier start ends the previous stint there, or at the pit entry of its end lap.
      {"Lap_IN", {"10", "00:06:00"}, {"1-9 0-1.1 Ann", "10-30 1.1-3.1 Bob", "31-40 3.1-4.05 Cy"}},
      // A time answer that is no time keeps the time (not midnight).
      {"TOD_IN", {"", "soon"}, {"1-11 0-1.2 Ann", "12-30 1.3-3.1 Bob", "31-40 3.1-4.05 Cy"}},
      {"Elapsed_OUT", {"", "2:54:00"}, {"1-11 0-1.2 Ann", "12-30 1.3-2.9 Bob", "31-40 2.9-4.05 Cy"}},
      // An end past the next start leaves both overlapping.
      {"Elapsed_OUT", {"", "3:30:00"}, {"1-11 0-1.2 Ann", "12-30 1.3-3.5 Bob", "31-40 3.2-4.05 Cy"}},
      {"Lap_OUT", {"33", ""}, {"1-11 0-1.2 Ann", "12-33 1.3-3.1 Bob", "34-40 3.1-4.05 Cy"}},
      {"", {"", "", "Dee", "x", "bad"}, {"1-11 0-1.2 Ann", "12-30 1.3-3.1 Dee", "31-40 3.1-4.05 Cy"}},
  };
  for (const auto& c : cases) {
    SetUp();
    // True is expected even where an answer is cancelled or unreadable: that keeps one value and
    // the edit goes on.
    ASSERT_TRUE(EditStintDialog(CurrentSession(), Row(1), QString::fromLatin1(c.field), Script(c.answers))) << c.field;
    EXPECT_EQ(Spans(), c.want) << c.field << " " << asked_.join(u'|').toStdString();
  }
  SetUp();
  EditStintDialog(CurrentSession(), Row(1), QStringLiteral("Lap_IN"), Script({"14", ""}));
  EXPECT_EQ(asked_, (QStringList{"Edit Stint: StartLap = 12",
                                 "Edit Stint: TOD Start Time (Pit Out for Lap 14) = 00:24:00.000"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Stints[1].StartTOD,
            CurrentSession().LiveSessionInfo.StartDateTime + 1.4 / 24.0);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Stints[1].DriveTime, H(1.7));
  EditStintDialog(CurrentSession(), Row(1), QString(), Script({}));
  EXPECT_EQ(asked_,
            (QStringList{"Edit Stint: StartLap = 14", "Edit Stint: TOD Start Time (Pit Out for Lap 14) = 00:24:00.000",
                         "Edit Stint: Driver = Bob", "Edit Stint: EndLap = 30",
                         "Edit Stint: TOD End Time (Pit In for Lap 30) = 02:06:00.000"}));
  EXPECT_FALSE(EditStintDialog(CurrentSession(), {QStringLiteral("45"), 12, 30, QStringLiteral("Nobody")}, QString(),
                               Script({"1"})));
  EXPECT_FALSE(EditStintDialog(CurrentSession(), {QStringLiteral("99"), 14, 30, QStringLiteral("Bob")}, QString(),
                               Script({"1"})));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);  // no car was created
}

TEST_F(StintEditingTest, TimeAnswers) {
  int32_t time = 7;
  // The flag reads the text as a time of day when true and as session time when false. Zero is
  // then 0 as session time, but midnight as a time of day, 1 h after the start.
  EXPECT_TRUE(StintTimeAnswer(CurrentSession(), QStringLiteral("00:00:00.000"), false, time));
  EXPECT_EQ(time, 0);
  EXPECT_TRUE(StintTimeAnswer(CurrentSession(), QStringLiteral("0"), true, time));
  EXPECT_EQ(time, H(1));  // midnight typed as such
  // The value 7 shows that a refused text leaves the output untouched, including hours too large
  // to be a time.
  time = 7;
  for (const char* bad : {"", "soon", "12:xx", "-", "99999999:00:00"}) {
    EXPECT_FALSE(StintTimeAnswer(CurrentSession(), QString::fromLatin1(bad), true, time)) << bad;
    EXPECT_EQ(time, 7) << bad;
  }
  EXPECT_TRUE(StintTimeAnswer(CurrentSession(), QStringLiteral("23:30:00"), true, time));
  EXPECT_EQ(time, H(0.5));
}

TEST_F(StintEditingTest, InsertAsksForALaterStartLapAndCancelAbandons) {
  // Here a cancelled start lap abandons the command, unlike in the edit dialog, where it keeps the
  // lap and moves on.
  EXPECT_FALSE(InsertStint(CurrentSession(), Row(1), Script({""})));
  EXPECT_EQ(Spans().size(), 3);
  EXPECT_EQ(asked_, QStringList{"Insert Stint: StartLap (>12) = 13"});

  // 12 is not above Bob's start lap and abc is no number, so the lap is asked three times and
  // asked_.mid(3) begins at the time prompt. 01:00:00 is 2 h: Bob is cut to laps 12-19 and 1.3-2
  // h, while Eve takes over his old end.
  ASSERT_TRUE(InsertStint(CurrentSession(), Row(1), Script({"12", "abc", "20", "01:00:00", "Eve", "", ""})));
  EXPECT_EQ(Spans(), (QStringList{"1-11 0-1.2 Ann", "12-19 1.3-2 Bob", "20-30 2-3.1 Eve", "31-40 3.1-4.05 Cy"}));
  EXPECT_EQ(asked_.mid(3), (QStringList{"Insert Stint: TOD Start Time (Pit Out for Lap 20) = 00:18:00.000",
                                        "Insert Stint: Driver = Bob", "Insert Stint: EndLap = 30",
                                        "Insert Stint: TOD End Time (Pit In for Lap 30) = 02:06:00.000"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Stints[1].DriveTime, H(0.7));

  // A running last stint ends where the inserted one begins.
  SetUp();
  CurrentSession().LiveCompetitors[0].Stints[2].EndTime = 0;
  // End lap 0 and a cancelled end time, which is 0 by default, leave the new stint running.
  ASSERT_TRUE(InsertStint(CurrentSession(), Row(2), Script({"35", "02:24:00", "Di", "0", ""})));
  EXPECT_EQ(Spans().mid(2), (QStringList{"31-34 3.2-3.4 Cy", "35-0 3.4-0 Di"}));
}

TEST_F(StintEditingTest, DeleteMergesIntoANeighbourAndRewritesThisSessionsRows) {
  testsupport::TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  SessionDb().StintsTable->Insert(
      {{"SessionCode", "Q9"}, {"Number", "45"}, {"DriverName", "Q"}, {"StartLap", 1}, {"Status", "COMPLETED"}});
  const auto rows = [] {
    return testsupport::TempSessionDatabase::Rows(SessionDb().StintsTable,
                                                  {"SessionCode", "DriverName", "StartLap", "EndLap"},
                                                  QStringLiteral("SessionCode, StartLap"));
  };
  bool yes = false;
  QStringList questions;
  const auto confirm = [&](const QString& q) {
    questions << q;
    return yes;
  };
  EXPECT_FALSE(DeleteStint(CurrentSession(), Row(1), confirm));  // No: nothing but the rows written again
  EXPECT_EQ(questions, QStringList{"Delete Stint for Car #45 from Lap 12 to Lap 30."});
  EXPECT_EQ(rows(), (QStringList{"Q9|Q|1|-", "R1|Ann|1|11", "R1|Bob|12|30", "R1|Cy|31|40"}));

  yes = true;
  // Drops earlier changes, so Take returns what the delete recorded.
  Changes(CurrentSession()).Clear();
  ASSERT_TRUE(
      DeleteStint(CurrentSession(), Row(1), confirm));  // the second of three: the first takes its end and driver
  // The edit is told, so the windows that keep this car's stints read them again.
  const ModelChanges told = Changes(CurrentSession()).Take();
  ASSERT_EQ(told.CarFields.size(), 1);
  EXPECT_EQ(told.CarFields.front().Car, 0);
  EXPECT_TRUE(told.CarFields.front().Fields & ModelChange::Driver);
  EXPECT_EQ(Spans(), (QStringList{"1-30 0-3.1 Bob", "31-40 3.2-4.05 Cy"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Stints[0].DriveTime, H(3.1));
  EXPECT_EQ(rows(), (QStringList{"Q9|Q|1|-", "R1|Bob|1|30", "R1|Cy|31|40"}));
  ASSERT_TRUE(DeleteStint(CurrentSession(), Row(0), confirm));  // the first of two: one stint to the second's end
  EXPECT_EQ(Spans(), QStringList{"1-40 0-4.05 Bob"});
  ASSERT_TRUE(DeleteStint(CurrentSession(), Row(0), confirm));  // the only stint
  EXPECT_TRUE(Spans().isEmpty());
  EXPECT_EQ(rows(), QStringList{"Q9|Q|1|-"});
  EXPECT_FALSE(DeleteStint(CurrentSession(), {QStringLiteral("45"), 1, 40, QStringLiteral("Bob")}, confirm));
}

TEST_F(StintEditingTest, AFailedWriteLeavesTheStintsAndRowsAsTheyWere) {
  testsupport::TempSessionDatabase db;
  ASSERT_TRUE(db.IsOpen());
  SaveAllStints(CurrentSession(), true);
  const auto rows = [] {
    return testsupport::TempSessionDatabase::Rows(
        SessionDb().StintsTable, {"DriverName", "StartLap", "EndLap", "StartTime"}, QStringLiteral("StartLap"));
  };
  const QStringList spans = Spans();
  const QStringList stored = rows();
  ASSERT_EQ(stored.size(), 3);
  // RAISE(ABORT) undoes the failing insert alone and leaves an open transaction open, so rows that
  // earlier statements removed come back only if the command rolls back.
  SessionDb().StintsTable->Database().Exec(
      QStringLiteral("CREATE TRIGGER Injected BEFORE INSERT ON Stints BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  const std::function<bool()> commands[] = {
      [&] {
        return EditStintDialog(CurrentSession(), Row(1), QStringLiteral("Lap_IN"), Script({"10", "00:06:00"}));
      },
      [&] {
        return InsertStint(CurrentSession(), Row(1), Script({"20", "01:00:00", "Eve", "", ""}));
      },
      [&] { return DeleteStint(CurrentSession(), Row(1), [](const QString&) { return true; }); },
  };
  for (const auto& command : commands) {
    EXPECT_THROW(command(), EDatabaseError);
    EXPECT_EQ(Spans(), spans);
    EXPECT_EQ(rows(), stored);
  }
}

TEST_F(StintEditingTest, EmptyPitStopsAreRemoved) {
  DynArray<TSectionTimes>& stops = CurrentSession().LiveCompetitors[0].PitStopTimes;
  stops.SetLength(4);
  // Only entry 2 has a time, so the other three go and it moves to index 0.
  stops[2].SectionTime = 35000 * kScale;
  stops[2].Lap = 12;
  EXPECT_EQ(DeleteEmptyPitStops(CurrentSession()), 3);
  ASSERT_EQ(stops.Length(), 1);
  EXPECT_EQ(stops[0].Lap, 12);
  EXPECT_EQ(DeleteEmptyPitStops(CurrentSession()), 0);
}

}  // namespace
