/*
 * Turns laps into points for two charts: lap time or speed against lap, time of day or elapsed
 * time, and the same value against laps since the last pit stop. Laps from memory and rows of the
 * session log are first brought into one LapRow form, so the colour, tow and range rules need not
 * know the source. The first chart sends its rows through AddLapPoint, which the section chart's
 * log rows also use; the second applies the same rules itself because its x value depends on
 * earlier laps. The builders set titles before axes, purge old series before preparing new ones,
 * and leave CarIndex, PointColor and SeriesUsed changed on the GraphAnalysis.
 */
#include <algorithm>

#include "graphs/chart/LapCharts.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "utils/TimeText.h"

namespace chart {

// The presence flags keep their default of true and FromDatabase stays false, so the missing-value
// rules of AddLapPoint do not touch laps from memory.
LapRow LapRowFromMemory(const TLapTimes& lap, int32_t number) {
  LapRow row;
  row.Lap = number;
  row.LapTime = lap.LapTime;
  row.Tod = lap.TOD;
  row.Elapsed = lap.ElapsedTime;
  row.Yellow = lap.TrackStatus.startsWith(QLatin1Char('Y'));
  row.Pit = lap.LapStatus == QLatin1String("P");
  row.GapOnTrack = lap.GapOnTrack;
  return row;
}

// Fields whose column index is negative keep a neutral value, so logs with fewer columns still
// give a usable row. Driver points into the statement's own data, so a caller that needs it after
// the next Step must copy it.
LapRow LapRowFromQuery(const SqliteStatement& q, const QueryColumns& c, bool sections) {
  LapRow row;
  row.FromDatabase = true;
  // A value counts as absent when its column is missing, NULL or an empty text, and then reads 0.
  // A stored fraction is cut off by the cast: 83456.7 becomes 83456.
  auto number = [&](int column, int64_t& value, bool& present) {
    present = column >= 0 && !q.IsNull(column) && !(q.ColumnType(column) == 3 /* text */ && q.Utf8(column).isEmpty());
    value = present ? static_cast<int64_t>(q.Double(column)) : 0;
  };
  bool present = false;
  int64_t lap = 0;
  number(c.lap, lap, present);
  // Clamped while still 64 bits wide, so an absurd lap such as 5000000 becomes 1000000 instead of
  // wrapping in the narrowing cast.
  row.Lap = static_cast<int32_t>(std::clamp<int64_t>(lap, -1000000, 1000000));
  number(c.time, row.LapTime, row.HasLapTime);
  number(c.tod, row.Tod, row.HasTod);
  number(c.elapsed, row.Elapsed, row.HasElapsed);
  int64_t gap = 0;
  number(c.gap, gap, present);
  // A missing gap reads 0, which Towed counts as a tow for a threshold of zero or more.
  row.GapOnTrack = static_cast<int32_t>(std::clamp<int64_t>(gap, INT32_MIN, INT32_MAX));
  // Texts read in place: a long race's log has tens of thousands of rows per pass.
  if (c.track >= 0) row.Yellow = q.Utf8(c.track) == QByteArrayView("Y");
  if (c.lapStatus >= 0) row.Pit = q.Utf8(c.lapStatus) == QByteArrayView("P");
  if (c.driver >= 0) row.Driver = q.Utf8(c.driver);
  (void)sections;
  return row;
}

// Names are resolved once per query, so reading a row works on plain indices. The time and lap
// columns are parameters because the session log calls them LapTime and Laps, the section log
// SectionTime and Lap.
QueryColumns ColumnsOf(const SqliteStatement& q, const QString& timeColumn, const QString& lapColumn) {
  QueryColumns c;
  c.driver = q.ColumnIndex(QStringLiteral("Driver"));
  c.lap = q.ColumnIndex(lapColumn);
  c.time = q.ColumnIndex(timeColumn);
  c.tod = q.ColumnIndex(QStringLiteral("TOD"));
  c.elapsed = q.ColumnIndex(QStringLiteral("ElapsedTime"));
  c.track = q.ColumnIndex(QStringLiteral("TrackStatus"));
  c.lapStatus = q.ColumnIndex(QStringLiteral("LapStatus"));
  c.gap = q.ColumnIndex(QStringLiteral("GapOnTrack"));
  return c;
}

// The pit test comes last and so wins: a pit lap under yellow is red with both options on, and
// yellow with only the yellow option on.
TColor LapColor(const GraphAnalysis& g, const LapRow& row) {
  TColor colour = kSeriesColor;
  if (g.Menu.Options().YellowLaps) {
    if (row.Yellow) colour = clYellow;
  }
  if (g.Menu.Options().PitStops && row.Pit) colour = clRed;
  return colour;
}

// A gap equal to the threshold still counts as a tow: with a threshold of 500, a gap of 500 is
// left out and 501 is kept.
bool Towed(const GraphAnalysis& g, const LapRow& row) {
  return g.Menu.Options().ExcludeTow && !(row.GapOnTrack > CurrentSettings().TowThreshold);
}

double SpeedOrSeconds(const GraphAnalysis& g, int64_t time, double lengthMiles, bool& isSpeed) {
  const double scale = TimeScaleOf(g.BoundSession().LiveSessionInfo);
  isSpeed = g.Menu.Options().GraphAsSpeed && g.BoundSession().LiveSessionInfo.TrackLength > 0;
  if (isSpeed)
    return lengthMiles * (g.BoundSession().LiveSessionInfo.Metric ? 1.609344 : 1.0) / double(time) * 3600000.0 * scale;
  return double(time) / 1000.0 / scale;
}

// PointColor is set before the first test, so it changes even when the lap is then left out.
bool AddLapPoint(GraphAnalysis& g, ChartSeries& s, const LapRow& row, double lengthMiles, TimeLabels labels) {
  g.PointColor = LapColor(g, row);
  if (Towed(g, row)) return false;
  if (row.FromDatabase && !row.HasLapTime) return false;
  bool isSpeed = false;
  const double value = SpeedOrSeconds(g, row.LapTime, lengthMiles, isSpeed);
  // The range is tested on the converted value, so the limits are in the unit that is drawn.
  if (!g.InLeftRange(value)) return false;
  const double scale = TimeScaleOf(g.BoundSession().LiveSessionInfo);
  const bool full = labels == TimeLabels::Full || (isSpeed && !g.BoundSession().LiveSessionInfo.Metric);
  // A logged row drawn as a time that lacks the wanted clock value falls through to the lap number
  // set below, rather than landing at midnight.
  const bool fallback = row.FromDatabase && !isSpeed;
  double x = row.Lap;
  QString label = QString::number(row.Lap);
  if (g.XIsTimeOfDay() && !(fallback && !row.HasTod)) {
    // Time x values are fractions of a day: 43200000 units at a scale of 1 give 0.5, which is
    // noon.
    x = double(row.Tod) / 86400000.0 / scale;
    label = SecondsToTimeText(!full, full ? 3 : 0, double(row.Tod) / 1000.0 / scale);
  } else if (g.XIsElapsed() && !(fallback && !row.HasElapsed)) {
    x = double(row.Elapsed) / 86400000.0 / scale;
    label = SecondsToTimeText(!full, full ? 3 : 0, double(row.Elapsed) / 1000.0 / scale);
  }
  s.Add(x, value, label, g.PointColor);
  return true;
}

// Call this after the chart title is set, because the sorted suffix is appended to it.
void SetUpBottomAxis(GraphAnalysis& g, const QString& todTitle, const QString& elapsedTitle) {
  ChartAxis& bottom = g.Chart.Bottom;
  const bool sorted = g.Sorted();
  // 1/288 of a day is five minutes, in the same day fractions as the time x values.
  if (g.SetTimeOrLapAxis(1.0 / 288)) {
    bottom.Title = g.XIsTimeOfDay() ? todTitle : elapsedTitle;
    // Cleared after SetTimeOrLapAxis so that this has the last word on the format.
    if (sorted) bottom.DateTimeFormat.clear();
  }
  bottom.LabelsFromPoints = !sorted;
  if (sorted) {
    g.Chart.Title += QStringLiteral(" (Sorted)");
    bottom.LabelsAngle = 0;
  }
}

// A null section means the query has no second parameter; an empty but non-null one would still be
// bound. The caller owns the statement and steps it.
std::unique_ptr<SqliteStatement> OpenCarQuery(SqliteTable& table, const QString& sql, const QString& car,
                                              const QString& section) {
  auto q = std::make_unique<SqliteStatement>(table.Database(), sql);
  q->BindText(1, car);
  if (!section.isNull()) q->BindText(2, section);
  return q;
}

// Draws one series per car from memory or, by driver, one per driver from the session log. Both
// ways walk from the latest lap down so that the lap limit keeps the newest laps, then reverse the
// points.
void GraphAnalysis::BuildLapTimeAnalysis() {
  const bool speed = Menu.Options().GraphAsSpeed;
  const QString what = !speed                                  ? QStringLiteral("Lap Times (s)")
                       : BoundSession().LiveSessionInfo.Metric ? QStringLiteral("Lap Speed (Kph)")
                                                               : QStringLiteral("Lap Speed (mph)");
  Chart.Title = what;
  Chart.Left.Title = !speed ? QStringLiteral("Lap Time (s)") : what;
  SetUpBottomAxis(*this, QStringLiteral("Time Of Day"), QStringLiteral("Elapsed Time"));
  PurgeSeries(SeriesKind::Line);
  // Same condition as in SpeedOrSeconds, so FinishSeries is told of speeds just when the values
  // are speeds.
  const bool speeds = speed && BoundSession().LiveSessionInfo.TrackLength > 0;
  const bool byDriver = Menu.Options().ByDriver;
  const double length = BoundSession().LiveSessionInfo.TrackLength;

  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[CarIndex];
    if (!byDriver) {
      ChartSeries& s = PrepareCarSeries(car, CarTitle(car, true));
      int32_t counted = 0;
      for (int32_t n = std::min(car.LapTimes.High(), car.Laps); n >= 1; --n) {
        if (MaxLapsToGraph != 0 && counted >= MaxLapsToGraph) break;
        const TLapTimes& lap = car.LapTimes[n];
        if (lap.LapTime <= 0) continue;
        AddLapPoint(*this, s, LapRowFromMemory(lap, n), length, TimeLabels::Compact);
        // Counted even if AddLapPoint left the lap out: with a limit of 20 and three towed laps
        // among them, 17 points are drawn.
        ++counted;
      }
      // Points were met from the latest lap down; the chart reads them upwards.
      std::reverse(s.Points.begin(), s.Points.end());
      FinishSeries(s, true, speeds, true, true);
      ++SeriesUsed;
      continue;
    }
    if (!SessionDb().SessionLogTable) continue;
    // Sorting by driver keeps a driver's rows together, so a change of name marks the end of a
    // series. Descending laps put the newest first and repeated laps next to each other, which the
    // duplicate test below relies on.
    const QString sql =
        QStringLiteral("SELECT * FROM ") + SessionDb().SessionLogTable->QualifiedName() +
        QStringLiteral(" WHERE (Number=?1) AND (Driver<>'') AND (LapTime>0) ORDER BY Number, Driver, Laps DESC");
    auto q = OpenCarQuery(*SessionDb().SessionLogTable, sql, number, QString());
    const QueryColumns columns = ColumnsOf(*q, QStringLiteral("LapTime"), QStringLiteral("Laps"));
    // An owned copy, because the name is compared with rows read after later steps.
    QByteArray driver;
    int32_t counted = 0;
    int32_t lastLap = -1;
    ChartSeries* s = nullptr;
    auto finish = [&](bool withRange) {
      std::reverse(s->Points.begin(), s->Points.end());
      FinishSeries(*s, withRange, speeds, true, true);
      ++SeriesUsed;
    };
    while (q->Step()) {
      const LapRow row = LapRowFromQuery(*q, columns, false);
      if (!s || row.Driver != driver) {
        if (s) finish(false);
        driver = row.Driver.toByteArray();
        counted = 0;
        QString title = car.RegNr + QLatin1Char('-') + QString::fromUtf8(driver);
        if (Menu.Options().ChartMake) title += QLatin1Char('-') + car.Engine;
        s = &PrepareCarSeries(car, title);
        // Reset so that the new driver's first lap is not taken for a repeat of the previous
        // driver's last one.
        lastLap = -1;
      }
      // A lap logged twice (the session's code changed while it ran) is one point.
      if (row.Lap == lastLap) continue;
      // Of repeated rows the first one met is kept.
      lastLap = row.Lap;
      // Each driver keeps their own latest laps.
      if (MaxLapsToGraph > 0 && counted >= MaxLapsToGraph) continue;
      // Reaching the limit above skips the row instead of ending the loop, since the next driver's
      // rows may still follow.
      if (row.LapTime > 0) {
        AddLapPoint(*this, *s, row, length, TimeLabels::Compact);
        ++counted;
      }
    }
    // The last driver has no following row to close the series; without rows there is none to
    // close.
    if (s) finish(true);
  }
}

