#pragma once

// The chart editor: the titles (chart, second line, axes), the value and x axis ranges, and per
// series its title, colour, width, shape, size, whether it is shown, its order, and deleting it
// after asking. Series changes show at once; Cancel puts the chart back as it was.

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
  // Puts the chart back as it was when the editor opened.
  void Revert();

 private:
  void FillList();
  void ShowSeries(int row);

  chart::ChartModel& chart_;
  chart::ChartModel original_;
  WindowUi& ui_;
  QLineEdit* title_;
  QLineEdit* subTitle_;
  QLineEdit* leftTitle_;
  QLineEdit* bottomTitle_;
  QCheckBox* leftAuto_;
  QDoubleSpinBox* leftMin_;
  QDoubleSpinBox* leftMax_;
  QCheckBox* bottomAuto_;
  QDoubleSpinBox* bottomMin_;
  QDoubleSpinBox* bottomMax_;
  QListWidget* list_;
  QLineEdit* seriesTitle_;
  QSpinBox* width_;
  QComboBox* shape_;
  QSpinBox* size_;
  QCheckBox* shown_;
  bool filling_ = false;
};
