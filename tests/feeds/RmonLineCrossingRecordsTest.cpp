#include <gtest/gtest.h>

#include <QStringList>
#include <QTime>
#include <array>
#include <algorithm>
#include <vector>

#include "feeds/InputDrain.h"
#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonTestSupport.h"
#include "common/ScopedDebugLog.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"
#include "platform/DateTime.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "store/SessionDatabase.h"

using rmontest::DecoderFixture;

namespace {

const TDateTime kDay = EncodeDate(2009, 1, 27);

QString L(const char* car, const char* line, const char* role, const char* time, const char* date = "01/27/2009") {
  return QStringLiteral("$L,\"%1\",\"%2\",\"%3\",\"%4\",\"%5\"")
      .arg(QLatin1String(car), QLatin1String(line), QLatin1String(role), QLatin1String(date), QLatin1String(time));
}

// A session that started at 10:00 on the day of the records, under green.
void GreenSession() {
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  CurrentSession().LiveSessionInfo.StartDate = static_cast<int32_t>(kDay);
  CurrentSession().LiveSessionInfo.StartTime = 36000000;
  CurrentSession().LiveSessionInfo.StartDateTime = kDay + EncodeTime(10, 0, 0, 0);
  CurrentSession().LiveSessionInfo.ElapsedTime =
      3600;  // the session clock is an hour on: no recent control-line passing
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine = QStringLiteral("P1");
}

int32_t Line(const char* name) { return GetTimeLineIndex(CurrentSession(), QLatin1String(name), false); }

int64_t LogRows() { return SessionDb().LineCrossingLogTable ? SessionDb().LineCrossingLogTable->RecordCount() : -1; }

}  // namespace

TEST(RmonLineCrossingRecords, StoresTheCrossingOnce) {
  DecoderFixture f;
  f.OpenDatabase();
  GreenSession();
  const QString record = L("12", "T5", "INT", "10:05:00.000");
  const RmonResult result = f.Feed(record);
  const int32_t car = GetCompetitorIndex(CurrentSession(), "12", -1, false);
  EXPECT_EQ(result, RmonCarResult(RmonEvent::Crossing, car, Line("T5")));
  const int32_t t5 = Line("T5");
  ASSERT_GE(t5, 0) << "a new line name creates the line";
  const TCrossingInfo& crossing = f.Car("12").LapTimes.at(0).Crossings.at(t5);
  EXPECT_EQ(crossing.ElapsedTime, 300000);
  EXPECT_EQ(crossing.TOD, 36300000);
  EXPECT_EQ(crossing.CrossingStatus, "T");
  EXPECT_EQ(LogRows(), 1);

  // The same record again is no newer crossing: not news, one row, and one entry in the line's list
  // (two would count the car twice at the line).
  EXPECT_EQ(f.Feed(record).What, RmonEvent::Nothing);
  EXPECT_EQ(Line("T5"), t5);
  EXPECT_EQ(LogRows(), 1);
  ASSERT_TRUE(CurrentSession().LineCrossings.InRange(t5));
  EXPECT_EQ(CurrentSession().LineCrossings[t5].Crossings.Length(), 1);
  EXPECT_EQ(f.Car("12").Telemetry.LineName, "T5");
}

TEST(RmonLineCrossingRecords, LineListInSessionTimeOrder) {
  DecoderFixture f;
  GreenSession();
  f.Feed(L("3", "T5", "INT", "10:00:03.000"));
  f.Feed(L("1", "T5", "INT", "10:00:01.000"));
  f.Feed(L("2", "T5", "INT", "10:00:02.000"));
  const TLineCrossingList& list = CurrentSession().LineCrossings.at(Line("T5"));
  const DynArray<TLineCrossing> crossings = list.Crossings.ToArray();
  ASSERT_EQ(crossings.Length(), 3);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(crossings[k].ElapsedTime, (k + 1) * 1000) << k;
  EXPECT_EQ(list.LastCarNumber, "3");
  EXPECT_EQ(list.LastCrossingTime, 3000);
}

