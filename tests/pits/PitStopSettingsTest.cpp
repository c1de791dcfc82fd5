/*
 * Feeds edit texts to the pit stop setters and checks what they store. The setters scale times by
 * the time scale of the session they are given and write to the one CurrentSettings, while the lap
 * time override goes to the team car in the session. Each test is one running sequence: a refused
 * edit is checked against the value an earlier accepted one left, so the order of the calls
 * matters.
 */
#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "pits/PitsFixture.h"
#include "pits/core/PitStopSettings.h"
#include "platform/FormatSettings.h"

TEST(PitStopSettings, TimesRatesThresholdsAndTheTeamCarsLap) {
  testsupport::FieldBuilder field;
  ScopedDecimalSeparator dot(u'.');
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  EXPECT_EQ(ApplyPitTimes(CurrentSession(), QStringLiteral("15.5"), QStringLiteral("5"), QStringLiteral("1")),
            PitTimeEdit::None);
  // Seconds times the time scale times 1000: 15.5 * 10 * 1000 = 155000.
  EXPECT_EQ(CurrentSettings().PitStopTime, 155000);
  EXPECT_EQ(CurrentSettings().PitStopRange, 50000);
  EXPECT_DOUBLE_EQ(CurrentSettings().FuelFlowRate, 1.0);
  // A time text is no number here: the pit time edit fails, the others keep their values.
  EXPECT_EQ(ApplyPitTimes(CurrentSession(), QStringLiteral("1:32.5"), QStringLiteral("6"), QStringLiteral("2")),
            PitTimeEdit::PitTime);
  EXPECT_EQ(CurrentSettings().PitStopTime, 155000);
  EXPECT_EQ(CurrentSettings().PitStopRange, 50000);
  // The failing edit is the one named, not always the pit time.
  EXPECT_EQ(ApplyPitTimes(CurrentSession(), QStringLiteral("20"), QStringLiteral("x"), QStringLiteral("2")),
            PitTimeEdit::Range);
  // The edits are stored in turn, so the valid pit time of 20 s stays although the range after it
  // is refused.
  EXPECT_EQ(CurrentSettings().PitStopTime, 200000);
  CurrentSession().LiveSessionInfo.Metric = true;
  EXPECT_EQ(ApplyPitTimes(CurrentSession(), QStringLiteral("20"), QStringLiteral("5"), QStringLiteral("1")),
            PitTimeEdit::None);
  // The rate is kept in gallons: with Metric set, 1 litre is stored as 0.26417 gallons.
  EXPECT_NEAR(CurrentSettings().FuelFlowRate, 0.26417, 0.000005);

  EXPECT_TRUE(SetMinimumPitStopTimeText(CurrentSession(), QStringLiteral("32.3")));
  EXPECT_EQ(CurrentSettings().MinimumPitStopTime, 323000);
  EXPECT_FALSE(SetMinimumPitStopTimeText(CurrentSession(), QStringLiteral("abc")));
  EXPECT_EQ(CurrentSettings().MinimumPitStopTime, 323000);

  int32_t warn = 5;
  QString message;
  EXPECT_FALSE(ApplyThreshold(QStringLiteral("abc"), warn, message));
  EXPECT_EQ(warn, 5);
  EXPECT_EQ(message, "Error setting Threshold :abc not a valid lap count.");
  EXPECT_TRUE(ApplyThreshold(QStringLiteral("3"), warn, message));
  EXPECT_EQ(warn, 3);

  // No team car: nothing happens.
  EXPECT_FALSE(ApplyOverrideLapTime(CurrentSession(), true, QStringLiteral("1:45.250")));
  const int32_t a = field.Add(QStringLiteral("7"), 3);
  // The override needs a team car that is also in the field, as it must reach both LiveCompetitors
  // and TeamCarInfo.
  CurrentSession().TeamCarInfo = field[a];
  ASSERT_TRUE(ApplyOverrideLapTime(CurrentSession(), true, QStringLiteral("1:45.250")));
  EXPECT_EQ(CurrentSession().LiveCompetitors[a].OverrideAverageLapTime, 1052500);
  // Unlike the pit time edit, this one takes both forms: 1:45.250 and 105.25 are the same 105.25
  // s, stored as 1052500.
  ASSERT_TRUE(ApplyOverrideLapTime(CurrentSession(), true, QStringLiteral("105.25")));
  EXPECT_EQ(CurrentSession().LiveCompetitors[a].OverrideAverageLapTime, 1052500);
  EXPECT_EQ(CurrentSession().TeamCarInfo.OverrideAverageLapTime, 1052500);
  // With the flag false the override is cleared to 0, even though the text is a valid lap time.
  ASSERT_TRUE(ApplyOverrideLapTime(CurrentSession(), false, QStringLiteral("105.25")));
  EXPECT_EQ(CurrentSession().LiveCompetitors[a].OverrideAverageLapTime, 0);
}

TEST(PitStopSettings, EditsReadTheSessionThePageHands) {
  // The page's session runs at another time scale and in metric units than the current one: the
  // times and the rate are read in the page's.
  ScopedDecimalSeparator dot(u'.');
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  CurrentSession().LiveSessionInfo.Metric = false;
  Session page;
  page.LiveSessionInfo.TimeScale = 4;
  page.LiveSessionInfo.Metric = true;
  EXPECT_EQ(ApplyPitTimes(page, QStringLiteral("15.5"), QStringLiteral("5"), QStringLiteral("1")), PitTimeEdit::None);
  // 15.5 * 4 * 1000 = 62000; reading the current session's scale of 10 would give 155000.
  EXPECT_EQ(CurrentSettings().PitStopTime, 62000);
  EXPECT_EQ(CurrentSettings().PitStopRange, 20000);
  EXPECT_NEAR(CurrentSettings().FuelFlowRate, 0.26417, 0.000005);
  EXPECT_TRUE(SetMinimumPitStopTimeText(page, QStringLiteral("32.3")));
  EXPECT_EQ(CurrentSettings().MinimumPitStopTime, 129200);
}
