// The track member of the session channel: names, length, sectors, timing loops and sections.

#include <gtest/gtest.h>

#include "ZidSessionTestSupport.h"
#include "model/Lookups.h"

namespace {

using zidtest::S;
using zidtest::SessionFixture;

// A layout that the reload at the end leaves alone, so the decoded values show as they were made.
void LockLayout() {
  CurrentSession().TrackData.LayoutLocked = true;
  CurrentSession().TrackData.TimeLines.SetLength(1);
  CurrentSession().TrackData.TimeLines[0].Name = QStringLiteral("FL");
  CurrentSession().TrackData.LapStartLine = QStringLiteral("FL");
}

const TSectionData& Section(const char* name) {
  return CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QLatin1String(name)));
}

TEST(ZidSessionTrack, NumberedSectorsLengthAndRepeat) {
  SessionFixture f;
  LockLayout();
  // "ZID Priority" builds the same sectors: every one has its name.
  f.h.client.Options().ckZIDPriority = true;
  const QByteArray track = R"({"track":{"info":{"name":"Sebring International","shortName":"SEB","length":5.6,)"
                           R"("numberOfSectors":3}}})";
  f.Session(track);
  EXPECT_EQ(S(CurrentSession().TrackData.TrackName), "Sebring International");
  EXPECT_EQ(S(CurrentSession().TrackData.Venue), "SEB");
  EXPECT_NEAR(CurrentSession().TrackData.TrackLength, 3.4797, 5e-5);
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.TrackLength, 3.4797, 5e-5);
  EXPECT_EQ(CurrentSession().TrackData.TrackSectionCount, 3);
  struct Case {
    const char *name, *start, *end;
  };
  // The last sector ends at the lap line only when the split count says it is the last.
  const Case cases[] = {{"S01", "FL", "IM1"}, {"S02", "IM1", "IM2"}, {"S03", "IM2", "IM3"}};
  for (const Case& c : cases) {
    const TSectionData& s = Section(c.name);
    EXPECT_EQ(S(s.SectionType), "L") << c.name;
    EXPECT_EQ(S(s.StartLine), c.start) << c.name;
    EXPECT_EQ(S(s.EndLine), c.end) << c.name;
  }
  EXPECT_FALSE(f.h.client.trackcache.isEmpty());
  const int32_t sections = CurrentSession().TrackData.Sections.Length(),
                lines = CurrentSession().TrackData.TimeLines.Length();
  f.Session(track);
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), sections);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines.Length(), lines);
  EXPECT_EQ(S(f.output.Take()), "");
}

TEST(ZidSessionTrack, TimingLoopsByIndexThenByName) {
  SessionFixture f;
  LockLayout();
  f.Session(R"({"track":{"info":{"numberOfTimingLoops":2,"timingLoops":{"a":{"name":"SF","index":0},)"
            R"("b":{"name":"IM1","index":1},"c":{"index":2},"d":7}}}})");
  ASSERT_EQ(CurrentSession().TrackData.TimeLines.Length(), 2);
  const TTimeLine& sf = CurrentSession().TrackData.TimeLines[0];
  EXPECT_EQ(S(sf.Name), "SF");
  EXPECT_EQ(S(sf.TrackLine), "SF");
  EXPECT_EQ(S(sf.Alias), "SF");
  EXPECT_EQ(sf.ZIDLoopIndex, 0);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[1].ZIDLoopIndex, 1);

  // After a results-feed track record the loops go by name; FL is the lap start line.
  CurrentSession().TrackData.LastTrackRecord = QStringLiteral("$T,...");
  CurrentSession().TrackData.LapStartLineIndex = 1;
  f.Session(R"({"track":{"info":{"timingLoops":{"a":{"name":"SF","index":4},"b":{"name":"P9","index":5},)"
            R"("c":{"name":"FL","index":6}}}}})");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].ZIDLoopIndex, 4);
  ASSERT_EQ(CurrentSession().TrackData.TimeLines.Length(), 3);
  EXPECT_EQ(S(CurrentSession().TrackData.TimeLines[2].Name), "P9");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[2].ZIDLoopIndex, 5);
  EXPECT_EQ(S(CurrentSession().TrackData.TimeLines[1].Alias), "FL");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[1].ZIDLoopIndex, 6);
  EXPECT_EQ(S(f.output.Take()), "");
}

