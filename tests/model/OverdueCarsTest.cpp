#include "model/OverdueCars.h"

#include <gtest/gtest.h>

#include "FieldBuilder.h"

using testsupport::FieldBuilder;

namespace {

struct CarSetup {
  const char* number;
  int32_t laps;
  int64_t lastPitLap;
  int64_t elapsedTime;  // end of its last lap
  int64_t lapTime;
  int64_t fastTime;
  int32_t seenAt;  // its latest timing-line crossing
  const char* status;
};

// The session clock at 1000 s; the leader "L" runs 100 s laps. Lines: `lines` timing lines.
void Field(FieldBuilder& field, std::initializer_list<CarSetup> cars, int lines = 3) {
  CurrentSession().LiveSessionInfo.ElapsedTime = 1000;
  for (int i = 0; i < lines; ++i) CurrentSession().TrackData.TimeLines.Append(TTimeLine{});
  CurrentSession().RankOrder = {TScoreboard{}};
  for (const CarSetup& c : cars) {
    const int32_t index = field.Add(QString::fromLatin1(c.number), c.laps, c.elapsedTime);
    field[index].LastPitLap = c.lastPitLap;
    field[index].LapTime = c.lapTime;
    field[index].FastTime = c.fastTime;
    field[index].Telemetry.ElapsedTime = c.seenAt;
    field[index].Status = QString::fromLatin1(c.status);
    CurrentSession().RankOrder.Append(TScoreboard{index, c.laps});
  }
}

}  // namespace

TEST(OverdueCars, JudgedByOwnLapsOrByTheLeader) {
  FieldBuilder field;
  Field(field, {
                   {"L", 10, 0, 990000, 100000, 100000, 995000, "Active"},
                   {"A", 10, 5, 650000, 100000, 0, 990000, "Active"},      // 350 s > 3 laps
                   {"B", 10, 5, 720000, 200000, 90000, 990000, "Active"},  // 280 s > 3 fast laps
                   {"C", 10, 10, 0, 100000, 0, 950000, "Active"},          // in the pits, seen 50 s ago
                   {"D", 10, 10, 0, 100000, 0, 850000, "Active"},          // in the pits, seen 150 s ago
                   {"E", 0, 0, -1, 0, 0, 850000, "Active"},                // no lap time, seen 150 s ago
                   {"F", 10, 5, 650000, 100000, 0, 990000, "In Pit"},
                   {"G", 10, 5, 840000, 100000, 0, 990000, "Active"},  // 160 s: fine with 3 lines
               });
  field[1].Stints.SetLength(1);
  field[1].Stints[0].StartTime = 100000;  // running
  field[4].Stints.SetLength(1);
  field[4].Stints[0].StartTime = 100000;
  field[4].Stints[0].EndTime = 500000;  // closed

  CurrentSettings().MainOptions.HideInactive = false;
  CheckOverdueCars(CurrentSession());
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
    EXPECT_NE(car.Status, "(Active)") << car.Number.toStdString();

  CurrentSettings().MainOptions.HideInactive = true;
  CheckOverdueCars(CurrentSession());
  const char* want[] = {"Active", "(Active)", "(Active)", "Active", "(Active)", "(Active)", "In Pit", "Active"};
  for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i)
    EXPECT_EQ(CurrentSession().LiveCompetitors[i].Status, want[i])
        << CurrentSession().LiveCompetitors[i].Number.toStdString();
  // The running stint ends where the car was last timed; a closed one stays as it was.
  EXPECT_EQ(field[1].Stints[0].EndTime, 650000);
  EXPECT_EQ(field[4].Stints[0].EndTime, 500000);
  EXPECT_TRUE(field[5].Stints.IsEmpty());
}

TEST(OverdueCars, FewTimingLinesShortenTheBound) {
  FieldBuilder field;
  Field(field,
        {
            {"L", 10, 0, 990000, 100000, 100000, 995000, "Active"},
            {"G", 10, 5, 840000, 100000, 0, 990000, "Active"},  // 160 s > 1.5 laps
        },
        2);
  CurrentSettings().MainOptions.HideInactive = true;
  CheckOverdueCars(CurrentSession());
  EXPECT_EQ(field[0].Status, "Active");
  EXPECT_EQ(field[1].Status, "(Active)");
}
