// The graphs on a real capture: the Sebring test session replayed into the model and its session
// database, then charted as the user would chart it.

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "common/TestSupport.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"
#include "graphs/chart/ChartView.h"
#include "graphs/chart/LapChartGraph.h"
#include "platform/SqliteTable.h"
#include "utils/TimeText.h"

namespace {

const QString kCapture = QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt");

// The capture's first group (up to the line before the feed's run 95, when the next group's
// entries begin) replayed with its session database open.
struct Sebring {
  Sebring() {
    CurrentSettings().DatabaseEnabled = true;
    f.OpenDatabase();
    InputDrain drain(f.decoder);
    const QList<QByteArray> lines = testsupport::ReadFile(testsupport::DataFile(kCapture)).split('\n');
    ReplayRawLog(lines.mid(0, 16146).join('\n') + '\n', f.decoder, drain);
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  }
  rmontest::DecoderFixture f;
};

// A column of the car's SessionLog rows by lap: the last row of a lap with a value above 0.
std::map<int, int64_t> LogColumn(const QString& car, const QString& column) {
  std::map<int, int64_t> out;
  SqliteStatement q(SessionDb().SessionLogTable->Database(),
                    QStringLiteral("SELECT Laps, ") + column + QStringLiteral(" FROM ") +
                        SessionDb().SessionLogTable->QualifiedName() + QStringLiteral(" WHERE Number=?1 AND ") +
                        column + QStringLiteral(">0 ORDER BY IDX"));
  q.BindText(1, car);
  while (q.Step()) out[q.Int32(0)] = q.Int64(1);
  return out;
}

}  // namespace

TEST(SebringGraphs, LapChartGraphPlotsEachCarsLoggedRankPerLap) {
  Sebring s;
  ASSERT_GT(CurrentSession().RankOrder.Length(), 10);
  chart::LapChartGraph g{CurrentSession()};
  g.AddAllCars({});
  ASSERT_EQ(g.Chart.Series.size(), size_t(CurrentSession().RankOrder.Length() - 1));
  size_t points = 0;
  for (const chart::ChartSeries& series : g.Chart.Series) {
    const QString car = series.Title.mid(4);
    const std::map<int, int64_t> ranks = LogColumn(car, QStringLiteral("Rank"));
    std::map<int, int64_t> plotted;
    for (const chart::ChartPoint& p : series.Points) plotted[int(p.X)] = int64_t(p.Y);
    EXPECT_EQ(plotted, ranks) << car.toStdString();
    points += series.Points.size();
  }
  EXPECT_GT(points, 100u);
  const QImage picture = chart::RenderChartImage(g.Chart, QSize(1200, 700));
  picture.save(testsupport::PicturePath(QStringLiteral("SebringLapChartGraph.png")));
}

namespace {

// Each car's points of a pass, series by series joined per car (the title up to "-").
std::map<QString, QStringList> PointsByCar(const chart::ChartModel& c) {
  std::map<QString, QStringList> out;
  for (const chart::ChartSeries& s : c.Series)
    for (const chart::ChartPoint& p : s.Points)
      out[s.Title.section(u'-', 0, 0)] << QString::number(p.X, 'g', 10) + u':' + QString::number(p.Y, 'f', 3);
  for (auto& [car, points] : out) points.sort();
  return out;
}

// A car's lap times as the capture's own $J records give them, "lap:seconds": the first record
// opens lap 1, each later one ends the next lap.
QStringList CaptureLapTimes(const QString& car) {
  QStringList out;
  int lap = 0;
  const QList<QByteArray> lines = testsupport::ReadFile(testsupport::DataFile(kCapture)).split('\n');
  for (const QByteArray& raw : lines.mid(0, 16146)) {
    const QStringList f = QString::fromLatin1(raw).trimmed().split(u',');
    if (f.size() < 4 || f[0] != u"$J" || QString(f[1]).remove(u'"') != car) continue;
    if (lap++ == 0) continue;
    const double seconds = TimeTextToMSecs(QString(f[2]).remove(u'"')) / 1000.0;
    out << QString::number(lap - 1) + u':' + QString::number(seconds, 'f', 3);
  }
  out.sort();
  return out;
}

}  // namespace

