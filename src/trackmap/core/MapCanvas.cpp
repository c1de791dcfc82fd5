#include "trackmap/core/MapCanvas.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

std::vector<RecordingCanvas::Call> RecordingCanvas::Of(Op kind) const {
  std::vector<Call> result;
  for (const Call& call : Calls)
    if (call.Kind == kind) result.push_back(call);
  return result;
}

const RecordingCanvas::Call* RecordingCanvas::FindText(const QString& text) const {
  for (const Call& call : Calls)
    if (call.Kind == Op::Text && call.Text == text) return &call;
  return nullptr;
}

PainterCanvas::PainterCanvas(QPainter& painter) : painter_(painter) { font_ = painter.font(); }

void PainterCanvas::ApplyPen() {
  QPen pen(ToQColor(penColor_));
  pen.setWidth(std::max(penWidth_, 0));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
}

void PainterCanvas::PolyBezier(const std::vector<TPoint>& points) {
  if (points.size() < 4) return;
  QPainterPath path(QPointF(points[0].X, points[0].Y));
  for (size_t i = 1; i + 2 < points.size(); i += 3)
    path.cubicTo(QPointF(points[i].X, points[i].Y), QPointF(points[i + 1].X, points[i + 1].Y),
                 QPointF(points[i + 2].X, points[i + 2].Y));
  ApplyPen();
  painter_.drawPath(path);
}

void PainterCanvas::Polyline(const std::vector<TPoint>& points) {
  if (points.size() < 2) return;
  std::vector<QPoint> qt;
  qt.reserve(points.size());
  for (const TPoint& p : points) qt.emplace_back(p.X, p.Y);
  ApplyPen();
  painter_.drawPolyline(qt.data(), static_cast<int>(qt.size()));
}

void PainterCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  painter_.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), ToQColor(brushColor_));
}

namespace {

// What of the painter's device shows, in the painter's own coordinates.
QRectF ShownArea(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (!device) return {};
  QRectF area = painter.deviceTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
  if (painter.hasClipping()) area = area.intersected(painter.clipBoundingRect());
  return area;
}

// Draws the glyphs of a text that can show in `shown`, each where the whole text puts it: a caption
// many times wider than the picture costs the outlines of its visible part, not one per character.
// reach: how far a glyph's ink may stand out of its own advance (italics, accents).
void DrawShownGlyphs(QPainter& painter, QPointF baseline, const QString& text, const QRectF& shown, qreal reach) {
  QTextLayout layout(text, painter.font(), painter.device());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(painter.layoutDirection());
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setPosition(QPointF(0, 0));
  layout.endLayout();
  if (!line.isValid()) return;
  const QPointF origin(baseline.x(), baseline.y() - line.ascent());
  for (QGlyphRun run : layout.glyphRuns()) {
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const qsizetype count = std::min(indexes.size(), positions.size());
    QList<quint32> shownIndexes;
    QList<QPointF> shownPositions;
    for (qsizetype i = 0; i < count; ++i) {
      // The glyph's advance: to the next glyph, or to the end of the line for the last one.
      const qreal at = positions[i].x();
      const qreal next = i + 1 < count ? positions[i + 1].x() : line.naturalTextWidth();
      const qreal left = origin.x() + std::min(at, next), right = origin.x() + std::max(at, next);
      if (right + reach < shown.left() || left - reach > shown.right()) continue;
      shownIndexes.push_back(indexes[i]);
      shownPositions.push_back(positions[i]);
    }
    if (shownIndexes.isEmpty()) continue;
    run.setGlyphIndexes(shownIndexes);
    run.setPositions(shownPositions);
    painter.drawGlyphRun(origin, run);
  }
}

}  // namespace

void PainterCanvas::TextOut(int32_t x, int32_t y, const QString& text) {
  painter_.setFont(font_);
  const QFontMetrics metrics(font_, painter_.device());
  const int32_t width = Advance(text);
  if (!brushClear_) painter_.fillRect(QRect(x, y, width, metrics.height()), ToQColor(brushColor_));
  painter_.setPen(ToQColor(fontColor_));
  const QRectF shown = ShownArea(painter_);
  // A glyph's ink stands out of its advance and the line by half a line height at most.
  const qreal reach = metrics.height() / 2.0;
  const QRectF ink = QRectF(x, y, width, metrics.height()).adjusted(-reach, -reach, reach, reach);
  if (shown.contains(ink)) {
    painter_.drawText(QPoint(x, y + metrics.ascent()), text);
  } else if (shown.intersects(ink)) {
    DrawShownGlyphs(painter_, QPointF(x, y + metrics.ascent()), text, shown, reach);
  }
}

QSize PainterCanvas::TextExtent(const QString& text) const {
  return QSize(Advance(text), QFontMetrics(font_, painter_.device()).height());
}

int32_t PainterCanvas::Advance(const QString& text) const {
  if (measuredWidth_ < 0 || measured_ != text || measuredFont_ != font_) {
    measuredWidth_ = QFontMetrics(font_, painter_.device()).horizontalAdvance(text);
    measured_ = text;
    measuredFont_ = font_;
  }
  return measuredWidth_;
}
