/*
 * Computes the geometry of a chart once, in the constructor, and then answers position and hit
 * queries from the stored result. DataRange feeds AutomaticRange, which feeds ShownRange, and
 * these ranges decide how wide the axis labels are. The constructor cuts title, legend and axes
 * off a shrinking rectangle; what remains is the plot, and only then can PlaceTicks turn values
 * into positions. The chart is held by reference, so it must outlive the layout, and a change to
 * its points or axes needs a new layout, because ranges and ticks are not recomputed.
 */
#include "graphs/chart/ChartLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace chart {

namespace {

constexpr double kMargin = 8;
constexpr double kGap = 4;
constexpr double kTickLength = 4;

bool SeriesOnAxis(const ChartSeries& s, AxisSide side) {
  if (!s.Visible) return false;
  return side == AxisSide::Bottom || s.VerticalAxis == side;
}

// The projection of p on the line is clamped to the segment, so beyond an end the distance is to
// that end: from (13,4) to the segment (0,0)-(10,0) it is 5. A segment of no length counts as the
// point a.
double DistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

// Where a value lies along its range; a range wider than a double holds is measured at half scale.
double Fraction(double v, const AxisRange& r) {
  // A range so narrow against its values that both ends are equal divides by zero here; the NaN or
  // infinity that results is made finite by OnScreen.
  if (std::isfinite(r.Max - r.Min)) return (v - r.Min) / (r.Max - r.Min);
  return (v / 2 - r.Min / 2) / (r.Max / 2 - r.Min / 2);
}

// The painter's rasterizer reads out of bounds on a coordinate that is not a number or beyond its
// fixed-point range: a point far off the plot is drawn at a far, finite place, one without a place
// off it.
double OnScreen(double px) {
  constexpr double kFar = 1e6;
  // The NaN test has to come first: std::clamp compares only with <, which is false for NaN, and
  // would hand it back unchanged.
  return std::isnan(px) ? -kFar : std::clamp(px, -kFar, kFar);
}

}  // namespace

std::optional<AxisRange> DataRange(const ChartModel& chart, AxisSide side) {
  // Starting with lo above hi marks "nothing seen yet". The running value stays the first argument
  // of min and max below, so a NaN coordinate compares false and is passed over.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const ChartSeries& s : chart.Series) {
    // A bar series without points must be skipped here, or its baseline below would pull 0 into
    // the range.
    if (!SeriesOnAxis(s, side) || s.Points.empty()) continue;
    for (const ChartPoint& p : s.Points) {
      const double v = side == AxisSide::Bottom ? p.X : p.Y;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (s.Kind == SeriesKind::Bar && side != AxisSide::Bottom) {
      lo = std::min(lo, 0.0);
      hi = std::max(hi, 0.0);
    }
  }
  if (lo > hi) return std::nullopt;
  return AxisRange{lo, hi};
}

AxisRange AutomaticRange(const ChartModel& chart, AxisSide side) {
  const std::optional<AxisRange> data = DataRange(chart, side);
  if (!data) return {0.0, 1.0};
  AxisRange r = *data;
  // A single value gets room on both sides: 42 becomes 41 .. 43, and a time of day gets one minute
  // (1/1440 day) each way.
  if (r.Max - r.Min <= 0) {
    const double pad = chart.Axis(side).DateTimeFormat.isEmpty() ? 1.0 : 1.0 / 1440;
    r.Min -= pad;
    r.Max += pad;
  }
  return r;
}

AxisRange ShownRange(const ChartModel& chart, AxisSide side) {
  const ChartAxis& axis = chart.Axis(side);
  const AxisRange automatic = AutomaticRange(chart, side);
  AxisRange r{axis.MinimumIsAutomatic() ? automatic.Min : axis.Minimum,
              axis.MaximumIsAutomatic() ? automatic.Max : axis.Maximum};
  // A fixed end past the other leaves the axis one unit wide rather than upside down.
  if (!(r.Max > r.Min)) {
    // The width borrowed is that of the automatic range, and a fixed maximum is never moved. With
    // data 0 .. 10 and only the minimum fixed at 50 the axis shows 50 .. 60; with both ends fixed
    // the wrong way round, the minimum gives way.
    if (axis.MaximumIsAutomatic())
      r.Max = r.Min + (automatic.Max - automatic.Min);
    else
      r.Min = r.Max - (automatic.Max - automatic.Min);
  }
  return r;
}

