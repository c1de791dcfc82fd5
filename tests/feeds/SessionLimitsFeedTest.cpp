// What a session can hold, as the results feed and the track definition file bring it: records past
// a bound are refused and logged with their cause, the rest of the feed goes on.

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "common/ScopedDebugLog.h"
#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/RmonTestSupport.h"
#include "model/ModelSettings.h"
#include "model/LapClaims.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SessionLimits.h"
#include "model/TrackLayout.h"

using rmontest::DecoderFixture;
using testsupport::ScopedDebugLog;

namespace {

QByteArray EntryLine(int32_t car, const char* name = "Ann") {
  return QStringLiteral("$A,\"%1\",\"%1\",%1,\"%2\",\"Lee\",\"\",1\r\n").arg(car).arg(QLatin1String(name)).toLatin1();
}

TEST(SessionLimitsFeed, CarsPastTheFieldAreRefusedAndTheFeedGoesOn) {
  DecoderFixture f;
  ScopedDebugLog debug(f.Folder() + QStringLiteral("debug.log"));
  InputDrain drain(f.decoder);
  QMutex lock;
  QByteArray buffer;
  const int32_t named = kMaxCompetitors + 201;
  for (int32_t car = 1; car <= named; ++car) buffer += EntryLine(car);
  // A known car after the refusals: the delimiter was not doubted, the record is taken.
  buffer += EntryLine(5, "Bo");
  drain.Drain(buffer, lock);

  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), kMaxCompetitors);
  EXPECT_EQ(f.decoder.ErrorLogEntries, named - kMaxCompetitors);
  EXPECT_EQ(f.decoder.delimiter, ",");
  EXPECT_EQ(f.Car("5").FirstName, "Bo");
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QString::number(kMaxCompetitors), -1, false), kMaxCompetitors - 1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QString::number(kMaxCompetitors + 1), -1, false), -1);
  const QStringList causes = debug.Lines();
  ASSERT_EQ(causes.size(), named - kMaxCompetitors);
  EXPECT_EQ(causes.first(), QStringLiteral("Car \"1000\" refused: a session holds at most 999 cars"));

  QFile errors(f.decoder.ErrorLogFileName());
  ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
  EXPECT_TRUE(errors.readAll().startsWith(EntryLine(kMaxCompetitors + 1))) << "the packet is kept as received";
}

TEST(SessionLimitsFeed, TrackRecordsAndLapsPastTheirBoundsAreRefused) {
  const QString sections99 = QStringLiteral("$T,\"T\",\"V\",\"2.5\",%1").arg(kMaxSections);
  const QString sections100 = QStringLiteral("$T,\"T\",\"V\",\"2.5\",%1").arg(kMaxSections + 1);
  // Fourteen hours: time enough for the most laps a car holds.
  const QString laps = QStringLiteral("$G,1,\"7\",%1,\"14:00:00.000\"");
  // The diagnostic line of each record; none when it is taken.
  const struct {
    QString record;
    QString cause;
  } cases[] = {
      {sections99, {}},
      {sections100, QStringLiteral("100 sections in the track record: more than a session holds (99)")},
      {laps.arg(kMaxLapsPerCar), {}},
      {laps.arg(kMaxLapsPerCar + 1), QStringLiteral("$G laps out of range: 10000")},
  };
  for (const auto& c : cases) {
    DecoderFixture f;
    ScopedDebugLog debug(f.Folder() + QStringLiteral("debug.log"));
    f.Feed(c.record);
    EXPECT_EQ(f.decoder.ErrorLogEntries, c.cause.isEmpty() ? 0 : 1) << c.record.toStdString();
    if (!c.cause.isEmpty()) {
      EXPECT_TRUE(debug.Lines().contains(c.cause)) << debug.Lines().join('\n').toStdString();
    }
    EXPECT_LE(CurrentSession().TrackData.Sections.Length(), kMaxSectionEntries);
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
      EXPECT_LE(car.LapTimes.Length(), kMaxLapEntries);
  }
}

