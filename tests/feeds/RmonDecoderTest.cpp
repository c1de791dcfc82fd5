#include "feeds/RmonDecoder.h"

#include <gtest/gtest.h>

#include <QFile>

#include "feeds/RmonTestSupport.h"
#include "platform/IniFile.h"

using rmontest::DecoderFixture;

TEST(RmonFraming, GetPacketCases) {
  struct Case {
    const char* buffer;
    bool found;
    const char* packet;
    const char* left;  // the buffer from the offset on
  };
  const Case cases[] = {
      // Stray text before the first record goes; the partial record after it stays.
      {"noise$F,1,\"a\"\r\n$G,3,\"1", true, "$F,1,\"a\"\r\n", "$G,3,\"1"},
      // No line end: nothing taken, the text stays from its first "$" on.
      {"xx$G,3,\"12\"", false, "", "$G,3,\"12\""},
      // A record that runs on into another: only the last one counts.
      {"$A,\"1\",\"1\"$G,1,\"1\"\r\n", true, "$G,1,\"1\"\r\n", ""},
      // Text without any record is dropped at once.
      {"garbage only\r\n", false, "", ""},
      {"", false, "", ""},
  };
  TRMON decoder{CurrentSession()};
  for (const Case& c : cases) {
    const QByteArray buffer(c.buffer);
    qsizetype offset = 0;
    QByteArray packet;
    EXPECT_EQ(decoder.GetPacket(buffer, offset, packet), c.found) << c.buffer;
    EXPECT_EQ(packet, QByteArray(c.packet)) << c.buffer;
    EXPECT_EQ(buffer.mid(offset), QByteArray(c.left)) << c.buffer;
  }
}

TEST(RmonFraming, OverlongLineIsDroppedAndLogged) {
  DecoderFixture f;
  QByteArray buffer = "$A," + QByteArray(kMaxRmonLineBytes + 10, 'x');
  qsizetype offset = 0;
  EXPECT_EQ(f.decoder.ProcessInput(buffer, offset).What, RmonEvent::NoRecord);
  EXPECT_EQ(offset, buffer.size() - 0) << "the partial line is gone";
  EXPECT_EQ(f.decoder.ErrorLogEntries, 1);
  EXPECT_GT(f.decoder.DroppedLineBytes, kMaxRmonLineBytes);
  // The next line after the dropped one is decoded as usual.
  buffer += "\r\n$B,5,\"Practice 2\"\r\n";
  EXPECT_EQ(f.decoder.ProcessInput(buffer, offset).What, RmonEvent::Nothing);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice");
}

// The record a run-on line loses is written to the error log: the feed's bytes never go without a
// trace, while the record read is the line's last, as ever.
TEST(RmonFraming, ARecordRunOnIntoAnotherIsLogged) {
  DecoderFixture f;
  EXPECT_EQ(f.Feed("$C,1,\"GT\"").What, RmonEvent::ClassSetting);
  EXPECT_EQ(f.Feed("$A,\"7\",\"7\",1007,\"Al\",\"Ames\",\"\",1$B,5,\"Practice 2\"").What, RmonEvent::Nothing);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice");
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty()) << "the entry before the run record is not read";
  EXPECT_EQ(f.decoder.ErrorLogEntries, 1);
  QFile log(f.decoder.ErrorLogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("dropped: $A,\"7\",\"7\",1007,\"Al\",\"Ames\",\"\",1\r\n"));
}

TEST(RmonFraming, OffsetReadingCompactsNowAndThen) {
  DecoderFixture f;
  QByteArray buffer;
  for (int i = 0; i < 5000; ++i) buffer += "$F,9999,\"00:00:00\",\"07:59:36\",\"00:59:59\",\"      \"\r\n";
  const qsizetype total = buffer.size();
  qsizetype offset = 0;
  int packets = 0;
  qsizetype largestOffset = 0;
  while (buffer.size() - offset > 4 && f.decoder.ProcessInput(buffer, offset).What != RmonEvent::NoRecord) {
    ++packets;
    largestOffset = std::max(largestOffset, offset);
  }
  EXPECT_EQ(packets, 5000);
  EXPECT_LT(largestOffset, total) << "the buffer was compacted on the way";
  TRMON::CompactBuffer(buffer, offset);
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_EQ(offset, 0);
}

