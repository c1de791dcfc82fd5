/*
 * Turns a chart model and its layout into QPainter calls: the layout supplies screen positions,
 * the model supplies colours, texts and switches. RenderChartImage and the rectangle form of
 * PaintChart prepare text metrics and a layout, then hand over to the form that draws. That form
 * paints in a fixed order, since later parts cover earlier ones, and leaves series, axes and
 * legend to helpers. Markers are copied from small pictures held by a StampCache, which the charts
 * painted on one thread share and which outlives the frame. Layout and model must belong together,
 * because legend rows refer to series by index.
 */
#include "graphs/chart/ChartView.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace chart {

namespace {

// Identifies a prepared marker picture. A field added here has to join both the comparison and
// qHash, or different markers could be taken for one another.
struct StampKey {
  int shape;
  int size;
  TColor color;
  bool operator==(const StampKey& o) const { return shape == o.shape && size == o.size && color == o.color; }
};

// QHash finds this overload through the namespace of StampKey. The leading :: is needed to reach
// Qt's own integer hashes, which this name would otherwise hide. PaintSeries keeps sizes within 1
// to 60, below the factor 131, so two shape and size pairs cannot give the same sum: shape 2 with
// size 4 gives 266.
size_t qHash(const StampKey& k, size_t seed = 0) {
  return ::qHash(k.shape * 131 + k.size, seed) ^ ::qHash(k.color, seed);
}

// Places the corners at equal angles on a circle of radius r, the first at angle `turn`. Six
// corners with turn 0 start at (r, 0) and step by 60 degrees. The last corner is not joined to the
// first here; drawPolygon closes the outline.
QPolygonF RegularPolygon(int corners, double r, double turn) {
  QPolygonF poly;
  for (int i = 0; i < corners; ++i) {
    const double a = turn + 2 * M_PI * i / corners;
    poly << QPointF(r * std::cos(a), r * std::sin(a));
  }
  return poly;
}

// Draws one marker centred on (0, 0) with half-width r.
void DrawShape(QPainter& p, PointerStyle shape, double r) {
  // Screen y grows downwards, so a corner at -r is at the top: Triangle points up and DownTriangle
  // points down. Pen and brush are those Stamp has set.
  switch (shape) {
    case PointerStyle::Rectangle: p.drawRect(QRectF(-r, -r, 2 * r, 2 * r)); break;
    case PointerStyle::Circle: p.drawEllipse(QPointF(0, 0), r, r); break;
    case PointerStyle::Triangle: p.drawPolygon(QPolygonF({{-r, r}, {r, r}, {0, -r}})); break;
    case PointerStyle::DownTriangle: p.drawPolygon(QPolygonF({{-r, -r}, {r, -r}, {0, r}})); break;
    case PointerStyle::LeftTriangle: p.drawPolygon(QPolygonF({{r, -r}, {r, r}, {-r, 0}})); break;
    case PointerStyle::RightTriangle: p.drawPolygon(QPolygonF({{-r, -r}, {-r, r}, {r, 0}})); break;
    case PointerStyle::Cross:
      p.drawLine(QPointF(-r, 0), QPointF(r, 0));
      p.drawLine(QPointF(0, -r), QPointF(0, r));
      break;
    case PointerStyle::DiagonalCross:
      p.drawLine(QPointF(-r, -r), QPointF(r, r));
      p.drawLine(QPointF(-r, r), QPointF(r, -r));
      break;
    case PointerStyle::Star:
      p.drawLine(QPointF(-r, 0), QPointF(r, 0));
      p.drawLine(QPointF(0, -r), QPointF(0, r));
      p.drawLine(QPointF(-r, -r), QPointF(r, r));
      p.drawLine(QPointF(-r, r), QPointF(r, -r));
      break;
    case PointerStyle::Diamond: p.drawPolygon(QPolygonF({{0, -r}, {r, 0}, {0, r}, {-r, 0}})); break;
    // The radius is fixed at 1.5, so the dot ignores the marker size.
    case PointerStyle::SmallDot: p.drawEllipse(QPointF(0, 0), 1.5, 1.5); break;
    case PointerStyle::Nothing: break;
    case PointerStyle::Hexagon: p.drawPolygon(RegularPolygon(6, r, 0)); break;
    case PointerStyle::Visual: p.drawRoundedRect(QRectF(-r, -r, 2 * r, 2 * r), r / 2, r / 2); break;
    case PointerStyle::Donut: {
      // Both circles go into one path: under the path's default odd-even rule the inner one
      // becomes a hole. Two separate ellipses would just be painted over each other.
      QPainterPath path;
      path.addEllipse(QPointF(0, 0), r, r);
      path.addEllipse(QPointF(0, 0), r / 2, r / 2);
      p.drawPath(path);
      break;
    }
    case PointerStyle::Arrow:
      // Points right: a shaft of height 2r/3 from -r to the middle, then a head of full height
      // narrowing to a tip at (r, 0).
      p.drawPolygon(QPolygonF({{-r, r / 3}, {0, r / 3}, {0, r}, {r, 0}, {0, -r}, {0, -r / 3}, {-r, -r / 3}}));
      break;
  }
}

// Markers are drawn as small prepared pictures: tens of thousands of points per frame in a long race.
class StampCache {
 public:
  // Draws a marker on first request and hands out the stored picture afterwards. The reference
  // points into cache_, so use it before the next call, which may insert and move entries.
  const QImage& Stamp(PointerStyle shape, int size, TColor color, qreal dpr) {
    const StampKey key{static_cast<int>(shape), size, color};
    auto it = cache_.find(key);
    if (it != cache_.end()) return *it;
    // The marker spans 2 * size; the extra 3 leave 1.5 on each side for the pen and the smoothed
    // edge. Size 4 gives 11, with the centre at 5.5. PaintSeries repeats this formula to centre
    // the picture, so change both together.
    const int side = 2 * size + 3;
    QImage img(int(side * dpr), int(side * dpr), QImage::Format_ARGB32_Premultiplied);
    // The image is allocated in device pixels, and this ratio lets the drawing below stay in
    // logical units: at ratio 2, a side of 11 has 22 pixels.
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is put into the cache; an image should
      // not be shared while it is still being painted on.
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(side / 2.0, side / 2.0);
      const bool lines =
          shape == PointerStyle::Cross || shape == PointerStyle::DiagonalCross || shape == PointerStyle::Star;
      // Crosses and stars have no area to fill, so their colour must come from the pen. Filled
      // shapes take it from the brush and get a thin black outline.
      p.setPen(QPen(lines ? ToQColor(color) : QColor(Qt::black), lines ? 1.5 : 0.8));
      p.setBrush(ToQColor(color));
      DrawShape(p, shape, size);
    }
    return *cache_.insert(key, img);
  }

