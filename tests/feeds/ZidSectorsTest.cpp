// The three sector decoders: sections by name, cumulative loop sectors and single sectors.

#include <gtest/gtest.h>

#include "ZidSessionTestSupport.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "model/Lookups.h"
#include "model/SessionChanges.h"
#include "utils/JsonParser.h"

namespace {

using zidtest::S;
using zidtest::SessionFixture;

// 2026-03-14 23:30:00 UTC.
constexpr int64_t kLate = 1773531000000;

class Sectors : public ::testing::Test {
 protected:
  Sectors() {
    CurrentSession().TrackData.TrackLength = 3.0;
    CurrentSession().TrackData.LapStartLine = QStringLiteral("FL");
    // Locked with a line: new sectors do not reload the layout, so indexes stay as made.
    CurrentSession().TrackData.LayoutLocked = true;
    CurrentSession().TrackData.TimeLines.SetLength(1);
    CurrentSession().TrackData.TimeLines[0].Name = QStringLiteral("FL");
    lap.Lap = 4;
  }
  JsonPtr Parse(const QByteArray& text) {
    TJsonParser parser;
    return parser.Parse(QString::fromUtf8(text));
  }
  const TJsonObject& Object(const QByteArray& text) {
    parsed_.push_back(Parse(text));
    return static_cast<const TJsonObject&>(*parsed_.back());
  }
  const TSectionTimes& Time(const char* section) {
    return lap.SectionTimes.at(FindSection(CurrentSession(), QLatin1String(section)));
  }

  SessionFixture f;
  TLapTimes lap;
  std::vector<JsonPtr> parsed_;
};

TEST_F(Sectors, LoopSectorsAreDifferences) {
  CurrentSession().LiveSessionInfo.UtcOffset = 2;
  ProcessLoopSectors(f.h.client, lap,
                     Object(R"({"a":{"number":1,"time":30000},"b":{"number":2,"time":65000,"dayTime":)" +
                            QByteArray::number(kLate) + R"(},"c":{"number":3,"time":101000},"d":5})"));
  EXPECT_EQ(Time("S01").SectionTime, 30000);
  EXPECT_EQ(Time("S02").SectionTime, 35000);
  EXPECT_EQ(Time("S03").SectionTime, 36000);
  EXPECT_EQ(Time("S03").Lap, 4);
  EXPECT_EQ(S(CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("S02"))).SectionType),
            "S");
  // 23:30 UTC two hours east is 01:30 of the next day, not 25:30.
  EXPECT_EQ(Time("S02").TOD, int64_t(90) * 60000);
  EXPECT_GT(CurrentSession().LiveSessionInfo.CurrentDateTime, 0);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Crossing)) << "a crossing without its car";

  // A time that is no number: one line, and the next sector counts from the last good time.
  lap.SectionTimes.Clear();
  ProcessLoopSectors(
      f.h.client, lap,
      Object(R"({"a":{"number":1,"time":30000},"b":{"number":2,"time":"x"},"c":{"number":3,"time":101000}})"));
  EXPECT_EQ(S(f.errors.Take()), "Error processing participant LoopSectors - time (1 : 1) \"x\"\r\n");
  EXPECT_EQ(Time("S02").SectionTime, 0);
  EXPECT_EQ(Time("S03").SectionTime, 71000);
}

TEST_F(Sectors, NegativeOffsetWrapsIntoTheDay) {
  CurrentSession().LiveSessionInfo.UtcOffset = -5;
  // 01:00 UTC is 20:00 the day before.
  ProcessLoopSectors(f.h.client, lap, Object(R"({"a":{"number":1,"dayTime":1773450000000}})"));
  EXPECT_EQ(Time("S01").TOD, int64_t(20) * 3600000);
}

TEST_F(Sectors, SectorsMakeLinesFlagsAndNames) {
  ProcessSectors(
      f.h.client, lap,
      Object(R"({"1":{"number":1,"time":31000,"flag":"GREEN"},"2":{"number":2,"time":"x","flag":"FULL_YELLOW"},)"
             R"("3":{"number":3,"time":33000,"participant":"12"}})"));
  const TSectionData& second =
      CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("S02")));
  EXPECT_EQ(S(second.SectionType), "I");
  EXPECT_EQ(S(second.StartLine), "IM1");
  EXPECT_EQ(S(second.EndLine), "IM2");
  EXPECT_DOUBLE_EQ(second.Length, 1.0);
  EXPECT_EQ(S(CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("S03"))).EndLine),
            "FL");
  EXPECT_EQ(S(CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("S01"))).StartLine),
            "FL");
  EXPECT_EQ(Time("S01").SectionTime, 31000);
  EXPECT_EQ(S(Time("S01").TrackStatus), "GREEN");
  EXPECT_EQ(S(Time("S01").Section), "S01");
  EXPECT_EQ(Time("S02").SectionTime, 0);
  EXPECT_EQ(S(Time("S02").TrackStatus), "YELLOW");
  EXPECT_EQ(S(Time("S03").Section), "\"12\"");
  EXPECT_EQ(S(f.errors.Take()), "");
}

