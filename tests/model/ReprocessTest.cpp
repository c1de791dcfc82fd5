#include "model/Reprocess.h"

#include <gtest/gtest.h>

#include "FieldBuilder.h"

using testsupport::FieldBuilder;

namespace {

constexpr int64_t kStartOfDay = 36000000;  // 10:00 in ms of day: the session starts then

// Lines T1 (lap start), T2, T3; sectors S1 T1-T2, S2 T2-T3, S3 T3-T1, a trap T2-T3 that is no sector
// and a section on an unknown line.
void Track() {
  for (const char* name : {"T1", "T2", "T3"}) {
    TTimeLine line;
    line.Name = QString::fromLatin1(name);
    CurrentSession().TrackData.TimeLines.Append(line);
  }
  CurrentSession().TrackData.LapStartLineIndex = 0;
  const char* sections[][4] = {{"S1", "T1", "T2", "S"},
                               {"S2", "T2", "T3", "S"},
                               {"S3", "T3", "T1", "S"},
                               {"TR", "T2", "T3", "T"},
                               {"XX", "T1", "X9", "S"}};
  for (const auto& s : sections) {
    TSectionData section;
    section.Name = QString::fromLatin1(s[0]);
    section.StartLine = QString::fromLatin1(s[1]);
    section.EndLine = QString::fromLatin1(s[2]);
    section.SectionType = QString::fromLatin1(s[3]);
    CurrentSession().TrackData.Sections.Append(section);
  }
}

void Cross(FieldBuilder& field, int32_t car, int32_t lap, int32_t line, int64_t time) {
  TLapTimes& record = field.Lap(car, lap);
  if (record.Crossings.Length() < 3) record.Crossings.SetLength(3);
  TCrossingInfo& crossing = record.Crossings[line];
  crossing.ElapsedTime = time;
  crossing.TOD = time > 0 ? kStartOfDay + time : 0;
  crossing.DateTime = 45000.0 + time / 86400000.0;
  crossing.TrackStatus = QStringLiteral("G");
  crossing.CrossingStatus = QStringLiteral("T");
  crossing.PriorCar = QStringLiteral("9");
  crossing.GapOnTrack = 1500;
}

// A car of two laps and a lap under way:
//   lap 1: T1 not seen, T2 30 s, T3 60 s; lap 2: T1 90 s, T2 118 s, T3 150 s; lap 3: T1 180 s, T3 240 s.
int32_t TwoLapCar(FieldBuilder& field) {
  const int32_t car = field.Add("7", 2, 180000);
  field.Lap(car, 1).Crossings.SetLength(3);
  Cross(field, car, 1, 1, 30000);
  Cross(field, car, 1, 2, 60000);
  Cross(field, car, 2, 0, 90000);
  Cross(field, car, 2, 1, 118000);
  Cross(field, car, 2, 2, 150000);
  Cross(field, car, 3, 0, 180000);
  Cross(field, car, 3, 2, 240000);
  for (int32_t k = 1; k <= 2; ++k) field.Lap(car, k).LapStatus = QStringLiteral("T");
  field.Lap(car, 2).LapTime = 90000;
  field[car].FastLap = 2;
  CurrentSession().LiveSessionInfo.StartTime = static_cast<int32_t>(kStartOfDay);
  return car;
}

}  // namespace

