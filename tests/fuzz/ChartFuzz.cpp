// Fuzz entry of a graph window's saved settings: the bytes before the first zero byte are the chart
// template it keeps ("PopupGraph.tee", also what "Load Settings" opens), the bytes after it the
// settings file with its section. Whatever they hold, the settings are read or refused, the chart is
// laid out and drawn at several sizes, a series is highlighted, and a chart that was read is written
// and reads back.

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/ChartView.h"
#include "graphs/chart/GraphAnalysis.h"
#include "platform/IniFile.h"

using namespace chart;

namespace {

const QString kSection = QStringLiteral("frmGraphAnalysis");

std::vector<QByteArray> ChartSeeds() {
  ChartModel c;
  c.Title = QStringLiteral("Lap Times");
  c.Bottom.DateTimeFormat = QStringLiteral("h:nn:ss");
  for (int n = 0; n < 2; ++n) {
    ChartSeries s;
    s.Title = n == 0 ? QStringLiteral("7") : QStringLiteral("12-Lap 3");
    s.Kind = n == 0 ? SeriesKind::Line : SeriesKind::Bar;
    s.VerticalAxis = n == 0 ? AxisSide::Left : AxisSide::Right;
    s.XDateTime = n == 0;
    for (int p = 0; p < 6; ++p) s.Add(0.4 + p / 1440.0, 95.5 + p * (n + 1), p == 2 ? QStringLiteral("Pit") : QString());
    c.Series.push_back(s);
  }
  const QByteArray settings =
      "[frmGraphAnalysis]\nGraphLineWidth=2\nGraphPointSize=4\nMaxLapsToGraph=30\nmnuLapTimeAnalysis=1\n"
      "mnuAll=1\n[Telemetry]\nDisplayDuration=300000\nTelemLaps=2\n[BaseLap]\nColor=8421504\n";
  std::vector<QByteArray> seeds = {ChartToJson(c) + '\0' + settings, ChartToJson(ChartModel{}) + '\0'};
  c.Left.Automatic = c.Left.AutomaticMinimum = c.Left.AutomaticMaximum = false;
  c.Left.Minimum = -1e300;
  c.Left.Maximum = 1e300;
  c.Left.Increment = 1e-300;
  seeds.push_back(ChartToJson(c) + '\0' + "[frmGraphAnalysis]\nGraphLineWidth=2147483647\nGraphPointSize=-9\n");
  // Points at the ends of a double: their span overflows.
  c.Left.Automatic = c.Left.AutomaticMinimum = c.Left.AutomaticMaximum = true;
  c.Series[0].Add(-1.7e308, 1.7e308);
  c.Series[1].Add(1.7e308, -1.7e308);
  seeds.push_back(ChartToJson(c) + '\0' + settings);
  for (const QByteArray& seed : fuzzsupport::ReadDataFolder(QStringLiteral("seeds/chart"), QString()))
    seeds.push_back(seed);
  return seeds;
}

QTemporaryDir* dir = nullptr;

void LayOutAndDraw(const ChartModel& chart) {
  const FixedTextMetrics metrics;
  for (const auto& [w, h] : {std::pair{640.0, 480.0}, std::pair{1.0, 1.0}, std::pair{3840.0, 2160.0}}) {
    const ChartLayout layout(chart, QRectF(0, 0, w, h), metrics);
    for (const AxisSide side : {AxisSide::Left, AxisSide::Right, AxisSide::Bottom}) {
      (void)layout.Ticks(side);
      (void)layout.AxisRect(side);
    }
    const QPointF middle = layout.Plot().center();
    (void)layout.HitPoint(middle);
    (void)layout.LegendRowAt(QPointF(w - 10, 20));
    (void)layout.PartAt(middle);
  }
  const QImage picture = RenderChartImage(chart, QSize(160, 120));
  if (picture.isNull()) std::abort();
}

}  // namespace

// The font libraries keep their caches for the life of the program; LeakSanitizer sees some of
// them as lost. What this program's own code allocates is still checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6Gui.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::WriteSeedsIfAsked(ChartSeeds);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  dir = new QTemporaryDir;
  // The fonts are loaded once here, not in the first input.
  (void)RenderChartImage(ChartModel{}, QSize(160, 120));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype zero = bytes.indexOf('\0');
  const QString folder = dir->path() + u'/';
  const QString tee = folder + QStringLiteral("PopupGraph.tee");
  const QString settings = folder + QStringLiteral("settings.ini");
  for (const auto& [name, content] : {std::pair{tee, zero < 0 ? bytes : bytes.left(zero)},
                                      std::pair{settings, zero < 0 ? QByteArray() : bytes.mid(zero + 1)}})
    if (!fuzzsupport::WriteWholeFile(name, content)) return 0;

  GraphAnalysis graph{CurrentSession()};
  try {
    const IniFile ini(settings);
    graph.LoadSettings(ini, kSection, folder);
  } catch (const std::exception&) {
    // A settings file the reader refuses (too large) leaves the window's defaults.
  }
  GraphAnalysis loaded{CurrentSession()};
  bool read = true;
  try {
    loaded.LoadChartTemplate(tee);
  } catch (const EChartFile&) {
    read = false;
  }
  if (read) {
    // What was read is written as "Save Settings" writes it and reads back.
    ChartModel again;
    try {
      ChartFromJson(ChartToJson(loaded.Chart), again);
    } catch (const EChartFile&) {
      std::abort();
    }
  }

  const int32_t series = static_cast<int32_t>(std::min<size_t>(graph.Chart.Series.size(), 3));
  for (int32_t s = 0; s < series; ++s) {
    graph.HighlightSeries(s, 0, false);
    graph.HighlightSeries(s, 0, true);
    graph.ClickLegend(s, false, false);
  }
  LayOutAndDraw(graph.Chart);
  graph.SetDarkMode(true);
  (void)graph.DataTableText();
  graph.RefreshChart(sender::None);
  LayOutAndDraw(graph.Chart);
  return 0;
}
