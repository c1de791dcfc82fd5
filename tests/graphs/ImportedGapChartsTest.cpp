// The gap charts over the race past 24 hours of tests/data/csv/retired-field.csv, imported at time
// scale 2: the file gives no leader laps, the import derives them.

#include <gtest/gtest.h>

#include "graphs/chart/GraphAnalysis.h"
#include "model/Session.h"
#include "platform/FormatSettings.h"
#include "store/CsvTestSupport.h"

namespace {

TEST(ImportedGapCharts, GapToLeaderPlotsEachLapAgainstTheLeadersLap) {
  csvtest::CleanSession session;
  ScopedDecimalSeparator dot{u'.'};
  csvtest::ImportRetiredField();
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  chart::GraphAnalysis graph{CurrentSession()};
  graph.Menu.SetChecked(QStringLiteral("mnuCustomCarList"), true);
  graph.CarList = QStringList{QStringLiteral("31"), QStringLiteral("8")};
  graph.Menu.SetChecked(QStringLiteral("mnuGapToLeaderAnalysis"), true);
  graph.toggleChartMenuItem(QStringLiteral("mnuGapToLeaderAnalysis"));
  ASSERT_EQ(graph.Chart.Series.size(), 2u);
  const auto points = [&graph](size_t s) {
    QStringList out;
    for (const chart::ChartPoint& p : graph.Chart.Series.at(s).Points)
      out << QString::number(p.X, 'g', 10) + QLatin1Char(':') + QString::number(p.Y, 'f', 3);
    return out;
  };
  // Counted over the file: each lap's end less the end of the leader's last lap before it.
  const QStringList lmp2 = points(0);
  ASSERT_EQ(lmp2.size(), 30);
  EXPECT_EQ(lmp2.mid(0, 2), (QStringList{"1:210.000", "2:420.000"}));
  EXPECT_EQ(lmp2.mid(28), (QStringList{"31:148.643", "31:3178.753"}));
  EXPECT_EQ(points(1), (QStringList{"1:180.000", "2:360.000", "3:540.000", "4:720.000", "5:900.000", "6:1080.000"}));
}

}  // namespace