TEST_F(Sectors, NamesFromNumbers) {
  struct Case {
    const char* number;
    const char* name;
  };
  const Case cases[] = {{"7", "S07"}, {"12", "S12"}, {"123", "S12"}};
  for (const Case& c : cases) {
    const int32_t before = CurrentSession().TrackData.Sections.Length();
    ProcessLoopSectors(f.h.client, lap, Object(QByteArray(R"({"a":{"number":)") + c.number + "}}"));
    ProcessSectors(f.h.client, lap, Object(QByteArray(R"({"a":{"number":)") + c.number + "}}"));
    EXPECT_GE(FindSection(CurrentSession(), QLatin1String(c.name)), 0) << c.number;
    EXPECT_LE(CurrentSession().TrackData.Sections.Length(), before + 1)
        << "both decoders find the one section " << c.number;
  }
}

TEST_F(Sectors, SectionsByName) {
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[1].Name = QStringLiteral("S1");
  // A live section event holds the car beside the sections: passed over, not fatal.
  ProcessSections(f.h.client, lap,
                  Object(R"({"participant":"7","a":{"name":"S1","dayTime":1},"b":{"name":"NOPE"},"c":{}})"));
  ASSERT_EQ(lap.SectionTimes.Length(), 2);
  EXPECT_EQ(S(lap.SectionTimes[1].Section), "S1");
  EXPECT_EQ(lap.SectionTimes[1].Lap, 4);
  EXPECT_EQ(S(f.errors.Take()), "");
}

TEST_F(Sectors, LayoutReloadUnlessLocked) {
  const int32_t before = CurrentSession().TrackData.Sections.Length();
  ProcessSectors(f.h.client, lap, Object(R"({"a":{"number":1},"b":{"number":2}})"));
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), before + 2) << "locked: nothing else added";
  // Unlocked, the reload places the new sectors; a car's lap keeps its times under their names.
  CurrentSession().TrackData.LayoutLocked = false;
  TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QStringLiteral("9"), -1, true));
  car.LapTimes.SetLength(5);
  car.LapTimes[4].Lap = 4;
  ProcessLoopSectors(f.h.client, car.LapTimes[4],
                     Object(R"({"a":{"number":1,"time":30000},"b":{"number":3,"time":70000}})"));
  const TLapTimes& stored =
      CurrentSession()
          .LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QStringLiteral("9"), -1, false))
          .LapTimes.at(4);
  EXPECT_EQ(stored.SectionTimes.at(FindSection(CurrentSession(), QStringLiteral("S03"))).SectionTime, 40000);
  EXPECT_EQ(stored.SectionTimes.at(FindSection(CurrentSession(), QStringLiteral("S01"))).SectionTime, 30000);
}

TEST_F(Sectors, BoundedSectionList) {
  // Distinct two-character names from text numbers: the section list stops at its bound.
  QByteArray many = "{";
  for (int i = 0; i < 400; ++i)
    many += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":{\"number\":\"" + QByteArray::number(i) +
            "\"}";
  ProcessLoopSectors(f.h.client, lap, Object(many + "}"));
  EXPECT_LE(CurrentSession().TrackData.Sections.Length(), kMaxSectionsWithCustom);
}

}  // namespace

namespace {

// Another client, on a session of its own, with the same sectors.
struct SecondClient {
  SecondClient() {
    session.TrackData.TrackLength = 3.0;
    session.TrackData.LayoutLocked = true;
    session.TrackData.TimeLines.SetLength(1);
    session.TrackData.TimeLines[0].Name = QStringLiteral("FL");
    client.ManualTimers = true;
  }
  Session session;
  zidtest::ScriptedUi ui;
  ZidClient client{session, ui};
};

}  // namespace

// The cars whose crossings the session's change record holds, in order.
std::vector<int32_t> CrossedCars(Session& session) {
  std::vector<int32_t> cars;
  for (const CrossingChange& crossing : Changes(session).Pending().Crossings) cars.push_back(crossing.Car);
  return cars;
}

// A batch of one client holds back that client's crossings alone: a second client's sectors,
// decoded while the first one's batch is open, go into its own session's record at once, each with
// its car.
TEST_F(Sectors, ABatchHoldsBackItsOwnClientsCrossingsOnly) {
  SecondClient other;
  other.session.LiveCompetitors.SetLength(3);
  CurrentSession().LiveCompetitors.SetLength(6);
  Changes(CurrentSession()).Clear();
  TLapTimes otherLap;
  otherLap.Lap = 2;
  {
    ZidCrossingBatch batch(f.h.client);
    ProcessLoopSectors(other.client, otherLap, Object(R"({"a":{"number":1,"time":30000}})"), 2);
    EXPECT_EQ(CrossedCars(other.session), std::vector<int32_t>{2}) << "the other client's batch is not open";
    ProcessLoopSectors(f.h.client, lap, Object(R"({"a":{"number":1,"time":30000}})"), 5);
    ProcessSectors(f.h.client, lap, Object(R"({"a":{"number":1,"time":30000}})"), 5);
    ProcessLoopSectors(f.h.client, lap, Object(R"({"a":{"number":1,"time":30000}})"), 4);
    EXPECT_TRUE(CrossedCars(CurrentSession()).empty()) << "held back until the batch ends";
  }
  EXPECT_EQ(CrossedCars(CurrentSession()), (std::vector<int32_t>{5, 4})) << "each car once, in the order they came";
  EXPECT_EQ(CrossedCars(other.session), std::vector<int32_t>{2});
  EXPECT_EQ(f.h.client.CrossingsAnnounced, 2);
}
