// Drive times add up the stints the stint report lists, on every capture: each driver's time is the
// sum of his stints' durations there, and nobody drives longer than the session ran.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "common/FedSession.h"
#include "common/TestSupport.h"
#include "feeds/RaceGenerator.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "reports/core/DriveTimes.h"
#include "reports/core/StintReport.h"
#include "store/ReportWorkTable.h"

namespace {

void Replay(const QByteArray& log) { ASSERT_GT(ReplayIntoCurrentSession(log), 0); }

// Over the session as replayed: each drive time against the stint report's stints.
void ExpectDriveTimesAreTheStintReportsSums() {
  Session& session = CurrentSession();
  QStringList cars;
  for (const TCompetitorInfo& car : session.LiveCompetitors) cars << car.RegNr;
  if (cars.isEmpty()) return;

  // The stint report's durations per driver, and per driver and car.
  StintReportTable report(session, 5);
  report.Drop();
  report.Refresh(cars, 0);
  std::map<QString, double> byDriver;
  std::map<std::pair<QString, QString>, double> byDriverAndCar;
  int stints = 0;
  {
    SqliteStatement st = report.Work().Query(QString());
    const int car = st.ColumnIndex(QStringLiteral("Car")), driver = st.ColumnIndex(QStringLiteral("Driver")),
              duration = st.ColumnIndex(QStringLiteral("Duration"));
    while (st.Step()) {
      if (st.IsNull(driver) || st.Text(driver).isEmpty()) continue;
      byDriver[st.Text(driver)] += st.Double(duration);
      byDriverAndCar[{st.Text(driver), st.Text(car)}] += st.Double(duration);
      ++stints;
    }
  }

  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  DriveTimeParams params;
  params.scale = scale;
  params.E = std::nearbyint(session.LiveSessionInfo.ElapsedTime * 1000.0) * scale;
  params.D = params.E;
  SqliteDatabase unused(QStringLiteral(":memory:"));
  DriveTimesTable drive(session, 5);
  drive.Drop();
  ASSERT_TRUE(drive.Refresh(cars, {}, params, unused));
  SqliteStatement st = drive.Work().Query(QString());
  const int car = st.ColumnIndex(QStringLiteral("Car")), driver = st.ColumnIndex(QStringLiteral("Driver")),
            total = st.ColumnIndex(QStringLiteral("TotalTime"));
  struct Row {
    QString driver, car;
    double total = 0;
  };
  std::vector<Row> rows;
  std::map<QString, int> rowsOf;
  while (st.Step()) {
    rows.push_back({st.Text(driver), st.Text(car), st.Double(total)});
    ++rowsOf[rows.back().driver];
  }
  for (const Row& row : rows) {
    const std::string who = (row.driver + QStringLiteral(" car ") + row.car).toStdString();
    EXPECT_LE(row.total, session.LiveSessionInfo.ElapsedTime + 0.001) << who;
    // A driver's one row is all his stints; a name on two cars at once has a row per car.
    const double expected = rowsOf[row.driver] > 1 ? byDriverAndCar[{row.driver, row.car}] : byDriver[row.driver];
    EXPECT_NEAR(row.total, expected, 0.0015) << who;
  }
  // Every driver the stint report names has his drive time.
  for (const auto& [name, seconds] : byDriver) EXPECT_TRUE(rowsOf.count(name)) << name.toStdString();
  EXPECT_EQ(stints > 0, !rows.empty());
  drive.Drop();
  report.Drop();
}

TEST(DriveTimesStints, EveryCapturesDriveTimesAreTheSumsOfTheStintReportsStints) {
  SetWorkTableProcessId(4343);
  for (const char* file :
       {"2009_Sebring_ALMS_Session_4.txt", "2009_Sebring_ALMS_Session_4_run32.txt", "2025_7hour_start_reconnects.txt",
        "2025_8hour_finish_reset.txt", "2025_8hour_reset.txt", "2025_RoadAmerica_day_cut.txt", "finish-timeout.txt",
        "orbits_mock_session.txt", "pit-patterns.txt", "practice-placeholders.txt", "struck-best.txt",
        "track-definition-runs.txt", "two-day-standings.txt"}) {
    SCOPED_TRACE(file);
    Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/") + QString::fromLatin1(file))));
    ExpectDriveTimesAreTheStintReportsSums();
  }
  ResetModelGlobals();
  SetWorkTableProcessId(0);
}

// A generated race with pit visits under red, which count as no stop but end a stint.
TEST(DriveTimesStints, ARaceWithRedFlagsDriveTimesAreTheSumsOfTheStintReportsStints) {
  SetWorkTableProcessId(4344);
  Replay(RedFlagRaceLog());
  ExpectDriveTimesAreTheStintReportsSums();
  ResetModelGlobals();
  SetWorkTableProcessId(0);
}

}  // namespace
