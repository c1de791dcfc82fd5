#pragma once

// The chart editor: titles, the value and x axis ranges, and per series its colour, width, shape,
// size, whether it is shown, its order, and deleting it after asking.

#include <QDialog>

#include "graphs/chart/ChartModel.h"

class QLineEdit;
class QListWidget;
class QSpinBox;
class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class WindowUi;

class ChartEditor : public QDialog {
  Q_OBJECT

 public:
  ChartEditor(chart::ChartModel& chart, WindowUi& ui, QWidget* parent = nullptr);

  // The selected series' row; -1 when none.
  int Selected() const;
  void SelectSeries(int row);
  void MoveSelected(int step);
  void DeleteSelected();
  void ChooseColour();
  // Writes the fields into the chart.
  void Apply();

 private:
  void FillList();
  void ShowSeries(int row);

  chart::ChartModel& chart_;
  WindowUi& ui_;
  QLineEdit* title_;
  QCheckBox* leftAuto_;
  QDoubleSpinBox* leftMin_;
  QDoubleSpinBox* leftMax_;
  QListWidget* list_;
  QSpinBox* width_;
  QComboBox* shape_;
  QSpinBox* size_;
  QCheckBox* shown_;
  bool filling_ = false;
};