 private:
  QHash<StampKey, QImage> cache_;
};

// Takes the smallest screen distance between neighbouring points and returns 35% of it, so a bar
// fills 70% of its slot: a distance of 20 gives a half-width of 7 and leaves 6 between bars.
double BarHalfWidth(const ChartSeries& s, const ChartLayout& layout) {
  double gap = layout.Plot().width();
  for (size_t i = 1; i < s.Points.size(); ++i) {
    const double d = std::abs(layout.XToScreen(s.Points[i].X) - layout.XToScreen(s.Points[i - 1].X));
    // Points that fall on practically the same x are ignored, or one duplicate would shrink the
    // whole series to slivers.
    if (d > 0.5) gap = std::min(gap, d);
  }
  // A single point has no neighbour, and its bar would take 70% of the plot width. The cap of 40
  // limits it to 28.
  if (s.Points.size() == 1) gap = std::min(gap, 40.0);
  return std::max(1.0, gap * 0.35);
}

void PaintSeries(QPainter& p, const ChartSeries& s, const ChartLayout& layout, StampCache& stamps, TColor own) {
  // A transparency of 100 would paint nothing visible, so the work is skipped.
  if (!s.Visible || s.Points.empty() || s.Transparency >= 100) return;
  p.save();
  p.setOpacity((100 - std::clamp(s.Transparency, 0, 100)) / 100.0);
  const QColor colour = ToQColor(own);
  // The flag and pit colours a builder gives a point stay as they are.
  const auto pointColor = [&](const ChartPoint& pt) { return pt.Color == kSeriesColor ? own : pt.Color; };
  if (s.Kind == SeriesKind::Bar) {
    const double half = BarHalfWidth(s, layout);
    // Bars grow from the value 0. A negative value ends below this line, which is why the
    // rectangle sorts its two y values with min and max.
    const double base = layout.YToScreen(0, s.VerticalAxis);
    p.setPen(s.PenWidth > 0 ? QPen(Qt::black, s.PenWidth) : Qt::NoPen);
    for (const ChartPoint& pt : s.Points) {
      const QPointF at = layout.ToScreen(pt, s.VerticalAxis);
      p.setBrush(ToQColor(pointColor(pt)));
      p.drawRect(
          QRectF(QPointF(at.x() - half, std::min(at.y(), base)), QPointF(at.x() + half, std::max(at.y(), base))));
    }
    p.restore();
    return;
  }
  QPolygonF line;
  line.reserve(qsizetype(s.Points.size()));
  // Holds one entry per point in the same order; the marker loop relies on that when it pairs
  // line[i] with s.Points[i].
  for (const ChartPoint& pt : s.Points) line << layout.ToScreen(pt, s.VerticalAxis);
  if (s.LineVisible && s.PenWidth > 0 && line.size() > 1) {
    p.setPen(QPen(colour, s.PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A wide line is stroked as one outline: a long polyline that crosses itself again and again (a
    // lap chart's places) makes that outline very slow to fill. Short pieces joined by their round
    // caps look the same; a see-through line stays whole, where the caps would show twice.
    constexpr qsizetype kPiece = 16;
    if (s.PenWidth > 1 && s.Transparency <= 0 && line.size() > kPiece) {
      // Neighbouring pieces share a point so that no segment is lost: 40 points are drawn as 0 to
      // 16, 16 to 32 and 32 to 39. The loop stops before a piece of a single point, as would occur
      // with 33 points.
      for (qsizetype from = 0; from + 1 < line.size(); from += kPiece)
        p.drawPolyline(line.constData() + from, int(std::min(kPiece + 1, line.size() - from)));
    } else {
      p.drawPolyline(line);
    }
  }
  if (s.PointerVisible) {
    const int size = std::clamp(s.PointerSize, 1, 60);
    if (!s.Picture.isNull()) {
      // The picture is stretched into a box twice as wide as high, centred on the point: size 10
      // gives 40 by 20.
      const QRectF box(-size * 2, -size, size * 4, size * 2);
      for (const QPointF& at : line) p.drawImage(box.translated(at), s.Picture);
    } else if (s.Shape != PointerStyle::Nothing) {
      const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
      // Widened by the marker's reach, so a marker whose centre lies just outside the plot is
      // still drawn while distant ones cost nothing.
      const QRectF plot = layout.Plot().adjusted(-size - 2, -size - 2, size + 2, size + 2);
      for (size_t i = 0; i < s.Points.size(); ++i) {
        const QPointF at = line[qsizetype(i)];
        if (!plot.contains(at)) continue;
        const QImage& img = stamps.Stamp(s.Shape, size, pointColor(s.Points[i]), dpr);
        const double half = (2 * size + 3) / 2.0;
        // Whole coordinates keep the small picture sharp; at a fraction of a pixel it would be
        // blurred by resampling.
        p.drawImage(QPointF(std::round(at.x() - half), std::round(at.y() - half)), img);
      }
    }
  }
  p.restore();
}

void PaintAxes(QPainter& p, const ChartModel& chart, const ChartLayout& layout, const ChartFonts& fonts) {
  const QColor text = ToQColor(chart.Look.Text);
  const QRectF plot = layout.Plot();
  p.setPen(QPen(text, 1));
  p.setBrush(Qt::NoBrush);
  // Measured on the painter's device, since a printer and the screen give the same font different
  // sizes.
  const QFontMetricsF labelMetrics(fonts.Label, p.device());
  const double labelHeight = labelMetrics.height();
  // Left (and right) axes.
  auto vertical = [&](AxisSide side) {
    const ChartAxis& axis = chart.Axis(side);
    if (!axis.Visible) return;
    const bool left = side == AxisSide::Left;
    const double x = left ? plot.left() : plot.right();
    p.setFont(fonts.Label);
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    // The widest label decides how far out the title goes, so the title can only be placed after
    // the ticks.
    double widest = 0;
    for (const AxisTick& t : layout.Ticks(side)) {
      p.drawLine(QPointF(x, t.Pos), QPointF(left ? x - 4 : x + 4, t.Pos));
      const double w = labelMetrics.horizontalAdvance(t.Text);
      widest = std::max(widest, w);
      const QRectF box = left ? QRectF(x - 6 - w, t.Pos - labelHeight / 2, w, labelHeight)
                              : QRectF(x + 6, t.Pos - labelHeight / 2, w, labelHeight);
      p.drawText(box, Qt::AlignVCenter | (left ? Qt::AlignRight : Qt::AlignLeft), t.Text);
    }
    if (!axis.Title.isEmpty()) {
      p.save();
      p.setFont(fonts.AxisTitle);
      const double h = QFontMetricsF(fonts.AxisTitle, p.device()).height();
      // The centre line of the turned title: with labels 40 wide and a title 16 high, it lies 56
      // outside the axis.
      const double tx = left ? x - 8 - widest - h / 2 : x + 8 + widest + h / 2;
      p.translate(tx, plot.center().y());
      p.rotate(left ? -90 : 90);
      // After the turn, the text runs along the plot's height, so that height is the width of the
      // box.
      p.drawText(QRectF(-plot.height() / 2, -h / 2, plot.height(), h), Qt::AlignCenter, axis.Title);
      p.restore();
    }
  };
  vertical(AxisSide::Left);
  if (layout.RightAxisShown()) vertical(AxisSide::Right);

  const ChartAxis& bottom = chart.Bottom;
  if (!bottom.Visible) return;
  p.setFont(fonts.Label);
  p.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
  // Vertical room taken by the labels, at least one text line; the title goes below it.
  double depth = labelHeight;
  for (const AxisTick& t : layout.Ticks(AxisSide::Bottom)) {
    p.drawLine(QPointF(t.Pos, plot.bottom()), QPointF(t.Pos, plot.bottom() + 4));
    const double w = labelMetrics.horizontalAdvance(t.Text);
    if (bottom.LabelsAngle == 0) {
      p.drawText(QRectF(t.Pos - w / 2, plot.bottom() + 5, w, labelHeight), Qt::AlignCenter, t.Text);
    } else {
      p.save();
      p.translate(t.Pos, plot.bottom() + 6);
      p.rotate(-bottom.LabelsAngle);
      // The box ends at the origin, so the end of the text stays at the tick, and for a positive
      // angle the rest hangs down to the left.
      p.drawText(QRectF(-w, -labelHeight / 2, w, labelHeight), Qt::AlignRight | Qt::AlignVCenter, t.Text);
      p.restore();
      // Height of the turned box: at 45 degrees, a label 60 wide and 14 high needs about 52.
      const double a = std::abs(bottom.LabelsAngle) * M_PI / 180.0;
      depth = std::max(depth, w * std::sin(a) + labelHeight * std::cos(a));
    }
  }
  if (!bottom.Title.isEmpty()) {
    p.setFont(fonts.AxisTitle);
    const double h = QFontMetricsF(fonts.AxisTitle, p.device()).height();
    p.drawText(QRectF(plot.left(), plot.bottom() + 8 + depth, plot.width(), h), Qt::AlignCenter, bottom.Title);
  }
}

void PaintLegend(QPainter& p, const ChartModel& chart, const ChartLayout& layout, const ChartFonts& fonts) {
  if (layout.Legend().empty()) return;
  p.setFont(fonts.Legend);
  const double symbol = chart.LegendSymbolWidth;
  for (const LegendRow& row : layout.Legend()) {
    const ChartSeries& s = chart.Series[size_t(row.Series)];
    const double cy = row.Rect.center().y();
    // LegendColorWidth is a percentage of the symbol width: 50 of a symbol of 30 colours 15. The
    // text starts after the full symbol width either way, so titles stay aligned.
    const double coloured = symbol * std::clamp(chart.LegendColorWidth, 0, 100) / 100.0;
    const QColor c = ToQColor(PenColorOf(chart, s));
    if (s.Kind == SeriesKind::Bar) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(row.Rect.left() + 4, cy - 4, coloured, 8));
    } else {
      // The limits keep a series without a line recognisable and a very thick one from filling the
      // row.
      p.setPen(QPen(c, std::clamp(s.PenWidth, 1, 6)));
      p.drawLine(QPointF(row.Rect.left() + 4, cy), QPointF(row.Rect.left() + 4 + coloured, cy));
    }
    p.setPen(ToQColor(chart.Look.Text));
    p.drawText(QRectF(row.Rect.left() + 8 + symbol, row.Rect.top(), row.Rect.width() - symbol - 8, row.Rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter, s.Title);
  }
}

}  // namespace

QColor ToQColor(TColor color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

ChartFonts DefaultChartFonts() {
  ChartFonts f;
  const QFont base = QGuiApplication::font();
  f.Label = base;
  f.Legend = base;
  f.AxisTitle = base;
  f.Title = base;
  f.Title.setBold(true);
  // A font sized in pixels reports a point size of -1 and keeps its size; a 10 point font becomes
  // 12.
  if (f.Title.pointSizeF() > 0) f.Title.setPointSizeF(f.Title.pointSizeF() * 1.2);
  return f;
}

// Keeps one set of metrics per text role, so measuring does not construct them anew. The
// constructor fills the members by position, so their order must match its initialiser.
struct FontTextMetrics::Impl {
  QFontMetricsF title, axisTitle, label, legend;
  const QFontMetricsF& Of(TextRole role) const {
    switch (role) {
      case TextRole::Title: return title;
      case TextRole::AxisTitle: return axisTitle;
      case TextRole::Label: return label;
      case TextRole::Legend: return legend;
    }
    return label;
  }
};

FontTextMetrics::FontTextMetrics(const ChartFonts& fonts, QPaintDevice* device)
    : impl_(new Impl{QFontMetricsF(fonts.Title, device), QFontMetricsF(fonts.AxisTitle, device),
                     QFontMetricsF(fonts.Label, device), QFontMetricsF(fonts.Legend, device)}) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
FontTextMetrics::~FontTextMetrics() = default;
double FontTextMetrics::Width(const QString& text, TextRole role) const {
  return impl_->Of(role).horizontalAdvance(text);
}
double FontTextMetrics::Height(TextRole role) const { return impl_->Of(role).height(); }

void PaintChart(QPainter& p, const ChartModel& chart, const ChartLayout& layout, const ChartFonts& fonts) {
  // Kept per thread, so painting on several threads needs no lock, and kept between calls, so
  // later frames reuse the markers.
  static thread_local StampCache stamps;
  p.save();
  p.fillRect(layout.Bounds(), ToQColor(chart.Look.Background));
  const QRectF plot = layout.Plot();
  const QColor text = ToQColor(chart.Look.Text);

  // Titles.
  p.setPen(text);
  if (!chart.Title.isEmpty() || !chart.SubTitle.isEmpty()) {
    const QRectF t = layout.TitleRect();
    // Two titles share the rectangle in halves, a single one gets its full height: a height of 40
    // gives two lines of 20.
    const bool two = !chart.Title.isEmpty() && !chart.SubTitle.isEmpty();
    const double line = two ? t.height() / 2 : t.height();
    p.setFont(fonts.Title);
    if (!chart.Title.isEmpty()) p.drawText(QRectF(t.left(), t.top(), t.width(), line), Qt::AlignCenter, chart.Title);
    if (!chart.SubTitle.isEmpty())
      p.drawText(QRectF(t.left(), t.top() + (two ? line : 0), t.width(), line), Qt::AlignCenter, chart.SubTitle);
  }

  // Behind the series: bands, present marker, grid.
  p.save();
  // Bands may reach beyond the visible range; without the clip they would run over the labels.
  p.setClipRect(plot);
  p.setPen(Qt::NoPen);
  for (const ChartBand& b : chart.Bands) {
    const double x0 = layout.XToScreen(b.X0), x1 = layout.XToScreen(b.X1);
    p.fillRect(QRectF(QPointF(std::min(x0, x1), plot.top()), QPointF(std::max(x0, x1), plot.bottom())),
               ToQColor(b.Color));
  }
  if (chart.PresentMarker) {
    const double x = layout.XToScreen(*chart.PresentMarker);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(x - 2, plot.top(), 4, plot.height()));
  }
  QColor grid = text;
  grid.setAlpha(40);
  p.setPen(QPen(grid, 1, Qt::DotLine));
  for (const AxisTick& t : layout.Ticks(AxisSide::Left))
    p.drawLine(QPointF(plot.left(), t.Pos), QPointF(plot.right(), t.Pos));
  for (const AxisTick& t : layout.BottomGrid()) p.drawLine(QPointF(t.Pos, plot.top()), QPointF(t.Pos, plot.bottom()));
  p.restore();

  // Series.
  p.save();
  // Slightly larger than the plot, so that lines and markers on its edge are not cut in half.
  p.setClipRect(plot.adjusted(-8, -8, 8, 8));
  p.setRenderHint(QPainter::Antialiasing);
  for (const ChartSeries& s : chart.Series) PaintSeries(p, s, layout, stamps, PenColorOf(chart, s));
  p.restore();

  PaintAxes(p, chart, layout, fonts);
  PaintLegend(p, chart, layout, fonts);
  p.restore();
}

void PaintChart(QPainter& painter, const ChartModel& chart, const QRectF& rect, const ChartFonts& fonts) {
  // Must use the same fonts and device as the painting, or the room the layout reserves would not
  // fit the text drawn.
  const FontTextMetrics metrics(fonts, painter.device());
  const ChartLayout layout(chart, rect, metrics);
  PaintChart(painter, chart, layout, fonts);
}

QImage RenderChartImage(const ChartModel& chart, const QSize& size, const ChartFonts& fonts) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it is filled before painting.
  image.fill(ToQColor(chart.Look.Background));
  QPainter painter(&image);
  PaintChart(painter, chart, QRectF(QPointF(0, 0), QSizeF(size)), fonts);
  return image;
}

}  // namespace chart
