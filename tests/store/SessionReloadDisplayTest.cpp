// A race reloaded from the session database in a fresh run: the class ranks read the reloaded
// session's run type and digits, not the empty display record a fresh run starts with.

#include <gtest/gtest.h>

#include "ReloadTestSupport.h"
#include "SnapshotTestSupport.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"

TEST(SessionReloadDisplay, FreshRunRanksAReloadedRaceAsARace) {
  snapshottest::ScopedProgramFolders folders;
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders.Path("db/");
  DataFolder = folders.Path("data/");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("race.abs"), true));
  reloadtest::RaceShape shape;
  reloadtest::RecordRace(shape);

  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders.Path("db/");
  DataFolder = folders.Path("data/");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), QStringLiteral("race.abs"), false));
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.RunType, "R");
  // A race's class leader shows its laps, not a best-lap time.
  const TCompetitorInfo& leader =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), "1", -1, false));
  EXPECT_EQ(leader.ClassRank, 1);
  EXPECT_EQ(leader.ClassBehindLeader, QStringLiteral("<%1>").arg(shape.laps));
}
