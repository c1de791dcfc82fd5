#include "model/Passes.h"

#include <gtest/gtest.h>

#include "CrossingLogDb.h"
#include "FieldBuilder.h"

using testsupport::CrossingLogDb;
using testsupport::FieldBuilder;

namespace {

// Lines T1 (lap start), T2, T3 and the pit-lane line P1; sections T1-T2, T2-T3, T3-T1 and a trap
// that also ends at T2.
void Track() {
  for (const char* name : {"T1", "T2", "T3", "P1"}) {
    TTimeLine line;
    line.Name = QString::fromLatin1(name);
    line.IsPitLine = line.Name.startsWith(u'P');
    CurrentSession().TrackData.TimeLines.Append(line);
  }
  const char* sections[][3] = {{"S1", "T1", "T2"}, {"S2", "T2", "T3"}, {"S3", "T3", "T1"}, {"TR", "T1", "T2"}};
  for (const auto& s : sections) {
    TSectionData section;
    section.Name = QString::fromLatin1(s[0]);
    section.StartLine = QString::fromLatin1(s[1]);
    section.EndLine = QString::fromLatin1(s[2]);
    CurrentSession().TrackData.Sections.Append(section);
  }
}

// The car's crossing of `line` (index in TrackData.TimeLines) on `lap`, logged as well.
void Cross(FieldBuilder& field, CrossingLogDb& log, int32_t car, int32_t lap, int32_t line, int64_t time,
           const char* status = "G") {
  TLapTimes& record = field.Lap(car, lap);
  if (record.Crossings.Length() <= line) record.Crossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
  TCrossingInfo& crossing = record.Crossings[line];
  crossing.Number = field[car].RegNr;
  crossing.TimeLine = CurrentSession().TrackData.TimeLines[line].Name;
  crossing.ElapsedTime = time;
  crossing.Lap = lap;
  crossing.TrackStatus = QString::fromLatin1(status);
  log.Add(field[car].RegNr, crossing.TimeLine, time, lap, crossing.TrackStatus);
}

}  // namespace

TEST(Passes, CarsThatCrossedBothLinesInBetweenPassed) {
  FieldBuilder field;
  CrossingLogDb log;
  Track();
  const int32_t passed = field.Add("1", 5, 100000);
  const int32_t passer = field.Add("2", 5, 100000);
  const int32_t yellow = field.Add("3", 5, 100000);
  const int32_t earlier = field.Add("4", 5, 100000);
  field.Lap(passer, 6);
  field.Lap(passer, 3).SectionTimes.SetLength(1);  // shorter than the section list: grown
  // "1" runs T1 -> T2 from 100 s to 130 s.
  Cross(field, log, passed, 2, 0, 100000);
  Cross(field, log, passed, 2, 1, 130000);
  // "2" goes by, on the lap its crossings name (its lap 3, not its current one).
  Cross(field, log, passer, 3, 0, 105000);
  Cross(field, log, passer, 3, 1, 125000);
  // "3" goes by under yellow; "4" was ahead at T1 already.
  Cross(field, log, yellow, 3, 0, 110000);
  Cross(field, log, yellow, 3, 1, 128000, "Y");
  Cross(field, log, earlier, 3, 0, 95000);
  Cross(field, log, earlier, 3, 1, 126000);
  // Rows of a car the model does not know, and of a lap a car does not have, count nothing.
  log.Add(QStringLiteral("99"), QStringLiteral("T1"), 106000, 1);
  log.Add(QStringLiteral("99"), QStringLiteral("T2"), 120000, 1);
  log.Add(QStringLiteral("3"), QStringLiteral("T1"), 107000, 40);
  log.Add(QStringLiteral("3"), QStringLiteral("T2"), 121000, 40);

  UpdatePasses(CurrentSession(), field[passed], 100000, QStringLiteral("T1"), QStringLiteral("T2"), 130000);
  const TLapTimes& lap = field[passer].LapTimes[3];
  EXPECT_EQ(lap.Passes, 1);
  ASSERT_EQ(lap.SectionTimes.Length(), 4);
  EXPECT_EQ(lap.SectionTimes[0].Passes, 1);  // S1 ends at T2
  EXPECT_EQ(lap.SectionTimes[1].Passes, 0);
  EXPECT_EQ(lap.SectionTimes[3].Passes, 1);  // so does the trap
  EXPECT_EQ(field[yellow].LapTimes[3].Passes, 0);
  EXPECT_EQ(field[earlier].LapTimes[3].Passes, 0);
  EXPECT_EQ(field[passed].LapTimes[2].Passes, 0);

  // Pairs that count nothing: pit-lane or unknown lines, no start time, no start line.
  struct Case {
    const char* prevLine;
    const char* line;
    int32_t prevTime;
  };
  const Case none[] = {{"T1", "P1", 100000}, {"P1", "T2", 100000}, {"T1", "X9", 100000},
                       {"X9", "T2", 100000}, {"", "T2", 100000},   {"T1", "T2", 0}};
  for (const Case& c : none)
    UpdatePasses(CurrentSession(), field[passed], c.prevTime, QString::fromLatin1(c.prevLine),
                 QString::fromLatin1(c.line), 130000);
  EXPECT_EQ(field[passer].LapTimes[3].Passes, 1);
}

