#pragma once

// The chart renderer: paints a ChartModel with QPainter into any paint device (a widget, a QImage,
// a printer or PDF writer) through the same ChartLayout the hit tests use. Back to front: the
// background, the title lines, the bands and the present marker, the grid, the series (one
// polyline each, markers in their points' colours, bars centred on their x), the axes, the legend.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <memory>

#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/ChartModel.h"

namespace chart {

struct ChartFonts {
  QFont Title;
  QFont AxisTitle;
  QFont Label;
  QFont Legend;
};

// The fonts of a chart on screen: the application font, the title bold and larger.
ChartFonts DefaultChartFonts();

// Text sizes as the fonts draw them on `device` (null: the screen).
class FontTextMetrics : public TextMetrics {
 public:
  explicit FontTextMetrics(const ChartFonts& fonts, QPaintDevice* device = nullptr);
  ~FontTextMetrics() override;
  double Width(const QString& text, TextRole role) const override;
  double Height(TextRole role) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The colour a TColor ($00BBGGRR) stands for.
QColor ToQColor(TColor color);

// Paints `chart` as `layout` places it. The painter's state is restored afterwards.
void PaintChart(QPainter& painter, const ChartModel& chart, const ChartLayout& layout, const ChartFonts& fonts);

// Lays the chart out in `rect` of the painter's device and paints it.
void PaintChart(QPainter& painter, const ChartModel& chart, const QRectF& rect, const ChartFonts& fonts);

// The chart as a picture of `size` pixels.
QImage RenderChartImage(const ChartModel& chart, const QSize& size, const ChartFonts& fonts = DefaultChartFonts());

}  // namespace chart