TEST(SessionLimitsFeed, LapJumpsNoCarCouldRunAreRefused) {
  // 999 cars each claiming lap 9,999 a minute into the session took 4.76 GB: every lap list was
  // sized by the claim.
  DecoderFixture f;
  ScopedDebugLog debug(f.Folder() + QStringLiteral("debug.log"));
  InputDrain drain(f.decoder);
  QMutex lock;
  QByteArray buffer;
  for (int32_t car = 1; car <= 300; ++car) buffer += EntryLine(car);
  for (int32_t car = 1; car <= 300; ++car)
    buffer += QStringLiteral("$G,%1,\"%1\",9999,\"00:01:00.000\"\r\n").arg(car).toLatin1();
  drain.Drain(buffer, lock);
  int64_t entries = 0;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    entries += car.LapTimes.Length();
    EXPECT_EQ(car.Laps, 0) << car.RegNr.toStdString();
  }
  EXPECT_LE(entries, 300 * 2);
  EXPECT_EQ(f.decoder.ErrorLogEntries, 300);
  ASSERT_FALSE(debug.Lines().isEmpty());
  EXPECT_TRUE(debug.Lines().first().contains(QStringLiteral("car 1 claims lap 9999")))
      << debug.Lines().first().toStdString();
}

// A count of 9,999 laps the session's time vouches for (the record's own time or the clock's), sent
// for every car: the claim is taken, but each car stores the laps it has records of. 999 such cars
// took 7.8 GB: every lap list and its sorted copy held 10,000 laps, and room for twice that.
TEST(SessionLimitsFeed, ALapJumpTheClockVouchesForStoresOnlyTheLapsWithRecords) {
  struct Case {
    const char* name;
    const char* clock;
    const char* total;
  };
  const Case cases[] = {
      {"the record's own time", nullptr, "13:53:20.000"},
      {"the session clock", "$F,9999,\"00:00:01\",\"23:59:59\",\"23:59:59\",\"Green \"\r\n", "00:01:00.000"},
  };
  const int32_t cars = 60;
  for (const Case& c : cases) {
    for (const int32_t scale : {1, 10}) {
      DecoderFixture f;
      CurrentSession().LiveSessionInfo.TimeScale = scale;
      InputDrain drain(f.decoder);
      QMutex lock;
      QByteArray buffer = "$I,\"10:00:00\",\"14 Jun 2025\"\r\n$B,7,\"Endurance Race\"\r\n";
      for (int32_t car = 1; car <= cars; ++car) {
        buffer += EntryLine(car);
        buffer += QStringLiteral("$G,%1,\"%1\",1,\"00:01:40.000\"\r\n").arg(car).toLatin1();
      }
      if (c.clock) buffer += c.clock;
      for (int32_t car = 1; car <= cars; ++car)
        buffer += QStringLiteral("$G,%1,\"%1\",9999,\"%2\"\r\n").arg(car).arg(QLatin1String(c.total)).toLatin1();
      drain.Drain(buffer, lock);

      ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), cars) << c.name;
      int64_t listed = 0;
      for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
        EXPECT_EQ(car.Laps, 9999) << c.name << " " << scale;
        listed += car.LapTimes.Length();
        // Lap 1, lap 9,999 and their neighbours in the lists: two blocks each, never the laps between.
        EXPECT_LE(car.LapTimes.StoredCount(), 32) << c.name << " " << scale;
        EXPECT_LE(car.BestLaps.StoredCount(), 48) << c.name << " " << scale;
        // A lap between reads as unset.
        if (car.LapTimes.InRange(5000)) {
          EXPECT_EQ(car.LapTimes[5000].ElapsedTime, 0) << c.name;
          EXPECT_TRUE(car.LapTimes[5000].TrackStatus.isEmpty()) << c.name;
        }
      }
      // The claims were taken: the lists reach lap 9,999.
      EXPECT_EQ(listed, int64_t{cars} * 10000) << c.name << " " << scale;
      EXPECT_EQ(f.decoder.ErrorLogEntries, 0) << c.name << " " << scale;
    }
  }
}