TEST(RmonDecoder, ResultCodesAndShortPackets) {
  DecoderFixture f;
  EXPECT_EQ(f.Feed("$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1").What, RmonEvent::Entry);
  EXPECT_EQ(f.Feed("$C,1,\"GT\"").What, RmonEvent::ClassSetting);
  EXPECT_EQ(f.Feed("$I,\"10:03:08\",\"27 Jan 09\"").What, RmonEvent::Start);
  EXPECT_EQ(f.Feed("$E,\"TRACKNAME\",\"Sebring\"").What, RmonEvent::Nothing);
  EXPECT_EQ(f.Feed("$D,\"Tx1\",\"1\",1,0,\"\",\"\",0,\"\",0,\"\"").What, RmonEvent::Ranks)
      << "a $D that is not taken tells that the ranks changed";
  EXPECT_EQ(f.Feed("$T,\"Track\",\"TR\",\"2.5\",1,\"LAP\",\"T1\",\"T1\",158400").What, RmonEvent::TrackRecord);
  EXPECT_EQ(f.Feed("$T,\"Track\",\"TR\",\"2.5\",1,\"LAP\",\"T1\",\"T1\",158400").What, RmonEvent::Ranks) << "a repeat";
  // A raw-log marker record is taken off and changes nothing.
  const int32_t before = CurrentSession().LiveCompetitors.Length();
  EXPECT_EQ(f.Feed("$V,\"2.0\"").What, RmonEvent::Nothing);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), before);
  // A packet of one character is no packet; one of 2 to 4 is dispatched.
  QByteArray one = "$\r\n";
  EXPECT_EQ(f.decoder.ProcessInput(one).What, RmonEvent::NoRecord);
  EXPECT_TRUE(f.decoder.StatsMessage.startsWith("malformed packet:"));
  const int32_t seen = f.decoder.incount;
  EXPECT_EQ(f.Feed("$X").What, RmonEvent::Nothing);
  EXPECT_EQ(f.decoder.incount, seen + 1);
  EXPECT_TRUE(f.decoder.StatsMessage.isEmpty());
}

// A car's index is never a result code: in a field of 8 every car's best lap in a race and
// standing in practice leave nothing for the follow-up, whatever the car's place in the table.
TEST(RmonDecoder, ACarsIndexIsNoResultCode) {
  for (const char* run : {"$B,7,\"Race\"", "$B,7,\"Practice\""}) {
    DecoderFixture f;
    for (int car = 1; car <= 8; ++car)
      f.Feed(QStringLiteral("$A,\"%1\",\"%1\",%1,\"Ann\",\"Lee\",\"\",1").arg(car * 11));
    f.Feed(run);
    const bool race = CurrentSession().LiveSessionInfo.RunType == u"R";
    ASSERT_EQ(race, QByteArray(run).contains("Race")) << run;
    for (int car = 1; car <= 8; ++car) {
      const int32_t index = car - 1;
      const RmonResult best = f.Feed(QStringLiteral("$H,%1,\"%2\",3,\"00:01:4%1.000\"").arg(car).arg(car * 11));
      const RmonResult standing = f.Feed(QStringLiteral("$G,%1,\"%2\",3,\"00:05:0%1.000\"").arg(car).arg(car * 11));
      const RmonResult nothing{RmonEvent::Nothing};
      const RmonResult ofTheCar = RmonCarResult(RmonEvent::Standing, index);
      EXPECT_EQ(best, race ? nothing : ofTheCar) << run << " $H of car " << car;
      EXPECT_EQ(standing, race ? ofTheCar : nothing) << run << " $G of car " << car;
    }
  }
}

TEST(RmonDecoder, SixTabLinesFlipTheDelimiter) {
  DecoderFixture f;
  ASSERT_EQ(f.decoder.delimiter, ",");
  const QString tabbed = QStringLiteral("$F\t12\t\"00:10:00\"\t\"14:05:10\"\t\"00:20:00\"\t\"Green\"");
  for (int i = 0; i < 5; ++i) f.Feed(tabbed);
  EXPECT_EQ(f.decoder.delimiter, ",") << "five failing lines are not enough";
  f.Feed(tabbed);
  EXPECT_EQ(f.decoder.delimiter, "\t");
  EXPECT_TRUE(f.decoder.Filter(kFilterTabDelimiter));
  EXPECT_EQ(f.decoder.count, 0);
  f.Feed(tabbed);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeOfDayText, "14:05:10");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "G");
  EXPECT_EQ(f.decoder.count, 0);
}