TEST(RmonLineCrossingRecords, GapToTheCarAheadAtTheLine) {
  DecoderFixture f;
  GreenSession();
  f.Feed(L("7", "T5", "INT", "10:05:00.000"));
  EXPECT_EQ(f.Car("7").GapOnTrack, 0) << "the first car at a line has no gap";
  f.Feed(L("12", "T5", "INT", "10:05:01.500"));
  const TCompetitorInfo& car = f.Car("12");
  EXPECT_EQ(car.GapOnTrack, 1500);
  EXPECT_EQ(car.PriorCar, "7");
  EXPECT_EQ(car.MinimumGap, 1500);
  const TTimeLine& line = CurrentSession().TrackData.TimeLines.at(Line("T5"));
  EXPECT_EQ(line.LastCarNumber, "12");
  EXPECT_EQ(line.LastElapsedTime, 301500);
  EXPECT_TRUE(line.Active);
}

TEST(RmonLineCrossingRecords, LateCrossingAfterMidnightFindsItsLap) {
  DecoderFixture f;
  GreenSession();
  CurrentSession().LiveSessionInfo.StartTime = 84600000;  // 23:30
  f.Feed(L("12", "T5", "INT", "23:31:00.000"));
  TCompetitorInfo& car = f.Car("12");
  car.CurrentLap = 4;
  car.LapTimes.SetLength(6);
  car.LapTimes[1].ElapsedTime = 1000000;
  car.LapTimes[2].ElapsedTime = 2000000;
  car.LapTimes[3].ElapsedTime = 3000000;
  car.Telemetry.PassingTime = kDay + 2;
  // 00:11:40 of the next day is session time 2 500 000: after lap 2 ended, before lap 3 did.
  EXPECT_EQ(f.Feed(L("12", "T5", "INT", "00:11:40.000", "01/28/2009")).What, RmonEvent::Nothing);
  const TCrossingInfo& crossing = car.LapTimes.at(3).Crossings.at(Line("T5"));
  EXPECT_EQ(crossing.ElapsedTime, 2500000);
  EXPECT_EQ(crossing.Lap, 3);
}

TEST(RmonLineCrossingRecords, LineRolesMoveTheSpecialLines) {
  DecoderFixture f;
  GreenSession();
  // A locked layout is not rebuilt from its sections, which would name the lap line again.
  CurrentSession().TrackData.LayoutLocked = true;
  f.Feed(L("12", "T9", "SFT", "10:05:00.000"));
  EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T9");
  EXPECT_EQ(CurrentSession().TrackData.LapStartLineIndex, Line("T9"));
  f.Feed(L("7", "T9", "SFT", "10:05:01.000"));
  EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T9");

  // No pit section: the pit exit line and its index change, no section does.
  ASSERT_LT(FindSection(CurrentSession(), CurrentSettings().PitLaneSection), 0);
  f.Feed(L("12", "P2", "POP", "10:06:00.000"));
  EXPECT_EQ(CurrentSettings().PitOutLine, "P2");
  EXPECT_EQ(CurrentSession().PitOutLineIndex, Line("P2"));

  // A record without a line name is no crossing and moves no line.
  EXPECT_EQ(f.Feed(L("12", "", "SFT", "10:07:00.000")).What, RmonEvent::Nothing);
  EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T9");
}

