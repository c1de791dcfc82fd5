#pragma once

// A widget that shows a chart model through the renderer and turns the mouse into chart events:
// a click on a point, a legend row, an axis or the title, Shift + wheel over the left axis.

#include <QWidget>
#include <functional>

#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/ChartModel.h"
#include "graphs/chart/ChartView.h"

class ChartWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ChartWidget(const chart::ChartModel& chart, QWidget* parent = nullptr);

  // While true the chart is not painted (a refresh pass is filling it).
  std::function<bool()> Suspended;
  std::function<void(int32_t series, int32_t point, bool shift)> OnClickSeries;
  std::function<void(int32_t row, bool shift, bool right, bool ctrl)> OnClickLegend;
  std::function<void(chart::AxisSide axis)> OnClickAxis;
  std::function<void()> OnClickTitle;
  std::function<void()> OnClick;
  std::function<void()> OnDoubleClick;
  // Shift + wheel over the left axis: the cursor's distance below its top, its length, the delta.
  std::function<void(double fromTop, double length, int delta)> OnShiftWheel;

  // The layout of the last paint (the widget's size).
  chart::ChartLayout Layout() const;
  // The chart as a picture of the widget's size.
  QImage Picture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  const chart::ChartModel& chart_;
  chart::ChartFonts fonts_;
  std::unique_ptr<chart::FontTextMetrics> metrics_;
};
