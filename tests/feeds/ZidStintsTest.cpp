// Driver stints of the analysis channel: stint entries found by their start, and their Stints rows.

#include <gtest/gtest.h>

#include "ZidTimingTestSupport.h"
#include "platform/SqliteStatement.h"

namespace {

using rmontest::Count;
using zidtest::At;
using zidtest::S;
using zidtest::TimingFixture;

// The car's stint list with one stint keyed by its start `start` seconds after the session's start.
QByteArray Stint(const char* car, double start, const QByteArray& members) {
  return "{\"stints\":{\"" + QByteArray(car) + "\":{\"stints\":{\"" + At(start) + "\":{" + members + "}}}}}";
}

class Captions {
 public:
  explicit Captions(ZidClient& client) {
    QObject::connect(&client, &ZidClient::CaptionChanged, [this](const QString& c) { list << c; });
  }
  QStringList list;
};

TEST(ZidStints, StintEntries) {
  TimingFixture f;
  f.Started();
  Captions captions(f.h.client);
  TCompetitorInfo& car = f.Car("7");
  car.Drivers.SetLength(1);
  car.Drivers[0].FullName = QStringLiteral("Ann Example");
  car.LapTimes.SetLength(12);
  car.LapTimes[2].Rank = 4;
  car.LapTimes[9].Rank = 6;

  f.Analysis(Stint("7", 60, R"("type":"PIT","openLapNumber":" 3 ")"));
  EXPECT_TRUE(f.Car("7").Stints.IsEmpty()) << "a pit stint is no driving stint";
  f.Analysis(Stint("7", 60, R"("openLapNumber":3)"));
  EXPECT_TRUE(f.Car("7").Stints.IsEmpty());
  EXPECT_EQ(captions.list, QStringList{QStringLiteral("non-Track stint")});

  f.Analysis(Stint("7", 60, R"("type":"TRACK","openLapNumber":" 3 ","finishTime":"0","driver":"1")"));
  ASSERT_EQ(f.Car("7").Stints.Length(), 1);
  TStint stint = f.Car("7").Stints[0];
  EXPECT_EQ(stint.StartLap, 3);
  EXPECT_EQ(stint.StartRank, 4);
  EXPECT_EQ(stint.EndTOD, 0.0) << "a running stint has no end";
  EXPECT_EQ(stint.StartTime, 60000);
  EXPECT_EQ(stint.DriveTime, 0);
  EXPECT_EQ(S(stint.DriverName), "Ann Example");

  // The same start without a type updates the stint; a driver past the list is its number.
  f.Analysis(Stint("7", 60, "\"closeLapNumber\":10,\"finishTime\":" + At(1260) + ",\"driver\":5"));
  ASSERT_EQ(f.Car("7").Stints.Length(), 1);
  stint = f.Car("7").Stints[0];
  EXPECT_EQ(stint.EndLap, 10);
  EXPECT_EQ(stint.EndRank, 6);
  EXPECT_EQ(stint.EndTime, 1260000);
  EXPECT_EQ(stint.DriveTime, 1200000);
  EXPECT_EQ(S(stint.DriverName), "5");

  f.Analysis(Stint("7", 2000, R"("type":"TRACK","openLapNumber":0)"));
  ASSERT_EQ(f.Car("7").Stints.Length(), 2);
  EXPECT_EQ(f.Car("7").Stints[1].StartLap, 0);
  EXPECT_EQ(f.Car("7").Stints[1].StartRank, 0);
  EXPECT_EQ(S(f.output.Take()), "");
}

TEST(ZidStints, WithoutStartDate) {
  TimingFixture f;
  f.Analysis(Stint("7", 60, "\"type\":\"TRACK\",\"finishTime\":" + At(600)));
  ASSERT_EQ(f.Car("7").Stints.Length(), 1);
  const TStint& stint = f.Car("7").Stints[0];
  EXPECT_EQ(stint.StartTime, 0);
  EXPECT_EQ(stint.EndTime, 0);
  EXPECT_EQ(stint.DriveTime, 0);
  EXPECT_GT(stint.EndTOD, stint.StartTOD);
}

TEST(ZidStints, Rows) {
  TimingFixture f;
  f.Started();
  f.OpenDatabase();
  f.Car("7").ClassName = QStringLiteral("GT3");
  f.Analysis(Stint("7", 60, R"("type":"TRACK","openLapNumber":1,"finishTime":"0")"));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Stints WHERE Number = '7' AND StartLap = 1 AND EndLap IS NULL "
                                 "AND EndTime IS NULL AND EndTOD IS NULL AND Status = 'RUNNING' AND Class = 'GT3'")),
            1);
  // The running stint's row is found by its start and no end, and edited.
  f.Analysis(Stint("7", 60, "\"type\":\"TRACK\",\"openLapNumber\":1,\"closeLapNumber\":9,\"finishTime\":" + At(900)));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Stints")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT EndLap FROM Stints")), 9);
  EXPECT_EQ(Count(QStringLiteral("SELECT EndTime FROM Stints")), 900000);

  // After the checkered flag no new row is written, but the car's rows are still edited.
  f.Car("7").TrackStatus = QStringLiteral("K");
  f.Analysis(Stint("7", 1000, R"("type":"TRACK","openLapNumber":10)"));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Stints")), 1);
  f.Analysis(Stint("7", 60, R"("type":"TRACK","openLapNumber":1,"closeLapNumber":9,"driver":3)"));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Stints WHERE DriverName = '3'")), 1);
}

TEST(ZidStints, NewRowStartsAfterTheStintBefore) {
  TimingFixture f;
  f.Started();
  f.OpenDatabase();
  f.Car("7").CurrentLap = 20;
  f.Car("7").Status = QStringLiteral("Active");
  f.Analysis(Stint("7", 60, "\"type\":\"TRACK\",\"openLapNumber\":1,\"closeLapNumber\":9,\"finishTime\":" + At(900)));
  // The feed's next stint repeats the first lap: the row starts after the stint before.
  f.Analysis(
      Stint("7", 1000, "\"type\":\"TRACK\",\"openLapNumber\":1,\"closeLapNumber\":15,\"finishTime\":" + At(1500)));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Stints")), 2);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Stints WHERE StartLap = 10 AND StartTime = 900000")), 1);
}

}  // namespace
