#include <algorithm>
#include <cmath>
#include <map>

#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/GraphAnalysis.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "utils/CsvText.h"
#include "utils/TimeText.h"

namespace chart {

QString FixedValueText(double value, int digits) {
  if (!std::isfinite(value)) return FormatFixed(value, 0, DecimalSeparator());
  return FormatFixed(value, std::clamp(digits, 3, 18), DecimalSeparator());
}

void GraphAnalysis::ResetSeriesWidths() {
  for (ChartSeries& s : Chart.Series) {
    const QString car = s.Title.section(QLatin1Char('-'), 0, 0).trimmed();
    const int32_t index = car.isEmpty() ? -1 : GetCompetitorIndex(BoundSession(), car, -1, false);
    const TCompetitorInfo* record = index >= 0 ? &BoundSession().LiveCompetitors[index] : nullptr;
    if (s.PenWidth > 1) {
      if (record && record->GraphWidth >= 0)
        s.PenWidth = record->GraphWidth;
      else if (s.Title.contains(QLatin1Char('-')) && !s.Title.contains(QLatin1String("-Lap")))
        s.PenWidth = 2 * GraphLineWidth;
      else
        s.PenWidth = GraphLineWidth;
    }
    if (s.Kind == SeriesKind::Line)
      s.PointerSize = record && record->GraphSize >= 0 ? record->GraphSize : GraphPointSize;
  }
}

void GraphAnalysis::HighlightSeries(int32_t series, int32_t pointIndex, bool shift) {
  if (series < 0 || series >= static_cast<int32_t>(Chart.Series.size())) return;
  if (!shift) ResetSeriesWidths();
  ChartSeries& s = Chart.Series[size_t(series)];
  if (shift && s.PenWidth == 4 * GraphLineWidth) {
    s.PenWidth = GraphLineWidth;
    if (s.Kind == SeriesKind::Line) {
      const int32_t index =
          GetCompetitorIndex(BoundSession(), s.Title.section(QLatin1Char('-'), 0, 0).trimmed(), -1, false);
      s.PointerSize = index >= 0 && BoundSession().LiveCompetitors[index].GraphSize >= 0
                          ? BoundSession().LiveCompetitors[index].GraphSize
                          : GraphPointSize;
    }
    HighlightedSeries.clear();
    Hint.clear();
    ShowHint = false;
    return;
  }
  s.PenWidth = 4 * GraphLineWidth;
  if (s.Kind == SeriesKind::Line) s.PointerSize = 2 * GraphPointSize;
  HighlightedSeries = s.Title;
  Hint = QLatin1Char('#') + s.Title;
  ShowHint = true;
  if (pointIndex >= 0 && pointIndex < static_cast<int32_t>(s.Points.size())) {
    const ChartPoint& p = s.Points[size_t(pointIndex)];
    const QString x = s.XDateTime ? DayTimeText(p.X) : FormatGeneral(p.X, 15, DecimalSeparator());
    Hint += QStringLiteral(" (") + x + QLatin1Char(',') + FormatGeneral(p.Y, 15, DecimalSeparator()) + QLatin1Char(')');
  }
}

bool GraphAnalysis::ClickLegend(int32_t row, bool shift, bool rightButton) {
  if (Chart.Series.size() < 2 || row < 0 || row >= static_cast<int32_t>(Chart.Series.size())) return false;
  HighlightSeries(row, -1, shift);
  if (!HighlightedSeries.isEmpty() && rightButton) PopupIsCarMenu = true;
  return true;
}

namespace {

// The rows follow the points' x (a lap, a time): every point has a row of its own, the points of
// the series at one x side by side, and the points a series has at one x (two laps that share a
// leader lap, the lines of one lap) in rows of their own, in their order.
struct DataTable {
  std::vector<QString> titles;
  std::vector<std::pair<QString, std::vector<QString>>> rows;
};

DataTable BuildDataTable(Session& session, const GraphAnalysis& g) {
  DataTable t;
  const int digits = session.LiveSessionInfo.TimeDigits;
  const auto& series = g.Chart.Series;
  for (const ChartSeries& s : series) t.titles.push_back(s.Title);
  // A time axis gives each row the time of its points, so that a spreadsheet places the rows in
  // time (a lapped car's points beside the leader's of the same time, not of the same number).
  const bool timeAxis = !g.Chart.Bottom.DateTimeFormat.isEmpty() ||
                        std::any_of(series.begin(), series.end(), [](const ChartSeries& s) { return s.XDateTime; });
  std::map<double, std::vector<std::vector<QString>>> rows;
  for (size_t si = 0; si < series.size(); ++si) {
    std::map<double, size_t> taken;
    for (const ChartPoint& p : series[si].Points) {
      if (!std::isfinite(p.X) || std::abs(p.X) > 1e9) continue;
      const size_t k = taken[p.X]++;
      std::vector<std::vector<QString>>& at = rows[p.X];
      if (at.size() <= k) at.resize(k + 1, std::vector<QString>(series.size()));
      at[k][si] = FixedValueText(p.Y, digits);
    }
  }
  for (auto& [x, cells] : rows) {
    // A time is a day fraction: its time of the day to the millisecond.
    const QString xText = timeAxis ? SecondsToTimeText(true, 3, std::round((x - std::floor(x)) * 86400000.0) / 1000.0)
                                   : FormatGeneral(x, 15, DecimalSeparator());
    for (std::vector<QString>& row : cells) t.rows.emplace_back(xText, std::move(row));
  }
  return t;
}

QString TableText(const DataTable& t, QChar sep, const QString& blank, const QString& eol) {
  QString out = QStringLiteral("#") + sep;
  // Titles are quoted as the tab text has them; in CSV as every other field is.
  for (const QString& title : t.titles)
    out += (sep == u',' ? CsvQuotedField(title) : QLatin1Char('"') + title + QLatin1Char('"')) + sep;
  out += eol;
  for (const auto& [number, cells] : t.rows) {
    out += (sep == u',' ? CsvField(number) : number) + sep;
    for (const QString& cell : cells) out += (cell.isEmpty() ? blank : sep == u',' ? CsvField(cell) : cell) + sep;
    out += eol;
  }
  return out;
}

}  // namespace

QString GraphAnalysis::DataTableText() const {
  return TableText(BuildDataTable(BoundSession(), *this), QLatin1Char('\t'), QStringLiteral(" "), QStringLiteral("\r"));
}

QString GraphAnalysis::DataTableCsv() const {
  return TableText(BuildDataTable(BoundSession(), *this), QLatin1Char(','), QStringLiteral(" "), QStringLiteral("\n"));
}

void GraphAnalysis::TestItem() {
  if (!Chart.Series.empty()) {
    RefreshChart(sender::None, true);
    return;
  }
  ChartSeries s;
  s.Kind = SeriesKind::Line;
  s.Title = QStringLiteral("Telemetry Test");
  s.PenWidth = GraphLineWidth;
  if (SessionDb().TnSDatabase) {
    SqliteStatement exists(*SessionDb().TnSDatabase,
                           QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1"));
    exists.BindText(1, QStringLiteral("Telemetry"));
    if (exists.Step()) {
      SqliteStatement q(*SessionDb().TnSDatabase, QStringLiteral("SELECT LapDistance, TOD FROM \"Telemetry\""));
      // Another program fills the table: its size is bounded here.
      constexpr size_t kMaxRows = 200000;
      while (s.Points.size() < kMaxRows && q.Step()) {
        const double y = q.IsNull(0) ? 0.0 : q.Double(0);
        if (!std::isfinite(y)) continue;
        s.Add(double(s.Points.size()), y, q.Text(1).left(40));
      }
    }
  }
  Chart.Series.push_back(std::move(s));
}

}  // namespace chart