// A session without a track record learns its pit lines from the roles. The first pit exit or
// entry comes before any out-lap or in-lap section exists: the lap section (the only section of the
// default track) keeps the lap start line as both its ends, and the pit lines stay pit lines.
TEST(RmonLineCrossingRecords, PitRolesOnTheDefaultTrackKeepTheLapLine) {
  for (const char* role : {"POP", "PIP"}) {
    DecoderFixture f;
    f.decoder.InitDefaultTrack();
    GreenSession();
    const int32_t lap = FindSection(CurrentSession(), QStringLiteral("LAP"));
    ASSERT_GE(lap, 0);
    f.Feed(L("12", role == QLatin1String("POP") ? "P2" : "P3", role, "10:06:00.000"));
    const int32_t lapAfter = FindSection(CurrentSession(), QStringLiteral("LAP"));
    ASSERT_GE(lapAfter, 0) << role;
    EXPECT_EQ(CurrentSession().TrackData.Sections[lapAfter].StartLine, "T1") << role;
    EXPECT_EQ(CurrentSession().TrackData.Sections[lapAfter].EndLine, "T1") << role;
    EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T1") << role;
    EXPECT_FALSE(CurrentSession().TrackData.TimeLines.at(Line("T1")).IsPitLine) << role;
  }
}
// Sebring sends no track record: its lines arrive one by one (T1 lap line, P1 pit lap line, P2 pit
// exit, P3 pit entry) and the track length only later. The in-lap and out-lap sections made before
// the length is known have no length yet, never a negative one, and take it once it comes. Car 21's
// pit entry arrives late, with a time of day before its lap began: its in-lap has no time, not one of
// nearly a day.
TEST(RmonLineCrossingRecords, SebringLinesOneByOneGiveNoNegativeLengthOrWrappedTime) {
  DecoderFixture f;
  SetStartupTrackLines(CurrentSession());
  f.decoder.InitDefaultTrack();
  GreenSession();
  const auto lengthsKnownOrUnknown = [](const char* step) {
    for (const TSectionData& s : CurrentSession().TrackData.Sections)
      EXPECT_GE(s.Length, 0.0) << step << " " << qPrintable(s.Name);
  };
  const auto noWrappedTime = [&f](const char* step) {
    for (const TLapTimes& lap : f.Car("21").LapTimes)
      for (const TSectionTimes& e : lap.SectionTimes)
        EXPECT_TRUE(e.SectionTime >= 0 && (e.SectionTime < 1200000 || e.SectionTime == 3600000))
            << step << " " << qPrintable(e.Section) << " lap " << lap.Lap << ": " << e.SectionTime;
  };
  const char* steps[][3] = {{"P1", "SFP", "10:00:55.110"}, {"P2", "POP", "10:01:12.556"},
                            {"P1", "SFP", "10:07:59.950"}, {"P2", "POP", "10:08:16.613"},
                            {"P3", "PIP", "10:03:53.782"}, {"T1", "SFT", "10:10:36.924"}};
  for (const auto& step : steps) {
    f.Feed(L("21", step[0], step[1], step[2]));
    lengthsKnownOrUnknown(step[2]);
    noWrappedTime(step[2]);
  }
  const int32_t in = FindSection(CurrentSession(), QStringLiteral("IL"));
  const int32_t out = FindSection(CurrentSession(), QStringLiteral("OL"));
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(CurrentSession().TrackData.Sections[in].Length, 0.0);
  EXPECT_EQ(CurrentSession().TrackData.Sections[in].EndLine, "P3");
  EXPECT_EQ(CurrentSession().TrackData.Sections[out].StartLine, "P2");

  f.Feed(QStringLiteral("$E,\"TRACKLENGTH\",\"3.700\""));
  f.Feed(L("45", "P3", "PIP", "10:12:00.000"));
  f.Feed(L("21", "T1", "SFT", "10:12:44.012"));
  lengthsKnownOrUnknown("after the length");
  noWrappedTime("after the length");
  // A lap less half the 200 m pit lane.
  const double expected = 3.7 - 0.1242742384474668 / 2;
  EXPECT_NEAR(CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("IL"))).Length,
              expected, 1e-9);
  EXPECT_NEAR(CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QStringLiteral("OL"))).Length,
              expected, 1e-9);
}

TEST(RmonLineCrossingRecords, UnflaggedCrossingStaysOutOfTheLineList) {
  DecoderFixture f;
  f.OpenDatabase();
  GreenSession();
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("U");
  f.Feed(L("12", "T5", "INT", "10:05:00.000"));
  const int32_t t5 = Line("T5");
  EXPECT_EQ(f.Car("12").LapTimes.at(0).Crossings.at(t5).TrackStatus, "U");
  EXPECT_EQ(LogRows(), 1);
  EXPECT_TRUE(!CurrentSession().LineCrossings.InRange(t5) || CurrentSession().LineCrossings[t5].Crossings.IsEmpty());
}

TEST(RmonLineCrossingRecords, DateFarFromTheSessionKeepsTheTimeOfDay) {
  DecoderFixture f;
  f.OpenDatabase();
  GreenSession();
  const QString date = FormatDateTime(u"mm/dd/yyyy", kDay + 400);
  f.Feed(L("12", "T5", "INT", "10:05:00.000", date.toLatin1().constData()));
  SqliteStatement rows =
      SessionDb().LineCrossingLogTable->Select({QStringLiteral("TOD"), QStringLiteral("ElapsedTime")});
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Int64(0), 36300000);
  EXPECT_EQ(rows.Int64(1), 300000);
}

