/*
 * Draws the running average of lap times, or of speed, for the cars in CarList. By driver, the
 * laps come from the session log through a query and each driver gets a series; otherwise they
 * come from the car's laps in memory, with one series per car. Both ways keep a sum and a count
 * and add a point after each accepted lap. In sorted mode the laps are taken from the best one on,
 * so a point shows the average of that many best laps.
 */
#include <algorithm>

#include "graphs/chart/LapCharts.h"
#include "model/Session.h"
#include "platform/SessionDb.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "utils/TimeText.h"

namespace chart {

void GraphAnalysis::BuildAverageLapTimes() {
  const bool speed = Menu.Options().GraphAsSpeed;
  const QString unit = BoundSession().LiveSessionInfo.Metric ? QStringLiteral("(Kph)") : QStringLiteral("(mph)");
  Chart.Title = speed ? QStringLiteral("Average Lap Speed ") + unit : QStringLiteral("Average Lap Times (s)");
  Chart.Left.Title = speed ? QStringLiteral("Average Lap Speed ") + unit : QStringLiteral("Average Lap Time (s)");
  const bool sorted = Sorted();
  if (sorted) Chart.Title += QStringLiteral(" (Sorted)");
  ChartAxis& bottom = Chart.Bottom;
  bottom.LabelsFromPoints = false;
  bottom.LabelsAngle = 0;
  bottom.Increment = 1;
  PurgeSeries(SeriesKind::Line);
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  // A speed needs a track length; without one the values are calculated as times.
  const bool speeds = speed && BoundSession().LiveSessionInfo.TrackLength > 0;
  const double miles =
      BoundSession().LiveSessionInfo.TrackLength * (BoundSession().LiveSessionInfo.Metric ? 1.609344 : 1.0);
  const bool maxLaps = Menu.Options().MaxLaps;
  // A lap limit fixes the bottom axis. Without a limit the axis fits the data, unless the scale is
  // locked, in which case it is not touched.
  auto finishAxis = [&] {
    if (maxLaps)
      bottom.SetMinMax(0, MaxLapsToGraph);
    else if (!LockScale())
      bottom.SetAutomatic();
  };

  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[CarIndex];
    if (Menu.Options().ByDriver) {
      if (!SessionDb().SessionLogTable) continue;
      // Ordering by driver keeps each driver's rows together, so a change of name in the loop
      // below marks the start of a new series.
      const QString sql =
          QStringLiteral("SELECT * FROM ") + SessionDb().SessionLogTable->QualifiedName() +
          QStringLiteral(" WHERE (Number=?1) AND (Driver<>'') AND (LapTime>0) ORDER BY Number, Driver, ") +
          (sorted ? QStringLiteral("LapTime") : QStringLiteral("Laps"));
      auto q = OpenCarQuery(*SessionDb().SessionLogTable, sql, number, QString());
      const QueryColumns columns = ColumnsOf(*q, QStringLiteral("LapTime"), QStringLiteral("Laps"));
      QByteArray driver;
      ChartSeries* s = nullptr;
      int64_t sum = 0;
      int32_t count = 0;
      // Closes the current driver's series and must run before the next one is prepared. Sorted
      // points are numbered from 0 in x, replacing the lap count; times on the x axis occur in
      // unsorted mode only.
      auto finish = [&] {
        if (sorted)
          for (size_t i = 0; i < s->Points.size(); ++i) s->Points[i].X = double(i);
        s->XDateTime = !sorted && (XIsTimeOfDay() || XIsElapsed());
        finishAxis();
        ++SeriesUsed;
      };
      while (q->Step()) {
        const LapRow row = LapRowFromQuery(*q, columns, false);
        if (!s || row.Driver != driver) {
          if (s) finish();
          driver = row.Driver.toByteArray();
          sum = 0;
          count = 0;
          QString title = car.RegNr + QLatin1Char('-') + QString::fromUtf8(driver);
          if (Menu.Options().ChartMake) title += QLatin1Char('-') + car.Engine;
          s = &PrepareCarSeries(car, title);
        }
        if (!(row.LapTime > 0)) continue;
        PointColor = LapColor(*this, row);
        if (Towed(*this, row)) continue;
        ++count;
        sum += row.LapTime;
        if (!row.HasLapTime) continue;
        // Speed comes from total distance over total time, not from a mean of speeds. Two laps of
        // 2.5 miles in 180000 ms at scale 1 give 2.5 * 2 / 180000 * 3600000 = 100 mph.
        const double value =
            speeds ? miles * count / double(sum) * 3600000.0 * scale : double(sum) / count / 1000.0 / scale;
        if (!InLeftRange(value)) continue;  // still counted in the average
        const bool full = speeds && !BoundSession().LiveSessionInfo.Metric;
        double x = count;
        QString label = QString::number(count);
        if (XIsTimeOfDay() && (row.HasTod || speeds)) {
          // The x value is a fraction of a day, as a date-time axis needs: 43200000 ms at scale 1
          // becomes 0.5. Without a usable time the count stays as x.
          x = double(row.Tod) / 86400000.0 / scale;
          label = SecondsToTimeText(!full, full ? 3 : 0, double(row.Tod) / 1000.0 / scale);
        } else if (XIsElapsed() && (row.HasElapsed || speeds)) {
          x = double(row.Elapsed) / 86400000.0 / scale;
          label = SecondsToTimeText(!full, full ? 3 : 0, double(row.Elapsed) / 1000.0 / scale);
        }
        s->Add(x, value, label, PointColor);
      }
      // The last driver has no following row to close the series. A car without matching rows has
      // none to close.
      if (s) finish();
      continue;
    }

    ChartSeries& s = PrepareCarSeries(car, CarTitle(car, true));
    double sum = 0;
    int32_t count = 0;
    // Adds one lap to the average and draws the point if it lies in the left axis range; a point
    // out of range still counts. The restart comes after the lap is accepted, so a rejected lap
    // does not clear the sum.
    auto add = [&](const TLapTimes& lap, bool restart) -> void {
      if (!(lap.LapTime > 0 && lap.LapTime < 3599999)) return;
      PointColor = kSeriesColor;
      if (Towed(*this, LapRowFromMemory(lap, 0))) return;
      if (restart) {
        sum = 0;
        count = 0;
      }
      sum += double(lap.LapTime) / 1000.0 / scale;
      ++count;
      const double value = speeds ? miles * count / sum * 3600 : sum / count;
      if (!InLeftRange(value)) return;
      s.Add(count, value, QString::number(count), PointColor);
    };
    if (sorted) {
      bottom.Title = QStringLiteral("Laps Averaged");
      const int32_t last = std::min(car.BestLaps.High(), car.Laps);
      // Best laps of 60, 61 and 62 s give points at 60, 60.5 and 61 s.
      for (int32_t w = 1; w <= last; ++w) add(car.BestLaps[w], false);
      std::stable_sort(s.Points.begin(), s.Points.end(),
                       [speeds](const ChartPoint& a, const ChartPoint& b) { return speeds ? a.Y > b.Y : a.Y < b.Y; });
    } else {
      bottom.Title = QStringLiteral("Lap");
      const int32_t last = std::min(car.LapTimes.High(), car.Laps);
      for (int32_t w = 1; w <= last; ++w) {
        // A stop restarts the average on both following laps. With "P" on lap 4, lap 5 stands
        // alone and lap 6 starts again, so lap 7 averages laps 6 and 7.
        const bool pitBefore = w > 1 && (car.LapTimes[w - 1].LapStatus == QLatin1String("P") ||
                                         (w > 2 && car.LapTimes[w - 2].LapStatus == QLatin1String("P")));
        const size_t before = s.Points.size();
        add(car.LapTimes[w], pitBefore);
        // The x of a lap is its number.
        if (s.Points.size() > before) {
          s.Points.back().X = w;
          s.Points.back().Label = QString::number(w);
        }
      }
    }
    s.XDateTime = false;
    bottom.DateTimeFormat.clear();
    finishAxis();
    ++SeriesUsed;
  }
}

}  // namespace chart
