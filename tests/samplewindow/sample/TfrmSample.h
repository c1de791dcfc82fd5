#pragma once

// The sample window: every car with the laps it has completed, most first. It is the example of
// HACKING.md's "Adding a window library": a ToolWindow made by its library's maker, refreshed by
// the notifier, reached by the settings commands and by --export-view through its registered name
// "TfrmSample" alone.

#include "widgets/ToolWindow.h"

class StringGrid;
struct WindowContext;

class TfrmSample : public ToolWindow {
  Q_OBJECT

 public:
  explicit TfrmSample(WindowContext& context);

  // The first line of its Save CSV; the "Title" key of its section.
  QString Title() const { return title_; }
  StringGrid& Grid() { return *grid_; }

  void FormShow() override;
  bool SaveCsvTo(const QString& fileName) override;
  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;

 private:
  StringGrid* grid_ = nullptr;
  QString title_ = QStringLiteral("Laps");
};