TEST(ZidSessionTrack, SectorsFromLinesAndSections) {
  {
    // Four lines and no sections: one sector between each two lines, first and last at FL.
    SessionFixture f;
    LockLayout();
    f.Session(R"({"track":{"info":{"length":4,"timingLoops":{"a":{"name":"FL","index":0},"b":{"name":"I1","index":1},)"
              R"("c":{"name":"I2","index":2},"d":{"name":"I3","index":3}}}}})");
    ASSERT_EQ(CurrentSession().TrackData.TimeLines.Length(), 4);
    EXPECT_EQ(CurrentSession().TrackData.SectorCount, 4);
    const char* ends[][2] = {{"FL", "I1"}, {"I1", "I2"}, {"I2", "I3"}, {"I3", "FL"}};
    for (int i = 0; i < 4; ++i) {
      const TSectionData& s = Section(QStringLiteral("S0%1").arg(i + 1).toLatin1());
      EXPECT_EQ(S(s.SectionType), "S");
      EXPECT_EQ(S(s.StartLine), ends[i][0]) << i;
      EXPECT_EQ(S(s.EndLine), ends[i][1]) << i;
      EXPECT_NEAR(s.Length, 4 / 1.609344 / 4, 1e-9);
    }
  }
  {
    SessionFixture f;
    LockLayout();
    f.Session(
        R"({"track":{"info":{"sections":{"x":{"name":"S1","length":1.2},"y":{"length":3},"z":{"name":"S2","length":"0.8"}}}}})");
    EXPECT_EQ(S(Section("S1").SectionType), "L");
    EXPECT_DOUBLE_EQ(Section("S1").Length, 1.2);
    EXPECT_DOUBLE_EQ(Section("S2").Length, 0.8);
    EXPECT_EQ(S(CurrentSession().TrackData.Sections[CurrentSession().TrackData.Sections.High()].Name), "S2")
        << "a section without a name is none";
  }
}

TEST(ZidSessionTrack, BadNumbersAreNotConverted) {
  struct Case {
    const char* info;
    const char* output;  // the start of the router's line, or empty
  };
  const Case cases[] = {
      {R"("numberOfSectors":2147483648)", ""},
      {R"("numberOfSectors":-3)", ""},
      {R"("numberOfSectors":"3")", ""},
      {R"("numberOfTimingLoops":5000)", ""},
      {R"("numberOfTimingLoops":2147483647)", ""},
      {R"("timingLoops":{"a":{"name":"X","index":5000}})", "Error processing Session Track message:info"},
      {R"("timingLoops":{"a":{"name":"X","index":"one"}})", "Error processing Session Track message:info"},
      {R"("length":"5.6")", "Error processing Session Track message:info"},
      {R"("length":1e300)", "Error processing Session Track message:info"},
      {R"("sections":{"a":{"name":"S1","length":"long"}})", "Error processing Session Track message:info"},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    LockLayout();
    f.Session(QByteArray(R"({"track":{"info":{)") + c.info + "}}}");
    EXPECT_EQ(S(f.output.Take().left(int(strlen(c.output)))), c.output) << c.info;
    EXPECT_LE(CurrentSession().TrackData.TimeLines.Length(), 255) << c.info;
    EXPECT_LE(CurrentSession().TrackData.Sections.Length(), 99) << c.info;
  }
  // Five thousand loops by name stop at the bound of timing lines.
  SessionFixture f;
  LockLayout();
  CurrentSession().TrackData.LastTrackRecord = QStringLiteral("$T");
  QByteArray loops;
  for (int i = 0; i < 5000; ++i)
    loops += (i ? "," : "") + QByteArray(R"("k)") + QByteArray::number(i) + R"(":{"name":"L)" + QByteArray::number(i) +
             "\"}";
  f.Session(R"({"track":{"info":{"timingLoops":{)" + loops + "}}}}");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines.Length(), 255);
  EXPECT_EQ(S(f.output.Take().left(40)), "Error processing Session Track message:i");
}

TEST(ZidSessionTrack, CutLinesForgetTheirIndexes) {
  SessionFixture f;
  LockLayout();
  CurrentSession().TrackData.TimeLines.SetLength(6);
  CurrentSession().TrackData.LapEndLineIndex = 5;
  CurrentSession().PitInLineIndex = 4;
  CurrentSession().PitOutLineIndex = 1;
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, true);
  CurrentSession().LiveCompetitors[car].Telemetry.LineIndex = 3;
  f.Session(R"({"track":{"info":{"numberOfTimingLoops":2}}})");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines.Length(), 2);
  EXPECT_EQ(CurrentSession().TrackData.LapEndLineIndex, -1);
  EXPECT_EQ(CurrentSession().PitInLineIndex, -1);
  EXPECT_EQ(CurrentSession().PitOutLineIndex, 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[car].Telemetry.LineIndex, -1);
  for (const TTimeLine& line : CurrentSession().TrackData.TimeLines) EXPECT_EQ(line.Position, -1);
  // Unticked "TimingLoops": the loops are left alone.
  f.h.client.Options().ckTimingLoops = false;
  f.Session(R"({"track":{"info":{"numberOfTimingLoops":4,"timingLoops":{"a":{"name":"Z","index":3}}}}})");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines.Length(), 2);
}