TEST(Reprocess, SectionTimesFromTheStoredCrossings) {
  FieldBuilder field;
  Track();
  const int32_t car = TwoLapCar(field);
  field.Lap(car, 2).SectionTimes.SetLength(2);             // shorter than the section list: grown
  field.Lap(car, 2).SectionTimes[1].ElapsedTime = 117999;  // a session time already there stays

  ReprocessCompetitor(CurrentSession(), field[car]);
  const TCompetitorInfo& c = field[car];
  struct Case {
    int32_t lap, section, want;
  };
  const Case cases[] = {
      {1, 0, 30000},                 // lap 1 is timed from the session start
      {1, 1, 30000}, {1, 2, 30000},  // S3 ends at the lap start line: its end is on lap 2
      {2, 0, 28000}, {2, 1, 32000}, {2, 2, 30000}, {2, 3, 32000}, {3, 0, 0},  // no T2 yet
      {3, 1, 0},                                                              // T3 without T2 after lap 1: not timed
      {3, 2, 0},                                                              // ends on a lap not yet begun
  };
  for (const Case& cs : cases) {
    const DynArray<TSectionTimes>& sections = c.LapTimes[cs.lap].SectionTimes;
    const int32_t got = sections.InRange(cs.section) ? sections[cs.section].SectionTime : 0;
    EXPECT_EQ(got, cs.want) << "lap " << cs.lap << " section " << cs.section;
  }
  ASSERT_EQ(c.LapTimes[2].SectionTimes.Length(), 5);
  EXPECT_EQ(c.LapTimes[2].SectionTimes[4].SectionTime, 0);  // unknown line X9

  // Times of day in StartTOD/EndTOD, the end's session time in ElapsedTime, as live processing keeps them.
  const TSectionTimes& s1 = c.LapTimes[2].SectionTimes[0];
  EXPECT_EQ(s1.Lap, 2);
  EXPECT_EQ(s1.Section, "S1");
  EXPECT_EQ(s1.StartTOD, kStartOfDay + 90000);
  EXPECT_EQ(s1.EndTOD, kStartOfDay + 118000);
  EXPECT_EQ(s1.TOD, kStartOfDay + 118000);
  EXPECT_EQ(s1.ElapsedTime, 118000);
  EXPECT_EQ(s1.PriorCar, "9");
  EXPECT_EQ(s1.GapOnTrack, 1500);
  EXPECT_EQ(s1.Status, "T");
  EXPECT_EQ(s1.TrackStatus, "G");
  EXPECT_DOUBLE_EQ(s1.StartDateTime, 45000.0 + 90000 / 86400000.0);
  EXPECT_DOUBLE_EQ(s1.EndDateTime, 45000.0 + 118000 / 86400000.0);
  EXPECT_EQ(c.LapTimes[2].SectionTimes[1].ElapsedTime, 117999);
  EXPECT_EQ(c.LapTimes[2].SectionTimes[2].EndTOD, kStartOfDay + 180000);
  EXPECT_EQ(c.LapTimes[1].SectionTimes[0].StartTOD, 0);  // start not seen

  // Bests per section (the first of equal times stays); the optimal lap sums the sectors only.
  ASSERT_EQ(c.BestSections.SectionTimes.Length(), 5);
  EXPECT_EQ(c.BestSections.SectionTimes[0].SectionTime, 28000);
  EXPECT_EQ(c.BestSections.SectionTimes[0].Lap, 2);
  EXPECT_EQ(c.BestSections.SectionTimes[2].Lap, 1);
  EXPECT_EQ(c.BestSections.LapTime, 88000);
  EXPECT_EQ(c.BestLap.LapTime, 90000);
}

TEST(Reprocess, InLapsLeftOutOfTheBestsWhenAsked) {
  FieldBuilder field;
  Track();
  const int32_t car = TwoLapCar(field);
  field[car].BestSections.SectionTimes.SetLength(5);
  field[car].BestSections.SectionTimes[0].SectionTime = 1000;  // an old best is forgotten
  CurrentSettings().IgnoreInLapSectionTimes = true;
  field.Lap(car, 2).LapStatus = QStringLiteral("P");
  ReprocessCompetitor(CurrentSession(), field[car]);
  EXPECT_EQ(field[car].BestSections.SectionTimes[0].SectionTime, 30000);
  EXPECT_EQ(field[car].BestSections.SectionTimes[0].Lap, 1);
  EXPECT_EQ(field[car].BestSections.LapTime, 90000);
  EXPECT_EQ(field[car].LapTimes[2].SectionTimes[0].SectionTime, 28000);  // still timed
}
