#include "trackmap/core/MapCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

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

void PainterCanvas::TextOut(int32_t x, int32_t y, const QString& text) {
  painter_.setFont(font_);
  const QFontMetrics metrics(font_, painter_.device());
  if (!brushClear_)
    painter_.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), ToQColor(brushColor_));
  painter_.setPen(ToQColor(fontColor_));
  painter_.drawText(QPoint(x, y + metrics.ascent()), text);
}

QSize PainterCanvas::TextExtent(const QString& text) const {
  const QFontMetrics metrics(font_, painter_.device());
  return QSize(metrics.horizontalAdvance(text), metrics.height());
}
