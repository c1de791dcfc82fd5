#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"

using namespace chart;
using testsupport::ChartFixture;

namespace {

class WeatherDb {
 public:
  WeatherDb() : db(QStringLiteral(":memory:")) {
    db.Exec(
        QStringLiteral("CREATE TABLE Weather (TOD REAL, AmbientTemp REAL, TrackTemp REAL, Pressure REAL, Humidity "
                       "REAL, WindSpeed INTEGER)"));
    table = std::make_unique<SqliteTable>(db, QStringLiteral("Weather"));
    // Two rows, stored out of time order: 10:30 and 10:00 of a day.
    db.Exec(QStringLiteral(
        "INSERT INTO Weather VALUES (46000.4375, 21, 30, 1013, 0.5, 3), (46000.416666666667, 20, 28, 1012, 0.45, 2)"));
    SessionDb().WeatherTable = table.get();
  }
  ~WeatherDb() { SessionDb().WeatherTable = nullptr; }
  SqliteDatabase db;
  std::unique_ptr<SqliteTable> table;
};

}  // namespace

TEST(WeatherOverlays, ChannelsFollowTheAnalysisWithTheirTitles) {
  ChartFixture f;
  WeatherDb weather;
  CurrentSettings().GraphPalette = DynArray<int32_t>{0x111111, 0x222222, 0x333333};
  f.AddCar(QStringLiteral("5"), {100000});
  f.Custom({"5"});
  f.graph.Chart.Left.Title.clear();
  for (const char* item : {"mnuAmbientTemp", "mnuTrackTemp", "mnuPressure", "mnuHumidity", "mnuWindSpeed"})
    f.graph.Menu.SetChecked(QLatin1String(item), true);
  f.graph.RefreshChart(sender::Timer);  // not against the time of day: no overlay
  EXPECT_EQ(f.Titles(), QStringList{"5"});
  // Against the time of day they follow the analysis's series.
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsTimeOfDay"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Titles(),
            (QStringList{"5", "Ambient Temp", "Track Temp", "Barometric Pressure", "Wind Speed", "Humidity"}));
  // "Weather" alone: only the overlays, titles built once from empty ones.
  f.graph.Menu.SetChecked(QStringLiteral("mnuWeather"), true);
  f.graph.Chart.Left.Title.clear();
  f.graph.Chart.Right.Title.clear();
  for (int pass = 0; pass < 2; ++pass) f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Titles(), (QStringList{"Ambient Temp", "Track Temp", "Barometric Pressure", "Wind Speed", "Humidity"}));
  EXPECT_EQ(f.graph.Chart.Left.Title, QStringLiteral("(Ambient Temperature) (Track Temperature)"));
  EXPECT_EQ(f.graph.Chart.Right.Title, QStringLiteral("Weather (Atmospheric Pressure) (Wind Speed) (Humidity %)"));
  const ChartSeries& humidity = f.graph.Chart.Series[4];
  ASSERT_EQ(humidity.Points.size(), 2u);  // one point per row, pass after pass
  EXPECT_EQ(humidity.Points[0].Label, QStringLiteral("10:00:00"));
  EXPECT_DOUBLE_EQ(humidity.Points[0].Y, 45);
  EXPECT_NEAR(humidity.Points[0].X, 10.0 / 24, 1e-9);
  EXPECT_EQ(humidity.VerticalAxis, AxisSide::Right);
  EXPECT_NE(f.graph.Chart.Series[1].Color, f.graph.Chart.Series[2].Color);
  // Without the weather table the overlays leave no series.
  SessionDb().WeatherTable = nullptr;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_TRUE(f.Titles().isEmpty());
}