TEST(RmonLineCrossingRecords, LapLineCountsLaps) {
  DecoderFixture f;
  GreenSession();
  f.Feed(L("12", "T5", "INT", "10:04:00.000"));
  TCompetitorInfo& car = f.Car("12");
  car.CurrentLap = 3;
  car.ElapsedTime = 300000;  // passed the control line at 10:05:00
  f.Feed(L("12", "T1", "SFT", "10:05:03.000"));
  EXPECT_EQ(car.CurrentLap, 3) << "3 s after the passing is that passing";
  f.Feed(L("12", "T1", "SFT", "10:05:07.000"));
  EXPECT_EQ(car.CurrentLap, 3) << "a second crossing of the same line counts no lap";
  car.Telemetry.LineName = QStringLiteral("T5");
  f.Feed(L("12", "T1", "SFT", "10:05:09.000"));
  EXPECT_EQ(car.CurrentLap, 4);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LeaderLap, 4);
  EXPECT_EQ(car.Status, "Active");
  EXPECT_EQ(car.LapStartTime, 309000);

  car.Telemetry.LineName = QStringLiteral("T5");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("U");
  f.Feed(L("12", "T1", "SFT", "10:07:00.000"));
  EXPECT_EQ(car.CurrentLap, 0) << "unflagged lap lines reset the lap";
}

