#pragma once

// Where every part of a chart goes in a rectangle: title lines, legend rows, axes with their ticks
// and labels, the plot area, and the conversions between values and screen positions. One layout
// serves the screen, a picture, the printer and the mouse's hit tests. Text sizes come from a
// TextMetrics, so the geometry is computed (and tested) without fonts or a window.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "graphs/chart/ChartModel.h"

namespace chart {

enum class TextRole { Title, AxisTitle, Label, Legend };

// Sizes of texts as they will be drawn.
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual double Width(const QString& text, TextRole role) const = 0;
  virtual double Height(TextRole role) const = 0;
};

// Every character `charWidth` wide and every line `lineHeight` high: for tests and tools.
class FixedTextMetrics : public TextMetrics {
 public:
  FixedTextMetrics(double charWidth = 6, double lineHeight = 10) : charWidth_(charWidth), lineHeight_(lineHeight) {}
  double Width(const QString& text, TextRole) const override { return charWidth_ * text.size(); }
  double Height(TextRole) const override { return lineHeight_; }

 private:
  double charWidth_;
  double lineHeight_;
};

struct AxisRange {
  double Min = 0.0;
  double Max = 1.0;
};

struct AxisTick {
  double Value = 0.0;
  double Pos = 0.0;  // screen x (bottom axis) or y (vertical axes)
  QString Text;
};

struct LegendRow {
  int32_t Series = -1;
  QRectF Rect;
};

struct PointHit {
  int32_t Series = -1;
  int32_t Index = -1;
};

enum class ChartPart { None, Title, Legend, LeftAxis, RightAxis, BottomAxis, Plot };

// The smallest and largest value of the axis's series (bars reach down or up to 0); none when no
// visible series on the axis has a point.
std::optional<AxisRange> DataRange(const ChartModel& chart, AxisSide side);
// The range an automatic axis takes: the data range, widened when it is a single value; 0 .. 1
// without data.
AxisRange AutomaticRange(const ChartModel& chart, AxisSide side);
// The range the axis shows: each end automatic or fixed as its flags say.
AxisRange ShownRange(const ChartModel& chart, AxisSide side);

// A value as the axis writes it: "h:mm:ss" of a day fraction, else a general number.
QString AxisValueText(const ChartAxis& axis, double value);
// A day fraction as "h:mm:ss".
QString DayTimeText(double days);

class ChartLayout {
 public:
  ChartLayout(const ChartModel& chart, const QRectF& bounds, const TextMetrics& metrics);

  const QRectF& Bounds() const { return bounds_; }
  const QRectF& Plot() const { return plot_; }
  const QRectF& TitleRect() const { return title_; }
  const QRectF& LegendRect() const { return legend_; }
  const std::vector<LegendRow>& Legend() const { return legendRows_; }
  double LegendRowHeight() const { return legendRowHeight_; }
  AxisRange Range(AxisSide side) const {
    return side == AxisSide::Left ? left_ : side == AxisSide::Right ? right_ : bottom_;
  }
  bool RightAxisShown() const { return rightShown_; }

  double XToScreen(double x) const;
  double YToScreen(double y, AxisSide side = AxisSide::Left) const;
  QPointF ToScreen(const ChartPoint& p, AxisSide side) const { return {XToScreen(p.X), YToScreen(p.Y, side)}; }

  // Ticks with their label texts. On the bottom axis, with point labels, the labels of the points
  // that do not overlap a label already placed (earlier series and points first).
  const std::vector<AxisTick>& Ticks(AxisSide side) const;
  // Grid positions of the bottom axis (the value ticks, also when the labels come from points).
  const std::vector<AxisTick>& BottomGrid() const { return bottomGrid_; }
  // Areas of the axis labels and titles, for clicks.
  QRectF AxisRect(AxisSide side) const;

  // The point under `pos`: the marker within `tolerance` pixels (or its own size), or the nearer
  // end of a line segment that passes within `tolerance`; the topmost series first.
  std::optional<PointHit> HitPoint(const QPointF& pos, double tolerance = 4) const;
  // The legend row under `pos`, -1 when none.
  int32_t LegendRowAt(const QPointF& pos) const;
  ChartPart PartAt(const QPointF& pos) const;

 private:
  void PlaceTicks(const TextMetrics& metrics);
  std::vector<AxisTick> ValueTicks(AxisSide side, double lengthPx, double labelPx) const;

  const ChartModel& chart_;
  QRectF bounds_;
  QRectF plot_;
  QRectF title_;
  QRectF legend_;
  std::vector<LegendRow> legendRows_;
  double legendRowHeight_ = 0;
  AxisRange left_, right_, bottom_;
  bool rightShown_ = false;
  std::vector<AxisTick> leftTicks_, rightTicks_, bottomTicks_, bottomGrid_;
  double labelHeight_ = 10;
};

// The increment an axis labels at: `increment` (when above 0) times the smallest of 1, 2, 5, 10 ...
// that keeps at most `maxLabels` labels over `range`; without an increment a step of 1, 2 or 5
// times a power of ten (day fractions: whole seconds, minutes and hours).
double LabelStep(double range, double increment, double maxLabels, bool dayFractions);

}  // namespace chart
