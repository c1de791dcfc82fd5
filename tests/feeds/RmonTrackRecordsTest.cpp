/*
 * Feeds "$T" track definition records to the decoder and checks the track data they leave in the
 * global session and settings. Each test builds its own fixture, sends one or more records through
 * it, then reads the result back through CurrentSession() and CurrentSettings(). Sections are
 * looked up by name, and an absent name gives -1, so an index must be checked before it is used.
 */
#include <gtest/gtest.h>

#include "feeds/RmonTestSupport.h"
#include "model/Lookups.h"

using rmontest::DecoderFixture;

namespace {

// After the section count of 8, each section is a name, start line, end line and length. S01 to
// S03 add up to the lap: 50000 + 50000 + 58400 = 158400, which the decoder turns into 158400 /
// 63360 = 2.5.
const char* const kTrack =
    "$T,\"Road Course\",\"RC\",\"2.5\",8,"
    "\"LAP\",\"T1\",\"T1\",158400,"
    "\"S01\",\"T1\",\"T2\",50000,"
    "\"S02\",\"T2\",\"T3\",50000,"
    "\"S03\",\"T3\",\"T1\",58400,"
    "\"PIT\",\"P3\",\"P2\",20000,"
    "\"SP1\",\"SP1A\",\"SP1B\",1000,"
    "\"IL\",\"T1\",\"P3\",150000,"
    "\"OL\",\"P2\",\"T1\",150000";

}  // namespace

TEST(RmonTrackRecords, DefinitionBuildsTheLayout) {
  DecoderFixture f;
  EXPECT_EQ(f.Feed(kTrack).What, RmonEvent::TrackRecord);
  EXPECT_EQ(CurrentSession().TrackData.TrackName, "Road Course");
  EXPECT_EQ(CurrentSession().TrackData.Venue, "RC");
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TrackLength, 2.5);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TrackName, "Road Course");
  EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T1");
  EXPECT_EQ(CurrentSession().TrackData.LapEndLine, "T1");
  EXPECT_EQ(CurrentSettings().PitInLine, "P3");
  EXPECT_EQ(CurrentSettings().PitOutLine, "P2");
  EXPECT_EQ(CurrentSession().TrackData.LastTrackRecord, kTrack);
  struct Want {
    const char* name;
    const char* type;
  };
  const Want wants[] = {{"LAP", "L"}, {"S01", "S"}, {"S02", "S"}, {"S03", "S"},
                        {"PIT", "P"}, {"SP1", "T"}, {"IL", "I"},  {"OL", "L"}};
  for (const Want& w : wants) {
    const int32_t index = FindSection(CurrentSession(), QLatin1String(w.name));
    // A fatal assertion, because -1 would index outside Sections on the next line; it also vouches
    // for the unguarded LAP lookup further down.
    ASSERT_GE(index, 0) << w.name;
    EXPECT_EQ(CurrentSession().TrackData.Sections[index].SectionType, w.type) << w.name;
  }
  EXPECT_EQ(FindSection(CurrentSession(), "S01") >= 0
                ? CurrentSession().TrackData.Sections[FindSection(CurrentSession(), "S01")].StartLine
                : QString(),
            "T1");
  EXPECT_NEAR(CurrentSession().TrackData.Sections[FindSection(CurrentSession(), "LAP")].Length, 2.5, 1e-12);
  EXPECT_EQ(CurrentSession().TrackData.PitSections.Length(), 1);
  EXPECT_EQ(CurrentSession().TrackData.SpeedTraps.Length(), 1);
  EXPECT_EQ(f.Feed(kTrack).What, RmonEvent::Ranks) << "the same record again changes nothing";
}

TEST(RmonTrackRecords, Classification) {
  DecoderFixture f;
  // Near-miss names: SP12 and S1 end up as plain "L", although SP1 and S01 in kTrack give "T" and
  // "S".
  f.Feed(
      "$T,\"T\",\"V\",\"2.5\",6,\"SP12\",\"A\",\"B\",1,\"S1\",\"A\",\"B\",1,\"P9\",\"A\",\"B\",1,"
      "\"I1\",\"A\",\"B\",1,\"XYZ\",\"A\",\"B\",1,\"SPX\",\"A\",\"B\",1");
  const TTrackData& t = CurrentSession().TrackData;
  // The layout rebuild may reorder sections: look them up by name.
  auto type = [&](const char* name) {
    const int32_t i = FindSection(CurrentSession(), QLatin1String(name));
    return i >= 0 ? t.Sections[i].SectionType : QStringLiteral("missing");
  };
  EXPECT_EQ(type("SP12"), "L");
  EXPECT_EQ(type("S1"), "L");
  EXPECT_EQ(type("P9"), "P");
  EXPECT_EQ(type("I1"), "I");
  EXPECT_EQ(type("XYZ"), "L");
  EXPECT_EQ(type("SPX"), "T");
  // The record names neither IL nor OL, so these are added by the decoder as "LP"; when the feed
  // sends them itself they are "I" and "L".
  EXPECT_EQ(type("IL"), "LP");
  EXPECT_EQ(type("OL"), "LP");
}

TEST(RmonTrackRecords, NoSectionsGivesInAndOutLaps) {
  DecoderFixture f;
  f.Feed("$T,\"T\",\"V\",\"2.5\",0");
  ASSERT_GE(FindSection(CurrentSession(), "IL"), 0);
  ASSERT_GE(FindSection(CurrentSession(), "OL"), 0);
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.Sections[FindSection(CurrentSession(), "IL")].Length, 2.4378628807762666);
}

TEST(RmonTrackRecords, LockedLayoutKeepsItsSections) {
  DecoderFixture f;
  // The lock must be set before the record is fed: the track names are still taken, but S01 is
  // not.
  CurrentSession().TrackData.LayoutLocked = true;
  const int32_t before = CurrentSession().TrackData.Sections.Length();
  f.Feed(kTrack);
  EXPECT_EQ(CurrentSession().TrackData.TrackName, "Road Course");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TrackName, "Road Course");
  EXPECT_EQ(CurrentSession().TrackData.Sections[0].Name, "LAP");
  EXPECT_GE(CurrentSession().TrackData.Sections.Length(), before);
  EXPECT_GE(FindSection(CurrentSession(), "IL"), 0);
  EXPECT_EQ(FindSection(CurrentSession(), "S01"), -1);
}

TEST(RmonTrackRecords, CustomDefinitionReplacesTheFeeds) {
  DecoderFixture f;
  CurrentSettings().CustomTrackInfo = kTrack;
  EXPECT_EQ(f.Feed("$T,\"Other\",\"O\",\"1.0\",0").What, RmonEvent::TrackRecord);
  EXPECT_EQ(CurrentSession().TrackData.TrackName, "Road Course");
  // The feed's text differs from the previous record, yet nothing new is reported, since the
  // custom definition stands in for both.
  EXPECT_EQ(f.Feed("$T,\"Third\",\"O\",\"1.0\",0").What, RmonEvent::Ranks);
  // The settings are reached globally, so the definition is cleared; EXPECT failures do not return
  // early, so this line still runs after one.
  CurrentSettings().CustomTrackInfo.clear();
}