TEST(SebringGraphs, LapTimesFromMemoryAndByDriverAgree) {
  Sebring s;
  chart::GraphAnalysis graph{CurrentSession()};
  graph.Menu.SetChecked(QStringLiteral("mnuCustomCarList"), true);
  graph.CarList = {QStringLiteral("66"), QStringLiteral("15")};
  graph.RefreshChart(chart::sender::Timer);
  const std::map<QString, QStringList> memory = PointsByCar(graph.Chart);
  graph.Menu.SetChecked(QStringLiteral("mnuByDriver"), true);
  graph.RefreshChart(chart::sender::Timer);
  const std::map<QString, QStringList> byDriver = PointsByCar(graph.Chart);
  ASSERT_EQ(memory.size(), 2u);
  EXPECT_GT(memory.at(QStringLiteral("66")).size(), 10);
  EXPECT_GT(memory.at(QStringLiteral("15")).size(), 10);
  EXPECT_EQ(memory, byDriver);
  // The points are the capture's lap times: car 66 with 21 laps, 152.996 s the first and 105.392 s
  // the ninth; car 15 with 41 laps and its pit laps (456.711 s the eighth) among them.
  const QStringList car66 = CaptureLapTimes(QStringLiteral("66")), car15 = CaptureLapTimes(QStringLiteral("15"));
  ASSERT_EQ(car66.size(), 21);
  ASSERT_EQ(car15.size(), 41);
  EXPECT_TRUE(car66.contains(QStringLiteral("1:152.996")));
  EXPECT_TRUE(car66.contains(QStringLiteral("9:105.392")));
  EXPECT_TRUE(car15.contains(QStringLiteral("8:456.711")));
  EXPECT_EQ(memory.at(QStringLiteral("66")), car66);
  EXPECT_EQ(memory.at(QStringLiteral("15")), car15);
  EXPECT_EQ(byDriver.at(QStringLiteral("66")), car66);
  EXPECT_EQ(byDriver.at(QStringLiteral("15")), car15);
  QStringList titles;
  for (const chart::ChartSeries& series : graph.Chart.Series) titles << series.Title;
  EXPECT_TRUE(titles.join(u',').contains(QStringLiteral("66-"))) << titles.join(u',').toStdString();
}

TEST(SebringGraphs, GapOnTrackAgreesWithTheFeedsPassings) {
  Sebring s;
  // The feed's own passings: car and session time of each $J record.
  struct Passing {
    int64_t at;
    QString car;
  };
  std::vector<Passing> passings;
  const QList<QByteArray> lines = testsupport::ReadFile(testsupport::DataFile(kCapture)).split('\n');
  for (const QByteArray& raw : lines.mid(0, 16146)) {
    const QString line = QString::fromLatin1(raw).trimmed();
    if (!line.startsWith(u"$J,")) continue;
    const QStringList f = line.split(u',');
    if (f.size() < 4) continue;
    passings.push_back({TimeTextToMSecs(QString(f[3]).remove(u'"')), QString(f[1]).remove(u'"')});
  }
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("R");
  chart::GraphAnalysis graph{CurrentSession()};
  graph.Menu.SetChecked(QStringLiteral("mnuCustomCarList"), true);
  graph.Menu.SetChecked(QStringLiteral("mnuGapOnTrackAnalysis"), true);
  graph.CarList = {QStringLiteral("66"), QStringLiteral("15")};
  graph.RefreshChart(chart::sender::Timer);
  // Each lap's gap on track beside the feed's: the time since the last car that passed the line
  // before it. The car ahead on the track can only have passed earlier than that (a car that
  // passed in the pit lane is not on the track), and a lap without a car ahead shows 0.
  int compared = 0, agreed = 0;
  for (const chart::ChartSeries& series : graph.Chart.Series) {
    std::vector<double> feed;
    for (size_t i = 0; i < passings.size(); ++i) {
      if (passings[i].car != series.Title) continue;
      int64_t previous = -1;
      for (size_t k = 0; k < i; ++k)
        if (passings[k].car != series.Title && passings[k].at <= passings[i].at)
          previous = std::max(previous, passings[k].at);
      if (previous >= 0) feed.push_back((passings[i].at - previous) / 1000.0);
    }
    // The first passing opens the first lap: the chart's points are the laps after it.
    ASSERT_TRUE(feed.size() == series.Points.size() || feed.size() == series.Points.size() + 1)
        << series.Title.toStdString();
    const size_t skip = feed.size() - series.Points.size();
    for (size_t i = 0; i < series.Points.size(); ++i) {
      const double gap = series.Points[i].Y;
      if (gap == 0) continue;
      ++compared;
      EXPECT_GE(gap + 0.0005, feed[i + skip]) << series.Title.toStdString() << " lap " << i + 1;
      if (std::abs(gap - feed[i + skip]) < 0.0005) ++agreed;
    }
  }
  EXPECT_GT(compared, 40);
  EXPECT_GE(agreed * 10, compared * 8) << agreed << " of " << compared;
}