TEST(RmonLineCrossingRecords, FirstCarToTakeTheChecker) {
  DecoderFixture f;
  GreenSession();
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  CurrentSession().LiveSessionInfo.FirstCarToTakeChecker = -1;
  f.Feed(L("7", "T5", "INT", "11:59:00.000"));
  f.Feed(L("12", "T5", "INT", "11:59:01.000"));
  for (const char* number : {"7", "12"}) {
    f.Car(QLatin1String(number)).CurrentLap = 30;
    f.Car(QLatin1String(number)).ElapsedTime = 7100000;
  }
  f.Feed(L("7", "T1", "SFT", "12:00:00.000"));
  f.Feed(L("12", "T1", "SFT", "12:00:01.000"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FirstCarToTakeChecker,
            GetCompetitorIndex(CurrentSession(), "7", -1, false));
}

TEST(RmonLineCrossingRecords, PitLaneStatusAndStints) {
  DecoderFixture f;
  GreenSession();
  for (const char* name : {"T2", "T3", "T4", "T5", "P2", "P3", "P4"})
    GetTimeLineIndex(CurrentSession(), QLatin1String(name), true);
  CurrentSettings().PitInLine = QStringLiteral("P2");
  CurrentSettings().PitOutLine = QStringLiteral("P4");
  CurrentSession().PitInLineIndex = Line("P2");
  CurrentSession().PitOutLineIndex = Line("P4");
  ASSERT_EQ(CurrentSession().PitInLineIndex, 5);
  ASSERT_EQ(CurrentSession().PitOutLineIndex, 7);
  f.Feed(L("12", "T4", "INT", "10:04:00.000"));
  TCompetitorInfo& car = f.Car("12");
  car.CurrentLap = 2;
  car.Status = QStringLiteral("Active");
  f.Feed(L("12", "P3", "PIT", "10:05:00.000"));
  EXPECT_EQ(car.Status, "In Pit");

  // Back on the track: active again, with a new stint.
  const int32_t stints = car.Stints.Length();
  f.Feed(L("12", "T5", "INT", "10:06:00.000"));
  EXPECT_EQ(car.Status, "Active");
  EXPECT_EQ(car.Stints.Length(), stints + 1);

  // Unflagged: active again, no stint.
  car.Status = QStringLiteral("In Pit");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("U");
  f.Feed(L("12", "T5", "INT", "10:07:00.000"));
  EXPECT_EQ(car.Status, "Active");
  EXPECT_EQ(car.Stints.Length(), stints + 1);
}

TEST(RmonLineCrossingRecords, PitInCommitLine) {
  DecoderFixture f;
  GreenSession();
  CurrentSettings().PitInCommitLine = QStringLiteral("P5");
  f.Feed(L("12", "T5", "INT", "10:04:00.000"));
  f.Car("12").CurrentLap = 2;
  f.Feed(L("12", "P5", "PIC", "10:05:00.000"));
  EXPECT_EQ(f.Car("12").PitInCommitStatus, QStringLiteral("G") + QChar(0));
  EXPECT_EQ(f.Car("12").PitInCommitTime, 300000);

  CurrentSession().LiveSessionInfo.PitStatus = u'C';
  f.Feed(L("12", "P5", "PIC", "10:10:00.000"));
  EXPECT_EQ(f.Car("12").PitInCommitStatus, "GC");

  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("YELLOW");
  f.Feed(L("12", "P5", "PIC", "10:15:00.000"));
  EXPECT_EQ(CurrentSession().FeedErrorText, "Car 12 Crossed PIC under Caution.\r\n");
}

TEST(RmonLineCrossingRecords, StartTimeFromTheControlLine) {
  DecoderFixture f;
  GreenSession();
  CurrentSession().LiveSessionInfo.StartTime = 0;
  CurrentSession().LiveSessionInfo.ElapsedTime = 301;
  f.Feed(L("12", "T5", "INT", "10:04:00.000"));
  f.Car("12").ElapsedTime = 300000;
  f.Feed(L("12", "T1", "SFT", "10:05:00.500"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 36000500);
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.StartDateTime, kDay + EncodeTime(10, 0, 0, 500), 1e-9);
  // The start found is announced, with the crossing that set it.
  EXPECT_TRUE(f.decoder.StatsMessage.endsWith(
      QStringLiteral("UpdateElapsedTime set StartTime $L #12 (01/27/2009 10:05:00.500)")))
      << f.decoder.StatsMessage.toStdString();
  EXPECT_EQ(f.Car("12").LapTimes.at(f.Car("12").CurrentLap).Crossings.at(Line("T1")).ElapsedTime, 300000);

  // A later passing that puts the start elsewhere moves it, announced as a new start.
  CurrentSession().LiveSessionInfo.ElapsedTime = 400;
  f.Car("12").ElapsedTime = 399000;
  f.Feed(L("12", "T1", "SFT", "10:06:40.000"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 36001000);
  EXPECT_TRUE(f.decoder.StatsMessage.endsWith(
      QStringLiteral("UpdateElapsedTime new StartTime $L #12 (01/27/2009 10:06:40.000)")))
      << f.decoder.StatsMessage.toStdString();
}

// A control-line crossing of a day before, sent again while the car is a day on: no passing of its
// own, it leaves the session's start where it is (it would move it back a day).
TEST(RmonLineCrossingRecords, ACrossingSentAgainLeavesTheStartTime) {
  DecoderFixture f;
  GreenSession();
  f.Feed(L("12", "T1", "SFT", "10:05:00.500", "01/28/2009"));
  TCompetitorInfo& car = f.Car("12");
  car.ElapsedTime = 86700500;
  CurrentSession().LiveSessionInfo.ElapsedTime = 241;  // the feed's clock sent again from the start
  f.Feed(L("12", "T1", "SFT", "10:04:00.000"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 36000000);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(kDay));
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.StartDateTime, kDay + EncodeTime(10, 0, 0, 0), 1e-9);
  EXPECT_EQ(car.Telemetry.ElapsedTime, 86700500) << "the car's latest crossing stays";
}

TEST(RmonLineCrossingRecords, BadRecordsAreLoggedAndSkipped) {
  DecoderFixture f;
  GreenSession();
  const char* const records[] = {"$L,\"12\",\"T5\",\"INT\",\"01/27/2009\",\"10:05:00.000\",\"5000\",\"GT\"",
                                 "$L,\"12\",\"T5\",\"INT\",\"01/27/2009\",\"25:00:00.000\",\"1\",\"GT\""};
  int64_t logged = 0;
  for (const char* record : records) {
    f.Feed(QLatin1String(record));
    EXPECT_EQ(f.decoder.ErrorLogEntries, ++logged) << record;
  }
  EXPECT_LT(Line("T5"), 0) << "nothing of a bad record stays";
  // Dropped records: system entries and the class "X2".
  EXPECT_EQ(f.Feed("$L,\"9XAB\",\"T5\",\"INT\",\"01/27/2009\",\"10:05:00.000\"").What, RmonEvent::Nothing);
  EXPECT_EQ(f.Feed("$L,\"12\",\"T5\",\"INT\",\"01/27/2009\",\"10:05:00.000\",\"1\",\"X2\"").What, RmonEvent::Nothing);
  EXPECT_EQ(f.decoder.ErrorLogEntries, logged);
}

// A crossing whose log row the file refuses is logged, when the writer hands the failure back, with
// the record's text after its eighth field: the record's own text, even when the characters it was
// read from were written over since.
TEST(RmonLineCrossingRecords, ARefusedLogRowIsLoggedWithItsRecordsText) {
  DecoderFixture f;
  f.OpenDatabase();
  GreenSession();
  testsupport::ScopedDebugLog log(DataFolder + QStringLiteral("debug.log"));
  ASSERT_NE(SessionDb().LineCrossingLogTable, nullptr);
  SessionDb().LineCrossingLogTable->Database().Exec(
      QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON LineCrossingLog BEGIN SELECT RAISE(ABORT, 'no'); END"));
  f.Feed(QStringLiteral(R"($L,"12","T5","INT","01/27/2009","10:05:00.000","1","GT","x1",,"x3")"));
  QString buffer = QStringLiteral(R"($L,"14","T5","INT","01/27/2009","10:06:30.000","1","GT","y")");
  buffer.detach();
  f.decoder.ProcessRecordL(QString::fromRawData(buffer.constData(), buffer.size()));
  buffer.fill(u'#');
  f.Feed(L("15", "T5", "INT", "10:07:00.000"));
  FlushSessionWrites(CurrentSession());
  ReportSessionWriteErrors(CurrentSession());
  EXPECT_EQ(log.Lines(), (QStringList{R"(Error in LineCrossingLog: "x1",,"x3")", R"(Error in LineCrossingLog: "y")",
                                      "Error in LineCrossingLog: "}));
  EXPECT_EQ(LogRows(), 0);
}

// A line's list over many crossings reads back what the records sent, in session-time order and in
// arrival order among equal times: crossings in order, then late ones (corrections of older passes,
// each into the middle of the list), then the same after the session is cleared. The late crossings
// keep the car's own lap entry alone and are listed all the same.
TEST(RmonLineCrossingRecords, LineListReadsBackEveryCrossingAfterLateOnesAndAClear) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  auto time = [](int32_t ms) {
    return QTime::fromMSecsSinceStartOfDay(36000000 + ms).toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
  };
  for (int round = 0; round < 2; ++round) {
    GreenSession();
    std::vector<std::pair<int32_t, QString>> sent;  // session time, car
    // A crossing sent again (the same car at the same time) is listed once.
    auto feed = [&](const char* car, int32_t ms) {
      f.Feed(L(car, "T5", "INT", time(ms).constData()));
      const std::pair<int32_t, QString> crossing{ms, QString::fromLatin1(car)};
      if (std::find(sent.begin(), sent.end(), crossing) == sent.end()) sent.push_back(crossing);
    };
    const char* cars[] = {"1", "22", "333"};
    for (int32_t k = 0; k < 50; ++k)
      for (int32_t c = 0; c < 3; ++c) feed(cars[c], 60000 + k * 90000 + c * 1000 * (k % 2));
    const int32_t newest = f.Car("22").LapTimes.at(0).Crossings.at(Line("T5")).ElapsedTime;
    for (int32_t k = 0; k < 40; ++k) feed(cars[k % 3], 60000 + ((k * 17) % 50) * 90000 + 500 * (k % 2));
    EXPECT_EQ(f.Car("22").LapTimes.at(0).Crossings.at(Line("T5")).ElapsedTime, newest) << "late ones leave the car";

    std::stable_sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList want, listed;
    for (const auto& [ms, car] : sent) want << car + u'@' + QString::number(ms);
    const TLineCrossingList& list = CurrentSession().LineCrossings.at(Line("T5"));
    for (const TLineCrossing& c : list.Crossings) listed << c.Number + u'@' + QString::number(c.ElapsedTime);
    EXPECT_EQ(listed.join(u' '), want.join(u' ')) << round;
    EXPECT_EQ(list.Crossings.Length(), static_cast<int32_t>(sent.size()));
    EXPECT_EQ(list.LastCrossingTime, sent.back().first);
    drain.ClearSessionModel();
    EXPECT_TRUE(CurrentSession().LineCrossings.IsEmpty());
  }
}

// Every lap of a long run keeps the crossing of each line the records sent for it, read back lap by
// lap; a late crossing corrects its own old lap and no other; a cleared session starts its laps
// afresh. Three cars, 70 laps each: the lap lists span several blocks.
TEST(RmonLineCrossingRecords, LapsReadBackEveryCrossingAfterACorrectionAndAClear) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  auto time = [](int32_t ms) {
    return QTime::fromMSecsSinceStartOfDay(36000000 + ms).toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
  };
  const char* cars[] = {"1", "22", "333"};
  const char* lines[] = {"T1", "T3", "T5"};
  const int32_t offsets[] = {0, 30000, 60000};
  for (const int32_t laps : {70, 3}) {
    GreenSession();
    // sent[car][lap][line]: the session time sent.
    std::vector<std::vector<std::array<int32_t, 3>>> sent(3, std::vector<std::array<int32_t, 3>>(laps + 1));
    for (int32_t lap = 1; lap <= laps; ++lap)
      for (int32_t c = 0; c < 3; ++c)
        for (int32_t l = 0; l < 3; ++l) {
          const int32_t ms = lap * 100000 + c * 2000 + offsets[l];
          f.Feed(L(cars[c], lines[l], l == 0 ? "SFT" : "INT", time(ms).constData()));
          sent[size_t(c)][size_t(lap)][size_t(l)] = ms;
        }
    if (laps > 5) {
      // The lap ends the $J records would give; then a T3 crossing of lap 5 sent again, 400 ms later.
      TCompetitorInfo& car = f.Car("22");
      for (int32_t lap = 1; lap < laps; ++lap) car.LapTimes[lap].ElapsedTime = sent[1][size_t(lap + 1)][0];
      const int32_t corrected = sent[1][5][1] + 400;
      EXPECT_EQ(f.Feed(L("22", "T3", "INT", time(corrected).constData())).What, RmonEvent::Nothing);
      sent[1][5][1] = corrected;
    }
    for (int32_t c = 0; c < 3; ++c) {
      const TCompetitorInfo& car = f.Car(cars[c]);
      ASSERT_EQ(car.LapTimes.Length(), laps + 1) << cars[c];
      for (int32_t lap = 1; lap <= laps; ++lap) {
        const TLapTimes& entry = car.LapTimes[lap];
        ASSERT_EQ(entry.Crossings.Length(), CurrentSession().TrackData.TimeLines.Length());
        for (int32_t l = 0; l < 3; ++l) {
          const TCrossingInfo& crossing = entry.Crossings.at(Line(lines[l]));
          EXPECT_EQ(crossing.ElapsedTime, sent[size_t(c)][size_t(lap)][size_t(l)]) << cars[c] << ' ' << lap << lines[l];
          EXPECT_EQ(crossing.Lap, lap);
          EXPECT_EQ(crossing.Number, cars[c]);
          EXPECT_EQ(crossing.TimeLine, lines[l]);
        }
      }
    }
    drain.ClearSessionModel();
    EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  }
}

