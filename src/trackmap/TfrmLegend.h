#pragma once

// The legend of the main track map: its car symbols and track colours, redrawn every second while
// it is shown. It stays on top and does not dock; a double click toggles its border.

#include <QImage>
#include <QTimer>
#include <functional>
#include <vector>

#include "trackmap/core/Legend.h"
#include "widgets/ToolWindow.h"

class QLabel;
class TfrmCarTracker;

class TfrmLegend : public ToolWindow {
  Q_OBJECT

 public:
  // mainMap: the main track map, or null while there is none.
  TfrmLegend(std::function<TfrmCarTracker*()> mainMap, QWidget* owner);

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  void FormShow() override { UpdateDisplay(); }

  // Draws the legend (nothing without a main map or while hidden).
  void UpdateDisplay();
  // Toggles the border, keeping the client size.
  void imgLegendDblClick();
  bool Bordered() const { return !(windowFlags() & Qt::FramelessWindowHint); }

  const std::vector<LegendItem>& Items() const { return items_; }
  const QImage& Image() const { return image_; }
  QTimer& Timer() { return timer_; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<TfrmCarTracker*()> mainMap_;
  QLabel* imgLegend_ = nullptr;
  QTimer timer_;
  QImage image_;
  std::vector<LegendItem> items_;
};