QString AxisValueText(const ChartAxis& axis, double value) {
  if (!axis.DateTimeFormat.isEmpty()) {
    // Day fractions as the time of day, hours without a leading zero.
    int64_t seconds = std::llround(value * 86400.0);
    // The remainder of a negative number is negative in C++, hence the second step: -0.25 day is
    // -21600 seconds and becomes 64800, 18 hours. Whole days drop out, so 1.5 shows as 12 hours.
    seconds = ((seconds % 86400) + 86400) % 86400;
    return ClockText(seconds);
  }
  return FormatGeneral(std::abs(value) < 1e-12 ? 0.0 : value, 10, DecimalSeparator());
}

QString DayTimeText(double days) {
  ChartAxis axis;
  // AxisValueText only asks whether the format is empty; its wording does not change the text
  // produced.
  axis.DateTimeFormat = QStringLiteral("h:mm:ss");
  return AxisValueText(axis, days);
}

double LabelStep(double range, double increment, double maxLabels, bool dayFractions) {
  maxLabels = std::max(1.0, maxLabels);
  if (!(range > 0)) return increment > 0 ? increment : 1.0;
  if (increment > 0) {
    double mult = 1;
    // The leading digit m picks the next factor, so mult runs 1, 2, 5, 10, 20 and so on. Range 100
    // with increment 1 and at most 8 labels stops at 20, since 10 would still need 10 intervals.
    // The guard ends the loop for extreme ranges.
    for (int guard = 0; guard < 60 && range / (increment * mult) > maxLabels; ++guard) {
      const double m = mult / std::pow(10.0, std::floor(std::log10(mult)));
      mult = m < 1.5 ? mult * 2 : m < 3 ? mult * 2.5 : mult * 2;
    }
    return increment * mult;
  }
  const double raw = range / maxLabels;
  if (dayFractions) {
    static const double kSeconds[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                      600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // Steps that read well on a clock come first: two hours with at most 10 labels need 720
    // seconds or more, which gives 900. A need above one day falls through to the decimal steps,
    // counted in days.
    for (double s : kSeconds)
      if (s / 86400.0 >= raw) return s / 86400.0;
  }
  // p is the power of ten at or below the wanted step: range 95 with 10 labels wants 9.5, so p is
  // 1 and the step becomes 10.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw) return m * p;
  return 10 * p;
}

ChartLayout::ChartLayout(const ChartModel& chart, const QRectF& bounds, const TextMetrics& metrics)
    : chart_(chart), bounds_(bounds) {
  // The ranges come before any space is shared out, because the room for the axes is measured from
  // the texts of their ends.
  left_ = ShownRange(chart, AxisSide::Left);
  right_ = ShownRange(chart, AxisSide::Right);
  bottom_ = ShownRange(chart, AxisSide::Bottom);
  rightShown_ = std::any_of(chart.Series.begin(), chart.Series.end(),
                            [](const ChartSeries& s) { return s.Visible && s.VerticalAxis == AxisSide::Right; });
  labelHeight_ = metrics.Height(TextRole::Label);

  QRectF free = bounds.adjusted(kMargin, kMargin, -kMargin, -kMargin);
  // Title lines.
  const double titleLine = metrics.Height(TextRole::Title);
  const int titleLines = (chart.Title.isEmpty() ? 0 : 1) + (chart.SubTitle.isEmpty() ? 0 : 1);
  title_ = QRectF(free.left(), free.top(), free.width(), titleLines * titleLine);
  if (titleLines > 0) free.setTop(title_.bottom() + kGap);

  // Legend at the right, one row per series.
  if (chart.LegendVisible && !chart.Series.empty()) {
    legendRowHeight_ = metrics.Height(TextRole::Legend) + 2;
    double textWidth = 0;
    for (const ChartSeries& s : chart.Series) textWidth = std::max(textWidth, metrics.Width(s.Title, TextRole::Legend));
    // Rows that do not fit the height go on in further columns.
    const int count = static_cast<int>(chart.Series.size());
    // At least one row is assumed even when no height is left, which keeps the column division
    // below from dividing by zero. With 25 series and 10 rows that fit, (25 + 9) / 10 gives 3
    // columns.
    const int fit = std::max(1, static_cast<int>((free.height() - 2 * kGap) / legendRowHeight_));
    const int columns = (count + fit - 1) / fit;
    const int rows = std::min(count, fit);
    const double column = chart.LegendSymbolWidth + kGap + textWidth + 2 * kGap;
    // The legend takes at most a third of the width; when the cap applies, the columns become
    // narrower than their texts asked for.
    const double width = std::min(free.width() / 3, column * columns);
    const double height = std::min(free.height(), legendRowHeight_ * rows + 2 * kGap);
    legend_ = QRectF(free.right() - width, free.top(), width, height);
    const double columnWidth = width / columns;
    for (int i = 0; i < count; ++i) {
      // Columns are filled from top to bottom: with 10 rows per column, series 12 lands in column
      // 1, row 2, both counted from 0.
      const QRectF row(legend_.left() + columnWidth * (i / fit), legend_.top() + kGap + legendRowHeight_ * (i % fit),
                       columnWidth, legendRowHeight_);
      legendRows_.push_back(LegendRow{i, row});
    }
    free.setRight(legend_.left() - kGap);
  }

  // Room for the vertical axes: labels of the range's ends, and the turned title.
  const double axisTitle = metrics.Height(TextRole::AxisTitle);
  // The real ticks cannot be measured yet, as they depend on the plot height that is still being
  // worked out. The texts of both ends and the middle stand in for them.
  auto verticalWidth = [&](AxisSide side, const AxisRange& r) {
    const ChartAxis& axis = chart.Axis(side);
    const double labels = std::max({metrics.Width(AxisValueText(axis, r.Min), TextRole::Label),
                                    metrics.Width(AxisValueText(axis, r.Max), TextRole::Label),
                                    metrics.Width(AxisValueText(axis, (r.Min + r.Max) / 2), TextRole::Label)});
    return labels + kTickLength + kGap + (axis.Title.isEmpty() ? 0 : axisTitle + kGap);
  };
  if (chart.Left.Visible) free.setLeft(free.left() + verticalWidth(AxisSide::Left, left_));
  if (rightShown_ && chart.Right.Visible) free.setRight(free.right() - verticalWidth(AxisSide::Right, right_));

  // Room below for the bottom labels (turned labels need their diagonal) and title.
  double labelDepth = labelHeight_;
  if (chart.Bottom.LabelsAngle != 0) {
    double widest = metrics.Width(AxisValueText(chart.Bottom, bottom_.Max), TextRole::Label);
    for (const ChartSeries& s : chart.Series)
      if (!s.Points.empty()) widest = std::max(widest, metrics.Width(s.Points.back().Label, TextRole::Label));
    // A text turned by the angle a reaches down by its width times sin a plus its height times cos
    // a: 60 wide and 10 high at 90 degrees needs 60.
    const double a = std::abs(chart.Bottom.LabelsAngle) * M_PI / 180.0;
    labelDepth = widest * std::sin(a) + labelHeight_ * std::cos(a);
  }
  if (chart.Bottom.Visible)
    free.setBottom(free.bottom() -
                   (kTickLength + labelDepth + kGap + (chart.Bottom.Title.isEmpty() ? 0 : axisTitle + kGap)));
  if (free.width() < 1) free.setWidth(1);
  if (free.height() < 1) free.setHeight(1);
  // Must be stored before PlaceTicks runs, which reads plot_ for its lengths and for every
  // position.
  plot_ = free;
  PlaceTicks(metrics);
}

double ChartLayout::XToScreen(double x) const { return OnScreen(plot_.left() + Fraction(x, bottom_) * plot_.width()); }

double ChartLayout::YToScreen(double y, AxisSide side) const {
  const AxisRange& r = side == AxisSide::Right ? right_ : left_;
  const double fraction = Fraction(y, r);
  // Screen y grows downward, so the normal axis measures up from the bottom edge and the inverted
  // one down from the top.
  if (chart_.Axis(side == AxisSide::Right ? AxisSide::Right : AxisSide::Left).Inverted)
    return OnScreen(plot_.top() + fraction * plot_.height());
  return OnScreen(plot_.bottom() - fraction * plot_.height());
}

std::vector<AxisTick> ChartLayout::ValueTicks(AxisSide side, double lengthPx, double labelPx) const {
  const ChartAxis& axis = chart_.Axis(side);
  const AxisRange r = Range(side);
  const double step =
      LabelStep(r.Max - r.Min, axis.Increment, lengthPx / std::max(1.0, labelPx), !axis.DateTimeFormat.isEmpty());
  std::vector<AxisTick> ticks;
  // The first multiple of the step inside the range: from 3 with step 2 it is 4. The small slack
  // keeps a tick that rounding puts just past an end, and computing each value from first avoids
  // adding up errors.
  const double first = std::ceil(r.Min / step - 1e-9) * step;
  for (int i = 0; i < 1000; ++i) {
    double v = first + i * step;
    if (v > r.Max + step * 1e-9) break;
    if (std::abs(v) < step * 1e-9) v = 0;
    const double pos = side == AxisSide::Bottom ? XToScreen(v) : YToScreen(v, side);
    ticks.push_back(AxisTick{v, pos, AxisValueText(axis, v)});
  }
  return ticks;
}

void ChartLayout::PlaceTicks(const TextMetrics& metrics) {
  leftTicks_ = ValueTicks(AxisSide::Left, plot_.height(), labelHeight_ * 2);
  if (rightShown_) rightTicks_ = ValueTicks(AxisSide::Right, plot_.height(), labelHeight_ * 2);
  const ChartAxis& bottom = chart_.Bottom;
  // Turned labels stand side by side by their height, so their text width does not limit how many
  // fit.
  const double valueWidth = bottom.LabelsAngle != 0
                                ? labelHeight_ * 2
                                : std::max(metrics.Width(AxisValueText(bottom, bottom_.Min), TextRole::Label),
                                           metrics.Width(AxisValueText(bottom, bottom_.Max), TextRole::Label)) +
                                      12;
  bottomGrid_ = ValueTicks(AxisSide::Bottom, plot_.width(), valueWidth);

  bool pointLabels = false;
  if (bottom.LabelsFromPoints)
    for (const ChartSeries& s : chart_.Series)
      if (s.Visible && !s.Points.empty() && !s.Points.front().Label.isEmpty()) {
        pointLabels = true;
        break;
      }
  if (!pointLabels) {
    bottomTicks_ = bottomGrid_;
    return;
  }
  // Point labels: a label whose box meets a box already placed is left out. All boxes stand on one
  // line, so two meet when their spans of pixel columns do; turned labels take their height.
  const int columns = std::max(1, static_cast<int>(std::ceil(plot_.width())) + 1);
  std::vector<bool> taken(static_cast<size_t>(columns), false);
  const bool turned = bottom.LabelsAngle != 0;
  for (const ChartSeries& s : chart_.Series) {
    if (!s.Visible) continue;
    for (const ChartPoint& p : s.Points) {
      if (p.Label.isEmpty() || p.X < bottom_.Min || p.X > bottom_.Max) continue;
      const double x = XToScreen(p.X);
      const int centre = std::clamp(static_cast<int>(x - plot_.left()), 0, columns - 1);
      if (taken[size_t(centre)]) continue;  // already covered: no need to measure it
      // The box is the label plus 2 pixels on each side: one 30 wide, centred 100 pixels into the
      // plot, takes columns 83 to 117.
      const double half = (turned ? labelHeight_ * 1.4 : metrics.Width(p.Label, TextRole::Label)) / 2 + 2;
      const int from = std::clamp(static_cast<int>(std::floor(x - half - plot_.left())), 0, columns - 1);
      const int to = std::clamp(static_cast<int>(std::ceil(x + half - plot_.left())), 0, columns - 1);
      if (std::any_of(taken.begin() + from, taken.begin() + to + 1, [](bool b) { return b; })) continue;
      std::fill(taken.begin() + from, taken.begin() + to + 1, true);
      bottomTicks_.push_back(AxisTick{p.X, x, p.Label});
    }
  }
  // Labels were placed series by series, so their positions can be out of order until this sort.
  std::sort(bottomTicks_.begin(), bottomTicks_.end(),
            [](const AxisTick& a, const AxisTick& b) { return a.Pos < b.Pos; });
}

const std::vector<AxisTick>& ChartLayout::Ticks(AxisSide side) const {
  return side == AxisSide::Left ? leftTicks_ : side == AxisSide::Right ? rightTicks_ : bottomTicks_;
}

QRectF ChartLayout::AxisRect(AxisSide side) const {
  switch (side) {
    case AxisSide::Left: return QRectF(QPointF(bounds_.left(), plot_.top()), QPointF(plot_.left(), plot_.bottom()));
    case AxisSide::Right:
      if (!rightShown_) return {};
      return QRectF(QPointF(plot_.right(), plot_.top()),
                    QPointF(legend_.isNull() ? bounds_.right() : legend_.left(), plot_.bottom()));
    case AxisSide::Bottom:
      return QRectF(QPointF(plot_.left(), plot_.bottom()), QPointF(plot_.right(), bounds_.bottom()));
  }
  return {};
}

std::optional<PointHit> ChartLayout::HitPoint(const QPointF& pos, double tolerance) const {
  for (int32_t si = static_cast<int32_t>(chart_.Series.size()) - 1; si >= 0; --si) {
    const ChartSeries& s = chart_.Series[size_t(si)];
    if (!s.Visible || s.Transparency >= 100) continue;
    const double reach = std::max(tolerance, double(s.PointerSize) + 1);
    QPointF prev;
    for (size_t i = 0; i < s.Points.size(); ++i) {
      const QPointF p = ToScreen(s.Points[i], s.VerticalAxis);
      if (s.Kind == SeriesKind::Bar) {
        // A bar is caught within a quarter of its slot on either side, and at least 3 pixels: 400
        // pixels of plot for 20 points gives 5.
        const double half = std::max(3.0, plot_.width() / std::max<size_t>(s.Points.size(), 1) / 4);
        const double base = YToScreen(0, s.VerticalAxis);
        if (std::abs(pos.x() - p.x()) <= half && pos.y() >= std::min(p.y(), base) - 1 &&
            pos.y() <= std::max(p.y(), base) + 1)
          return PointHit{si, static_cast<int32_t>(i)};
        continue;
      }
      if (s.PointerVisible && std::hypot(pos.x() - p.x(), pos.y() - p.y()) <= reach)
        return PointHit{si, static_cast<int32_t>(i)};
      // Comes after the marker test, so a hit on a point's own marker wins over the line through
      // it. The first point has no segment, as prev is not set yet.
      if (i > 0 && s.LineVisible && DistanceToSegment(pos, prev, p) <= tolerance) {
        const bool nearerEnd =
            std::hypot(pos.x() - p.x(), pos.y() - p.y()) < std::hypot(pos.x() - prev.x(), pos.y() - prev.y());
        return PointHit{si, static_cast<int32_t>(nearerEnd ? i : i - 1)};
      }
      prev = p;
    }
  }
  return std::nullopt;
}

int32_t ChartLayout::LegendRowAt(const QPointF& pos) const {
  for (const LegendRow& row : legendRows_)
    if (row.Rect.contains(pos)) return row.Series;
  return -1;
}

ChartPart ChartLayout::PartAt(const QPointF& pos) const {
  if (!legend_.isNull() && legend_.contains(pos)) return ChartPart::Legend;
  if (!title_.isNull() && title_.contains(pos)) return ChartPart::Title;
  // QRectF counts its edges as inside, and the axis areas share edges with the plot, so testing
  // the plot first gives it those border positions.
  if (plot_.contains(pos)) return ChartPart::Plot;
  if (AxisRect(AxisSide::Left).contains(pos)) return ChartPart::LeftAxis;
  if (rightShown_ && AxisRect(AxisSide::Right).contains(pos)) return ChartPart::RightAxis;
  if (AxisRect(AxisSide::Bottom).contains(pos)) return ChartPart::BottomAxis;
  return ChartPart::None;
}

}  // namespace chart
