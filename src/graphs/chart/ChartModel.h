#pragma once

// The chart of a graph window as plain data: titles, three axes, series of points, legend, the
// bands and the present-moment marker painted behind the series. Nothing here knows a window; the
// layout (ChartLayout.h) places it in a rectangle and the renderer (ChartView.h) paints it.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Errors.h"
#include "utils/Colours.h"

namespace chart {

// A point colour that stands for the series' own colour.
constexpr TColor kSeriesColor = 0x20000000;

enum class SeriesKind { Line, Bar, Point };

// The sixteen pointer shapes, numbered as the car styles store them.
enum class PointerStyle : int32_t {
  Rectangle = 0,
  Circle = 1,
  Triangle = 2,
  DownTriangle = 3,
  Cross = 4,
  DiagonalCross = 5,
  Star = 6,
  Diamond = 7,
  SmallDot = 8,
  Nothing = 9,
  LeftTriangle = 10,
  RightTriangle = 11,
  Hexagon = 12,
  Visual = 13,
  Donut = 14,
  Arrow = 15,
};
constexpr int32_t kPointerStyleCount = 16;

enum class AxisSide { Left, Right, Bottom };

struct ChartPoint {
  double X = 0.0;
  double Y = 0.0;
  QString Label;
  TColor Color = kSeriesColor;
};

struct ChartAxis {
  QString Title;
  bool Visible = true;
  // Automatic wins over the two flags apart; without it each end is automatic on its own flag.
  bool Automatic = true;
  bool AutomaticMinimum = true;
  bool AutomaticMaximum = true;
  double Minimum = 0.0;
  double Maximum = 0.0;
  // "h:mm:ss" shows values as day fractions; empty shows plain numbers.
  QString DateTimeFormat;
  int32_t LabelsAngle = 0;
  double Increment = 0.0;  // 0: chosen from the room the labels need
  // The labels of the points of the axis's series when they have any (bottom axis); else values.
  bool LabelsFromPoints = true;
  // A vertical axis with its smallest value at the top (positions: 1 above 2).
  bool Inverted = false;

  bool MinimumIsAutomatic() const { return Automatic || AutomaticMinimum; }
  bool MaximumIsAutomatic() const { return Automatic || AutomaticMaximum; }
  // Both ends automatic again.
  void SetAutomatic() {
    Automatic = true;
    AutomaticMinimum = true;
    AutomaticMaximum = true;
  }
  // Both ends fixed at min .. max.
  void SetMinMax(double min, double max) {
    Automatic = false;
    AutomaticMinimum = false;
    AutomaticMaximum = false;
    Minimum = min;
    Maximum = max;
  }
};

struct ChartSeries {
  SeriesKind Kind = SeriesKind::Line;
  QString Title;
  TColor Color = clBlack;
  bool OwnColor = false;  // the colour the user gave the car: drawn as it is on any background
  int32_t PenWidth = 1;
  int32_t Transparency = 0;  // percent; 100 draws nothing
  bool LineVisible = true;   // the connecting line of line and point series
  bool PointerVisible = true;
  PointerStyle Shape = PointerStyle::Circle;
  int32_t PointerSize = 3;  // half the marker's width, as the car styles give it
  QImage Picture;           // a car-number picture drawn in place of the marker when not null
  AxisSide VerticalAxis = AxisSide::Left;
  bool XDateTime = false;
  bool Visible = true;
  std::vector<ChartPoint> Points;

  void Clear() { Points.clear(); }
  void Add(double x, double y, const QString& label = {}, TColor color = kSeriesColor) {
    Points.push_back(ChartPoint{x, y, label, color});
  }
  // The colour a point is drawn in.
  TColor PointColor(const ChartPoint& p) const { return p.Color == kSeriesColor ? Color : p.Color; }
};

// A rectangle behind the series, as high as the plot area, between two bottom-axis values.
struct ChartBand {
  double X0 = 0.0;
  double X1 = 0.0;
  TColor Color = clYellow;
};

struct ChartLook {
  TColor Background = clWhite;
  TColor Text = clBlack;
};

struct ChartModel {
  QString Title;
  QString SubTitle;  // a second title line; empty: none
  ChartAxis Left;
  ChartAxis Right;
  ChartAxis Bottom;
  std::vector<ChartSeries> Series;
  bool LegendVisible = true;
  int32_t LegendColorWidth = 100;  // percent of the symbol width that is coloured
  int32_t LegendSymbolWidth = 20;  // pixels
  std::vector<ChartBand> Bands;
  std::optional<double> PresentMarker;  // bottom-axis value of the black present-moment bar
  ChartLook Look;

  ChartAxis& Axis(AxisSide side) { return side == AxisSide::Left ? Left : side == AxisSide::Right ? Right : Bottom; }
  const ChartAxis& Axis(AxisSide side) const {
    return side == AxisSide::Left ? Left : side == AxisSide::Right ? Right : Bottom;
  }
  // Index of the first series titled `title`, -1 when none.
  int32_t SeriesIndex(const QString& title) const;
};

// A chart template that cannot be read.
class EChartFile : public Exception {
 public:
  using Exception::Exception;
};

// The light look (white chart, black text) or the dark one (black chart, white text).
ChartLook LookFor(bool dark);

// A series colour as it is drawn on the background: a colour too close to it in brightness (a dark
// blue on the black chart, a pale yellow on the white one) is moved toward the opposite of the
// background, keeping its hue, until it stands out (a contrast ratio of at least 3).
TColor ReadableOn(TColor color, TColor background);
// The colour a series' pen is given when the chart is drawn.
inline TColor PenColorOf(const ChartModel& chart, const ChartSeries& series) {
  return series.OwnColor ? series.Color : ReadableOn(series.Color, chart.Look.Background);
}

// The chart with every series and point as JSON text ("PopupGraph.tee"), and back. Reading is
// for untrusted files: counts are bounded and a file that is not a chart raises EChartFile, leaving
// `chart` as it was.
QByteArray ChartToJson(const ChartModel& chart);
void ChartFromJson(const QByteArray& json, ChartModel& chart);

}  // namespace chart
