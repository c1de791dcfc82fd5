/*
 * Draws a chart model it does not own and reports mouse actions through optional callbacks.
 * Painting and hit testing each build a new layout from the current model and widget size, so no
 * stored geometry can go stale. The model must outlive the widget.
 */
#include "graphs/ChartWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ChartWidget::ChartWidget(const chart::ChartModel& chart, QWidget* parent)
    : QWidget(parent), chart_(chart), fonts_(chart::DefaultChartFonts()) {
  // Built from fonts_, which the initialiser list has already filled.
  metrics_ = std::make_unique<chart::FontTextMetrics>(fonts_, this);
  setMouseTracking(false);
  setMinimumSize(200, 150);
}

chart::ChartLayout ChartWidget::Layout() const { return chart::ChartLayout(chart_, QRectF(rect()), *metrics_); }

QImage ChartWidget::Picture() const { return chart::RenderChartImage(chart_, size(), fonts_); }

void ChartWidget::paintEvent(QPaintEvent*) {
  if (Suspended && Suspended()) return;
  QPainter painter(this);
  const chart::ChartLayout layout = Layout();
  chart::PaintChart(painter, chart_, layout, fonts_);
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool right = event->button() == Qt::RightButton;
  // Called for every press and before the layout is built, so hit testing sees whatever the
  // callback changed in the chart.
  if (OnClick) OnClick();
  const chart::ChartLayout layout = Layout();
  switch (layout.PartAt(pos)) {
    case chart::ChartPart::Legend:
      // The legend is the one part that also reports right clicks; the title and axes swallow
      // them.
      if (OnClickLegend) OnClickLegend(layout.LegendRowAt(pos), shift, right, ctrl);
      return;
    case chart::ChartPart::Title:
      if (OnClickTitle && !right) OnClickTitle();
      return;
    case chart::ChartPart::LeftAxis:
      if (OnClickAxis && !right) OnClickAxis(chart::AxisSide::Left);
      return;
    case chart::ChartPart::BottomAxis:
      if (OnClickAxis && !right) OnClickAxis(chart::AxisSide::Bottom);
      return;
    default: break;
  }
  if (right) return;  // the popup menu opens
  if (const auto hit = layout.HitPoint(pos); hit && OnClickSeries) OnClickSeries(hit->Series, hit->Index, shift);
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent*) {
  if (OnDoubleClick) OnDoubleClick();
}

void ChartWidget::wheelEvent(QWheelEvent* event) {
  // Left unaccepted, the event can go on to a parent, such as a scroll area.
  if (!(event->modifiers() & Qt::ShiftModifier) || !OnShiftWheel) {
    event->ignore();
    return;
  }
  const chart::ChartLayout layout = Layout();
  const QRectF plot = layout.Plot();
  // Some platforms turn the wheel sideways while a modifier is held, so x is used when y is 0.
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  // With the plot's top at 30 and the cursor at 150, the distance is 120; above the plot it is
  // negative.
  OnShiftWheel(event->position().y() - plot.top(), plot.height(), delta);
  event->accept();
  update();
}
