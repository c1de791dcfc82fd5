#pragma once

// Where the grids plug into the main window's passes, and the window registry (widgets/WindowRegistry.h)
// every other window registers in. Every hook is empty until the window that fills it exists.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "widgets/WindowRegistry.h"

class IniFile;
class QLabel;

// The results and live sections grids' calls of the main window's passes.
struct MainGrids {
  std::function<void()> UpdateSessionInfo;
  std::function<void()> UpdateScoreboard;
  std::function<void()> RefreshLiveSections;
  // Lays out the default columns of the session type (a new track, a template without columns).
  std::function<void()> RefreshResultsGrid;
  // fromApplication: the titles are rebuilt for a new track (the application is the sender).
  std::function<void(bool fromApplication)> SetupLiveSectionColumns;
  std::function<void()> SizeLiveSectionColumns;
  std::function<void()> SizeResultColumns;
  std::function<void()> LoadLiveSectionsLayout;
  // The results columns and the results popup's states into an open settings file (a new
  // scoreboard takes them over).
  std::function<void(IniFile& ini)> SaveResultColumns;
  // Lays the fastest splits grid out again after a live sections column was hidden.
  std::function<void()> LayoutFastestSplits;
};
