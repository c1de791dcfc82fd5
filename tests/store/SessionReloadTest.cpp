#include <gtest/gtest.h>

#include <QTextStream>

#include "ReloadTestSupport.h"
#include "SnapshotTestSupport.h"
#include "model/Globals.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"

using namespace reloadtest;

namespace {

// The stored facts of the live model, one line each, for comparing a recorded and a reloaded session.
QString ModelFacts() {
  QString text;
  QTextStream out(&text);
  const TSessionInfo& s = LiveSessionInfo;
  out << "session " << s.SessionCode << '|' << s.EventName << '|' << s.RunName << '|' << s.RunType << '|' << s.Series
      << '|' << s.StartTime << '|' << s.StartDateTime << '\n';
  out << "track " << TrackData.TrackName << '|' << TrackData.Venue << '|' << TrackData.TrackLength << '\n';
  for (const TSectionData& section : TrackData.Sections)
    out << "section " << section.Name << '|' << section.StartLine << '|' << section.EndLine << '\n';
  for (int32_t k = 1; k < RankOrder.Length(); ++k)
    out << "rank " << k << '|' << LiveCompetitors.at(RankOrder[k].CompetitorIndex).RegNr << '|' << RankOrder[k].Laps
        << '\n';
  for (const TCompetitorInfo& car : LiveCompetitors) {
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
        QTextStream(&line) << "  x " << x.TimeLine << '|' << x.ElapsedTime << '|' << x.TOD << '|' << x.CrossingStatus << '|'
            << x.GapOnTrack << '\n';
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
    DatabaseFolder = folders_.Path("db/");
    DataFolder = folders_.Path("data/");
    ASSERT_TRUE(OpenSessionDatabase(QStringLiteral("race.abs"), true));
  }
  // A fresh program run with the same database file open.
  void Restart() {
    ResetModelGlobals();
    DatabaseFolder = folders_.Path("db/");
    DataFolder = folders_.Path("data/");
    ASSERT_TRUE(OpenSessionDatabase(QStringLiteral("race.abs"), false));
  }

  snapshottest::ScopedProgramFolders folders_;
};

TEST_F(SessionReloadTest, RecordedSessionReloadsToTheSameModel) {
  RaceShape shape;
  RecordRace(shape);
  const QString recorded = ModelFacts();

  Restart();
  RecordingProgress progress;
  ASSERT_TRUE(LoadSessionFromDatabase(progress, true, 0));
  EXPECT_EQ(ModelFacts().toStdString(), recorded.toStdString());

  // Derived on the way: overall best, second best, average and the optimal lap of the sectors.
  const TCompetitorInfo& car = LiveCompetitors.at(GetCompetitorIndex("1", -1, false));
  EXPECT_EQ(car.OverallBestTime, car.FastTime);
  EXPECT_GT(car.SecondBestTime, 0);
  EXPECT_GT(car.AverageLapTime, 0);
  EXPECT_EQ(car.BestPosition, 1);
  ASSERT_FALSE(progress.texts.isEmpty());
  EXPECT_TRUE(progress.texts.last().startsWith("Loaded Session \r\nrace\r\n Load Time: ")) << progress.texts.last().toStdString();
  EXPECT_TRUE(progress.texts.contains("Loading Session \r\nrace\r\n0%"));
}

}  // namespace