TEST(RmonDecoder, FailingHandlerIsLoggedAndDecodingGoesOn) {
  DecoderFixture f;
  // A negative section count makes the $T handler refuse the record.
  EXPECT_EQ(f.Feed("$T,\"Track\",\"TR\",\"2.5\",-5").What, RmonEvent::Nothing);
  EXPECT_EQ(f.decoder.ErrorLogEntries, 1);
  EXPECT_EQ(f.decoder.count, 0) << "a record that split is no sign of a wrong delimiter";
  QFile log(f.decoder.ErrorLogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), QByteArray("$T,\"Track\",\"TR\",\"2.5\",-5\r\n"));
  EXPECT_EQ(f.Feed("$C,1,\"GT\"").What, RmonEvent::ClassSetting);
}

// A burst of damaged records between two laps keeps the delimiter: the standings and passings
// after it still count, and each damaged record is logged.
TEST(RmonDecoder, DamagedRecordsDoNotSilenceGoodOnes) {
  const QStringList bursts = {QStringLiteral("$G,99999999,\"12\",2,\"00:03:40.000\""),
                              QStringLiteral("$G,2,\"12\",99999999,\"00:03:40.000\""),
                              QStringLiteral("$L,\"12\",\"T1\",\"SFT\",\"01/27/2009\",\"25:00:00.000\"")};
  for (const QString& damaged : bursts) {
    DecoderFixture f;
    f.Feed("$B,5,\"Race\"");
    f.GoGreen();
    f.Feed("$G,1,\"7\",1,\"00:01:50.000\"");
    f.Feed("$G,2,\"12\",1,\"00:01:52.500\"");
    for (int i = 0; i < 6; ++i) f.Feed(damaged);
    EXPECT_EQ(f.decoder.delimiter, ",") << damaged.toStdString();
    EXPECT_EQ(f.decoder.ErrorLogEntries, 6) << damaged.toStdString();
    f.Feed("$G,1,\"7\",2,\"00:03:38.000\"");
    f.Feed("$J,\"7\",\"00:01:48.000\",\"00:03:38.000\"");
    f.Feed("$G,2,\"12\",2,\"00:03:41.250\"");
    EXPECT_EQ(f.Car("7").Laps, 2) << damaged.toStdString();
    EXPECT_EQ(f.Car("12").Laps, 2) << damaged.toStdString();
    EXPECT_EQ(f.Car("12").LapTimes.at(2).LapTime, 108750) << damaged.toStdString();
  }
}

TEST(RmonDecoder, ReplayJumpTakesOnlyFlagsAndClasses) {
  DecoderFixture f;
  CurrentSession().ReplayJumping = true;
  EXPECT_EQ(f.Feed("$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1").What, RmonEvent::Nothing);
  EXPECT_EQ(f.Feed("$C,1,\"GT\"").What, RmonEvent::ClassSetting);
  f.Feed("$F,12,\"00:10:00\",\"14:05:10\",\"00:20:00\",\"Green\"");
  CurrentSession().ReplayJumping = false;
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  EXPECT_EQ(CurrentSession().ClassLeaders.at(1).ClassName, "GT");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "G");
}

TEST(RmonDecoder, GatesFollowTheirSwitches) {
  DecoderFixture f;
  // "Lap Rank" off: $STATUS is skipped.
  f.Feed("$STATUS,\"7\",\"FIN\"");
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  f.decoder.SetFilter(kFilterLapRank, true);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
  f.Feed("$STATUS,\"7\",\"FIN\"");
  EXPECT_EQ(f.Car("7").Status, "Active");
  // The class records follow the switch captioned "$E - Settings".
  f.decoder.SetFilter(kFilterSettings, false);
  EXPECT_EQ(f.Feed("$C,2,\"GT\"").What, RmonEvent::Nothing);
  EXPECT_TRUE(CurrentSession().ClassLeaders.IsEmpty());
}

TEST(RmonDecoder, SwitchesRoundTripThroughTheSettingsFile) {
  DecoderFixture f;
  const QString file = f.Folder() + QStringLiteral("settings.ini");
  f.decoder.SetFilter(kFilterTrackDefinition, false);
  f.decoder.SetFilter(kFilterTabDelimiter, true);
  f.decoder.EndOfSessionTimeout = 300000;
  f.decoder.UnnamedSessionType = QStringLiteral("R");
  f.decoder.SaveSettings(file);

  const IniFile ini(file);
  EXPECT_EQ(ini.ReadString("RMON", "$T - Track Definition"), "0");
  EXPECT_EQ(ini.ReadString("RMON", "tab delimiter"), "1");
  EXPECT_EQ(ini.ReadString("RMON", "$H/$Q - Practice/Qualifying Info"), "1");
  EXPECT_EQ(ini.ReadString("RMON", "Unnamed Session Type"), "R");
  EXPECT_EQ(ini.Keys("RMON").size(), kFilterCount + 2);

  TRMON other{CurrentSession()};
  other.Clock = f.decoder.Clock;
  other.CreateFilters(file);
  for (int32_t i = 0; i < kFilterCount; ++i)
    EXPECT_EQ(other.Filter(i), f.decoder.Filter(i)) << other.InputFilters[static_cast<size_t>(i)].Caption.toStdString();
  EXPECT_EQ(other.delimiter, "\t");
  EXPECT_EQ(other.EndOfSessionTimeout, 300000);
  EXPECT_EQ(other.UnnamedSessionType, "R");
}