TEST(Passes, NoSessionDatabaseCountsNothing) {
  FieldBuilder field;
  Track();
  const int32_t car = field.Add("1", 2, 100000);
  field.Lap(car, 2);
  UpdatePasses(CurrentSession(), field[car], 100000, QStringLiteral("T1"), QStringLiteral("T2"), 130000);
  EXPECT_EQ(field[car].LapTimes[2].Passes, 0);
}

TEST(Passes, RecalculatePassesPairsEachCarsCrossings) {
  FieldBuilder field;
  CrossingLogDb log;
  Track();
  const int32_t passed = field.Add("1", 5, 100000);
  const int32_t passer = field.Add("2", 5, 100000);
  const int32_t red = field.Add("3", 5, 100000);
  const int32_t finished = field.Add("4", 5, 100000);
  Cross(field, log, passed, 2, 0, 100000);
  Cross(field, log, passed, 2, 1, 130000);
  Cross(field, log, passer, 3, 0, 105000);
  Cross(field, log, passer, 3, 1, 125000);
  Cross(field, log, red, 3, 0, 108000);
  Cross(field, log, red, 3, 1, 126000, "R");
  Cross(field, log, finished, 3, 0, 96000);
  Cross(field, log, finished, 3, 1, 127000);
  field.Lap(finished, 2).TrackStatus = QStringLiteral("K");
  field.Lap(passer, 1).Passes = 9;
  field.Lap(passer, 1).SectionTimes.SetLength(4);
  field.Lap(passer, 1).SectionTimes[2].Passes = 9;

  int32_t calls = 0;
  const int32_t pairs = RecalculatePasses(CurrentSession(), [&](int32_t place, int32_t count, int32_t lap) {
    EXPECT_GE(place, 1);
    EXPECT_EQ(count, 4);
    EXPECT_GE(lap, 1);
    ++calls;
  });
  EXPECT_EQ(pairs, 2);  // "1" and "2" once each; "3"'s pair ends under red, "4"'s follows a checkered lap
  EXPECT_GT(calls, 0);
  EXPECT_EQ(field[passer].LapTimes[1].Passes, 0);
  EXPECT_EQ(field[passer].LapTimes[1].SectionTimes[2].Passes, 0);
  EXPECT_EQ(field[passer].LapTimes[3].Passes, 1);
  // "3"'s own pair is left out, but its pass on "1" counts: only yellow rows are ignored.
  EXPECT_EQ(field[red].LapTimes[3].Passes, 1);
}