// Walks the laps upwards because x is the distance from the last pit lap before it. With a stop on
// lap 12, lap 12 is drawn at 12 and lap 13 at 1.
void GraphAnalysis::BuildLapTimeVsLSP() {
  const bool speed = Menu.Options().GraphAsSpeed;
  const QString what = !speed                                  ? QStringLiteral("Lap Times (s)")
                       : BoundSession().LiveSessionInfo.Metric ? QStringLiteral("Lap Speed (Kph)")
                                                               : QStringLiteral("Lap Speed (mph)");
  Chart.Title = what + QStringLiteral(" (vs LSP)");
  Chart.Left.Title = !speed ? QStringLiteral("Lap Time (s)") : what;
  ChartAxis& bottom = Chart.Bottom;
  bottom.Title = QStringLiteral("Laps Since Pit");
  bottom.LabelsFromPoints = false;
  bottom.LabelsAngle = 0;
  bottom.DateTimeFormat.clear();
  bottom.Increment = 1;
  PurgeSeries(SeriesKind::Point);
  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[CarIndex];
    ChartSeries& s = PrepareCarSeries(car, CarTitle(car, true), SeriesKind::Point);
    s.LineVisible = true;
    int32_t lastPit = 0;
    const int32_t last = std::min(car.LapTimes.High(), car.Laps);
    for (int32_t n = 1; n <= last; ++n) {
      const TLapTimes& lap = car.LapTimes[n];
      if (lap.LapTime <= 0) continue;
      LapRow row = LapRowFromMemory(lap, n);
      PointColor = LapColor(*this, row);
      bool isSpeed = false;
      const double value = SpeedOrSeconds(*this, lap.LapTime, BoundSession().LiveSessionInfo.TrackLength, isSpeed);
      // The filters guard the point alone, so a towed or out-of-range pit lap still restarts the
      // count below.
      if (!Towed(*this, row) && InLeftRange(value)) s.Add(n - lastPit, value, QString::number(n), PointColor);
      if (lap.LapStatus == QLatin1String("P")) lastPit = n;
    }
    s.XDateTime = false;
    if (!LockScale()) bottom.SetAutomatic();
    ++SeriesUsed;
  }
}

}  // namespace chart
