// The session follower without any window, as teskaro-headless runs it: a new layout's lap lines,
// the team car's laps.

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"
#include "feeds/SessionFollower.h"
#include "model/SessionChanges.h"

namespace {

QString LineAt(int32_t index) {
  const TTrackData& track = CurrentSession().TrackData;
  return track.TimeLines.InRange(index) ? track.TimeLines[index].Name : QStringLiteral("none");
}

// make-race's opening followed without a window, as teskaro-headless follows it.
struct FollowedRace {
  rmontest::DecoderFixture f;
  InputDrain drain{f.decoder};
  SessionFollower follower{drain, f.decoder};
  FollowedRace() {
    CurrentSettings().DatabaseEnabled = false;
    follower.Join();
    ReplayRawLog(testsupport::RaceOpening(), f.decoder, drain);
  }
};

}  // namespace

// Lap lines the new layout lacks are told and go back to T1 and P1; lines it has go back too, without
// a word. Either way the layout is laid out again, so the lap is timed at T1 and P1, not at the lines
// the decoder made for the old names when it took the definition.
TEST(SessionFollower, ANewLayoutTimesTheLapFromT1ToP1) {
  struct Case {
    const char* start;
    const char* end;
    const char* told;  // the line told as missing
  };
  const Case cases[] = {{"X9", "X8", "X9"}, {"T3", "P1", ""}, {"T1", "X8", ""}};
  for (const Case& c : cases) {
    FollowedRace race;
    race.follower.TakePacketEvents();
    CurrentSession().TrackData.LapStartLine = QString::fromLatin1(c.start);
    CurrentSession().TrackData.LapEndLine = QString::fromLatin1(c.end);
    // Two sections and no lap section: the definition keeps the lap lines it is given.
    ReplayRawLog(
        "$T,\"Teskaro International "
        "Raceway\",\"TIR\",3.700,2,\"S09\",\"T1\",\"T3\",79200,\"S10\",\"T3\",\"P1\",155232\n",
        race.f.decoder, race.drain);
    const TTrackData& track = CurrentSession().TrackData;
    EXPECT_EQ(track.LapStartLine, "T1") << c.start;
    EXPECT_EQ(track.LapEndLine, "P1") << c.start;
    EXPECT_EQ(LineAt(track.LapStartLineIndex), "T1") << c.start;
    EXPECT_EQ(LineAt(track.LapEndLineIndex), "P1") << c.start;
    QStringList told;
    for (const SessionEvent& event : race.follower.TakePacketEvents())
      if (event.Kind == SessionEventKind::TrackLinesReset) told << event.Text;
    EXPECT_EQ(told, QStringList{QString::fromLatin1(c.told)}) << c.start;
  }
}

// The team car's lap and that of the car a class place behind it are announced for the spreadsheet
// by the follower, whether a spreadsheet window exists or not; without a team car none is.
TEST(SessionFollower, TheTeamCarsLapsAreAnnouncedWithoutAWindow) {
  struct Case {
    const char* team;
    bool announced;
  };
  const Case cases[] = {{"28", true}, {"", false}};
  for (const Case& c : cases) {
    FollowedRace race;
    if (*c.team) CurrentSession().TeamCarInfo = race.f.Car(QString::fromLatin1(c.team));
    Changes(CurrentSession()).Clear();
    ReplayRawLog("$F,9999,\"00:18:00\",\"15:01:40\",\"00:01:40\",\"Green \"\n$G,1,\"28\",1,\"00:01:40.000\"\n",
                 race.f.decoder, race.drain);
    EXPECT_EQ(Changes(CurrentSession()).Has(ModelChange::TeamCarNewLap), c.announced) << c.team;
  }
}

// A track record that comes while the session is cold is taken with its lap lines and marked taken,
// with no map open (as teskaro-headless runs): a record sent again is then a new one, as in the
// window. Under a running flag, or for a "_PQ" map, the record is left as it came.
TEST(SessionFollower, AColdSessionsTrackRecordIsTakenWithoutAMap) {
  struct Case {
    const char* flag;
    const char* mapFile;
    bool taken;
  };
  const Case cases[] = {
      {"", "tir.csv", true}, {"C", "tir.csv", true}, {"G", "tir.csv", false}, {"", "tir_PQ.csv", false}};
  for (const Case& c : cases) {
    FollowedRace race;
    race.follower.TakeLinesMove();
    // The track is saved beside the map file, so the map lives in the test's own folder.
    CurrentSettings().MapFileName = race.f.Folder() + QString::fromLatin1(c.mapFile);
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    ReplayRawLog(
        "$T,\"Teskaro International Raceway\",\"TIR\",3.700,3,\"S09\",\"T1\",\"T3\",79200,\"S10\",\"T3\","
        "\"P1\",155232,\"LAP\",\"T3\",\"P1\",234432\n",
        race.f.decoder, race.drain);
    const std::optional<TrackLinesMove> move = race.follower.TakeLinesMove();
    EXPECT_EQ(move.has_value(), c.taken) << c.flag << c.mapFile;
    EXPECT_EQ(CurrentSession().TrackData.LastTrackRecord == u"X", c.taken) << c.flag << c.mapFile;
    EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T3") << c.flag << c.mapFile;
    CurrentSettings().MapFileName.clear();
  }
}
