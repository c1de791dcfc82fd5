#pragma once

// The main window's results grid and its two neighbours on screen: binds the window-free results
// grid and colour rules to the StringGrids. The shell wires its MainGrids hooks to these calls.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "grids/cells/ColourRules.h"
#include "grids/cells/ResultsGrid.h"
#include "widgets/StringGrid.h"

class ResultsGridController : public QObject {
  Q_OBJECT
 public:
  // Any grid may be null. The grids must outlive the controller.
  ResultsGridController(Session& session, StringGrid* results, StringGrid* status, StringGrid* liveSections,
                        StringGrid* fastestSplits, QObject* parent = nullptr);

  ResultsGrid& Results() { return *results_; }
  StringGrid* ResultsView() const { return resultsView_; }
  // The classes unticked in the results grid's "Classes" submenu (not an option); none: every class.
  std::function<QStringList()> UncheckedClasses;
  // The live sections grid's row cars and blue bars, for its painter; null: none.
  const LiveSectionMarks* LiveMarks = nullptr;
  // The main window's caption (its status line) and its two status texts.
  std::function<void(const QString&)> SetCaption;
  std::function<void(const StatusText& carsInPit, const StatusText& announcements)> ShowStatusTexts;

  // The results grid's options as the main options stand now; every pass reads them first.
  void ReadOptions();
  void UpdateScoreboard();
  void RefreshResultsGrid(bool fromApplication);
  void SizeResultColumns(bool withSender);
  void Invalidate();

 private:
  void HookColours(StringGrid* grid, GridKind kind);

  StringGrid* resultsView_ = nullptr;
  StringGrid* statusView_ = nullptr;
  std::unique_ptr<ResultsGrid> results_;
};

// Writes <objectName>.csv (texts as shown) and <objectName>.colours.csv (each cell's background and
// font colour as #RRGGBB/#RRGGBB) of every grid into folder; false with the reason on a failure.
bool WriteGridCheckFiles(const QList<StringGrid*>& grids, const QString& folder, QString* error = nullptr);
