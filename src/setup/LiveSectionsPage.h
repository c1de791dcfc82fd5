#pragma once

// The Live Sections page: the live sections grid's section types and display options, the delta
// calculation, the fastest splits comparison and the splits panel's rows, all mirrors of the main
// window's options.

#include <vector>

#include "widgets/SetupPage.h"

class ColourLabel;
class MirrorBinder;
class NumericField;
class QCheckBox;
class RadioGroup;

class LiveSectionsPage : public SetupPage {
  Q_OBJECT

 public:
  LiveSectionsPage(SetupFrame& frame, QWidget* parent = nullptr);

  void Refresh() override;
  void Apply() override;

  RadioGroup* rdoDeltaCalculation = nullptr;
  RadioGroup* rdoFastestSplits = nullptr;
  QCheckBox* ckTelemetryFields = nullptr;
  NumericField* edtLiveSectionDigits = nullptr;
  ColourLabel* labLiveSectionsFont = nullptr;
  ColourLabel* labLiveSectionsDeltaColors = nullptr;

 private:
  void Option(QAction* item);
  void Choose(const std::vector<bool DisplayOptions::*>& options, int index);
  MirrorBinder* mirrors_ = nullptr;
};
