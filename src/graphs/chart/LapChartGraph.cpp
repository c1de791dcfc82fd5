/*
 * Builds a line chart of race position by lap from the session log and turns the same points into
 * clipboard or CSV text. Two lists work together: the series drawn in the chart, and the sources
 * that remember which car and which rank column each one reads. They are matched by series name
 * rather than by index, so adding, refreshing and clearing must keep names and sources in step.
 * Adding a car creates both entries and reads the log at once; a refresh reads the points again
 * for sources whose series still exists. Both text exports go through one table builder, so their
 * rows and blanks agree.
 */
#include "graphs/chart/LapChartGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphs/chart/ChartLayout.h"
#include "model/ColorPalette.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SessionDb.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "utils/CsvText.h"
#include "utils/TextRoutines.h"

namespace chart {

namespace {

// Colours of series whose car has no colour of its own: the car's palette colour, as in the other
// graphs; before the palette is built, one of a few by series index.
TColor DefaultSeriesColor(Session& session, const TCompetitorInfo* car, size_t index) {
  static const TColor kColors[] = {0x0000FF, 0x00A000, 0xFF0000, 0x00C0C0, 0x800080, 0x008080,
                                   0x808000, 0x000080, 0x008000, 0x800000, 0x404040, 0x0080FF};
  if (CurrentSettings().GraphPalette.Length() > 0 && car) return PaletteColorOf(session, *car);
  // With a palette but no car record, the series index picks the colour and wraps round: with 10
  // entries, index 23 takes entry 3.
  if (CurrentSettings().GraphPalette.Length() > 0)
    return CurrentSettings()
        .GraphPalette[static_cast<int32_t>(index % size_t(CurrentSettings().GraphPalette.Length()))];
  return kColors[index % (sizeof kColors / sizeof kColors[0])];
}

// A rounded lap as a row number, kept inside what an int holds.
int64_t LapRow(double x) {
  const double r = std::round(x);
  // Clamping comes before the cast because converting a double outside the int64 range is
  // undefined. The limit also keeps the difference of two rows, at most 2e15, from overflowing.
  return static_cast<int64_t>(std::clamp(r, -1e15, 1e15));
}

// The table of the clipboard and CSV: header cells, then rows of cells.
std::vector<QStringList> Table(const ChartModel& chart, int32_t decimals) {
  std::vector<QStringList> rows;
  QStringList header{QStringLiteral("#")};
  for (const ChartSeries& s : chart.Series) header << QLatin1Char('"') + s.Title + QLatin1Char('"');
  rows.push_back(header);
  // Without a data range there are no laps to list, so the result is the header row alone.
  const std::optional<AxisRange> range = DataRange(chart, AxisSide::Bottom);
  if (!range) return rows;
  const int64_t first = LapRow(range->Min), last = LapRow(range->Max);
  // Laps come from a file: a stray lap number must not ask for millions of rows.
  constexpr int64_t kMaxRows = 100000;
  // Laps 1 to 100000 differ by 99999 and pass; one lap more leaves only the header.
  if (last - first >= kMaxRows) return rows;
  // Each series' points by lap, found once.
  std::vector<std::vector<const ChartPoint*>> byLap(chart.Series.size(),
                                                    std::vector<const ChartPoint*>(size_t(last - first + 1)));
  for (size_t s = 0; s < chart.Series.size(); ++s)
    for (const ChartPoint& p : chart.Series[s].Points) {
      // The stored pointers refer to points inside the chart, which must not change until the rows
      // are written. When two points round to the same lap, the later one wins.
      const int64_t lap = LapRow(p.X);
      if (lap >= first && lap <= last) byLap[s][size_t(lap - first)] = &p;
    }
  // Walks every lap in the range, so a lap without a point in some series still gets a row, with a
  // blank cell there.
  for (int64_t lap = first; lap <= last; ++lap) {
    QStringList row{QString::number(lap)};
    for (size_t s = 0; s < chart.Series.size(); ++s) {
      const ChartPoint* p = byLap[s][size_t(lap - first)];
      row << (p ? QString::number(p->Y, 'f', std::clamp(decimals, 0, 9)) : QString());
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

LapChartGraph::LapChartGraph(Session& session) : SessionBound(session) {
  Chart.Title = QStringLiteral("Lap Chart");
  Chart.Bottom.Title = QStringLiteral("Lap");
  Chart.Left.Title = QStringLiteral("Position");
  Chart.Left.Inverted = true;
  // Places are whole numbers.
  Chart.Left.Increment = 1;
  Chart.Bottom.Increment = 1;
  Chart.Bottom.LabelsFromPoints = false;
}

QString LapChartGraph::SeriesName(const QString& regNr) { return QStringLiteral("Car_") + regNr.trimmed(); }

QStringList LapChartGraph::CarsOfAnswer(const QString& answer) {
  // Turning blanks into commas leaves one separator to cut at: "12 7,33" gives 12, 7 and 33.
  QString line = answer.trimmed().replace(QLatin1Char(' '), QLatin1Char(','));
  QStringList cars;
  // Each field takes at least one character off the line, so this ends.
  while (!line.isEmpty()) {
    QString field;
    NextField(QStringLiteral(","), line, field);
    field = field.trimmed();
    if (field.isEmpty()) break;
    cars << field;
  }
  return cars;
}

bool LapChartGraph::AddToLapChart(const QString& regNr) {
  const QString car = regNr.trimmed();
  bool added = false;
  if (!car.isEmpty() && Chart.SeriesIndex(SeriesName(car)) < 0) {
    // The rank choice is stored with the source, so changing ExcludeOtherClasses later does not
    // alter series already added.
    SeriesData.push_back(LapChartSource{car, ExcludeOtherClasses});
    ChartSeries s;
    s.Kind = SeriesKind::Line;
    s.Title = SeriesName(car);
    s.PenWidth = 3;
    s.PointerVisible = false;
    const int32_t index = GetCompetitorIndex(BoundSession(), car, -1, false);
    s.OwnColor = BoundSession().LiveCompetitors.InRange(index) &&
                 BoundSession().LiveCompetitors[index].CarColor != CurrentSettings().DefaultCarColor;
    // The series is not in the chart yet, so the current series count is the index it is about to
    // get.
    s.Color =
        BoundSession().LiveCompetitors.InRange(index) &&
                BoundSession().LiveCompetitors[index].CarColor != CurrentSettings().DefaultCarColor
            ? BoundSession().LiveCompetitors[index].CarColor
            : DefaultSeriesColor(
                  BoundSession(),
                  BoundSession().LiveCompetitors.InRange(index) ? &BoundSession().LiveCompetitors[index] : nullptr,
                  Chart.Series.size());
    ReadSeries(SeriesData.back(), s);
    Chart.Series.push_back(std::move(s));
    added = true;
  }
  Chart.Left.SetAutomatic();
  return added;
}

void LapChartGraph::AddAllCars(const QHash<QString, bool>& classChecks) {
  const bool severalClasses = BoundSession().ClassLeaders.Length() > 1;
  // Entry 0 of an order holds no car.
  for (int32_t k = 1; k < BoundSession().RankOrder.Length(); ++k) {
    const int32_t index = BoundSession().RankOrder[k].CompetitorIndex;
    if (!BoundSession().LiveCompetitors.InRange(index)) continue;
    const TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
    if (severalClasses) {
      const auto it = classChecks.find(car.ClassName);
      // A class missing from the map counts as checked; only an explicit false skips the car.
      if (it != classChecks.end() && !it.value()) continue;
    }
    // A team car without a class name switches this filter off, as there is nothing to compare
    // with.
    if (ExcludeOtherClasses && !BoundSession().TeamCarInfo.ClassName.isEmpty() &&
        car.ClassName != BoundSession().TeamCarInfo.ClassName)
      continue;
    AddToLapChart(car.Number);
  }
}

void LapChartGraph::ClearAllCars() {
  Chart.Series.clear();
  SeriesData.clear();
}

void LapChartGraph::RefreshChart() {
  std::vector<LapChartSource> kept;
  kept.reserve(SeriesData.size());
  for (const LapChartSource& source : SeriesData) {
    const int32_t s = Chart.SeriesIndex(SeriesName(source.Car));
    if (s < 0) continue;
    // Only the log rows are read again here; the colour and title set when the car was added stay.
    ReadSeries(source, Chart.Series[size_t(s)]);
    kept.push_back(source);
  }
  SeriesData = std::move(kept);
}

void LapChartGraph::ReadSeries(const LapChartSource& source, ChartSeries& series) const {
  series.Clear();
  // The series is cleared first, so without a log table it ends up empty rather than showing old
  // points.
  if (!SessionDb().SessionLogTable) return;
  // A column name cannot be a bound parameter, so it is joined into the SQL from two fixed names,
  // while the car number is bound.
  const QString rank = source.ClassRank ? QStringLiteral("ClassRank") : QStringLiteral("Rank");
  // Sorting by lap and then rowid puts repeated laps next to each other, so comparing with the
  // last point is enough. Lap 5 read with place 3 and then place 4 becomes the single point (5,
  // 4).
  SqliteStatement q(SessionDb().SessionLogTable->Database(),
                    QStringLiteral("SELECT ") + rank + QStringLiteral(", Laps FROM ") +
                        SessionDb().SessionLogTable->QualifiedName() + QStringLiteral(" WHERE Number=?1 AND ") + rank +
                        QStringLiteral(">0 ORDER BY Laps, rowid"));
  q.BindText(1, source.Car);
  while (q.Step()) {
    if (q.IsNull(0) || q.IsNull(1)) continue;
    const double lap = static_cast<double>(q.Int64(1)), place = static_cast<double>(q.Int64(0));
    // A lap logged twice (the session's code changed while it ran) keeps its latest place.
    if (!series.Points.empty() && series.Points.back().X == lap)
      series.Points.back().Y = place;
    else
      series.Add(lap, place);
  }
}

QString LapChartGraph::ClipboardText(int32_t decimals) const {
  QString text;
  for (const QStringList& row : Table(Chart, decimals)) {
    // Every cell is followed by a tab, the last one included, so each row ends in tab and CR.
    for (const QString& cell : row) text += cell + QLatin1Char('\t');
    text += QLatin1Char('\r');
  }
  return text;
}

QString LapChartGraph::CsvText() const {
  QString text;
  // Rows are copied because the header is edited. Only the header starts with "#", as the other
  // rows start with a lap number.
  for (QStringList row : Table(Chart, 0)) {
    if (!row.isEmpty() && row.front() == u"#") {
      row.front() = QStringLiteral("Lap");
      // The clipboard's titles come in quotes of their own; the CSV field writer quotes what needs it.
      for (QString& title : row)
        if (title.size() >= 2 && title.startsWith(u'"') && title.endsWith(u'"')) title = title.mid(1, title.size() - 2);
    }
    text += CsvRecord(row) + QStringLiteral("\r\n");
  }
  return text;
}

}  // namespace chart
