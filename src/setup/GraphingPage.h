#pragma once

// The Graphing page: a remote control of the main graph window. Each control shows that window's
// menu state and clicks its item; without the window the page does nothing.

#include <map>
#include <vector>

#include "widgets/SetupPage.h"

class CheckListBox;
class NumericField;
class QCheckBox;
class QPushButton;
class RadioGroup;
class SetupGraphPort;

class GraphingPage : public SetupPage {
  Q_OBJECT

 public:
  GraphingPage(SetupFrame& frame, std::function<SetupGraphPort*()> graph, QWidget* parent = nullptr);

  void PageShown() override;
  void Refresh() override;
  void Stretch() override;
  // The analysis type's item clicked, then the controls follow the window.
  void SetGraphAnalysisType(int index);
  void selectSection(int row);

  std::map<QString, RadioGroup*> Groups;    // by object name
  std::map<QString, QCheckBox*> Boxes;      // by object name
  std::map<QString, QPushButton*> Buttons;  // by object name
  std::map<QString, NumericField*> Edits;
  CheckListBox* SectionList = nullptr;

 private:
  SetupGraphPort* Graph() const { return graph_ ? graph_() : nullptr; }
  void FollowVisibility(SetupGraphPort& graph);

  std::function<SetupGraphPort*()> graph_;
};