// A pit entry the feed sends only after the car's pit exit (car 21 at Sebring: out of its garage, a
// lap that ends in the pit lane, the exit, then the entry of that lap) is a stop of the lap it fell
// in, from that entry to the exit already passed: it ends the stint running then and the exit starts
// the next, so that every stop ends a stint. Whether the pit lines are known from the start (the
// lap line then closes the stint, and the exit opens the next before the entry comes) or the entry
// line is first seen with this late entry, the stops and stints are the same; a stop in order later
// on ends its stint as ever.
TEST(RmonLineCrossingRecords, ALatePitEntryEndsTheStintOfItsLap) {
  const QStringList records = {
      L("21", "P1", "SFP", "10:00:55.110"),
      L("21", "P2", "POP", "10:01:12.556"),
      L("21", "P1", "SFP", "10:07:59.950"),
      QStringLiteral("$J,\"21\",\"00:07:04.840\",\"00:07:59.950\""),
      QStringLiteral("$G,2,\"21\",1,\"00:07:59.950\""),
      L("21", "P2", "POP", "10:08:16.613"),
      L("21", "P3", "PIP", "10:03:53.782"),
      L("21", "T1", "SFT", "10:10:36.924"),
      QStringLiteral("$J,\"21\",\"00:02:36.974\",\"00:10:36.924\""),
      QStringLiteral("$G,2,\"21\",2,\"00:10:36.924\""),
      L("21", "T1", "SFT", "10:12:44.012"),
      QStringLiteral("$J,\"21\",\"00:02:07.088\",\"00:12:44.012\""),
      QStringLiteral("$G,2,\"21\",3,\"00:12:44.012\""),
      L("21", "P3", "PIP", "10:14:20.000"),
      L("21", "P1", "SFP", "10:14:40.500"),
      QStringLiteral("$J,\"21\",\"00:01:56.488\",\"00:14:40.500\""),
      QStringLiteral("$G,2,\"21\",4,\"00:14:40.500\""),
      L("21", "P2", "POP", "10:15:05.250"),
      L("21", "T1", "SFT", "10:17:10.000"),
      QStringLiteral("$J,\"21\",\"00:02:29.500\",\"00:17:10.000\""),
      QStringLiteral("$G,2,\"21\",5,\"00:17:10.000\""),
  };
  for (const bool linesKnown : {true, false}) {
    SCOPED_TRACE(linesKnown ? "pit lines known from the start" : "pit entry line first seen late");
    DecoderFixture f;
    if (linesKnown) {
      SetStartupTrackLines(CurrentSession());
      f.decoder.InitDefaultTrack();
    }
    GreenSession();
    for (const QString& record : records) f.Feed(record);
    const TCompetitorInfo& car = f.Car("21");

    // Lap, pit entry (time of day), pit exit (session time), lane time.
    std::vector<std::array<int32_t, 4>> stops;
    for (const TSectionTimes& s : car.PitStopTimes) stops.push_back({s.Lap, s.StartTOD, s.ElapsedTime, s.SectionTime});
    const std::vector<std::array<int32_t, 4>> wantStops = {{1, 36233782, 496613, 262831}, {4, 36860000, 905250, 45250}};
    EXPECT_EQ(stops, wantStops);
    EXPECT_EQ(car.PitStops, 2);

    // Start lap, end lap, start and end in session time; the last stint runs on.
    ASSERT_EQ(car.Stints.Length(), 3);
    std::vector<std::array<int32_t, 4>> stints;
    for (int32_t k = 0; k < 2; ++k) {
      const TStint& s = car.Stints[k];
      stints.push_back({s.StartLap, s.EndLap, s.StartTime, s.EndTime});
    }
    const std::vector<std::array<int32_t, 4>> wantStints = {{1, 1, 72556, 233782}, {2, 4, 496613, 860000}};
    EXPECT_EQ(stints, wantStints);
    EXPECT_EQ(car.Stints[2].StartLap, 5);
    EXPECT_EQ(car.Stints[2].StartTime, 905250);
  }
}