TEST(RmonDecoder, ShortEndOfSessionTimeoutIsRaised) {
  DecoderFixture f;
  const QString file = f.Folder() + QStringLiteral("short.ini");
  {
    IniFile ini(file);
    ini.WriteInteger("RMON", "EndOfSessionTimeout", 60000);
    ini.UpdateFile();
  }
  f.decoder.CreateFilters(file);
  EXPECT_EQ(f.decoder.EndOfSessionTimeout, 120000);
}

TEST(RmonDecoder, DefaultTrackForASessionWithoutDefinitions) {
  DecoderFixture f;
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "Quor");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "U");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "UNFLAGGED");
  ASSERT_EQ(CurrentSession().TrackData.TimeLines.Length(), 1);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].Name, "T1");
  ASSERT_EQ(CurrentSession().TrackData.Sections.Length(), 1);
  EXPECT_EQ(CurrentSession().TrackData.Sections[0].Name, "LAP");
  // A track length with no timing lines brings the default lap back with that length.
  CurrentSession().TrackData.TimeLines.Clear();
  f.Feed("$E,\"TRACKLENGTH\",\"3.700\"");
  ASSERT_EQ(CurrentSession().TrackData.TimeLines.Length(), 1);
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.Sections[0].Length, 3.7);
}

TEST(RmonDecoder, UpdateElapsedTimeFromPassingTimes) {
  DecoderFixture f;
  CurrentSession().LiveSessionInfo.StartDateTime = f.now;
  TCompetitorInfo a, b, c;
  a.RegNr = "1";
  a.Telemetry.PassingTime = f.now + 90.5 / 86400.0;
  a.CurrentLap = 3;  // no lap time yet: back to lap 1
  b.RegNr = "2";
  b.Telemetry.PassingTime = f.now - 10.0 / 86400.0;
  b.CurrentLap = 2;
  c.RegNr = "3";
  c.Telemetry.PassingTime = f.now + 400.0;  // more than a year after the start: left alone
  c.Telemetry.ElapsedTime = 77;
  CurrentSession().LiveCompetitors = ArrayOfCompetitors{a, b, c};
  f.decoder.UpdateElapsedTime();
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Telemetry.ElapsedTime, 90500);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].CurrentLap, 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].Telemetry.ElapsedTime, -10000);
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].CurrentLap, 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].Telemetry.ElapsedTime, 77);
}

// A NUL (or another control byte) inside a record was read as part of a field: "\0\"54\"" made a
// car of its own. The record is read without it, and the error log counts it.
TEST(RmonDecoder, ControlBytesAreDroppedFromTheRecordAndLogged) {
  DecoderFixture f;
  const QByteArray lines[] = {
      QByteArray("$A,\"54\",\"54\",1,\"Ann\",\"Lee\",\"\",1\r\n"),
      QByteArrayLiteral("$A,\0\"54\",\"54\",1,\"Ann\",\"Lee\",\"\",1\r\n"),
      QByteArray("$G,1,\"54\"\x01,3,\"00:05:30.250\"\r\n"),
      QByteArrayLiteral("$A,\"7\",\"7\",1,\"Bo\",\"Ek\",\"\",1\0\r\n"),
      // A DEL is one too; a tab is none, and bytes of the code page's upper half are letters.
      QByteArray("$A,\"8\x7f\",\"8\",1,\"J\xe9r\xf4me\",\"\x8a"
                 "ek\",\"\t\",1\r\n"),
  };
  for (const QByteArray& line : lines) {
    QByteArray buffer = line;
    f.decoder.ProcessInput(buffer);
  }
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 3);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].RegNr, "54");
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].RegNr, "7");
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].RegNr, "8");
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].FirstName, QString::fromUtf16(u"J\u00e9r\u00f4me"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[2].LastName, QString::fromUtf16(u"\u0160ek"));
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Laps, 3);
  EXPECT_EQ(f.decoder.StrayBytes, 3);
  EXPECT_EQ(f.decoder.ErrorLogEntries, 3) << "the trailing NUL goes with the line's blanks";
}