TEST(SessionLimitsFeed, RaceJoinedUnderWayTakesEveryCount) {
  // A program started mid-race reads the leader at lap 480 first, then the rest of the field; the
  // time the records carry vouches for the counts, and a car then runs lap by lap.
  for (const int32_t scale : {1, 10}) {
    DecoderFixture f;
    CurrentSession().LiveSessionInfo.TimeScale = scale;
    f.Feed(QStringLiteral("$A,\"7\",\"7\",7,\"Ann\",\"Lee\",\"\",1"));
    f.Feed(QStringLiteral("$A,\"8\",\"8\",8,\"Bo\",\"Ek\",\"\",1"));
    f.Feed(QStringLiteral("$G,1,\"7\",480,\"12:00:00.000\""));
    f.Feed(QStringLiteral("$G,2,\"8\",478,\"12:00:30.000\""));
    EXPECT_EQ(f.Car("7").Laps, 480) << scale;
    EXPECT_EQ(f.Car("8").Laps, 478) << scale;
    EXPECT_EQ(f.decoder.ErrorLogEntries, 0) << scale;
  }
}

// The hostile seeds of the results feed (tests/data/seeds/rmon) whole, each through a fresh session.
TEST(SessionLimitsFeed, HostileSeedsLeaveASoundSession) {
  for (const char* name : {"lap-claims.log", "clock-past-32-bits.log", "clock-restart.log"}) {
    DecoderFixture f;
    ScopedDebugLog debug(f.Folder() + QStringLiteral("debug.log"));
    InputDrain drain(f.decoder);
    QMutex lock;
    QByteArray buffer =
        testsupport::ReadFile(testsupport::DataFile(QStringLiteral("seeds/rmon/") + QLatin1String(name)));
    drain.Drain(buffer, lock);
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
      EXPECT_LE(car.LapTimes.Length(), kMaxLapLead + 3) << name;
    EXPECT_LE(
        std::abs(CurrentSession().LiveSessionInfo.ElapsedTime) * 1000.0 * TimeScaleOf(CurrentSession().LiveSessionInfo),
        double(INT32_MAX))
        << name;
    for (const TLineCrossingList& line : CurrentSession().LineCrossings) {
      int64_t last = INT64_MIN;
      for (const TLineCrossing& crossing : line.Crossings) {
        EXPECT_GE(crossing.ElapsedTime, last) << name;
        last = crossing.ElapsedTime;
      }
    }
  }
}

// A track definition file naming a section far past the others, and more custom sections than a
// session holds: the names are read up to the bound, the sections added up to it.
TEST(SessionLimitsFeed, TrackDefinitionFileIsReadUpToTheBound) {
  DecoderFixture f;
  ScopedDebugLog debug(f.Folder() + QStringLiteral("debug.log"));
  CurrentSettings().MapFileName = f.Folder() + QStringLiteral("track.png");
  QByteArray ini = "[Track]\r\nSections=2000000000\r\n[Sections]\r\n";
  const int32_t custom = kMaxSectionsWithCustom + 10;
  for (int32_t i = 0; i < custom; ++i) ini += QStringLiteral("Section_%1=C%1\r\n").arg(i).toLatin1();
  ini += "Section_2000000000=FAR\r\n";
  for (int32_t i = 0; i < custom; ++i)
    ini += QStringLiteral("[C%1]\r\nType=C\r\nStart=T1\r\nEnd=T2\r\n").arg(i).toLatin1();
  ini += "[FAR]\r\nType=C\r\n";
  QFile file(TrackDefinitionFileName());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ini);
  file.close();

  LoadCustomSections(CurrentSession());
  EXPECT_LE(CurrentSession().TrackData.Sections.Length(), kMaxSectionEntries);
  EXPECT_GE(FindSection(CurrentSession(), QStringLiteral("C0")), 0);
  EXPECT_LT(FindSection(CurrentSession(), QStringLiteral("FAR")), 0);
  const QStringList lines = debug.Lines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Custom section C"))) << lines.first().toStdString();
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" refused: more than 198 sections, the most a session holds")))
      << lines.first().toStdString();
}

}  // namespace