// A car that enters the pit lane under a red flag and crosses the entry line again before it leaves
// (the lane's loop, a move to its box) makes one visit: its stint ends at the first entry, the stop
// runs from there to the exit, and the next stint starts at the exit. The car drives none of the
// time in the lane, so no stint overlaps it. Whether the second entry falls in the lap of the first
// or, the pit lane's lap line crossed between, in a later one, the visit is the same.
TEST(RmonLineCrossingRecords, ASecondPitEntryBeforeTheExitIsTheSameVisit) {
  for (const bool lapLineBetween : {false, true}) {
    SCOPED_TRACE(lapLineBetween ? "the pit lane's lap line between the entries" : "both entries in one lap");
    DecoderFixture f;
    SetStartupTrackLines(CurrentSession());
    f.decoder.InitDefaultTrack();
    GreenSession();
    QStringList records = {
        L("31", "T1", "SFT", "10:02:10.250"),
        QStringLiteral("$J,\"31\",\"00:02:10.250\",\"00:02:10.250\""),
        QStringLiteral("$G,4,\"31\",1,\"00:02:10.250\""),
        L("31", "T1", "SFT", "10:04:18.500"),
        QStringLiteral("$J,\"31\",\"00:02:08.250\",\"00:04:18.500\""),
        QStringLiteral("$G,4,\"31\",2,\"00:04:18.500\""),
        QStringLiteral("$F,9999,\"00:00:00\",\"10:05:30\",\"00:05:30\",\"Red   \""),
        L("31", "P3", "PIP", "10:06:01.125"),
    };
    if (lapLineBetween)
      records << L("31", "P1", "SFP", "10:06:20.000") << QStringLiteral("$J,\"31\",\"00:02:01.500\",\"00:06:20.000\"")
              << QStringLiteral("$G,4,\"31\",3,\"00:06:20.000\"");
    records << QStringLiteral("$F,9999,\"00:00:00\",\"10:20:00\",\"00:20:00\",\"Green \"")
            << L("31", "P3", "PIP", "10:30:40.375") << L("31", "P2", "POP", "10:31:55.750")
            << L("31", "T1", "SFT", "10:34:01.000");
    for (const QString& record : records) f.Feed(record);
    const TCompetitorInfo& car = f.Car("31");

    ASSERT_EQ(car.PitStopTimes.Length(), 1);
    const TSectionTimes& stop = car.PitStopTimes[0];
    EXPECT_EQ(stop.StartTOD, 36361125);
    EXPECT_EQ(stop.ElapsedTime, 1915750);
    EXPECT_EQ(stop.SectionTime, 1915750 - 361125);

    ASSERT_EQ(car.Stints.Length(), 2);
    EXPECT_EQ(car.Stints[0].EndTime, 361125);
    EXPECT_EQ(car.Stints[1].StartTime, 1915750);
    EXPECT_EQ(car.Stints[1].EndTime, 0);
  }
}
