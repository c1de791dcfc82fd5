// The drain steps the session host takes for both programs.

#include <gtest/gtest.h>

#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonTestSupport.h"
#include "model/FeedErrors.h"
#include "model/ModelSettings.h"
#include "platform/DateTime.h"

namespace {

QString L(const char* car, const char* line, const char* role, const char* time) {
  return QStringLiteral("$L,\"%1\",\"%2\",\"%3\",\"01/27/2009\",\"%4\"")
      .arg(QLatin1String(car), QLatin1String(line), QLatin1String(role), QLatin1String(time));
}

void Drain(rmontest::DecoderFixture& f, const QString& line) {
  AppendRawFeed(line.toLatin1() + "\r\n");
  f.Drain().DrainRawFeed();
}

}  // namespace

// A crossing's complaints are that crossing's, in both programs: the host takes them out of the
// session after every crossing (the window shows them under Monitor Steering). A record that is no
// new crossing leaves the session's text for the next crossing.
TEST(SessionHostDrain, ACrossingsComplaintsLeaveTheSessionWithTheCrossing) {
  rmontest::DecoderFixture f;
  ClearRawFeed();
  const TDateTime day = EncodeDate(2009, 1, 27);
  TSessionInfo& info = CurrentSession().LiveSessionInfo;
  info.FlagStatus = QStringLiteral("G");
  info.StartDate = static_cast<int32_t>(day);
  info.StartTime = 36000000;
  info.StartDateTime = day + EncodeTime(10, 0, 0, 0);
  info.ElapsedTime = 3600;
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine = QStringLiteral("P1");
  CurrentSettings().PitInCommitLine = QStringLiteral("P5");
  Drain(f, L("12", "T5", "INT", "10:04:00.000"));
  f.Car("12").CurrentLap = 2;
  info.FlagStatus = QStringLiteral("YELLOW");
  const QString pitIn = L("12", "P5", "PIC", "10:15:00.000");
  Drain(f, pitIn);
  EXPECT_EQ(f.host.CrossingComplaints(), "Car 12 Crossed PIC under Caution.\r\n");
  EXPECT_TRUE(CurrentSession().FeedErrorText.isEmpty());

  // The same crossing sent again is none: the complaint noted meanwhile waits for the next one.
  NoteFeedError(CurrentSession(), QStringLiteral("INVALID LapsToGo:x"));
  Drain(f, pitIn);
  EXPECT_TRUE(f.host.CrossingComplaints().isEmpty());
  EXPECT_EQ(CurrentSession().FeedErrorText, "INVALID LapsToGo:x\r\n");
  Drain(f, L("12", "T5", "INT", "10:16:00.000"));
  EXPECT_EQ(f.host.CrossingComplaints(), "INVALID LapsToGo:x\r\n");
  EXPECT_TRUE(CurrentSession().FeedErrorText.isEmpty());
  ClearRawFeed();
}
