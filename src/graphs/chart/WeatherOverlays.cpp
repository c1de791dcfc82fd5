// Weather channels over a chart drawn against the time of day, one line each from the weather table.

#include <cmath>

#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/GraphAnalysis.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"

namespace chart {

namespace {

struct Channel {
  GraphOption item;
  AxisSide axis;
  const char* axisText;
  const char* title;
  const char* column;
  double factor;
};

// In the order the pass runs them.
const Channel kChannels[] = {
    {&GraphOptions::AmbientTemp, AxisSide::Left, " (Ambient Temperature)", "Ambient Temp", "AmbientTemp", 1},
    {&GraphOptions::TrackTemp, AxisSide::Left, " (Track Temperature)", "Track Temp", "TrackTemp", 1},
    {&GraphOptions::Pressure, AxisSide::Right, " (Atmospheric Pressure)", "Barometric Pressure", "Pressure", 1},
    {&GraphOptions::WindSpeed, AxisSide::Right, " (Wind Speed)", "Wind Speed", "WindSpeed", 1},
    {&GraphOptions::Humidity, AxisSide::Right, " (Humidity %)", "Humidity", "Humidity", 100},
};

}  // namespace

void GraphAnalysis::WeatherOverlays() {
  int channelNumber = 0;
  for (const Channel& channel : kChannels) {
    ++channelNumber;
    if (!(Menu.Options().*channel.item)) continue;
    ChartAxis& axis = Chart.Axis(channel.axis);
    const QString text = QLatin1String(channel.axisText);
    if (!axis.Title.contains(text.trimmed())) axis.Title = (axis.Title + text).trimmed();
    if (channel.item == &GraphOptions::TrackTemp) Chart.Right.Title = QStringLiteral("Weather");

    const size_t index = static_cast<size_t>(SeriesUsed);
    // A series of another kind left at this index (a bar chart's) makes way for a line.
    if (Chart.Series.size() > index && Chart.Series[index].Kind != SeriesKind::Line)
      Chart.Series.erase(Chart.Series.begin() + long(index));
    if (Chart.Series.size() < index + 1) {
      ChartSeries s;
      s.Shape = PointerStyleForIndex(SeriesUsed);
      s.PointerSize = GraphPointSize;
      s.PointerVisible = false;
      s.PenWidth = GraphLineWidth;
      s.Transparency = GraphLineWidth > 0 ? 0 : 100;
      Chart.Series.insert(Chart.Series.begin() + long(std::min(index, Chart.Series.size())), std::move(s));
    }
    ChartSeries& s = Chart.Series[index];
    s.VerticalAxis = channel.axis;
    // Each channel a colour of its own.
    if (CurrentSettings().GraphPalette.Length() > 0) {
      const int32_t n = CurrentSettings().GraphPalette.Length();
      s.Color = CurrentSettings().GraphPalette[((std::max(0, CarIndex) + channelNumber) % n + n) % n];
    }
    s.Clear();
    s.Title = QLatin1String(channel.title);
    s.LineVisible = true;
    if (!SessionDb().WeatherTable) continue;
    SqliteStatement rows(SessionDb().WeatherTable->Database(),
                         QStringLiteral("SELECT TOD, ") + QLatin1String(channel.column) + QStringLiteral(" FROM ") +
                             SessionDb().WeatherTable->QualifiedName() + QStringLiteral(" ORDER BY TOD"));
    while (rows.Step()) {
      if (rows.IsNull(0)) continue;
      // The time of day of the row's date and time: the axis the cars' times of day use.
      const double tod = rows.Double(0);
      const double x = tod - std::floor(tod);
      s.Add(x, rows.Double(1) * channel.factor, DayTimeText(x));
    }
    s.XDateTime = true;
    ++SeriesUsed;
  }
}

}  // namespace chart