TEST(ZidSessionTrack, UnlockedLayoutIsReloadedAndStored) {
  SessionFixture f;
  f.model.OpenDatabase();
  const QByteArray track =
      R"({"track":{"info":{"name":"Road Atlanta","length":4.088,"numberOfTimingLoops":3,)"
      R"("timingLoops":{"a":{"name":"FL","index":0},"b":{"name":"I1","index":1},"c":{"name":"I2","index":2}}}}})";
  f.Session(track);
  EXPECT_EQ(S(f.output.Take()), "");
  EXPECT_GE(FindSection(CurrentSession(), QStringLiteral("S03")), 0);
  EXPECT_EQ(S(f.errors.Take()), "");
  const int64_t sectionRows = rmontest::Count("SELECT COUNT(*) FROM SectionInfo");
  EXPECT_GE(sectionRows, 3);
  // A repeat rewrites the session's track rows instead of adding to them.
  const int32_t sections = CurrentSession().TrackData.Sections.Length();
  f.Session(track);
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), sections);
  EXPECT_EQ(rmontest::Count("SELECT COUNT(*) FROM SectionInfo"), sectionRows);
  EXPECT_EQ(rmontest::Count("SELECT COUNT(*) FROM SessionInfo"), 1);
}

// Loops named as the track loop beside them with "P" for "T" are the pit lane's: no sector ends, and
// without a pit lane from elsewhere the first of them is the pit entry and the last the exit.
TEST(ZidSessionTrack, PitLoopsMakeThePitLane) {
  struct Case {
    const char* loops;  // after T1, T2, T3 at 0, 1, 2
    const char* knownPitIn;
    const char *pitIn, *pitOut;
    int sectors;
  };
  const Case cases[] = {
      {R"(,"d":{"name":"P3","index":3},"e":{"name":"P1","index":4},"f":{"name":"P2","index":5})", "", "P3", "P2", 3},
      // A pit lane already known stays; the pit loops are still no sectors.
      {R"(,"d":{"name":"P3","index":3},"e":{"name":"P2","index":4})", "PX", "PX", "", 3},
      // A "P" loop without a track loop beside it is a loop of the track; one pit loop is no lane.
      {R"(,"d":{"name":"P9","index":3})", "", "", "", 4},
      {R"(,"d":{"name":"P2","index":3})", "", "", "", 3},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    CurrentSettings().PitInLine = QLatin1String(c.knownPitIn);
    f.Session(R"({"track":{"info":{"length":4,"timingLoops":{"a":{"name":"T1","index":0},"b":{"name":"T2","index":1},)"
              R"("c":{"name":"T3","index":2})" +
              QByteArray(c.loops) + "}}}}");
    EXPECT_EQ(S(f.output.Take()), "") << c.loops;
    EXPECT_EQ(S(CurrentSettings().PitInLine), c.pitIn) << c.loops;
    EXPECT_EQ(S(CurrentSettings().PitOutLine), c.pitOut) << c.loops;
    EXPECT_EQ(CurrentSession().TrackData.SectorCount, c.sectors) << c.loops;
    if (*c.pitIn != 'P' || *c.knownPitIn) continue;
    // The layout finds both lines and the pit lane between them.
    ASSERT_TRUE(CurrentSession().TrackData.TimeLines.InRange(CurrentSession().PitInLineIndex)) << c.loops;
    ASSERT_TRUE(CurrentSession().TrackData.TimeLines.InRange(CurrentSession().PitOutLineIndex)) << c.loops;
    EXPECT_EQ(S(CurrentSession().TrackData.TimeLines[CurrentSession().PitInLineIndex].Name), c.pitIn);
    EXPECT_EQ(S(CurrentSession().TrackData.TimeLines[CurrentSession().PitOutLineIndex].Name), c.pitOut);
    EXPECT_TRUE(CurrentSession().TrackData.TimeLines[CurrentSession().PitInLineIndex].IsPitLine);
    ASSERT_TRUE(CurrentSession().TrackData.Sections.InRange(CurrentSession().PitSectionIndex));
    EXPECT_EQ(S(CurrentSession().TrackData.Sections[CurrentSession().PitSectionIndex].StartLine), c.pitIn);
    EXPECT_EQ(S(CurrentSession().TrackData.Sections[CurrentSession().PitSectionIndex].EndLine), c.pitOut);
  }
}

}  // namespace
